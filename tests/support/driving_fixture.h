// The fixture of the driving suites: a clean engine with the shared input targets, the steering
// wheel and the tilt at rest before and after each test, one frame per physics step, and a parked
// four-wheeler built by hand.
#pragma once
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "tests/support/fixture.h"
#include "vehicle/game_input.h"
#include "vehicle/setir.h"
#include "vehicle/vehicle_input.h"

namespace pelangi::testing {

constexpr float kStep = 0.02f;  // one frame = one physics step

class DrivingTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    GameInput::ResetTargets();
    Setir::wheelAngle = 0.f;
    Input::SetAcceleration(glm::vec3(0.f));
  }
  void TearDown() override {
    GameInput::ResetTargets();
    Setir::wheelAngle = 0.f;
    Input::SetAcceleration(glm::vec3(0.f));
    EngineTest::TearDown();
  }
  static void Steps(int n) { Frames(n, kStep); }

  // A flat ground, `size` metres square, its top at y = 0.
  static GameObject* MakeGround(float size = 400) {
    GameObject* g = GameObject::Create("Ground");
    g->transform()->SetPosition({0, -0.5f, 0});
    g->AddComponent<BoxCollider>()->SetSize({size, 1, size});
    return g;
  }
  // Loads a "Play" scene that is only such a ground.
  static bool LoadGroundScene(float size) {
    SceneManager::Register("Play", [size] { MakeGround(size); });
    return SceneManager::LoadScene("Play");
  }

  // A parked four-wheeler on the ground: body, vehicle physics and the relay.
  VehicleInput* MakeCar() {
    MakeGround();
    ConstructionScope scope;
    GameObject* v = GameObject::Create("Car");
    v->transform()->SetPosition({0, 0.1f, 0});
    v->AddComponent<BoxCollider>()->SetSize({1.8f, 0.7f, 4.2f});
    auto* vp = v->AddComponent<VehiclePhysics>();
    for (int i = 0; i < 4; ++i) {
      GameObject* wc = GameObject::Create("WheelCollider", v->transform());
      wc->transform()->SetLocalPosition({i % 2 ? 0.8f : -0.8f, 0.6f, i < 2 ? 1.3f : -1.3f});
      Wheel w;
      w.wheelCollider = wc->AddComponent<WheelCollider>();
      w.steer = i < 2;
      w.drive = i >= 2;
      vp->wheels.push_back(w);
    }
    return v->AddComponent<VehicleInput>();
  }
};

}  // namespace pelangi::testing
