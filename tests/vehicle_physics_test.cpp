// The vehicle physics component: acceleration, braking, steering, the enabled switch, input
// clamping, the visible wheels and the motorbike's balance.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine.h"
#include "platform/vehicle_physics.h"

using namespace pelangi;

namespace {

constexpr float kStep = 0.02f;

void Drive(float seconds) {
  int steps = int(std::lround(seconds / kStep));
  for (int i = 0; i < steps; ++i) Engine::StepFrame(kStep);
}

void Ground() {
  GameObject* g = GameObject::Create("Ground");
  g->transform()->SetPosition({0, -0.5f, 0});
  g->AddComponent<BoxCollider>()->SetSize({4000, 1, 4000});
}

float YawDegrees(const Transform* t) {
  glm::vec3 f = t->forward();
  return glm::degrees(std::atan2(f.x, f.z));
}
float RollDegrees(const Transform* t) {
  glm::vec3 f = t->forward();
  glm::vec3 flat = glm::normalize(glm::vec3(f.x, 0, f.z));
  glm::vec3 right = glm::cross(glm::vec3(0, 1, 0), flat);
  glm::vec3 up = t->up();
  return glm::degrees(std::atan2(glm::dot(up, right), up.y));
}

// A vehicle as the templates build one: body collider, wheel colliders at the wheels' centres
// with the suspension compressed, visible wheels and callipers. Four wheels (rear drive) or two.
VehiclePhysics* MakeVehicle(bool motorbike, const glm::vec3& pos = {0, 0.1f, 0}) {
  ConstructionScope scope;
  GameObject* v = GameObject::Create(motorbike ? "Motorbike" : "Car");
  v->tag = "Car";
  v->transform()->SetPosition(pos);
  auto* box = v->AddComponent<BoxCollider>();
  box->SetSize(motorbike ? glm::vec3(0.4f, 0.6f, 1.8f) : glm::vec3(1.8f, 0.7f, 4.2f));
  box->SetCenter(motorbike ? glm::vec3(0, 0.85f, 0) : glm::vec3(0, 0.8f, 0));
  auto* vp = v->AddComponent<VehiclePhysics>();
  vp->tuning = motorbike ? VehiclePreset::Motorbike() : VehiclePreset::Car();
  const int n = motorbike ? 2 : 4;
  for (int i = 0; i < n; ++i) {
    const bool front = motorbike ? i == 0 : i < 2;
    const float x = motorbike ? 0.f : (i % 2 ? 0.8f : -0.8f);
    const float z = motorbike ? (front ? 0.75f : -0.75f) : (front ? 1.3f : -1.3f);
    const float radius = motorbike ? 0.33f : 0.35f;
    GameObject* wc = GameObject::Create("WheelCollider" + std::to_string(i), v->transform());
    wc->transform()->SetLocalPosition({x, 0.6f, z});
    auto* col = wc->AddComponent<WheelCollider>();
    col->radius = radius;
    col->suspensionDistance = 0.3f;
    GameObject* model = GameObject::Create("Wheel" + std::to_string(i), v->transform());
    model->transform()->SetLocalPosition({x, 0.4f, z});
    GameObject* caliper = GameObject::Create("Caliper" + std::to_string(i), v->transform());
    caliper->transform()->SetLocalPosition({x * 0.9f, 0.5f, z + 0.1f});
    Wheel w;
    w.wheelCollider = col;
    w.wheelTransform = model->transform();
    w.caliperTransform = caliper->transform();
    w.steer = front;
    w.drive = !front;
    w.handbrake = !front;
    vp->wheels.push_back(w);
  }
  return vp;
}

class VehiclePhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Engine::Reset();
    Ground();
  }
  void TearDown() override {
    Engine::Reset();
    EXPECT_EQ(Physics::bodyCount(), 0u);
  }
};

