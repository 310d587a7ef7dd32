// Driving: the shared input targets, the vehicle's input relay and transmission HUD, the steering
// wheel, engine sound, driver view and labels, and the vehicles' seat points.
#include <gtest/gtest.h>

#include "tests/support/fixture.h"
#include "vehicle/game_input.h"

using namespace pelangi;
using pelangi::testing::EngineTest;

namespace {

class GameInputTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    GameInput::ResetTargets();
  }
  void TearDown() override {
    GameInput::ResetTargets();
    EngineTest::TearDown();
  }
};

// Every operation writes its own shared target and nothing else, and the targets outlive the
// component that wrote them (a new vehicle or scene finds the values the controls left).
TEST_F(GameInputTest, OperationsWriteTheSharedTargetsWhichOutliveTheComponent) {
  GameObject* go = GameObject::Create("GameInput");
  auto* in = go->AddComponent<GameInput>();
  in->VehicleAccel(-1.f);
  in->VehicleSteer(0.25f);
  in->VehicleBrake(0.5f);
  in->VehicleHandbrake(2.f);
  EXPECT_EQ(GameInput::accelAmount, -1.f);
  EXPECT_EQ(GameInput::steerAmount, 0.25f);
  EXPECT_EQ(GameInput::brakeAmount, 0.5f);
  EXPECT_EQ(GameInput::handbrakeAmount, 2.f);
  EXPECT_FALSE(GameInput::Jump);
  in->PlayerJump();
  EXPECT_TRUE(GameInput::Jump);
  Destroy(go);
  Frames(2);
  EXPECT_TRUE(GameInput::Jump);
  EXPECT_EQ(GameInput::steerAmount, 0.25f);
  GameObject::Create("GameInput")->AddComponent<GameInput>()->PlayerJumpOff();
  EXPECT_FALSE(GameInput::Jump);
  EXPECT_EQ(GameInput::accelAmount, -1.f);
}

}  // namespace
