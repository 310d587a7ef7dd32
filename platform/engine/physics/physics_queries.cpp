// Ray casts, overlaps, layers and the world settings.
#include <algorithm>
#include <array>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "platform/engine/physics/physics_internal.h"

namespace pelangi {
using namespace physics_detail;

namespace {

// Which colliders a query may see: layer mask, triggers, and bodies that detect collisions.
bool Visible(const btCollisionObject* obj, uint32_t mask, bool triggers) {
  auto* w = static_cast<const WorldObject*>(obj->getUserPointer());
  // Objects without a WorldObject do not belong to a collider and cannot be reported.
  if (!w) return false;
  if (w->kind == WorldObject::kTrigger) {
    if (!triggers) return false;
    if (w->collider->attached && !w->collider->attached->detectCollisions) return false;
  }
  // Each child may be on its own layer, so the mask is tested later, in addSingleResult, once the
  // child is known.
  if (w->kind == WorldObject::kBody) return w->body->detectCollisions;  // layers per child
  (void)mask;
  return true;
}
// The & 31 keeps the shift within the 32 bits of the mask.
uint32_t LayerBit(const Collider* c) { return 1u << (c->gameObject()->layer & 31); }

// Bullet casts rays at boxes with an iterative convex cast whose error grows with the box, so
// a ground slab hundreds of metres wide answers centimetres off. Boxes standing on their own
// (static colliders and triggers) are cast exactly here instead.
bool ExactBox(const btCollisionObject* obj) {
  auto* w = static_cast<const WorldObject*>(obj->getUserPointer());
  return w && w->kind != WorldObject::kBody &&
         obj->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE;
}
// Works in box space, where the ray is a + t * d with t from 0 to 1, and narrows that range to the
// part between each pair of faces. For half size 1 and a ray from x = -3 to 3, t0 = 2/6 and t1 =
// 4/6: fraction 0.333, normal -x. Outputs are written just on a hit.
bool RayBox(const btCollisionObject* obj, const btVector3& from, const btVector3& to,
            float& fraction, btVector3& normal) {
  const auto* box = static_cast<const btBoxShape*>(obj->getCollisionShape());
  const btVector3 half = box->getHalfExtentsWithMargin();
  const btTransform inv = obj->getWorldTransform().inverse();
  const btVector3 a = inv(from), d = inv(to) - a;
  float tmin = 0.f, tmax = 1.f;
  int axis = -1;
  float sign = 0.f;
  for (int i = 0; i < 3; ++i) {
    // The ray runs parallel to this pair of faces: dividing by d would blow up, and it either lies
    // between them for its whole length or misses.
    if (std::abs(d[i]) < 1e-12f) {
      if (a[i] < -half[i] || a[i] > half[i]) return false;
      continue;
    }
    float t0 = (-half[i] - a[i]) / d[i], t1 = (half[i] - a[i]) / d[i];
    // Moving along +axis the ray enters by the negative face; if t0 and t1 have to swap it travels
    // the other way and enters by the positive one.
    float s = -1.f;
    if (t0 > t1) {
      std::swap(t0, t1);
      s = 1.f;
    }
    // The last face entered is the one hit. As tmin starts at 0, faces behind the start do not
    // count, and axis stays -1 when the start is inside.
    if (t0 > tmin) {
      tmin = t0;
      axis = i;
      sign = s;
    }
    tmax = std::min(tmax, t1);
    if (tmin > tmax) return false;
  }
  if (axis < 0) return false;  // the ray starts inside: like Bullet, no hit
  btVector3 n(0, 0, 0);
  n[axis] = sign;
  // A direction is rotated but not moved, so just the basis is applied.
  normal = obj->getWorldTransform().getBasis() * n;
  fraction = tmin;
  return true;
}

// Collects hits from two sources: Bullet's own casts, and boxes solved exactly during the
// broadphase filter. AddBoxes must run after rayTest, or the box hits are lost. With all set every
// accepted hit is kept; otherwise hits holds at most the closest.
struct RayCallback : btCollisionWorld::RayResultCallback {
  PhysicsWorld* world;
  uint32_t mask;
  bool triggers;
  bool all;
  btVector3 from, to;
  std::vector<RaycastHit> hits;