// Full throttle from rest: the speed after 3 s lies in the preset's band, the wheels roll on
// the ground, and the top speed holds.
TEST_F(VehiclePhysicsTest, FullThrottleReachesThePresetsSpeed) {
  struct Case {
    bool motorbike;
    float minKmh, maxKmh, topKmh;
  };
  for (Case c : {Case{false, 45.f, 75.f, 150.f}, Case{true, 45.f, 80.f, 130.f}}) {
    SCOPED_TRACE(c.motorbike ? "motorbike" : "car");
    Engine::Reset();
    Ground();
    VehiclePhysics* vp = MakeVehicle(c.motorbike);
    Drive(1.f);  // settle on the suspension
    EXPECT_EQ(vp->groundedWheels(), int(vp->wheels.size()));
    EXPECT_LT(vp->speedKmh(), 1.f);
    vp->throttleInput = 1.f;
    Drive(3.f);
    EXPECT_GE(vp->speedKmh(), c.minKmh);
    EXPECT_LE(vp->speedKmh(), c.maxKmh);
    EXPECT_GT(vp->forwardSpeedMs(), 0.f);
    EXPECT_GT(vp->transform()->position().z, 10.f);
    EXPECT_NEAR(vp->transform()->position().x, 0.f, 0.5f);
    WheelCollider* rear = vp->wheels.back().wheelCollider.get();
    EXPECT_TRUE(rear->isGrounded());
    EXPECT_GT(rear->rpm(), 100.f);
    Drive(20.f);  // stays on the 4 km ground
    EXPECT_LE(vp->speedKmh(), c.topKmh + 2.f);
    EXPECT_GT(vp->speedKmh(), c.topKmh * 0.8f);
  }
}

TEST_F(VehiclePhysicsTest, BrakeBringsItToRest) {
  VehiclePhysics* vp = MakeVehicle(false);
  vp->throttleInput = 1.f;
  Drive(3.f);
  ASSERT_GT(vp->speedKmh(), 40.f);
  vp->throttleInput = 0.f;
  vp->brakeInput = 1.f;
  Drive(4.f);
  EXPECT_LT(vp->speedKmh(), 0.2f);
  const float z = vp->transform()->position().z;
  Drive(1.f);
  EXPECT_NEAR(vp->transform()->position().z, z, 0.02f);
}

// Positive steering turns toward +X (right), negative toward -X; the front wheels show it.
TEST_F(VehiclePhysicsTest, SteeringTurnsTheRightWay) {
  for (float steer : {1.f, -1.f}) {
    SCOPED_TRACE(steer);
    Engine::Reset();
    Ground();
    VehiclePhysics* vp = MakeVehicle(false);
    vp->throttleInput = 0.5f;
    Drive(1.f);
    vp->steerInput = steer;
    Drive(2.f);
    EXPECT_GT(YawDegrees(vp->transform()) * steer, 30.f);
    EXPECT_GT(vp->transform()->position().x * steer, 1.f);
    EXPECT_FLOAT_EQ(vp->steerAngleDegrees(), steer * vp->tuning.maxSteerAngleDegrees);
    EXPECT_NEAR(vp->wheels[0].wheelCollider->steerAngleDegrees(), steer * 35.f, 1e-3f);
    EXPECT_NEAR(vp->wheels[2].wheelCollider->steerAngleDegrees(), 0.f, 1e-3f);
    EXPECT_GT(vp->transform()->up().y, 0.95f);  // on its wheels
  }
}

