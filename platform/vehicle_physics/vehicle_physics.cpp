#include "platform/vehicle_physics.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/physics/physics_internal.h"

namespace pelangi {
using physics_detail::ToBt;
using physics_detail::ToGlm;

namespace {

constexpr float kGravity = 9.81f;

// A NaN or infinite input becomes 0, or the bound nearest 0 if the range excludes it, because
// std::clamp would pass NaN on into the forces.
float Clamp(float v, float lo, float hi) {
  if (!std::isfinite(v)) return lo > 0.f ? lo : (hi < 0.f ? hi : 0.f);
  return std::clamp(v, lo, hi);
}

// Interpolates linearly between points, which must be in ascending speedFraction. With the
// motorbike's curve, x = 0.25 lies halfway between force 1 and 0.8 and gives 0.9. Past the last
// point its force holds, so only a curve ending in 0 cuts the drive at top speed.
float EvaluateCurve(const std::vector<EngineCurvePoint>& curve, float x) {
  if (curve.empty()) return x < 1.f ? 1.f : 0.f;
  if (x <= curve.front().speedFraction) return curve.front().forceFraction;
  for (size_t i = 1; i < curve.size(); ++i) {
    const auto& a = curve[i - 1];
    const auto& b = curve[i];
    if (x <= b.speedFraction) {
      float span = b.speedFraction - a.speedFraction;
      // Two points at the same speed form a step: t = 1 takes the later one and avoids dividing by
      // zero.
      float t = span > 1e-6f ? (x - a.speedFraction) / span : 1.f;
      return a.forceFraction + (b.forceFraction - a.forceFraction) * t;
    }
  }
  return curve.back().forceFraction;
}

// Wheel rays see solid ground only: never the vehicle itself, triggers or ignored layers.
struct WheelRaycaster : btVehicleRaycaster {
  std::vector<const btCollisionObject*> ground;  // gathered before each step
  void* castRay(const btVector3& from, const btVector3& to,
                btVehicleRaycasterResult& result) override {
    btVector3 point, normal;
    float fraction = 0.f;
    if (!PhysicsWorld::WheelRay(from, to, ground, point, normal, fraction)) return nullptr;
    result.m_hitPointInWorld = point;
    result.m_hitNormalInWorld = normal;
    result.m_distFraction = fraction;
    // Bullet's vehicle tests this pointer only for null and treats the ground as a fixed body, so
    // any non-null pointer reports a hit.
    return this;
  }
};

}  // namespace

struct VehiclePhysics::Impl : PhysicsStepListener {
  VehiclePhysics* owner = nullptr;
  Ref<Rigidbody> rb;
  WheelRaycaster raycaster;
  std::unique_ptr<btRaycastVehicle> vehicle;
  btRigidBody* builtChassis = nullptr;
  bool rebuild = true;
  bool registered = false;
  // What the wheels were built from, and the visible parts' rest poses relative to the body.
  struct Built {
    WheelCollider* collider = nullptr;
    glm::quat wheelRest{1.f, 0.f, 0.f, 0.f};
    glm::quat caliperRest{1.f, 0.f, 0.f, 0.f};
    glm::vec3 caliperOffset{0.f};  // from the wheel's centre, in the body's axes
  };
  std::vector<Built> built;  // parallel to owner->wheels and the Bullet wheels
  float steerAngleDeg = 0.f;
  int grounded = 0;
  bool standDown = false;
  // Tuning last handed to the body.
  float appliedMass = -1.f, appliedDrag = -1.f, appliedAngularDrag = -1.f;
  // NaN compares unequal to everything, so the first push always sends the centre of mass.
  glm::vec3 appliedCom{NAN};