  // Mutable because needsCollision is const but has to store what it found. The two vectors run in
  // parallel, one entry per box hit.
  mutable std::vector<std::pair<const btCollisionObject*, btVector3>> boxes;  // normal per box
  mutable std::vector<float> boxFractions;

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
    if (!Visible(obj, mask, triggers)) return false;
    if (!ExactBox(obj)) return true;
    float f;
    btVector3 n;
    if (RayBox(obj, from, to, f, n)) {
      boxes.emplace_back(obj, n);
      boxFractions.push_back(f);
    }
    // The box is already answered, hit or miss, so Bullet must not cast at it again.
    return false;
  }
  void AddBoxes() {
    for (size_t i = 0; i < boxes.size(); ++i) {
      btCollisionWorld::LocalRayResult r(boxes[i].first, nullptr, boxes[i].second,
                                         boxFractions[i]);
      // A box farther than the best hit is skipped in closest mode. The hits.empty() test lets
      // through a hit at exactly 1, the very end of the ray, which is not below the starting
      // fraction.
      if (all || boxFractions[i] < m_closestHitFraction || hits.empty()) addSingleResult(r, true);
    }
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
    // For a body's compound Bullet passes the child index in m_triangleIndex. On a standing mesh
    // the same field is a triangle number, so it is reset to -1 below.
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    auto* w = static_cast<const WorldObject*>(r.m_collisionObject->getUserPointer());
    if (w && w->kind != WorldObject::kBody) child = -1;
    Collider* c = world->ColliderOf(r.m_collisionObject, child);
    // Returning the old fraction leaves the ray at its length: a collider on a masked-out layer
    // does not hide what is behind it.
    if (!c || !(mask & LayerBit(c))) return m_closestHitFraction;
    RaycastHit hit;
    hit.collider = c;
    // The fraction is of the whole segment: 0.25 of a 100 long ray is a distance of 25.
    hit.distance = r.m_hitFraction * (to - from).length();
    hit.point = ToGlm(from.lerp(to, r.m_hitFraction));
    btVector3 n = normalInWorld ? r.m_hitNormalLocal
                                : r.m_collisionObject->getWorldTransform().getBasis() *
                                      r.m_hitNormalLocal;
    hit.normal = ToGlm(n.normalized());
    if (all) {
      hits.push_back(hit);
      // m_closestHitFraction is not lowered here, so Bullet goes on to report objects farther
      // along.
      return m_closestHitFraction;
    }
    if (r.m_hitFraction < m_closestHitFraction || hits.empty()) {
      hits.assign(1, hit);
      m_closestHitFraction = r.m_hitFraction;
      m_collisionObject = r.m_collisionObject;
    }
    return r.m_hitFraction;
  }
};

// Shared by the Raycast overloads and RaycastAll. The direction need not have unit length, and out
// is emptied first, so a rejected ray leaves no old hits.
bool CastRay(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
             uint32_t mask, bool triggers, bool all, std::vector<RaycastHit>& out) {
  out.clear();
  const float len = glm::length(direction);
  // Written as negated comparisons so that NaN is rejected too.
  if (!(len > 1e-9f) || !std::isfinite(len) || !(maxDistance > 0.f)) return false;
  if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
    return false;
  PhysicsWorld& w = PhysicsWorld::Get();
  // Recent changes must reach Bullet before the cast, or it would answer for the previous state.
  w.SyncIfPending();
  // Allows an infinite maxDistance: the end point stays finite.
  const float dist = std::min(maxDistance, 1e6f);
  RayCallback cb;
  // The default sub-simplex cast loses precision on large shapes such as a ground slab.
  cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  cb.world = &w;
  cb.mask = mask;
  cb.triggers = triggers;
  cb.all = all;
  cb.from = ToBt(origin);
  cb.to = ToBt(origin + direction / len * dist);
  w.bullet()->rayTest(cb.from, cb.to, cb);
  cb.AddBoxes();
  out = std::move(cb.hits);
  // Bullet reports hits in no useful order; after this the nearest is first, which Raycast relies
  // on.
  std::sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) {
    return a.distance < b.distance;
  });
  return !out.empty();
}

