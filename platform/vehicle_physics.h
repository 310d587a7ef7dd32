// The vehicle physics component: a raycast vehicle on the object's Rigidbody.
//
// Every physics step (after every behaviour's OnPhysicsStep, so a relay that writes the four
// inputs there is read in the same step) the component reads its inputs, clamped:
//   steerInput      -1..1, a fraction of tuning.maxSteerAngleDegrees (positive turns toward +X)
//   throttleInput   -1..1, negative drives backwards
//   brakeInput       0..1, on the wheels marked `brake`
//   handbrakeInput   0 or more, on the wheels marked `handbrake`
// Disabled, it neither drives nor steers (the wheels keep their angle), but the body still
// rolls on its suspension and collides. Disabled means parked: nobody drives, so parkingBrake
// of the brake force holds every braking wheel (a vehicle left rolling stops as under the brake
// pedal, and stays put), and a two-wheeler, once it has all but stopped, leans onto its side
// stand (tuning.standLeanDegrees, to its left) instead of being held straight up by its rider. The visible wheels spin and steer with the simulation;
// callipers follow their wheel's steering and position but not its spin.
//
// Set-up: a Rigidbody (added when missing) with the body's colliders, one WheelCollider per
// wheel at the wheel's centre with the suspension fully compressed, and a `wheels` entry for
// each. The wheel set is taken when the vehicle first steps and again after RebuildWheels()
// or a change of the `wheels` list; radius, suspension travel and tuning are read every step.
#pragma once
#include <memory>
#include <vector>

#include "platform/engine.h"

namespace pelangi {

// A physics wheel: hangs below its object's position, along the vehicle's down axis.
class WheelCollider : public Component {
 public:
  float radius = 0.35f;             // metres
  float suspensionDistance = 0.3f;  // travel below the object's position, fully extended

  // Read-outs, written on every physics step of the vehicle that uses this wheel.
  float rpm() const { return rpm_; }                  // signed: positive rolling forward
  bool isGrounded() const { return grounded_; }
  float steerAngleDegrees() const { return steerAngle_; }    // degrees, positive toward +X
  float compression() const { return compression_; }  // 0 = fully extended, 1 = compressed
  void GetWorldPose(glm::vec3& pos, glm::quat& rot) const {
    pos = worldPos_;
    rot = worldRot_;
  }

 private:
  friend class VehiclePhysics;
  float rpm_ = 0.f;
  bool grounded_ = false;
  float steerAngle_ = 0.f;
  float compression_ = 0.f;
  glm::vec3 worldPos_{0.f};
  glm::quat worldRot_{1.f, 0.f, 0.f, 0.f};
};

// One wheel of the set-up: the physics wheel, its visible model, its brake calliper, and what
// it does.
struct Wheel {
  Ref<WheelCollider> wheelCollider;
  Ref<Transform> wheelTransform;
  Ref<Transform> caliperTransform;
  bool steer = false;
  bool drive = false;
  bool brake = true;
  bool handbrake = false;
};

// Engine force against speed: (fraction of top speed, fraction of maxEngineForce), piecewise
// linear, sorted by speed; beyond the last point the last force holds.
struct EngineCurvePoint {
  float speedFraction;
  float forceFraction;
};

struct VehicleTuning {
  float mass = 1200.f;                      // kg
  glm::vec3 centerOfMass{0.f, 0.45f, 0.f};  // in the vehicle object's space
  float drag = 0.05f;                       // linear drag of the body, per second
  float angularDrag = 0.5f;
  float maxEngineForce = 7500.f;            // N at the road, shared by the driven wheels
  std::vector<EngineCurvePoint> engineCurve{{0.f, 1.f}, {0.6f, 0.85f}, {0.9f, 0.45f}, {1.f, 0.f}};
  float topSpeedKmh = 150.f;
  float reverseSpeedKmh = 30.f;
  float reverseForceFraction = 0.6f;        // of maxEngineForce
  float brakeForce = 12000.f;               // N across the braking wheels at brake 1
  float handbrakeForce = 8000.f;            // N across the handbrake wheels per unit of handbrake
  float rollingResistance = 200.f;          // N across all wheels while neither driving nor braking
  float maxSteerAngleDegrees = 35.f;               // degrees at steering 1
  float suspensionStiffness = 30.f;         // spring per kg of vehicle (N/m/kg) on each wheel
  float suspensionCompressionDamping = 2.5f;
  float suspensionReboundDamping = 3.5f;
  float grip = 1.6f;                        // tyre friction: traction and cornering limit
  float rollInfluence = 0.1f;               // 0: sideways forces cannot roll the body
  // Two-wheelers: the body is held upright, leaning into turns as a rider would.
  bool keepUpright = false;
  float maxLeanAngleDegrees = 0.f;                 // degrees
  float uprightResponseSeconds = 0.15f;            // seconds to take up most of a lean change
  float standLeanDegrees = 0.f;                    // parked on its side stand: leans this far left
  float standSpeedMs = 1.f;                        // the stand goes down below this speed, m/s
};

// Tunings that feel like their kind. Figures on flat ground with the engine at full throttle.
struct VehiclePreset {
  static VehicleTuning Car();        // four wheels, about 60 km/h after 3 s, top 150 km/h
  static VehicleTuning Motorbike();  // two wheels, kept upright, leans up to 35 degrees
};

class VehiclePhysics : public Behaviour {
 public:
  VehiclePhysics();
  ~VehiclePhysics() override;

  float steerInput = 0.f;
  float throttleInput = 0.f;
  float brakeInput = 0.f;
  float handbrakeInput = 0.f;
  float parkingBrake = 0.f;  // 0..1 of brakeForce, held while disabled (parked); 0: it rolls on
  std::vector<Wheel> wheels;
  VehicleTuning tuning;  // read every step; mass, centre of mass and drag go to the body

  void ApplyTuning(const VehicleTuning& t);  // tuning = t, and the body takes it at once
  void RebuildWheels();                      // take the wheel set again at the next step

  Rigidbody* body() const;
  float speedKmh() const;      // speed of the body, km/h
  float forwardSpeedMs() const;  // along the vehicle's forward axis, m/s (negative backwards)
  float steerAngleDegrees() const;    // the steering wheels' angle now, degrees
  int groundedWheels() const;
  bool standDown() const;  // a parked two-wheeler resting on its side stand
  bool isGrounded() const { return groundedWheels() > 0; }

  void OnCreate() override;
  void OnDestroy() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pelangi
