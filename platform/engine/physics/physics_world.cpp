// The physics world: keeps Bullet in step with the scene, runs the fixed step and reports
// triggers and contacts. The order of one step is written at the top of physics.h. This file holds
// its start-up, the layer matrix, the step itself and what outlives a scene; bodies and colliders
// joining and leaving are in physics_membership.cpp, the scene-to-Bullet sync and the drawn poses
// in physics_sync.cpp, trigger and collision reports in physics_contacts.cpp.
#include <algorithm>
#include <string>

#include "platform/engine/log.h"
#include "platform/engine/physics/physics_world_state.h"

namespace pelangi {
using namespace physics_detail;

namespace {

PhysicsWorld* g_world = nullptr;

BodyImpl* BodyOf(const WorldObject* w) {
  if (!w) return nullptr;
  if (w->kind == WorldObject::kBody) return w->body;
  return w->collider ? w->collider->attached : nullptr;
}

// Decides which broadphase pairs exist: groups, one body per pair at most once, layers.
struct OverlapFilter : btOverlapFilterCallback {
  PhysicsWorld* world;
  explicit OverlapFilter(PhysicsWorld* w) : world(w) {}
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
    auto* w0 = static_cast<WorldObject*>(o0->getUserPointer());
    auto* w1 = static_cast<WorldObject*>(o1->getUserPointer());
    if (!w0 || !w1) return true;
    BodyImpl* b0 = BodyOf(w0);
    if (b0 && b0 == BodyOf(w1)) return false;
    return world->LayersCollide(w0->layer, w1->layer);
  }
};

}  // namespace

// ---- start-up -------------------------------------------------------------------------------

PhysicsWorld& PhysicsWorld::Get() {
  if (!g_world) {
    // Never freed: components may outlive everything else at process exit.
    g_world = new PhysicsWorld();
    Engine::AddSystem(g_world);
  }
  return *g_world;
}
bool PhysicsWorld::started() { return g_world != nullptr; }

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(),
                                                     solver_.get(), config_.get());
  world_->setGravity(btVector3(0, -9.81f, 0));
  // Static objects are kept asleep and their bounds refreshed by hand when they move, so the
  // town's hundreds of colliders cost nothing per step.
  world_->setForceUpdateAllAabbs(false);
  filter_ = std::make_unique<OverlapFilter>(this);
  world_->getPairCache()->setOverlapFilterCallback(filter_.get());
  for (auto& row : layerMatrix_) row = 0xFFFFFFFFu;
}

void PhysicsWorld::SetLayersCollide(int a, int b, bool collide) {
  a &= 31;
  b &= 31;
  if (collide) {
    layerMatrix_[a] |= 1u << b;
    layerMatrix_[b] |= 1u << a;
  } else {
    layerMatrix_[a] &= ~(1u << b);
    layerMatrix_[b] &= ~(1u << a);
  }
  LayerMatrixChanged();
}

// Existing pairs were admitted under the old matrix: put every object through the filter again.
void PhysicsWorld::LayerMatrixChanged() {
  for (BodyImpl* b : bodies_) RefreshBody(b);
  for (ColliderImpl* c : colliders_)
    if (c->objectInWorld) {
      RemoveColliderObject(c);
      AddColliderObject(c);
    }
}

// ---- the step -------------------------------------------------------------------------------

void PhysicsWorld::PhysicsStep(float fixedDt) {
  if (stepping_) return;
  stepping_ = true;
  ShowStepPoses();
  Sync();
  // The broadphase files objects that stay put into a tree of their own a few steps after they
  // arrive, one insertion at a time; rebuild that tree once the town has settled in it.
  if (staticAddedSteps_ >= 0 && ++staticAddedSteps_ > 4) {
    static_cast<btDbvtBroadphase*>(broadphase_.get())->optimize();
    staticAddedSteps_ = -1;
  }
  for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->BeforePhysicsStep(fixedDt);
  RememberFastBodies(fixedDt);
  world_->stepSimulation(fixedDt, 0);  // exactly one step of fixedDt
  StopFastBodiesAtFirstHit();
  WriteBack();
  for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->AfterPhysicsStep(fixedDt);
  stepping_ = false;
  Notify();
}

void PhysicsWorld::OnSceneUnloaded() {
  // Survivors of a scene load keep their bodies; pairs with the departed are gone already.
  auto& cur = impl_->current;
  std::erase_if(cur, [](const Pair& p) { return !p.a->inWorld || !p.b->inWorld; });
  if (bodies_.empty() && colliders_.empty()) {
    cur.clear();
    const int left = world_->getNumCollisionObjects();
    if (left > 0)
      Log::Error("Physics: " + std::to_string(left) + " objects were left in the world");
  }
  impl_->meshes.Purge();
}

void PhysicsWorld::MarkPending() { impl_->pendingSync = true; }

void PhysicsWorld::SyncIfPending() {
  if (impl_->pendingSync && !stepping_) Sync();
}

btRigidBody* PhysicsWorld::BulletBody(Rigidbody* rb) {
  if (!rb || !rb->impl_->inWorld) return nullptr;
  SyncIfPending();
  return rb->impl_->body.get();
}

void PhysicsWorld::AddListener(PhysicsStepListener* l) {
  if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end())
    listeners_.push_back(l);
}
void PhysicsWorld::RemoveListener(PhysicsStepListener* l) { std::erase(listeners_, l); }

std::shared_ptr<MeshShapeData> PhysicsWorld::MeshShape(const std::shared_ptr<Mesh>& mesh,
                                                       const std::string& owner) {
  return impl_->meshes.Get(mesh, owner);
}
}  // namespace pelangi