// Gathers the colliders a probe object touches. One collider can be added several times, once per
// contact point, so the caller has to remove duplicates.
struct OverlapCallback : btCollisionWorld::ContactResultCallback {
  PhysicsWorld* world;
  const btCollisionObject* probe;
  uint32_t mask;
  bool triggers;
  std::vector<Collider*> found;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
    return obj != probe && Visible(obj, mask, triggers);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int,
                           int indexA, const btCollisionObjectWrapper* b, int,
                           int indexB) override {
    // Bullet may pass the pair in either order, so the probe's side is found first and the child
    // index is taken from the other one.
    const bool probeIsA = a->getCollisionObject() == probe;
    const btCollisionObject* other = probeIsA ? b->getCollisionObject() : a->getCollisionObject();
    int child = probeIsA ? indexB : indexA;
    auto* w = static_cast<const WorldObject*>(other->getUserPointer());
    if (w && w->kind != WorldObject::kBody) child = -1;
    // Bullet also reports points that are close but apart; a positive distance is a gap. Exactly 0
    // counts as touching.
    if (cp.getDistance() > 0.f) return 0;
    Collider* c = world->ColliderOf(other, child);
    if (c && (mask & LayerBit(c))) found.push_back(c);
    return 0;
  }
};

struct LayerNames {
  std::array<std::string, 32> names{"Default", "TransparentFX", "Ignore Raycast", "", "Water",
                                    "UI"};
};
LayerNames& Names() {
  // Built on first use, and then shared by the LayerMask functions, so a renamed layer shows up in
  // later lookups.
  static LayerNames n;
  return n;
}

}  // namespace

// ---- Physics --------------------------------------------------------------------------------

void Physics::Start() { PhysicsWorld::Get(); }

glm::vec3 Physics::gravity() { return ToGlm(PhysicsWorld::Get().bullet()->getGravity()); }
// Bullet passes the new value on to bodies already in the world, except those AddBulletBody
// flagged with BT_DISABLE_WORLD_GRAVITY.
void Physics::SetGravity(const glm::vec3& g) { PhysicsWorld::Get().bullet()->setGravity(ToBt(g)); }

void Physics::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
  if (layerA < 0 || layerA > 31 || layerB < 0 || layerB > 31) return;
  PhysicsWorld::Get().SetLayersCollide(layerA, layerB, !ignore);
}
bool Physics::GetIgnoreLayerCollision(int layerA, int layerB) {
  // A layer outside 0 to 31 reads as not ignored, matching IgnoreLayerCollision, which changes
  // nothing for it.
  if (layerA < 0 || layerA > 31 || layerB < 0 || layerB > 31) return false;
  return !PhysicsWorld::Get().LayersCollide(layerA, layerB);
}

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                      uint32_t layerMask, RaycastHit& hit, bool hitTriggers) {
  std::vector<RaycastHit> hits;
  // On a miss hit keeps whatever the caller had in it.
  if (!CastRay(origin, direction, maxDistance, layerMask, hitTriggers, false, hits)) return false;
  hit = hits.front();
  return true;
}
bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                      float maxDistance) {
  return Raycast(origin, direction, maxDistance, kDefaultRaycastLayers, hit, false);
}
std::vector<RaycastHit> Physics::RaycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                            float maxDistance, uint32_t layerMask,
                                            bool hitTriggers) {
  std::vector<RaycastHit> hits;
  // The return value is not needed: an empty list already means no hit. Hits come sorted from near
  // to far.
  CastRay(origin, direction, maxDistance, layerMask, hitTriggers, true, hits);
  return hits;
}

std::vector<Collider*> Physics::OverlapSphere(const glm::vec3& center, float radius,
                                              uint32_t layerMask, bool hitTriggers) {
  PhysicsWorld& w = PhysicsWorld::Get();
  w.SyncIfPending();
  // Zero and negative radii become a tiny sphere, so the query acts almost like a point test.
  btSphereShape sphere(std::max(radius, 1e-4f));
  // A temporary object that is not added to the world; it borrows the sphere on the stack, which
  // is declared first and so outlives it.
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  OverlapCallback cb;
  cb.world = &w;
  cb.probe = &probe;
  cb.mask = layerMask;
  cb.triggers = hitTriggers;
  w.bullet()->contactTest(&probe, cb);
  // Sorting puts repeats side by side, which std::unique needs, and makes the order independent of
  // Bullet's.
  std::sort(cb.found.begin(), cb.found.end(), [](Collider* a, Collider* b) {
    return a->creationIndex() < b->creationIndex();
  });
  cb.found.erase(std::unique(cb.found.begin(), cb.found.end()), cb.found.end());
  return cb.found;
}

void Physics::SyncTransforms() { PhysicsWorld::Get().Sync(); }
size_t Physics::bodyCount() { return PhysicsWorld::Get().bodyCount(); }
size_t Physics::colliderCount() { return PhysicsWorld::Get().colliderCount(); }

