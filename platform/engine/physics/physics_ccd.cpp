// Continuous collision for fast bodies.
//
// A step moves a body by its velocity times the step, so a car at 150 km/h travels 0.8 m per
// step and a small fast body several metres: enough to pass through a thin wall, a kerb or a
// post without ever overlapping it at a step's end. For every body expected to move more than
// its sweep threshold (half its thinnest size) the step's motion is swept afterwards with the
// body's own solid shapes; when something was in the way, the body is put back where it first
// touched, keeping its velocity. The next step then sees an ordinary contact: the solver stops
// it or pushes what it hit, collisions are reported, and slow bodies cost one comparison.
#include <algorithm>
#include <cmath>

#include "platform/engine/physics/physics_internal.h"

namespace pelangi {
using namespace physics_detail;

namespace {

constexpr btScalar kTouchDepth = 0.02f;  // metres

// The closest hit with anything this body may touch: not itself, not triggers, not layers it
// ignores (the world's own pair filter decides), and only surfaces it moves into.
struct SweepCallback : btCollisionWorld::ClosestConvexResultCallback {
  SweepCallback(btCollisionObject* me, btOverlappingPairCache* cache, btDispatcher* dispatcher)
      : ClosestConvexResultCallback(btVector3(0, 0, 0), btVector3(0, 0, 0)),
        me_(me),
        cache_(cache),
        dispatcher_(dispatcher) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (other == me_ || !other->hasContactResponse()) return false;
    if (!ClosestConvexResultCallback::needsCollision(proxy)) return false;
    if (!cache_->needsBroadphaseCollision(me_->getBroadphaseHandle(), proxy)) return false;
    return dispatcher_->needsCollision(me_, other);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorld) override {
    const btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                      : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                            r.m_hitNormalLocal;
    if (n.dot(motion) >= 0.f) return 1.f;  // moving away from or along it
    return ClosestConvexResultCallback::addSingleResult(r, normalInWorld);
  }
  btVector3 motion{0, 0, 0};
  btCollisionObject* me_;
  btOverlappingPairCache* cache_;
  btDispatcher* dispatcher_;
};

}  // namespace

void PhysicsWorld::RememberFastBodies(float dt) {
  sweepStarts_.clear();
  for (BodyImpl* b : bodies_) {
    if (b->sweepThreshold <= 0.f || !b->detectCollisions) continue;
    const btRigidBody* body = b->body.get();
    // Gravity and forces of this step can only add a little; allow for a doubling.
    const float expected = body->getLinearVelocity().length() * dt * 2.f;
    if (expected > b->sweepThreshold) sweepStarts_.push_back({b, body->getWorldTransform()});
  }
}

void PhysicsWorld::StopFastBodiesAtFirstHit() {
  for (const SweepStart& s : sweepStarts_) {
    BodyImpl* b = s.body;
    if (!b->inWorld) continue;
    btRigidBody* body = b->body.get();
    const btTransform to = body->getWorldTransform();
    const btVector3 motion = to.getOrigin() - s.from.getOrigin();
    if (motion.length() <= b->sweepThreshold) continue;
    // Swept along the straight line with the step's final orientation.
    const btTransform start(to.getBasis(), s.from.getOrigin());
    btScalar best = 1.f;
    const btCompoundShape* compound = b->compound.get();
    for (int i = 0; i < compound->getNumChildShapes(); ++i) {
      const btCollisionShape* shape = compound->getChildShape(i);
      if (!shape->isConvex()) continue;
      const btTransform& local = compound->getChildTransform(i);
      SweepCallback cb(body, world_->getPairCache(), dispatcher_.get());
      cb.motion = motion;
      cb.m_collisionFilterGroup = body->getBroadphaseHandle()->m_collisionFilterGroup;
      cb.m_collisionFilterMask = body->getBroadphaseHandle()->m_collisionFilterMask;
      world_->convexSweepTest(static_cast<const btConvexShape*>(shape), start * local, to * local,
                              cb, 0.f);
      if (cb.hasHit() && cb.m_closestHitFraction < best) {
        best = cb.m_closestHitFraction;
      }
    }
    if (best >= 1.f) continue;
    // A couple of centimetres into the surface, so the next step's contacts are sure to see
    // the touch (box pairs report only real overlaps) and the solver exchanges the momentum.
    const btScalar f = std::min<btScalar>(1.f, best + kTouchDepth / motion.length());
    btTransform placed = to;
    placed.setOrigin(s.from.getOrigin() + motion * f);
    body->setWorldTransform(placed);
    body->setInterpolationWorldTransform(placed);
    world_->updateSingleAabb(body);
  }
  sweepStarts_.clear();
}

}  // namespace pelangi
