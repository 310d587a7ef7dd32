// The physics world: keeps Bullet in step with the scene, runs the fixed step and reports
// triggers and contacts. The order of one step is written at the top of physics.h.
#include <algorithm>
#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/physics/physics_internal.h"
#include "platform/engine/physics/physics_shapes.h"
#include "platform/engine/time.h"

namespace pelangi {
using namespace physics_detail;

namespace {

PhysicsWorld* g_world = nullptr;

uint64_t Mix(uint64_t h, uint64_t v) {
  h = (h ^ v) * 0x100000001b3ull;
  return h ^ (h >> 29);
}
uint64_t NonZero(uint64_t h) { return h ? h : 1; }
constexpr uint64_t kSeed = 0x51ed270b27a1f3c5ull;

// Change detection for a transform: versions bump on every local change and SetParent, so a
// hash of (transform, version) along the chain changes whenever the world pose may have.
// `stop` ends the walk before that transform (a collider's pose relative to its body).
uint64_t ChainSig(const Transform* t, const Transform* stop = nullptr) {
  uint64_t h = kSeed;
  for (const Transform* x = t; x && x != stop; x = x->parent()) {
    h = Mix(h, reinterpret_cast<uintptr_t>(x));
    h = Mix(h, x->version());
  }
  return NonZero(h);  // 0 means "unknown"
}
uint64_t StructSig(const Transform* t, int& depth) {
  uint64_t h = kSeed;
  depth = 0;
  for (const Transform* x = t; x; x = x->parent()) {
    h = Mix(h, reinterpret_cast<uintptr_t>(x));
    ++depth;
  }
  return NonZero(h);
}

bool Dynamic(const BodyImpl* b) { return b && !b->kinematic; }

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

// ---- pairs ----------------------------------------------------------------------------------

struct PhysicsWorld::Pair {
  ColliderImpl* a;  // older collider
  ColliderImpl* b;
  bool trigger;
  bool operator<(const Pair& o) const {
    if (a->serial != o.a->serial) return a->serial < o.a->serial;
    return b->serial < o.b->serial;
  }
  bool operator==(const Pair& o) const { return a == o.a && b == o.b; }
};

struct PhysicsWorld::Impl {
  std::vector<Pair> current;  // sorted
  std::vector<Pair> next;
  struct Contact {
    ColliderImpl* a;
    ColliderImpl* b;
    ContactPoint pt;  // from a's side
  };
  std::vector<Contact> contacts;
  std::vector<BodyImpl*> order;
  std::vector<BodyImpl*> between;  // bodies whose drawn pose is (or was) interpolated
  MeshCache meshes;
  bool pendingSync = false;
};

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

// ---- bodies ---------------------------------------------------------------------------------

btTransform BodyImpl::ObjectToBody(const glm::vec3& pos, const glm::quat& rot) const {
  glm::vec3 com = centerOfMass * builtScale;
  return btTransform(ToBt(rot), ToBt(pos + rot * com));
}
void BodyImpl::BodyToObject(glm::vec3& pos, glm::quat& rot) const {
  const btTransform& t = body->getWorldTransform();
  rot = ToGlm(t.getRotation());
  pos = ToGlm(t.getOrigin()) - rot * (centerOfMass * builtScale);
}

void PhysicsWorld::AddBody(BodyImpl* b) {
  if (b->inWorld) return;
  Transform* t = b->owner->transform();
  b->builtScale = t->lossyScale();
  if (!b->body) {
    b->compound = std::make_unique<btCompoundShape>(true, 0);
    btRigidBody::btRigidBodyConstructionInfo info(0.f, nullptr, b->compound.get());
    b->body = std::make_unique<btRigidBody>(info);
    b->wo.kind = WorldObject::kBody;
    b->wo.body = b;
    b->body->setUserPointer(&b->wo);
    b->body->setLinearVelocity(ToBt(b->initialVelocity));
    b->body->setAngularVelocity(ToBt(b->initialAngularVelocity));
  }
  btTransform pose = b->ObjectToBody(t->position(), t->rotation());
  b->body->setWorldTransform(pose);
  b->body->setInterpolationWorldTransform(pose);
  b->poseSig = ChainSig(t);
  b->inWorld = true;
  b->compoundDirty = true;
  auto it = std::lower_bound(bodies_.begin(), bodies_.end(), b,
                             [](BodyImpl* x, BodyImpl* y) { return x->serial < y->serial; });
  bodies_.insert(it, b);
  AddBulletBody(b);
  ++epoch_;
  impl_->pendingSync = true;
}

void PhysicsWorld::RemoveBody(BodyImpl* b, bool notify) {
  if (!b->inWorld) return;
  // Leaving the world: the object stays where the body is, not at an in-between pose.
  if (b->showingBetween && ChainSig(b->owner->transform()) == b->poseSig)
    b->owner->transform()->SetPositionAndRotation(b->toPos, b->toRot);
  b->showingBetween = b->hasMotion = false;
  b->snap = true;
  // Its solid colliders leave with it: they stop touching anything at once.
  auto children = b->children;
  for (ColliderImpl* c : children) {
    if (notify) {
      ExitPairsOf(c);
    } else {
      std::erase_if(impl_->current, [c](const Pair& p) { return p.a == c || p.b == c; });
    }
  }
  if (!b->inWorld) return;  // an exit handler already took it out
  for (ColliderImpl* c : b->children) {
    c->attached = nullptr;
    c->childIndex = -1;
    c->resolvedBody = nullptr;
    c->epochSeen = 0;
  }
  b->children.clear();
  while (b->compound->getNumChildShapes() > 0)
    b->compound->removeChildShapeByIndex(b->compound->getNumChildShapes() - 1);
  for (ColliderImpl* c : colliders_)
    if (c->attached == b || c->resolvedBody == b) {
      c->attached = nullptr;
      c->resolvedBody = nullptr;
      c->epochSeen = 0;
    }
  RemoveBulletBody(b);
  b->inWorld = false;
  std::erase(bodies_, b);
  ++epoch_;
  impl_->pendingSync = true;
}

void PhysicsWorld::AddBulletBody(BodyImpl* b) {
  btRigidBody* body = b->body.get();
  int flags = body->getCollisionFlags();
  if (b->kinematic) {
    body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    body->setMassProps(0.f, btVector3(0, 0, 0));
  } else {
    body->setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    btVector3 inertia(0, 0, 0);
    if (b->compound->getNumChildShapes() > 0) {
      b->compound->calculateLocalInertia(b->mass, inertia);
    } else {
      float i = 0.4f * b->mass * 0.25f;  // a ball of half a metre
      inertia.setValue(i, i, i);
    }
    body->setMassProps(b->mass, inertia);
  }
  body->updateInertiaTensor();
  SetUpContinuousCollision(b);
  const float dt = Time::fixedDeltaTime > 0 ? Time::fixedDeltaTime : 0.02f;
  auto damping = [dt](float drag) {
    float keep = std::max(0.f, 1.f - drag * dt);
    return std::clamp(1.f - std::pow(keep, 1.f / dt), 0.f, 1.f);
  };
  body->setDamping(damping(b->drag), damping(b->angularDrag));
  using namespace RigidbodyConstraints;
  const uint32_t k = b->constraints;
  body->setLinearFactor(btVector3(k & FreezePositionX ? 0 : 1, k & FreezePositionY ? 0 : 1,
                                  k & FreezePositionZ ? 0 : 1));
  body->setAngularFactor(btVector3(k & FreezeRotationX ? 0 : 1, k & FreezeRotationY ? 0 : 1,
                                   k & FreezeRotationZ ? 0 : 1));
  body->setFlags(b->useGravity ? body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY
                               : body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  body->forceActivationState(DISABLE_DEACTIVATION);
  if (!b->children.empty()) {
    body->setFriction(b->children.front()->friction);
    body->setRestitution(b->children.front()->bounciness);
  }
  b->wo.layer = b->owner->gameObject()->layer;
  const int group = b->detectCollisions ? kGroupBody : 0;
  const int mask = b->detectCollisions ? kMaskAll : 0;
  world_->addRigidBody(body, group, mask);
  body->setGravity(b->useGravity ? world_->getGravity() : btVector3(0, 0, 0));
}

// How far a body may move in one step before it is swept (see physics_ccd.cpp): half its
// thinnest size, so nothing thinner than the body itself can slip through between two steps.
void PhysicsWorld::SetUpContinuousCollision(BodyImpl* b) {
  b->sweepThreshold = 0.f;
  if (b->kinematic || b->compound->getNumChildShapes() == 0) return;
  btVector3 mn, mx;
  b->compound->getAabb(btTransform::getIdentity(), mn, mx);
  const btVector3 size = mx - mn;
  b->sweepThreshold = std::max(0.01f, 0.5f * float(std::min({size.x(), size.y(), size.z()})));
}

void PhysicsWorld::RemoveBulletBody(BodyImpl* b) { world_->removeRigidBody(b->body.get()); }

void PhysicsWorld::RefreshBody(BodyImpl* b) {
  if (!b->inWorld) return;
  RemoveBulletBody(b);
  AddBulletBody(b);
  // Triggers riding it and meshes in it depend on what kind of body it is.
  for (ColliderImpl* c : colliders_)
    if (c->attached == b) c->poseSig = 0;
  for (ColliderImpl* c : b->children)
    if (dynamic_cast<MeshCollider*>(c->owner)) c->shapeDirty = true;
  impl_->pendingSync = true;
}

void PhysicsWorld::RebuildCompound(BodyImpl* b) {
  btCompoundShape* cs = b->compound.get();
  while (cs->getNumChildShapes() > 0) cs->removeChildShapeByIndex(cs->getNumChildShapes() - 1);
  std::sort(b->children.begin(), b->children.end(),
            [](ColliderImpl* x, ColliderImpl* y) { return x->serial < y->serial; });
  for (size_t i = 0; i < b->children.size(); ++i) {
    b->children[i]->childIndex = int(i);
    cs->addChildShape(b->children[i]->childPose, b->children[i]->shape.get());
  }
  cs->recalculateLocalAabb();
  b->compoundDirty = false;
  if (!b->inWorld) return;
  // Mass properties follow the shapes; the body stays where it is.
  RemoveBulletBody(b);
  AddBulletBody(b);
}

// ---- colliders ------------------------------------------------------------------------------

void PhysicsWorld::AddCollider(ColliderImpl* c) {
  if (c->inWorld) return;
  c->inWorld = true;
  c->transform = c->owner->transform();
  c->epochSeen = 0;
  c->structSig = 0;
  c->poseSig = 0;
  auto it = std::lower_bound(colliders_.begin(), colliders_.end(), c,
                             [](ColliderImpl* x, ColliderImpl* y) { return x->serial < y->serial; });
  colliders_.insert(it, c);
  impl_->pendingSync = true;
}

void PhysicsWorld::RemoveCollider(ColliderImpl* c) {
  if (!c->inWorld) return;
  ExitPairsOf(c);
  if (!c->inWorld) return;  // an exit handler already took it out
  Detach(c);
  c->inWorld = false;
  c->resolvedBody = nullptr;
  std::erase(colliders_, c);
}

void PhysicsWorld::ForgetCollider(ColliderImpl* c) {
  std::erase_if(impl_->current, [c](const Pair& p) { return p.a == c || p.b == c; });
  if (c->inWorld) {
    Detach(c);
    c->inWorld = false;
    std::erase(colliders_, c);
  }
}

void PhysicsWorld::Detach(ColliderImpl* c) {
  if (c->childIndex >= 0 && c->attached) {
    BodyImpl* b = c->attached;
    std::erase(b->children, c);
    c->childIndex = -1;
    c->attached = nullptr;
    RebuildCompound(b);  // now: the shape may be freed right after
    return;
  }
  c->childIndex = -1;
  RemoveColliderObject(c);
  c->attached = nullptr;
}

void PhysicsWorld::AddColliderObject(ColliderImpl* c) {
  if (c->objectInWorld || !c->object) return;
  BodyImpl* b = c->attached;
  if (c->trigger) {
    c->objectGroup = b ? kGroupBodyTrigger : kGroupStaticTrigger;
    c->objectMask = b ? kMaskAll : kMaskStatic;
  } else {
    c->objectGroup = kGroupStatic;
    c->objectMask = kMaskStatic;
  }
  if (b && !b->detectCollisions) c->objectGroup = c->objectMask = 0;
  if (b) {
    c->object->forceActivationState(DISABLE_DEACTIVATION);
  } else {
    c->object->forceActivationState(ISLAND_SLEEPING);
  }
  c->wo.layer = c->owner->gameObject()->layer;
  world_->addCollisionObject(c->object.get(), c->objectGroup, c->objectMask);
  c->objectInWorld = true;
  if (!b) staticAddedSteps_ = 0;
}

void PhysicsWorld::RemoveColliderObject(ColliderImpl* c) {
  if (!c->objectInWorld) return;
  world_->removeCollisionObject(c->object.get());
  c->objectInWorld = false;
}

void PhysicsWorld::Attach(ColliderImpl* c, BodyImpl* body) {
  if (!c->shape) return;
  if (!c->trigger && body) {
    c->attached = body;
    c->childIndex = int(body->children.size());  // final index set by the rebuild
    body->children.push_back(c);
    body->compoundDirty = true;
    return;
  }
  if (!c->object) {
    c->object = std::make_unique<btCollisionObject>();
    c->wo.collider = c;
    c->object->setUserPointer(&c->wo);
  }
  c->wo.kind = c->trigger ? WorldObject::kTrigger : WorldObject::kStatic;
  c->object->setCollisionShape(c->shape.get());
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (c->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  c->object->setCollisionFlags(flags);
  c->object->setFriction(c->friction);
  c->object->setRestitution(c->bounciness);
  c->attached = body;
  AddColliderObject(c);
}

// ---- sync -----------------------------------------------------------------------------------

void PhysicsWorld::SyncBody(BodyImpl* b) {
  Transform* t = b->owner->transform();
  StructSig(t, b->depth);
  if (b->owner->gameObject()->layer != b->wo.layer) RefreshBody(b);
  const uint64_t sig = ChainSig(t);
  if (sig != b->poseSig) {
    // Moved by hand, by a parent or by a teleport: the body goes where the transform is.
    b->snap = true;
    glm::vec3 scale = t->lossyScale();
    if (scale != b->builtScale) {
      b->builtScale = scale;
      for (ColliderImpl* c : b->children) c->poseSig = 0;
    }
    btTransform pose = b->ObjectToBody(t->position(), t->rotation());
    b->body->setWorldTransform(pose);
    b->body->setInterpolationWorldTransform(pose);
    if (b->kinematic) {
      b->body->setLinearVelocity(btVector3(0, 0, 0));
      b->body->setAngularVelocity(btVector3(0, 0, 0));
    }
    world_->updateSingleAabb(b->body.get());
    b->poseSig = sig;
  }
  if (b->hasMovePos || b->hasMoveRot) {
    glm::vec3 pos;
    glm::quat rot;
    b->BodyToObject(pos, rot);
    if (b->hasMovePos) pos = b->movePos;
    if (b->hasMoveRot) rot = b->moveRot;
    btTransform pose = b->ObjectToBody(pos, rot);
    b->body->setWorldTransform(pose);
    // A kinematic body keeps its previous pose as the interpolation start, so Bullet gives it
    // the velocity of the move and it pushes what it meets; a dynamic one is teleported.
    if (!b->kinematic) {
      b->body->setInterpolationWorldTransform(pose);
      b->snap = true;
    }
    world_->updateSingleAabb(b->body.get());
    b->hasMovePos = b->hasMoveRot = false;
    b->moved = true;
  }
}

void PhysicsWorld::SyncCollider(ColliderImpl* c) {
  Transform* t = c->transform;
  int depth = 0;
  const uint64_t st = StructSig(t, depth);
  if (st != c->structSig || c->epochSeen != epoch_) {
    BodyImpl* found = nullptr;
    for (Transform* x = t; x && !found; x = x->parent())
      for (auto& comp : x->gameObject()->components())
        if (auto* rb = dynamic_cast<Rigidbody*>(comp.get()))
          if (rb->impl_->inWorld) {
            found = rb->impl_.get();
            break;
          }
    c->resolvedBody = found;
    c->structSig = st;
    c->epochSeen = epoch_;
    c->poseSig = 0;
  }
  BodyImpl* want = c->resolvedBody;
  const bool asChild = !c->trigger && want;
  bool placed = asChild ? (c->childIndex >= 0 && c->attached == want)
                        : (c->objectInWorld && c->attached == want && c->childIndex < 0);
  if (placed && !asChild) {
    int layer = c->owner->gameObject()->layer;
    if (layer != c->wo.layer || (c->wo.kind == WorldObject::kTrigger) != c->trigger) placed = false;
    if (want && !want->detectCollisions && c->objectMask != 0) placed = false;
    if (want && want->detectCollisions && c->objectMask == 0) placed = false;
  }
  const Transform* stop = asChild ? want->owner->transform() : nullptr;
  const uint64_t sig = ChainSig(t, stop);
  if (sig == c->poseSig && placed && !c->shapeDirty) return;

  glm::vec3 scale = glm::abs(t->lossyScale());
  if (scale != c->builtScale) c->shapeDirty = true;
  if (c->shapeDirty || !placed) {
    Detach(c);
    if (c->shapeDirty) {
      const bool movingBody = want && !want->kinematic;
      c->shape = BuildShape(*c, scale, movingBody, impl_->meshes);
      c->builtScale = scale;
      c->shapeDirty = false;
    }
  }
  const glm::vec3 pos = t->position();
  const glm::quat rot = t->rotation();
  const glm::vec3 offset = rot * (c->center * t->lossyScale());
  if (asChild) {
    Transform* bt = want->owner->transform();
    const glm::quat bodyRot = bt->rotation();
    const glm::quat inv = glm::inverse(bodyRot);
    const glm::vec3 relPos = inv * (pos + offset - bt->position()) -
                             want->centerOfMass * want->builtScale;
    c->childPose = btTransform(ToBt(glm::normalize(inv * rot)), ToBt(relPos));
    if (c->childIndex < 0 || c->attached != want) {
      Attach(c, want);
    } else if (!want->compoundDirty) {
      want->compound->updateChildTransform(c->childIndex, c->childPose, true);
      world_->updateSingleAabb(want->body.get());
    }
  } else {
    if (!c->objectInWorld) Attach(c, want);
    if (c->object) {
      c->object->setWorldTransform(btTransform(ToBt(rot), ToBt(pos + offset)));
      if (c->objectInWorld) world_->updateSingleAabb(c->object.get());
    }
  }
  c->poseSig = sig;
}

void PhysicsWorld::Sync() {
  for (size_t i = 0; i < bodies_.size(); ++i) SyncBody(bodies_[i]);
  for (size_t i = 0; i < colliders_.size(); ++i) SyncCollider(colliders_[i]);
  for (BodyImpl* b : bodies_)
    if (b->compoundDirty) RebuildCompound(b);
  impl_->pendingSync = false;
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

void PhysicsWorld::WriteBack() {
  auto& order = impl_->order;
  order.clear();
  for (BodyImpl* b : bodies_)
    if (!b->kinematic || b->moved) order.push_back(b);
  std::sort(order.begin(), order.end(), [](BodyImpl* x, BodyImpl* y) {
    return x->depth != y->depth ? x->depth < y->depth : x->serial < y->serial;
  });
  for (BodyImpl* b : bodies_) b->hasMotion = false;
  for (BodyImpl* b : order) {
    glm::vec3 pos;
    glm::quat rot;
    b->BodyToObject(pos, rot);
    Transform* t = b->owner->transform();
    // The step's motion, for the drawn poses until the next step: from where the last step
    // left it (or from here, after a teleport) to here.
    b->fromPos = b->snap ? pos : b->toPos;
    b->fromRot = b->snap ? rot : b->toRot;
    b->toPos = pos;
    b->toRot = rot;
    b->hasMotion = !b->snap;
    b->snap = false;
    t->SetPositionAndRotation(pos, rot);
    b->poseSig = ChainSig(t);
    b->moved = false;
  }
  // Kinematic bodies whose parent just moved (a driver in a vehicle) follow it now, so the
  // world holds the same poses as the scene until the next step.
  for (BodyImpl* b : bodies_) {
    if (!b->kinematic) continue;
    Transform* t = b->owner->transform();
    const uint64_t sig = ChainSig(t);
    if (sig == b->poseSig) continue;
    btTransform pose = b->ObjectToBody(t->position(), t->rotation());
    b->body->setWorldTransform(pose);
    b->body->setInterpolationWorldTransform(pose);
    world_->updateSingleAabb(b->body.get());
    b->poseSig = sig;
  }
}

namespace {
// Parents before children, so each child's world pose is set after its parent's.
void ByDepth(std::vector<BodyImpl*>& v) {
  std::sort(v.begin(), v.end(), [](BodyImpl* x, BodyImpl* y) {
    return x->depth != y->depth ? x->depth < y->depth : x->serial < y->serial;
  });
}
}  // namespace

void PhysicsWorld::BeforeLateFrame(float f) {
  auto& moving = impl_->between;
  moving.clear();
  for (BodyImpl* b : bodies_)
    if (b->hasMotion && b->interpolate) moving.push_back(b);
  ByDepth(moving);
  for (BodyImpl* b : moving) {
    Transform* t = b->owner->transform();
    if (ChainSig(t) != b->poseSig) {  // moved by hand since the step: that pose stands
      b->hasMotion = false;
      continue;
    }
    t->SetPositionAndRotation(glm::mix(b->fromPos, b->toPos, f), glm::slerp(b->fromRot, b->toRot, f));
    b->poseSig = ChainSig(t);  // not a move by hand: the body stays where the step left it
    b->showingBetween = true;
  }
}

void PhysicsWorld::ShowStepPoses() {
  auto& shown = impl_->between;
  shown.clear();
  for (BodyImpl* b : bodies_)
    if (b->showingBetween) shown.push_back(b);
  ByDepth(shown);
  for (BodyImpl* b : shown) {
    b->showingBetween = false;
    Transform* t = b->owner->transform();
    if (ChainSig(t) != b->poseSig) continue;  // moved by hand: the sync takes it there
    t->SetPositionAndRotation(b->toPos, b->toRot);
    b->poseSig = ChainSig(t);
  }
}

Collider* PhysicsWorld::ColliderOf(const btCollisionObject* obj, int childIndex) const {
  auto* w = static_cast<const WorldObject*>(obj->getUserPointer());
  if (!w) return nullptr;
  if (w->kind == WorldObject::kBody) {
    const auto& ch = w->body->children;
    if (ch.empty()) return nullptr;
    if (childIndex >= 0 && size_t(childIndex) < ch.size()) return ch[size_t(childIndex)]->owner;
    return ch.front()->owner;
  }
  return w->collider ? w->collider->owner : nullptr;
}

namespace {
ColliderImpl* ImplOf(const btCollisionObject* obj, int childIndex) {
  auto* w = static_cast<const WorldObject*>(obj->getUserPointer());
  if (!w) return nullptr;
  if (w->kind == WorldObject::kBody) {
    const auto& ch = w->body->children;
    if (ch.empty()) return nullptr;
    if (childIndex >= 0 && size_t(childIndex) < ch.size()) return ch[size_t(childIndex)];
    return ch.front();
  }
  return w->collider;
}

glm::vec3 VelocityOf(const ColliderImpl* c) {
  if (c->attached && c->attached->body) return ToGlm(c->attached->body->getLinearVelocity());
  return glm::vec3(0.f);
}

enum class ContactEvent { TriggerExit, TriggerEnter, TriggerStay, CollisionExit, CollisionEnter };

struct Queued {
  ContactEvent event;
  Ref<Collider> a, b;
  ColliderImpl* ia;
  ColliderImpl* ib;
  std::vector<ContactPoint> contacts;  // a's side, for collision enters
};

// One side of a pair: the collider's object, then its body's object when that is another.
void DeliverSide(ContactEvent ev, ColliderImpl* self, ColliderImpl* other,
                 const std::vector<ContactPoint>* contactsFromSelf) {
  GameObject* targets[2] = {self->owner->gameObject(), nullptr};
  if (self->attached && self->attached->owner->gameObject() != targets[0])
    targets[1] = self->attached->owner->gameObject();
  Collision col;
  const bool collision = ev == ContactEvent::CollisionEnter || ev == ContactEvent::CollisionExit;
  if (collision) {
    col.collider = other->owner;
    col.rigidbody = other->attached ? other->attached->owner : nullptr;
    col.relativeVelocity = VelocityOf(self) - VelocityOf(other);
    if (contactsFromSelf) col.contacts = *contactsFromSelf;
  }
  Ref<Collider> otherRef(other->owner);
  for (GameObject* go : targets) {
    if (!go || go->destroyRequested()) continue;
    std::vector<Ref<Behaviour>> receivers;
    for (auto& comp : go->components())
      if (auto* b = dynamic_cast<Behaviour*>(comp.get())) receivers.emplace_back(b);
    for (auto& r : receivers) {
      Behaviour* b = r.get();
      if (!b || !b->isActiveAndEnabled() || !otherRef) continue;
      switch (ev) {
        case ContactEvent::TriggerEnter: b->OnTriggerEnter(*other->owner); break;
        case ContactEvent::TriggerStay: b->OnTriggerStay(*other->owner); break;
        case ContactEvent::TriggerExit: b->OnTriggerExit(*other->owner); break;
        case ContactEvent::CollisionEnter: b->OnCollisionEnter(col); break;
        case ContactEvent::CollisionExit: b->OnCollisionExit(col); break;
      }
    }
  }
}

void Deliver(Queued& q) {
  if (!q.a || !q.b) return;
  const bool needInWorld = q.event == ContactEvent::TriggerEnter || q.event == ContactEvent::TriggerStay ||
                           q.event == ContactEvent::CollisionEnter;
  if (needInWorld && (!q.ia->inWorld || !q.ib->inWorld)) return;
  std::vector<ContactPoint> flipped;
  if (q.event == ContactEvent::CollisionEnter) {
    flipped = q.contacts;
    for (auto& p : flipped) {
      p.normal = -p.normal;
      std::swap(p.thisCollider, p.otherCollider);
    }
  }
  DeliverSide(q.event, q.ia, q.ib, q.event == ContactEvent::CollisionEnter ? &q.contacts : nullptr);
  if (!q.a || !q.b) return;
  if (needInWorld && (!q.ia->inWorld || !q.ib->inWorld)) return;
  DeliverSide(q.event, q.ib, q.ia, q.event == ContactEvent::CollisionEnter ? &flipped : nullptr);
}
}  // namespace

void PhysicsWorld::Notify() {
  auto& next = impl_->next;
  auto& contacts = impl_->contacts;
  next.clear();
  contacts.clear();
  const int n = dispatcher_->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    const int pts = m->getNumContacts();
    if (pts == 0) continue;
    for (int j = 0; j < pts; ++j) {
      const btManifoldPoint& p = m->getContactPoint(j);
      ColliderImpl* c0 = ImplOf(m->getBody0(), p.m_index0);
      ColliderImpl* c1 = ImplOf(m->getBody1(), p.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      const bool trigger = c0->trigger || c1->trigger;
      if (trigger) {
        if (p.getDistance() >= 0.f) continue;  // triggers need a real overlap
      } else if (!Dynamic(c0->attached) && !Dynamic(c1->attached)) {
        continue;  // solid contacts report only with a moving body
      }
      const bool swap = c1->serial < c0->serial;
      ColliderImpl* a = swap ? c1 : c0;
      ColliderImpl* b = swap ? c0 : c1;
      next.push_back(Pair{a, b, trigger});
      if (!trigger) {
        ContactPoint cp;
        cp.point = ToGlm((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f);
        // Bullet's normal points from body1 toward body0; turn it toward a.
        glm::vec3 nrm = ToGlm(p.m_normalWorldOnB);
        cp.normal = swap ? -nrm : nrm;
        cp.separation = p.getDistance();
        cp.thisCollider = a->owner;
        cp.otherCollider = b->owner;
        contacts.push_back(Impl::Contact{a, b, cp});
      }
    }
  }
  std::sort(next.begin(), next.end());
  next.erase(std::unique(next.begin(), next.end()), next.end());

  auto& cur = impl_->current;
  std::vector<Queued> groups[5];
  auto queue = [&](ContactEvent ev, const Pair& p) {
    Queued q{ev, Ref<Collider>(p.a->owner), Ref<Collider>(p.b->owner), p.a, p.b, {}};
    if (ev == ContactEvent::CollisionEnter)
      for (auto& c : contacts)
        if (c.a == p.a && c.b == p.b) q.contacts.push_back(c.pt);
    groups[int(ev)].push_back(std::move(q));
  };
  size_t i = 0, j = 0;
  while (i < cur.size() || j < next.size()) {
    if (j == next.size() || (i < cur.size() && cur[i] < next[j])) {
      queue(cur[i].trigger ? ContactEvent::TriggerExit : ContactEvent::CollisionExit, cur[i]);
      ++i;
    } else if (i == cur.size() || next[j] < cur[i]) {
      queue(next[j].trigger ? ContactEvent::TriggerEnter : ContactEvent::CollisionEnter, next[j]);
      ++j;
    } else {
      if (next[j].trigger != cur[i].trigger) {  // a collider turned trigger or back
        queue(cur[i].trigger ? ContactEvent::TriggerExit : ContactEvent::CollisionExit, cur[i]);
        queue(next[j].trigger ? ContactEvent::TriggerEnter : ContactEvent::CollisionEnter, next[j]);
      }
      ++i;
      ++j;
    }
  }
  for (const Pair& p : next)
    if (p.trigger) queue(ContactEvent::TriggerStay, p);
  cur.swap(next);
  for (auto& g : groups)
    for (auto& q : g) Deliver(q);
}

void PhysicsWorld::ExitPairsOf(ColliderImpl* c) {
  auto& cur = impl_->current;
  std::vector<Pair> gone;
  for (const Pair& p : cur)
    if (p.a == c || p.b == c) gone.push_back(p);
  if (gone.empty()) return;
  std::erase_if(cur, [c](const Pair& p) { return p.a == c || p.b == c; });
  std::vector<Queued> q;
  for (const Pair& p : gone)
    if (p.trigger)
      q.push_back(Queued{ContactEvent::TriggerExit, Ref<Collider>(p.a->owner), Ref<Collider>(p.b->owner),
                         p.a, p.b, {}});
  for (const Pair& p : gone)
    if (!p.trigger)
      q.push_back(Queued{ContactEvent::CollisionExit, Ref<Collider>(p.a->owner),
                         Ref<Collider>(p.b->owner), p.a, p.b, {}});
  for (auto& e : q) Deliver(e);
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