// ---- wheels ---------------------------------------------------------------------------------

void PhysicsWorld::GatherWheelGround(const btVector3& aabbMin, const btVector3& aabbMax,
                                     const btCollisionObject* chassis, int chassisLayer,
                                     std::vector<const btCollisionObject*>& out) {
  // Runs on bounding boxes alone, so the list may hold objects the wheels do not touch; WheelRay
  // does the precise test. Returning true from process continues the search, even for a skipped
  // object.
  struct Gather : btBroadphaseAabbCallback {
    const btCollisionObject* chassis;
    const PhysicsWorld* world;
    int layer;
    std::vector<const btCollisionObject*>* out;
    bool process(const btBroadphaseProxy* proxy) override {
      auto* obj = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      if (obj == chassis) return true;
      auto* w = static_cast<const WorldObject*>(obj->getUserPointer());
      // Wheels pass through triggers and cannot stand on them.
      if (!w || w->kind == WorldObject::kTrigger) return true;
      if (w->kind == WorldObject::kBody &&
          (!w->body->detectCollisions || w->body->children.empty()))
        return true;
      // Tests one layer for the whole object: for a body that is the body's own layer, not those
      // of its children.
      if (world->LayersCollide(layer, w->layer)) out->push_back(obj);
      return true;
    }
  };
  out.clear();
  Gather g;
  g.chassis = chassis;
  g.world = this;
  g.layer = chassisLayer;
  g.out = &out;
  broadphase_->aabbTest(aabbMin, aabbMax, g);
}

// Finds the nearest hit among the objects listed by GatherWheelGround, so several rays can share
// one gathering. On a miss fraction is 1, and point and normal are left as they were.
bool PhysicsWorld::WheelRay(const btVector3& from, const btVector3& to,
                            const std::vector<const btCollisionObject*>& ground, btVector3& point,
                            btVector3& normal, float& fraction) {
  const btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
  // Bounds of the segment, for a cheap test against each object's box before the costlier cast.
  btVector3 rayMin = from, rayMax = from;
  rayMin.setMin(to);
  rayMax.setMax(to);
  bool hit = false;
  // Starts at the ray's end; with the strict comparisons below, a hit exactly at the end does not
  // count.
  fraction = 1.f;
  for (const btCollisionObject* obj : ground) {
    const btBroadphaseProxy* proxy = obj->getBroadphaseHandle();
    if (proxy && !TestAabbAgainstAabb2(rayMin, rayMax, proxy->m_aabbMin, proxy->m_aabbMax))
      continue;
    if (ExactBox(obj)) {
      float f;
      btVector3 n;
      if (RayBox(obj, from, to, f, n) && f < fraction) {
        fraction = f;
        normal = n;
        hit = true;
      }
      continue;
    }
    // A new callback for each object, so its closest fraction covers this object alone and is then
    // compared with the best so far.
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    cb.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    btCollisionWorld::rayTestSingle(fromT, toT, const_cast<btCollisionObject*>(obj),
                                    obj->getCollisionShape(), obj->getWorldTransform(), cb);
    if (cb.hasHit() && float(cb.m_closestHitFraction) < fraction) {
      fraction = float(cb.m_closestHitFraction);
      normal = cb.m_hitNormalWorld;
      hit = true;
    }
  }
  if (!hit) return false;
  normal = normal.normalized();
  point = from.lerp(to, fraction);
  return true;
}

// ---- layer names ----------------------------------------------------------------------------

int LayerMask::NameToLayer(std::string_view name) {
  if (name.empty()) return -1;
  auto& n = Names().names;
  // The match is exact, including case; if two layers share a name the lower number wins.
  for (int i = 0; i < 32; ++i)
    if (n[size_t(i)] == name) return i;
  return -1;
}
std::string LayerMask::LayerToName(int layer) {
  if (layer < 0 || layer > 31) return "";
  return Names().names[size_t(layer)];
}
void LayerMask::SetLayerName(int layer, std::string name) {
  if (layer < 0 || layer > 31) return;
  Names().names[size_t(layer)] = std::move(name);
}
uint32_t LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  uint32_t mask = 0;
  for (auto n : names) {
    int l = NameToLayer(n);
    // Unknown names add no bit. With the starting names, Default and Water set bits 0 and 4,
    // giving 17.
    if (l >= 0) mask |= 1u << l;
  }
  return mask;
}

}  // namespace pelangi