// Disabled: no drive and no steering from the inputs, yet the body rolls on and collides.
TEST_F(VehiclePhysicsTest, DisabledComponentStopsDriving) {
  VehiclePhysics* vp = MakeVehicle(false);
  vp->SetEnabled(false);
  vp->throttleInput = 1.f;
  vp->steerInput = 1.f;
  Drive(2.f);
  EXPECT_LT(vp->speedKmh(), 0.5f);
  EXPECT_FLOAT_EQ(vp->steerAngleDegrees(), 0.f);
  EXPECT_EQ(vp->groundedWheels(), 4);  // still on its suspension

  vp->SetEnabled(true);
  vp->steerInput = 0.f;
  Drive(2.f);
  const float moving = vp->speedKmh();
  ASSERT_GT(moving, 20.f);
  vp->SetEnabled(false);
  Drive(1.f);
  EXPECT_LT(vp->speedKmh(), moving);         // no longer driven
  EXPECT_GT(vp->speedKmh(), moving * 0.6f);  // but rolling on

  // A wall ahead still stops it.
  GameObject* wall = GameObject::Create("Wall");
  wall->transform()->SetPosition(vp->transform()->position() + glm::vec3(0, 1, 8));
  wall->AddComponent<BoxCollider>()->SetSize({10, 2, 1});
  Drive(3.f);
  EXPECT_LT(vp->transform()->position().z, wall->transform()->position().z - 0.5f);
  EXPECT_LT(vp->speedKmh(), 5.f);
}

// Out-of-range inputs act as their limits: throttle 2 as 1, brake -1 as 0, handbrake -1 as 0.
TEST_F(VehiclePhysicsTest, InputsAreClamped) {
  struct Inputs {
    float throttle, brake, handbrake;
  };
  auto speedAfter = [](Inputs in) {
    Engine::Reset();
    Ground();
    VehiclePhysics* vp = MakeVehicle(false);
    Drive(0.5f);
    vp->throttleInput = in.throttle;
    vp->brakeInput = in.brake;
    vp->handbrakeInput = in.handbrake;
    Drive(2.f);
    return vp->forwardSpeedMs();
  };
  const float full = speedAfter({1.f, 0.f, 0.f});
  ASSERT_GT(full, 5.f);
  EXPECT_NEAR(speedAfter({2.f, 0.f, 0.f}), full, 0.05f);
  EXPECT_NEAR(speedAfter({1.f, -1.f, -1.f}), full, 0.05f);
  EXPECT_NEAR(speedAfter({-2.f, 0.f, 0.f}), speedAfter({-1.f, 0.f, 0.f}), 0.05f);
  EXPECT_LT(speedAfter({-1.f, 0.f, 0.f}), -2.f);                // backwards
  EXPECT_LT(speedAfter({1.f, 0.f, 1.f}), 0.5f);                 // handbrake holds the rear
  EXPECT_NEAR(speedAfter({std::nanf(""), 0.f, 0.f}), 0.f, 0.1f);  // garbage drives nothing
}

// The visible wheels spin and steer; the callipers steer and follow but never spin.
TEST_F(VehiclePhysicsTest, WheelModelsSpinAndCallipersOnlySteer) {
  VehiclePhysics* vp = MakeVehicle(false);
  vp->throttleInput = 0.4f;
  vp->steerInput = 0.5f;
  Drive(1.5f);
  const glm::quat body = vp->transform()->rotation();
  const glm::quat steer = glm::angleAxis(glm::radians(0.5f * 35.f), glm::vec3(0, 1, 0));
  const Wheel& front = vp->wheels[0];
  // Calliper: exactly the steering relative to the body.
  glm::quat caliperRel = glm::inverse(body) * front.caliperTransform->rotation();
  EXPECT_NEAR(std::abs(glm::dot(caliperRel, steer)), 1.f, 1e-4f);
  // Wheel: the steering, then some spin about its axle.
  glm::quat spin = glm::inverse(steer) * glm::inverse(body) * front.wheelTransform->rotation();
  glm::vec3 axle = spin * glm::vec3(1, 0, 0);
  EXPECT_NEAR(axle.x, 1.f, 1e-3f);  // spin keeps the axle
  EXPECT_LT(std::abs(glm::dot(spin, glm::quat(1, 0, 0, 0))), 0.9999f);  // and it did spin
  // Both stay at their wheel: the calliper at its rest offset from the wheel centre.
  glm::vec3 centre = front.wheelTransform->position();
  glm::vec3 offset = glm::inverse(body) * (front.caliperTransform->position() - centre);
  glm::vec3 restOffset = glm::inverse(steer) * offset;
  EXPECT_NEAR(restOffset.x, -0.8f * 0.9f + 0.8f, 1e-3f);
  EXPECT_NEAR(restOffset.y, 0.1f, 1e-3f);
  EXPECT_NEAR(restOffset.z, 0.1f, 1e-3f);
  // The rear wheels spin the other way round when reversing... and do not steer.
  glm::quat rearRel = glm::inverse(body) * vp->wheels[2].caliperTransform->rotation();
  EXPECT_NEAR(std::abs(rearRel.w), 1.f, 1e-4f);
}

