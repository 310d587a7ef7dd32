// Keeping Bullet and the scene in step: transforms moved by game code go into Bullet before a
// step, the step's results come back into the transforms, and between steps the drawn poses of
// interpolated bodies blend from the last step's pose to this one's.
#include <algorithm>

#include "platform/engine/physics/physics_world_state.h"

namespace pelangi {
using namespace physics_detail;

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

void PhysicsWorld::WriteBack() {
  auto& order = impl_->order;
  order.clear();
  for (BodyImpl* b : bodies_)
    if (!b->kinematic || b->moved) order.push_back(b);
  std::sort(order.begin(), order.end(), ParentsFirst);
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

void PhysicsWorld::BeforeLateFrame(float f) {
  auto& moving = impl_->between;
  moving.clear();
  for (BodyImpl* b : bodies_)
    if (b->hasMotion && b->interpolate) moving.push_back(b);
  std::sort(moving.begin(), moving.end(), ParentsFirst);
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
  std::sort(shown.begin(), shown.end(), ParentsFirst);
  for (BodyImpl* b : shown) {
    b->showingBetween = false;
    Transform* t = b->owner->transform();
    if (ChainSig(t) != b->poseSig) continue;  // moved by hand: the sync takes it there
    t->SetPositionAndRotation(b->toPos, b->toRot);
    b->poseSig = ChainSig(t);
  }
}
}  // namespace pelangi