  void PushTuningToBody();
  bool WheelSetChanged() const;
  void Build(btRigidBody* chassis);
  void BeforePhysicsStep(float dt) override;
  void AfterPhysicsStep(float dt) override;
  void KeepUpright(btRigidBody* chassis, float dt);
};

// Sends only values that differ from the last ones sent, so a mass set directly on the Rigidbody
// stays until the tuning's own mass changes. Before OnCreate there is no body and nothing is
// marked as sent.
void VehiclePhysics::Impl::PushTuningToBody() {
  Rigidbody* body = rb.get();
  if (!body) return;
  const VehicleTuning& t = owner->tuning;
  if (t.mass != appliedMass) {
    body->SetMass(t.mass);
    appliedMass = t.mass;
  }
  if (t.centerOfMass != appliedCom) {
    body->SetCenterOfMass(t.centerOfMass);
    appliedCom = t.centerOfMass;
  }
  if (t.drag != appliedDrag) {
    body->SetDrag(t.drag);
    appliedDrag = t.drag;
  }
  if (t.angularDrag != appliedAngularDrag) {
    body->SetAngularDrag(t.angularDrag);
    appliedAngularDrag = t.angularDrag;
  }
}

// Compares colliders only. Moved mounts or swapped visible parts go unnoticed here and need
// RebuildWheels.
bool VehiclePhysics::Impl::WheelSetChanged() const {
  if (built.size() != owner->wheels.size()) return true;
  for (size_t i = 0; i < built.size(); ++i)
    if (built[i].collider != owner->wheels[i].wheelCollider.get()) return true;
  return false;
}

// Takes the current poses of the wheels and calipers as their rest poses relative to the body, so
// it matters when this runs.
void VehiclePhysics::Impl::Build(btRigidBody* chassis) {
  vehicle.reset();
  built.clear();
  builtChassis = chassis;
  rebuild = false;
  btRaycastVehicle::btVehicleTuning vt;
  vehicle = std::make_unique<btRaycastVehicle>(vt, chassis, &raycaster);
  vehicle->setCoordinateSystem(0, 1, 2);  // right +X, up +Y, forward +Z

  Transform* body = owner->transform();
  const glm::quat bodyRot = body->rotation();
  const glm::quat inv = glm::inverse(bodyRot);
  const glm::vec3 bodyPos = body->position();
  // Bullet places the chassis origin at the centre of mass, so mounts are measured from there. At
  // scale 1, a mount at height 0.35 with the centre at 0.55 connects at -0.2.
  const glm::vec3 com = owner->tuning.centerOfMass * body->lossyScale();
  for (const Wheel& w : owner->wheels) {
    Built b;
    b.collider = w.wheelCollider.get();
    built.push_back(b);
    WheelCollider* wc = b.collider;
    // A wheel without a collider keeps its slot so indices stay parallel; it hangs in the air
    // with no travel and no radius, touching nothing.
    glm::vec3 connection = wc ? inv * (wc->transform()->position() - bodyPos) - com : -com;
    float radius = wc ? std::max(0.01f, wc->radius) : 0.01f;
    float rest = wc ? std::max(0.f, wc->suspensionDistance) : 0.f;
    // The suspension points down and the axle along -X; up crossed with that axle gives +Z,
    // matching the forward axis set above.
    vehicle->addWheel(ToBt(connection), btVector3(0, -1, 0), btVector3(-1, 0, 0), rest, radius, vt,
                      w.steer);
    Built& bb = built.back();
    glm::vec3 wheelCentre = wc ? wc->transform()->position() : bodyPos;
    if (Transform* wt = w.wheelTransform.get()) {
      bb.wheelRest = glm::normalize(inv * wt->rotation());
      wheelCentre = wt->position();
    }
    if (Transform* ct = w.caliperTransform.get()) {
      bb.caliperRest = glm::normalize(inv * ct->rotation());
      // Measured from the visible wheel's centre if there is one, so the caliper can later be
      // placed from the wheel alone.
      bb.caliperOffset = inv * (ct->position() - wheelCentre);
    }
  }
}

void VehiclePhysics::Impl::BeforePhysicsStep(float dt) {
  if (!owner->gameObject()->activeInHierarchy() || owner->destroyRequested()) return;
  if (!rb) return;
  PushTuningToBody();
  btRigidBody* chassis = PhysicsWorld::Get().BulletBody(rb.get());
  if (!chassis) return;
  if (rebuild || chassis != builtChassis || WheelSetChanged()) Build(chassis);
  {
    // What the wheels can reach this step: the body's bounds grown by the longest wheel ray.
    btVector3 lo, hi;
    chassis->getCollisionShape()->getAabb(chassis->getWorldTransform(), lo, hi);
    float reach = 0.f;
    for (int i = 0; i < vehicle->getNumWheels(); ++i) {
      const btWheelInfo& info = vehicle->getWheelInfo(i);
      reach = std::max(reach, float(info.m_chassisConnectionPointCS.length() +
                                    info.m_suspensionRestLength1 + info.m_wheelsRadius));
    }
    const btVector3 centre = chassis->getCenterOfMassPosition();
    const btVector3 r(reach, reach, reach);
    lo.setMin(centre - r);
    hi.setMax(centre + r);
    PhysicsWorld::Get().GatherWheelGround(lo, hi, chassis,
                                          owner->gameObject()->layer, raycaster.ground);
  }

  const VehicleTuning& t = owner->tuning;
  const float scale = owner->transform()->lossyScale().y;
  const bool driving = owner->isActiveAndEnabled();
  float steer = 0.f, throttle = 0.f, brake = 0.f, handbrake = 0.f;
  if (driving) {
    steer = Clamp(owner->steerInput, -1.f, 1.f);
    throttle = Clamp(owner->throttleInput, -1.f, 1.f);
    brake = Clamp(owner->brakeInput, 0.f, 1.f);
    handbrake = Clamp(owner->handbrakeInput, 0.f, 1e6f);
  } else {
    brake = Clamp(owner->parkingBrake, 0.f, 1.f);  // parked: nobody's foot, the parking brake
  }

  // Engine force from the curve: full at rest, none at top speed in the direction driven.
  const btVector3 fwd = chassis->getWorldTransform().getBasis().getColumn(2);
  const float v = float(chassis->getLinearVelocity().dot(fwd));
  float force = 0.f;
  if (throttle > 0.f) {
    float top = std::max(0.1f, t.topSpeedKmh / 3.6f);
    force = throttle * t.maxEngineForce * EvaluateCurve(t.engineCurve, std::max(0.f, v) / top);
  } else if (throttle < 0.f) {
    float top = std::max(0.1f, t.reverseSpeedKmh / 3.6f);
    force = throttle * t.maxEngineForce * t.reverseForceFraction *
            EvaluateCurve(t.engineCurve, std::max(0.f, -v) / top);
  }

  int nDrive = 0, nBrake = 0, nHand = 0;
  for (const Wheel& w : owner->wheels) {
    nDrive += w.drive;
    nBrake += w.brake;
    nHand += w.handbrake;
  }
  const int n = int(owner->wheels.size());
  if (driving) steerAngleDeg = steer * t.maxSteerAngleDegrees;
  const float steerRad = glm::radians(steerAngleDeg);
  for (int i = 0; i < n && i < vehicle->getNumWheels(); ++i) {
    const Wheel& w = owner->wheels[size_t(i)];
    btWheelInfo& info = vehicle->getWheelInfo(i);
    if (WheelCollider* wc = w.wheelCollider.get()) {
      info.m_wheelsRadius = std::max(0.01f, wc->radius * scale);
      info.m_suspensionRestLength1 = std::max(0.f, wc->suspensionDistance * scale);
      info.m_maxSuspensionTravelCm = info.m_suspensionRestLength1 * 100.f;
    }
    info.m_suspensionStiffness = t.suspensionStiffness;
    info.m_wheelsDampingCompression = t.suspensionCompressionDamping;
    info.m_wheelsDampingRelaxation = t.suspensionReboundDamping;
    info.m_frictionSlip = t.grip;
    info.m_rollInfluence = t.rollInfluence;
    info.m_maxSuspensionForce = t.mass * kGravity * 4.f;

    float brakeImpulse = 0.f;
    if (w.brake && nBrake > 0) brakeImpulse += brake * t.brakeForce / float(nBrake);
    if (w.handbrake && nHand > 0) brakeImpulse += handbrake * t.handbrakeForce / float(nHand);
    float engine = (w.drive && nDrive > 0) ? force / float(nDrive) : 0.f;
    if (brakeImpulse > 0.f) engine = 0.f;  // a braked wheel does not also drive
    if (engine == 0.f && brakeImpulse == 0.f && n > 0) brakeImpulse = t.rollingResistance / float(n);
    vehicle->applyEngineForce(engine, i);
    vehicle->setBrake(brakeImpulse * dt, i);
    vehicle->setSteeringValue(w.steer ? steerRad : 0.f, i);
  }
  vehicle->updateVehicle(dt);
  // A body held in place (a showroom's turntable) does not lean onto its stand.
  standDown = t.keepUpright && !driving && t.standLeanDegrees > 0.f && !rb->isKinematic() &&
              std::fabs(v) < std::max(0.f, t.standSpeedMs);
  if (t.keepUpright) KeepUpright(chassis, dt);
}

// Holds a two-wheeler's roll at the lean a rider takes for the current turn, tan(lean) = v·ω/g,
// by setting the roll part of its spin directly: stable at any speed, and it still pitches and
// turns freely.
void VehiclePhysics::Impl::KeepUpright(btRigidBody* chassis, float dt) {
  const VehicleTuning& t = owner->tuning;
  const btMatrix3x3& basis = chassis->getWorldTransform().getBasis();
  glm::vec3 fwd = ToGlm(basis.getColumn(2));
  glm::vec3 up = ToGlm(basis.getColumn(1));
  glm::vec3 flatFwd = glm::vec3(fwd.x, 0.f, fwd.z);
  if (glm::length(flatFwd) < 1e-3f) return;  // pointing straight up or down: leave it be
  flatFwd = glm::normalize(flatFwd);
  const glm::vec3 worldUp(0.f, 1.f, 0.f);
  const glm::vec3 flatRight = glm::cross(worldUp, flatFwd);
  const float roll = std::atan2(glm::dot(up, flatRight), glm::dot(up, worldUp));
  glm::vec3 w = ToGlm(chassis->getAngularVelocity());
  const float v = std::max(0.f, float(glm::dot(ToGlm(chassis->getLinearVelocity()), flatFwd)));
  // The turn the rider leans into is the one being steered: the measured yaw rate, but never
  // beyond what the steering angle asks for (v tan(steer) / wheelbase) nor the other way. A lean
  // left over from the stand or a bump turns the bike a little, and leaning into that turn would
  // feed on itself; riding straight, the rider comes upright instead.
  float wheelbase = 0.f;
  {
    float lo = 0.f, hi = 0.f;
    for (int i = 0; i < vehicle->getNumWheels(); ++i) {
      const float z = float(vehicle->getWheelInfo(i).m_chassisConnectionPointCS.z());
      if (i == 0 || z < lo) lo = z;
      if (i == 0 || z > hi) hi = z;
    }
    wheelbase = hi - lo;
  }
  const float steered =
      wheelbase > 0.1f ? v * std::tan(glm::radians(steerAngleDeg)) / wheelbase : 0.f;
  const float yawRate = std::clamp(w.y, std::min(0.f, steered), std::max(0.f, steered));
  const float maxLean = glm::radians(std::max(0.f, t.maxLeanAngleDegrees));
  // Ridden, the lean of the turn; parked and all but stopped, the side stand's lean to the left.
  const float target = standDown ? -glm::radians(std::min(t.standLeanDegrees, 30.f))
                                 : std::clamp(std::atan(v * yawRate / kGravity), -maxLean, maxLean);
  const float tau = std::max(t.uprightResponseSeconds, dt);
  // Positive spin about forward tips the top toward -X, so leaning right is negative spin.
  const float rollRate = -(target - roll) / tau;
  const float along = glm::dot(w, fwd);
  w += fwd * (rollRate - along);
  chassis->setAngularVelocity(ToBt(w));
  if (standDown) {
    // The stand's foot on the ground with both wheels braked: the bike does not creep on it as
    // the lean is held (a harder push than the stand holds lifts it off, above standSpeedMs).
    const btVector3 lv = chassis->getLinearVelocity();
    chassis->setLinearVelocity(btVector3(0, lv.y(), 0));
  }
}

void VehiclePhysics::Impl::AfterPhysicsStep(float dt) {
  // Cleared before the early returns, so an inactive vehicle reports no grounded wheels.
  grounded = 0;
  if (!vehicle || !rb || !owner->gameObject()->activeInHierarchy()) return;
  // If the body was replaced since Build, the vehicle still points at the old one. The pointers
  // are only compared, and the next BeforePhysicsStep rebuilds.
  if (PhysicsWorld::Get().BulletBody(rb.get()) != builtChassis) return;
  Transform* body = owner->transform();
  const glm::quat bodyRot = body->rotation();
  const int n = std::min(int(owner->wheels.size()), vehicle->getNumWheels());
  for (int i = 0; i < n; ++i) {
    const Wheel& w = owner->wheels[size_t(i)];
    const Built& b = built[size_t(i)];
    btWheelInfo& info = vehicle->getWheelInfo(i);
    // Placing the wheel at the new body pose clears the contact flag of the last ray: keep it.
    const bool contact = info.m_raycastInfo.m_isInContact;
    // False uses the chassis transform itself, not the interpolated one of its motion state.
    vehicle->updateWheelTransform(i, false);
    info.m_raycastInfo.m_isInContact = contact;
    const glm::vec3 centre = ToGlm(info.m_worldTransform.getOrigin());
    // Spin is applied inside steering, so the axle turns with the steered wheel. The caliper takes
    // steering without spin.
    const glm::quat steerRot = glm::angleAxis(float(info.m_steering), glm::vec3(0, 1, 0));
    const glm::quat spinRot = glm::angleAxis(float(info.m_rotation), glm::vec3(1, 0, 0));
    grounded += contact;
    if (WheelCollider* wc = w.wheelCollider.get()) {
      wc->grounded_ = contact;
      // The rotation is in radians per step: 0.4 in 0.02 s is 20 rad/s, about 191 rpm.
      wc->rpm_ = float(info.m_deltaRotation) / std::max(dt, 1e-6f) * 60.f / (2.f * float(M_PI));
      wc->steerAngle_ = glm::degrees(float(info.m_steering));
      const float rest = float(info.m_suspensionRestLength1);
      // 0 is fully extended and 1 fully compressed: a rest length of 0.3 now at 0.21 gives 0.3.
      wc->compression_ =
          rest > 1e-6f ? std::clamp(1.f - float(info.m_raycastInfo.m_suspensionLength) / rest, 0.f, 1.f)
                       : 0.f;
      wc->worldPos_ = centre;
      wc->worldRot_ = glm::normalize(bodyRot * steerRot * spinRot);
    }
    if (Transform* wt = w.wheelTransform.get())
      wt->SetPositionAndRotation(centre, glm::normalize(bodyRot * steerRot * spinRot * b.wheelRest));
    if (Transform* ct = w.caliperTransform.get())
      ct->SetPositionAndRotation(centre + bodyRot * steerRot * b.caliperOffset,
                                 glm::normalize(bodyRot * steerRot * b.caliperRest));
  }
}

// ---- the component --------------------------------------------------------------------------

VehiclePhysics::VehiclePhysics() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }
// Covers a component destroyed without OnDestroy, which otherwise has already cleared the flag.
// The world may be gone by then, hence the check.
VehiclePhysics::~VehiclePhysics() {
  if (impl_->registered && PhysicsWorld::started()) PhysicsWorld::Get().RemoveListener(impl_.get());
}