// The motorbike leans into a turn, never past its lean limit, and stands up again after it.
TEST_F(VehiclePhysicsTest, MotorbikeStaysUprightThroughATurn) {
  VehiclePhysics* vp = MakeVehicle(true);
  Transform* t = vp->transform();
  vp->throttleInput = 0.6f;
  Drive(3.f);
  EXPECT_NEAR(RollDegrees(t), 0.f, 2.f);
  vp->throttleInput = 0.3f;
  vp->steerInput = 0.4f;
  float maxRoll = 0.f, minUp = 1.f;
  for (int i = 0; i < 200; ++i) {  // 4 s of turning right
    Engine::StepFrame(kStep);
    maxRoll = std::max(maxRoll, RollDegrees(t));
    minUp = std::min(minUp, t->up().y);
  }
  EXPECT_GT(maxRoll, 5.f);  // leaning right, into the turn
  EXPECT_LE(maxRoll, vp->tuning.maxLeanAngleDegrees + 3.f);
  EXPECT_GT(minUp, std::cos(glm::radians(vp->tuning.maxLeanAngleDegrees + 5.f)));
  EXPECT_GT(std::abs(YawDegrees(t)), 45.f);  // it did turn
  EXPECT_EQ(vp->groundedWheels(), 2);
  vp->steerInput = 0.f;
  Drive(2.f);
  EXPECT_NEAR(RollDegrees(t), 0.f, 3.f);
  EXPECT_GT(vp->speedKmh(), 10.f);
}

// A kinematic vehicle (moved by replication) keeps sane wheels that roll with its motion:
// its suspension sees an infinite mass and must not turn the wheels into NaN.
TEST_F(VehiclePhysicsTest, KinematicVehicleRollsItsWheels) {
  VehiclePhysics* vp = MakeVehicle(false);
  Drive(0.5f);
  Rigidbody* rb = vp->body();
  rb->SetKinematic(true);
  vp->throttleInput = 1.f;
  for (int i = 0; i < 50; ++i) {
    rb->MovePosition(rb->position() + glm::vec3(0, 0, 0.2f));  // 10 m/s
    Engine::StepFrame(kStep);
  }
  EXPECT_NEAR(vp->transform()->position().z, 10.f, 0.1f);
  for (const Wheel& w : vp->wheels) {
    glm::vec3 p = w.wheelTransform->position();
    glm::quat q = w.wheelTransform->rotation();
    EXPECT_TRUE(std::isfinite(p.x + p.y + p.z + q.x + q.y + q.z + q.w));
    EXPECT_NEAR(w.wheelCollider->rpm(), 10.f / (2.f * float(M_PI) * 0.35f) * 60.f, 5.f);
  }
}

// Parked with the component off, it still stands and rolls; destroying it leaves nothing.
TEST_F(VehiclePhysicsTest, ParkedMotorbikeStandsAndCleansUp) {
  VehiclePhysics* vp = MakeVehicle(true);
  vp->SetEnabled(false);
  Drive(3.f);
  EXPECT_GT(vp->transform()->up().y, 0.99f);
  Destroy(vp->gameObject());
  Drive(0.1f);
  EXPECT_EQ(Physics::bodyCount(), 0u);
}

}  // namespace
