// Rigidbody and the colliders: settings kept on the component, Bullet objects in the world.
#include <algorithm>
#include <atomic>

#include "platform/engine/physics/physics_internal.h"

namespace pelangi {
using namespace physics_detail;

namespace {
// Connects the collider and rigidbody components to the records the physics world works on.
// Setters store a value in impl_; collider changes then mark the shape dirty and request a sync,
// while most body changes make the world refresh the body. The enable, disable and destroy hooks
// move those records in and out of the world. Velocity and pose are read from Bullet while the
// body is there and from stored values or the transform otherwise. Colliders and bodies draw
// serials from one shared counter, so no two of them have the same number.
std::atomic<uint64_t> g_serial{0};
// PhysicsWorld::Get starts the world on first use, so teardown goes through here to avoid creating
// a world only to remove something from it.
PhysicsWorld* WorldIfStarted() { return PhysicsWorld::started() ? &PhysicsWorld::Get() : nullptr; }
}  // namespace

// ---- Collider -------------------------------------------------------------------------------

Collider::Collider() : impl_(std::make_unique<ColliderImpl>()) {
  impl_->owner = this;
  impl_->serial = ++g_serial;
}
Collider::~Collider() {
  // The world holds raw ColliderImpl pointers and impl_ is freed right after this body, so this is
  // the last moment to have them dropped.
  if (auto* w = WorldIfStarted()) w->ForgetCollider(impl_.get());
}

bool Collider::isTrigger() const { return impl_->trigger; }
void Collider::SetTrigger(bool trigger) {
  if (impl_->trigger == trigger) return;
  impl_->trigger = trigger;
  ShapeChanged();
}
glm::vec3 Collider::center() const { return impl_->center; }
void Collider::SetCenter(const glm::vec3& localOffset) {
  impl_->center = localOffset;
  // Moving the centre changes no transform version, so the stored signature would still match;
  // zero makes the placement count as changed.
  impl_->poseSig = 0;
  ShapeChanged();
}
float Collider::friction() const { return impl_->friction; }
void Collider::SetFriction(float friction) {
  // Negative values become 0; there is no upper limit.
  impl_->friction = std::max(0.f, friction);
  ShapeChanged();
}
float Collider::bounciness() const { return impl_->bounciness; }
void Collider::SetBounciness(float bounciness) {
  impl_->bounciness = std::clamp(bounciness, 0.f, 1.f);
  ShapeChanged();
}
Rigidbody* Collider::attachedRigidbody() const {
  // Attachment is worked out during a sync, so a collider added since the last step would
  // otherwise still report no body.
  if (auto* w = WorldIfStarted()) w->SyncIfPending();
  return impl_->attached ? impl_->attached->owner : nullptr;
}
uint64_t Collider::creationIndex() const { return impl_->serial; }

void Collider::ShapeChanged() {
  // The flag is set outside the world too, so a change made while disabled is not lost. Only a
  // collider in the world needs to ask for a sync.
  impl_->shapeDirty = true;
  if (impl_->inWorld) PhysicsWorld::Get().MarkPending();
}

void Collider::OnEnable() { PhysicsWorld::Get().AddCollider(impl_.get()); }
void Collider::OnDisable() {
  if (auto* w = WorldIfStarted()) w->RemoveCollider(impl_.get());
}
void Collider::OnDestroy() {
  if (auto* w = WorldIfStarted()) w->RemoveCollider(impl_.get());
}

void BoxCollider::SetSize(const glm::vec3& size) {
  size_ = size;
  ShapeChanged();
}
void SphereCollider::SetRadius(float radius) {
  radius_ = radius;
  ShapeChanged();
}
void CapsuleCollider::SetRadius(float radius) {
  radius_ = radius;
  ShapeChanged();
}
void CapsuleCollider::SetHeight(float height) {
  height_ = height;
  ShapeChanged();
}
void CapsuleCollider::SetDirection(int axis) {
  // Out-of-range axes are clamped, not rejected: -1 becomes 0 and 5 becomes 2.
  direction_ = std::clamp(axis, 0, 2);
  ShapeChanged();
}
void MeshCollider::SetMesh(std::shared_ptr<Mesh> mesh) {
  mesh_ = std::move(mesh);
  ShapeChanged();
}
void MeshCollider::SetConvex(bool convex) {
  convex_ = convex;
  ShapeChanged();
}

// ---- Rigidbody ------------------------------------------------------------------------------

Rigidbody::Rigidbody() : impl_(std::make_unique<BodyImpl>()) {
  impl_->owner = this;
  impl_->serial = ++g_serial;
}
Rigidbody::~Rigidbody() {
  // Passes false for notify, unlike the disable and destroy hooks, because the component is
  // already being destroyed here.
  if (auto* w = WorldIfStarted()) w->RemoveBody(impl_.get(), false);
}

void Rigidbody::OnEnable() { PhysicsWorld::Get().AddBody(impl_.get()); }
void Rigidbody::OnDisable() {
  if (auto* w = WorldIfStarted()) w->RemoveBody(impl_.get());
}
void Rigidbody::OnDestroy() {
  if (auto* w = WorldIfStarted()) w->RemoveBody(impl_.get());
}

namespace {
void Refresh(BodyImpl* b) {
  if (b->inWorld) PhysicsWorld::Get().RefreshBody(b);
}
}  // namespace

float Rigidbody::mass() const { return impl_->mass; }
void Rigidbody::SetMass(float kg) {
  // Bullet treats zero mass as immovable, so a mass of 0 or less is stored as 0.001 kg.
  impl_->mass = std::max(kg, 1e-3f);
  Refresh(impl_.get());
}
float Rigidbody::drag() const { return impl_->drag; }
void Rigidbody::SetDrag(float drag) {
  impl_->drag = std::max(0.f, drag);
  if (impl_->body) Refresh(impl_.get());
}
float Rigidbody::angularDrag() const { return impl_->angularDrag; }
void Rigidbody::SetAngularDrag(float drag) {
  impl_->angularDrag = std::max(0.f, drag);
  if (impl_->body) Refresh(impl_.get());
}
bool Rigidbody::useGravity() const { return impl_->useGravity; }
void Rigidbody::SetUseGravity(bool on) {
  impl_->useGravity = on;
  Refresh(impl_.get());
}
bool Rigidbody::interpolate() const { return impl_->interpolate; }
void Rigidbody::SetInterpolate(bool on) { impl_->interpolate = on; }
bool Rigidbody::isKinematic() const { return impl_->kinematic; }
void Rigidbody::SetKinematic(bool on) {
  // Without this return, setting the same value again would wipe the velocity of a moving body.
  if (impl_->kinematic == on) return;
  impl_->kinematic = on;
  if (impl_->body) {
    // Same body, same pose; it starts (or stops) from rest.
    impl_->body->setLinearVelocity(btVector3(0, 0, 0));
    impl_->body->setAngularVelocity(btVector3(0, 0, 0));
  }
  Refresh(impl_.get());
}
bool Rigidbody::detectCollisions() const { return impl_->detectCollisions; }
void Rigidbody::SetDetectCollisions(bool on) {
  if (impl_->detectCollisions == on) return;
  impl_->detectCollisions = on;
  Refresh(impl_.get());
}
uint32_t Rigidbody::constraints() const { return impl_->constraints; }
void Rigidbody::SetConstraints(uint32_t flags) {
  impl_->constraints = flags;
  Refresh(impl_.get());
}
bool Rigidbody::freezeRotation() const {
  // Compares with the whole mask, so the result is false as soon as one of its bits is missing.
  return (impl_->constraints & RigidbodyConstraints::FreezeRotation) ==
         RigidbodyConstraints::FreezeRotation;
}
void Rigidbody::SetFreezeRotation(bool on) {
  // Clears the rotation bits and leaves the others alone. Switching off therefore also releases
  // rotation bits set earlier through SetConstraints.
  uint32_t k = impl_->constraints & ~RigidbodyConstraints::FreezeRotation;
  if (on) k |= RigidbodyConstraints::FreezeRotation;
  SetConstraints(k);
}
glm::vec3 Rigidbody::centerOfMass() const { return impl_->centerOfMass; }
void Rigidbody::SetCenterOfMass(const glm::vec3& localPoint) {
  impl_->centerOfMass = localPoint;
  if (!impl_->inWorld) return;
  // The transform still holds the object's pose: place the body from it again.
  impl_->poseSig = 0;
  // Child poses are stored relative to the centre of mass, so they go stale together with the
  // body's own.
  for (ColliderImpl* c : impl_->children) c->poseSig = 0;
  PhysicsWorld::Get().MarkPending();
}

glm::vec3 Rigidbody::velocity() const {
  return impl_->body ? ToGlm(impl_->body->getLinearVelocity()) : impl_->initialVelocity;
}
void Rigidbody::SetVelocity(const glm::vec3& v) {
  if (impl_->body) impl_->body->setLinearVelocity(ToBt(v));
  // Holds the last value set, not the current speed; velocity() falls back on it while there is no
  // Bullet body.
  impl_->initialVelocity = v;
}
glm::vec3 Rigidbody::angularVelocityRadians() const {
  return impl_->body ? ToGlm(impl_->body->getAngularVelocity()) : impl_->initialAngularVelocity;
}
void Rigidbody::SetAngularVelocityRadians(const glm::vec3& w) {
  if (impl_->body) impl_->body->setAngularVelocity(ToBt(w));
  impl_->initialAngularVelocity = w;
}
glm::vec3 Rigidbody::position() const {
  // In the world the pose comes from the Bullet body, since the transform may be showing an
  // interpolated pose between two steps.
  if (!impl_->inWorld) return transform()->position();
  glm::vec3 p;
  glm::quat r;
  impl_->BodyToObject(p, r);
  return p;
}
glm::quat Rigidbody::rotation() const {
  if (!impl_->inWorld) return transform()->rotation();
  glm::vec3 p;
  glm::quat r;
  impl_->BodyToObject(p, r);
  return r;
}
glm::vec3 Rigidbody::GetPointVelocity(const glm::vec3& worldPoint) const {
  if (!impl_->body) return impl_->initialVelocity;
  const btRigidBody& b = *impl_->body;
  // Bullet wants the offset from the centre of mass in world axes and adds the spin to the linear
  // velocity. At 2 rad/s about y, a point 3 m along x gains 6 m/s along -z.
  return ToGlm(b.getVelocityInLocalPoint(ToBt(worldPoint) - b.getCenterOfMassPosition()));
}

void Rigidbody::MovePosition(const glm::vec3& worldPos) {
  if (!impl_->inWorld) {
    transform()->SetPosition(worldPos);
    return;
  }
  // In the world the move is only recorded as a request, and a later call before it is consumed
  // replaces the earlier one.
  impl_->hasMovePos = true;
  impl_->movePos = worldPos;
}
void Rigidbody::MoveRotation(const glm::quat& worldRot) {
  if (!impl_->inWorld) {
    transform()->SetRotation(worldRot);
    return;
  }
  impl_->hasMoveRot = true;
  impl_->moveRot = glm::normalize(worldRot);
}

namespace {
// Forces on a kinematic body, or on one outside the world, are dropped and not kept for later.
bool Pushable(const BodyImpl& b) { return b.inWorld && !b.kinematic && b.body; }
}  // namespace

void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
  if (!Pushable(*impl_)) return;
  btRigidBody& b = *impl_->body;
  switch (mode) {
    case ForceMode::Force: b.applyCentralForce(ToBt(force)); break;
    // Scaling by mass cancels Bullet's division by it: 10 m/s² on a 1200 kg body is applied as
    // 12000 N.
    case ForceMode::Acceleration: b.applyCentralForce(ToBt(force * impl_->mass)); break;
    case ForceMode::Impulse: b.applyCentralImpulse(ToBt(force)); break;
    case ForceMode::VelocityChange:
      // Writing the velocity directly bypasses the linear factor that Bullet's impulse calls
      // apply, so it is multiplied in here; an axis with factor 0 gains nothing.
      b.setLinearVelocity(b.getLinearVelocity() + ToBt(force) * b.getLinearFactor());
      break;
  }
}
void Rigidbody::AddTorque(const glm::vec3& torque, ForceMode mode) {
  if (!Pushable(*impl_)) return;
  btRigidBody& b = *impl_->body;
  switch (mode) {
    case ForceMode::Force: b.applyTorque(ToBt(torque)); break;
    case ForceMode::Acceleration: {
      // Torque is inertia times angular acceleration. Bullet keeps the inverse tensor in world
      // axes, so inverting it gives the inertia that matches a world-space torque.
      btMatrix3x3 inertia = b.getInvInertiaTensorWorld().inverse();
      b.applyTorque(inertia * ToBt(torque));
      break;
    }
    case ForceMode::Impulse: b.applyTorqueImpulse(ToBt(torque)); break;
    case ForceMode::VelocityChange:
      b.setAngularVelocity(b.getAngularVelocity() + ToBt(torque) * b.getAngularFactor());
      break;
  }
}
void Rigidbody::AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint,
                                   ForceMode mode) {
  if (!Pushable(*impl_)) return;
  btRigidBody& b = *impl_->body;
  // Offset from the centre of mass in world axes; when it is zero the force only pushes and adds
  // no spin.
  btVector3 rel = ToBt(worldPoint) - b.getCenterOfMassPosition();
  switch (mode) {
    case ForceMode::Force: b.applyForce(ToBt(force), rel); break;
    case ForceMode::Acceleration: b.applyForce(ToBt(force * impl_->mass), rel); break;
    case ForceMode::Impulse: b.applyImpulse(ToBt(force), rel); break;
    // An impulse of mass times the wanted change alters the centre's velocity by that change,
    // whatever the mass; the spin it adds still depends on the inertia.
    case ForceMode::VelocityChange: b.applyImpulse(ToBt(force * impl_->mass), rel); break;
  }
}

// ---- notification arguments -----------------------------------------------------------------

GameObject* Collision::gameObject() const {
  // The body's object wins over the collider's, so hitting a child collider reports the object
  // that carries the rigidbody.
  if (rigidbody) return rigidbody->gameObject();
  return collider ? collider->gameObject() : nullptr;
}
Transform* Collision::transform() const {
  GameObject* go = gameObject();
  return go ? go->transform() : nullptr;
}
const std::string& Collision::tag() const {
  // The function returns a reference, so the fallback string has to outlive the call.
  static const std::string kNone;
  GameObject* go = gameObject();
  return go ? go->tag : kNone;
}
Rigidbody* RaycastHit::rigidbody() const {
  return collider ? collider->attachedRigidbody() : nullptr;
}
Transform* RaycastHit::transform() const {
  // Asking for the rigidbody can run a pending sync, so this is more than a plain field read.
  if (Rigidbody* rb = rigidbody()) return rb->transform();
  return collider ? collider->transform() : nullptr;
}

}  // namespace pelangi