void VehiclePhysics::OnCreate() {
  Rigidbody* body = GetComponent<Rigidbody>();
  if (!body) body = gameObject()->AddComponent<Rigidbody>();
  impl_->rb = body;
  impl_->PushTuningToBody();
  PhysicsWorld::Get().AddListener(impl_.get());
  impl_->registered = true;
}

void VehiclePhysics::OnDestroy() {
  if (impl_->registered) PhysicsWorld::Get().RemoveListener(impl_.get());
  impl_->registered = false;
  // Dropped only after the listener is removed, since BeforePhysicsStep does not rebuild for an
  // empty vehicle and would dereference it.
  impl_->vehicle.reset();
}

// Body values are sent at once; engine, brake, steering and suspension values are read from tuning
// at each step.
void VehiclePhysics::ApplyTuning(const VehicleTuning& t) {
  tuning = t;
  impl_->PushTuningToBody();
}
// Takes effect at the next step that reaches the build check, not immediately.
void VehiclePhysics::RebuildWheels() { impl_->rebuild = true; }

Rigidbody* VehiclePhysics::body() const { return impl_->rb.get(); }
float VehiclePhysics::speedKmh() const {
  Rigidbody* b = impl_->rb.get();
  return b ? glm::length(b->velocity()) * 3.6f : 0.f;
}
float VehiclePhysics::forwardSpeedMs() const {
  Rigidbody* b = impl_->rb.get();
  return b ? glm::dot(b->velocity(), b->rotation() * glm::vec3(0, 0, 1)) : 0.f;
}
float VehiclePhysics::steerAngleDegrees() const { return impl_->steerAngleDeg; }
int VehiclePhysics::groundedWheels() const { return impl_->grounded; }
bool VehiclePhysics::standDown() const { return impl_->standDown; }

