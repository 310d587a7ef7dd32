// Bodies and colliders joining and leaving the physics world: their Bullet objects, compound
// shapes for bodies with several colliders, and colliders attaching to the body above them.
#include <algorithm>

#include "platform/engine/physics/physics_world_state.h"
#include "platform/engine/time.h"

namespace pelangi {
using namespace physics_detail;

// ---- bodies ---------------------------------------------------------------------------------

btTransform BodyImpl::ObjectToBody(const glm::vec3& pos, const glm::quat& rot) const {
  // centerOfMass is in the object's own units, so it takes the scale recorded by AddBody, then the
  // rotation. With centre (0,1,0), scale 2, no rotation and the object at (5,0,0), the Bullet body
  // sits at (5,2,0).
  glm::vec3 com = centerOfMass * builtScale;
  return btTransform(ToBt(rot), ToBt(pos + rot * com));
}
void BodyImpl::BodyToObject(glm::vec3& pos, glm::quat& rot) const {
  // Exact inverse of ObjectToBody: the rotation is read first because the offset is turned by it.
  // A body at (5,2,0) with the scaled offset (0,2,0) gives the object back at (5,0,0).
  const btTransform& t = body->getWorldTransform();
  rot = ToGlm(t.getRotation());
  pos = ToGlm(t.getOrigin()) - rot * (centerOfMass * builtScale);
}

void PhysicsWorld::AddBody(BodyImpl* b) {
  // A second add is a no-op, which keeps bodies_ free of duplicates.
  if (b->inWorld) return;
  Transform* t = b->owner->transform();
  b->builtScale = t->lossyScale();
  if (!b->body) {
    b->compound = std::make_unique<btCompoundShape>(true, 0);
    // Built with zero mass and no motion state: AddBulletBody fills in the mass later, and poses
    // are read straight from the world transform. The compound must outlive the body, which holds
    // a bare pointer to it.
    btRigidBody::btRigidBodyConstructionInfo info(0.f, nullptr, b->compound.get());
    b->body = std::make_unique<btRigidBody>(info);
    b->wo.kind = WorldObject::kBody;
    b->wo.body = b;
    b->body->setUserPointer(&b->wo);
    // The initial velocities go in just when the Bullet body is created; adding the same body
    // again does not apply them a second time.
    b->body->setLinearVelocity(ToBt(b->initialVelocity));
    b->body->setAngularVelocity(ToBt(b->initialAngularVelocity));
  }
  btTransform pose = b->ObjectToBody(t->position(), t->rotation());
  b->body->setWorldTransform(pose);
  // Bullet keeps a separate interpolation pose. Setting both stops a body that comes back from
  // carrying the pose of its earlier stay.
  b->body->setInterpolationWorldTransform(pose);
  b->poseSig = ChainSig(t);
  b->inWorld = true;
  b->compoundDirty = true;
  // Inserted by serial, so the list order does not depend on the order in which bodies were added.
  auto it = std::lower_bound(bodies_.begin(), bodies_.end(), b,
                             [](BodyImpl* x, BodyImpl* y) { return x->serial < y->serial; });
  bodies_.insert(it, b);
  AddBulletBody(b);
  ++epoch_;
  impl_->pendingSync = true;
}

// With notify set, touching pairs end through ExitPairsOf, which may run handlers; without it they
// are dropped silently. Handlers can change the world, hence the repeated inWorld test after the
// loop.
void PhysicsWorld::RemoveBody(BodyImpl* b, bool notify) {
  if (!b->inWorld) return;
  // Leaving the world: the object stays where the body is, not at an in-between pose.
  if (b->showingBetween && ChainSig(b->owner->transform()) == b->poseSig)
    b->owner->transform()->SetPositionAndRotation(b->toPos, b->toRot);
  b->showingBetween = b->hasMotion = false;
  b->snap = true;
  // Its solid colliders leave with it: they stop touching anything at once.
  auto children = b->children;
  // Walks a copy: a handler may remove a collider, and Detach then erases it from b->children,
  // which would break a loop over the live list.
  for (ColliderImpl* c : children) {
    if (notify) {
      ExitPairsOf(c);
    } else {
      std::erase_if(impl_->current, [c](const Pair& p) { return p.a == c || p.b == c; });
    }
  }
  if (!b->inWorld) return;  // an exit handler already took it out
  // Unlinks the solid children. With childIndex at -1 and no attached body, a later Detach will
  // not look for them in this compound.
  for (ColliderImpl* c : b->children) {
    c->attached = nullptr;
    c->childIndex = -1;
    c->resolvedBody = nullptr;
    c->epochSeen = 0;
  }
  b->children.clear();
  // Taken from the back because Bullet fills a removed slot with the last child; this way no child
  // changes place.
  while (b->compound->getNumChildShapes() > 0)
    b->compound->removeChildShapeByIndex(b->compound->getNumChildShapes() - 1);
  // Triggers riding the body are not in children, since Attach keeps them out of the compound, so
  // the whole collider list is searched for links to it.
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

// Copies the settings of b to the Bullet body and registers it. AddBody, RefreshBody and
// RebuildCompound all end here, and the last two unregister it first because Bullet takes the
// filter group and mask at registration. Velocities are left alone, so a refresh does not stop a
// moving body.
void PhysicsWorld::AddBulletBody(BodyImpl* b) {
  btRigidBody* body = b->body.get();
  int flags = body->getCollisionFlags();
  if (b->kinematic) {
    body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    // Zero mass means infinite mass to Bullet: forces and contacts do not move a kinematic body.
    body->setMassProps(0.f, btVector3(0, 0, 0));
  } else {
    body->setCollisionFlags(flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    btVector3 inertia(0, 0, 0);
    if (b->compound->getNumChildShapes() > 0) {
      b->compound->calculateLocalInertia(b->mass, inertia);
    } else {
      // Without shapes there is nothing to compute inertia from, and zero would lock rotation, as
      // Bullet reads it as infinite. A mass of 10 gives 0.4 * 10 * 0.25 = 1 on each axis.
      float i = 0.4f * b->mass * 0.25f;  // a ball of half a metre
      inertia.setValue(i, i, i);
    }
    body->setMassProps(b->mass, inertia);
  }
  body->updateInertiaTensor();
  SetUpContinuousCollision(b);
  // The fallback keeps the division by dt below valid when the fixed step is zero or negative.
  const float dt = Time::fixedDeltaTime > 0 ? Time::fixedDeltaTime : 0.02f;
  // Turns drag, a loss of drag * dt per step, into Bullet's damping, which multiplies velocity by
  // (1 - damping)^dt. Drag 1 at 0.02 s keeps 0.98 per step; 0.98^50 is about 0.364, so damping is
  // about 0.636. Drag of 50 or more at that step gives damping 1, a full stop.
  auto damping = [dt](float drag) {
    float keep = std::max(0.f, 1.f - drag * dt);
    return std::clamp(1.f - std::pow(keep, 1.f / dt), 0.f, 1.f);
  };
  body->setDamping(damping(b->drag), damping(b->angularDrag));
  using namespace RigidbodyConstraints;
  const uint32_t k = b->constraints;
  // A factor of 0 cancels forces and impulses along a frozen axis; 1 leaves the axis free.
  body->setLinearFactor(btVector3(k & FreezePositionX ? 0 : 1, k & FreezePositionY ? 0 : 1,
                                  k & FreezePositionZ ? 0 : 1));
  body->setAngularFactor(btVector3(k & FreezeRotationX ? 0 : 1, k & FreezeRotationY ? 0 : 1,
                                   k & FreezeRotationZ ? 0 : 1));
  // Without this flag Bullet would hand world gravity to the body on registration and again
  // whenever the world's gravity changes.
  body->setFlags(b->useGravity ? body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY
                               : body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  body->forceActivationState(DISABLE_DEACTIVATION);
  if (!b->children.empty()) {
    // A Bullet body has one friction and one bounce value, so the first child supplies them: after
    // RebuildCompound that is the one with the lowest serial.
    body->setFriction(b->children.front()->friction);
    body->setRestitution(b->children.front()->bounciness);
  }
  b->wo.layer = b->owner->gameObject()->layer;
  // Group and mask 0 match nothing, so the body still moves but meets no other object.
  const int group = b->detectCollisions ? kGroupBody : 0;
  const int mask = b->detectCollisions ? kMaskAll : 0;
  world_->addRigidBody(body, group, mask);
  // Comes after addRigidBody, which may set gravity itself. It also clears gravity left from a
  // time when useGravity was on.
  body->setGravity(b->useGravity ? world_->getGravity() : btVector3(0, 0, 0));
}

// How far a body may move in one step before it is swept (see physics_ccd.cpp): half its
// thinnest size, so nothing thinner than the body itself can slip through between two steps.
void PhysicsWorld::SetUpContinuousCollision(BodyImpl* b) {
  // Stays 0 for kinematic and shapeless bodies, which have no size to derive it from or are not
  // moved by the solver.
  b->sweepThreshold = 0.f;
  if (b->kinematic || b->compound->getNumChildShapes() == 0) return;
  btVector3 mn, mx;
  // Measured in the body's own frame, so turning the body does not change the result. Bounds of 2
  // by 0.2 by 4 give 0.1; the floor of 0.01 covers very thin shapes.
  b->compound->getAabb(btTransform::getIdentity(), mn, mx);
  const btVector3 size = mx - mn;
  b->sweepThreshold = std::max(0.01f, 0.5f * float(std::min({size.x(), size.y(), size.z()})));
}

void PhysicsWorld::RemoveBulletBody(BodyImpl* b) { world_->removeRigidBody(b->body.get()); }

// Removing and adding again is how changed settings reach Bullet. A body outside the world needs
// nothing, because AddBody applies the current settings.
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
  // Sorting comes before numbering: afterwards a collider's place in children, its childIndex and
  // Bullet's child index all agree, whatever order the colliders attached in.
  std::sort(b->children.begin(), b->children.end(),
            [](ColliderImpl* x, ColliderImpl* y) { return x->serial < y->serial; });
  for (size_t i = 0; i < b->children.size(); ++i) {
    b->children[i]->childIndex = int(i);
    cs->addChildShape(b->children[i]->childPose, b->children[i]->shape.get());
  }
  cs->recalculateLocalAabb();
  b->compoundDirty = false;
  // Outside the world the new shapes are enough; AddBulletBody computes the mass properties when
  // the body is added.
  if (!b->inWorld) return;
  // Mass properties follow the shapes; the body stays where it is.
  RemoveBulletBody(b);
  AddBulletBody(b);
}

// ---- colliders ------------------------------------------------------------------------------

void PhysicsWorld::AddCollider(ColliderImpl* c) {
  if (c->inWorld) return;
  // Nothing is built here. The collider is listed with its signatures cleared, so values from an
  // earlier stay do not pass for current, and a sync is requested.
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
  // Pairs end while the collider is still attached and listed, so handlers see it in its place.
  ExitPairsOf(c);
  if (!c->inWorld) return;  // an exit handler already took it out
  Detach(c);
  c->inWorld = false;
  c->resolvedBody = nullptr;
  std::erase(colliders_, c);
}

// The silent counterpart of RemoveCollider: pairs are erased without going through ExitPairsOf.
// They are erased even if the collider is already out of the world, so no pair keeps its pointer.
void PhysicsWorld::ForgetCollider(ColliderImpl* c) {
  std::erase_if(impl_->current, [c](const Pair& p) { return p.a == c || p.b == c; });
  if (c->inWorld) {
    Detach(c);
    c->inWorld = false;
    std::erase(colliders_, c);
  }
}

void PhysicsWorld::Detach(ColliderImpl* c) {
  // A childIndex of 0 or more marks a solid part of a body's compound. Triggers and standing
  // colliders have -1 and a collision object of their own.
  if (c->childIndex >= 0 && c->attached) {
    BodyImpl* b = c->attached;
    std::erase(b->children, c);
    c->childIndex = -1;
    c->attached = nullptr;
    RebuildCompound(b);  // now: the shape may be freed right after
    return;
  }
  c->childIndex = -1;
  // Just unregisters the object; c->object is kept for Attach to use again.
  RemoveColliderObject(c);
  c->attached = nullptr;
}

void PhysicsWorld::AddColliderObject(ColliderImpl* c) {
  if (c->objectInWorld || !c->object) return;
  BodyImpl* b = c->attached;
  // The filter depends on whether a body carries the trigger. Solid colliders reaching this point
  // stand alone, since Attach puts those with a body into its compound.
  if (c->trigger) {
    c->objectGroup = b ? kGroupBodyTrigger : kGroupStaticTrigger;
    c->objectMask = b ? kMaskAll : kMaskStatic;
  } else {
    c->objectGroup = kGroupStatic;
    c->objectMask = kMaskStatic;
  }
  if (b && !b->detectCollisions) c->objectGroup = c->objectMask = 0;
  // A rider moves with its body and is kept awake. A standing object starts asleep, which lets
  // Bullet skip pairs in which neither side is active.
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

// Gives a shaped collider one of two places: solid under a body, it becomes a compound child;
// otherwise it gets its own collision object. A trigger takes the second way even with a body.
void PhysicsWorld::Attach(ColliderImpl* c, BodyImpl* body) {
  if (!c->shape) return;
  if (!c->trigger && body) {
    c->attached = body;
    c->childIndex = int(body->children.size());  // final index set by the rebuild
    body->children.push_back(c);
    // The shape is not in the compound yet; it gets there when RebuildCompound runs.
    body->compoundDirty = true;
    return;
  }
  if (!c->object) {
    c->object = std::make_unique<btCollisionObject>();
    c->wo.collider = c;
    // Queries reach the collider through this pointer, so c must stay at the same address while
    // the object is in use.
    c->object->setUserPointer(&c->wo);
  }
  c->wo.kind = c->trigger ? WorldObject::kTrigger : WorldObject::kStatic;
  c->object->setCollisionShape(c->shape.get());
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  // Contacts are still found for a trigger, but they push nothing.
  if (c->trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  c->object->setCollisionFlags(flags);
  c->object->setFriction(c->friction);
  c->object->setRestitution(c->bounciness);
  // Set before AddColliderObject, which picks the filter and activation state from it.
  c->attached = body;
  AddColliderObject(c);
}
}  // namespace pelangi