// ---- presets --------------------------------------------------------------------------------

VehicleTuning VehiclePreset::Car() { return VehicleTuning{}; }

VehicleTuning VehiclePreset::Motorbike() {
  VehicleTuning t;
  t.mass = 250.f;  // bike and rider
  t.centerOfMass = {0.f, 0.55f, 0.f};
  t.angularDrag = 0.8f;
  t.maxEngineForce = 1800.f;
  t.engineCurve = {{0.f, 1.f}, {0.5f, 0.8f}, {0.85f, 0.45f}, {1.f, 0.f}};
  t.topSpeedKmh = 130.f;
  t.reverseSpeedKmh = 10.f;
  t.reverseForceFraction = 0.3f;
  t.brakeForce = 3500.f;
  t.handbrakeForce = 1500.f;
  t.rollingResistance = 60.f;
  t.maxSteerAngleDegrees = 30.f;
  t.suspensionStiffness = 40.f;
  t.suspensionCompressionDamping = 3.f;
  t.suspensionReboundDamping = 4.f;
  t.grip = 1.5f;
  t.rollInfluence = 0.f;
  t.keepUpright = true;
  t.maxLeanAngleDegrees = 35.f;
  t.standLeanDegrees = 7.f;
  return t;
}

}  // namespace pelangi
