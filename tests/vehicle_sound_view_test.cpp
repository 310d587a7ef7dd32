// What a vehicle shows and sounds like: the engine sound's pitch and volume, the name label over it
// and the driver's view points.
#include <gtest/gtest.h>

#include "online/vehicle_network.h"
#include "tests/support/driving_fixture.h"
#include "vehicle/player_manager.h"
#include "vehicle/ui_billboard.h"
#include "vehicle/vehicle_audio.h"
#include "vehicle/vehicle_input.h"
#include "vehicle/vehicle_view.h"

using namespace pelangi;
using pelangi::testing::DrivingTest;
using pelangi::testing::kStep;

namespace {

class VehicleAudioTest : public DrivingTest {
 protected:
  void SetUp() override {
    DrivingTest::SetUp();
    VehicleInput* in = MakeCar();
    vp = in->GetComponent<VehiclePhysics>();
    {
      ConstructionScope scope;
      GameObject* sound = GameObject::Create("Audio", in->transform());
      src = sound->AddComponent<AudioSource>();
      src->playOnAwake = false;
      src->clip = AudioClip::Create("engine", 4410, 1, 44100);
      audio = in->gameObject()->AddComponent<VehicleAudio>();
      audio->Engine = src;
    }
    Steps(30);  // settle on the wheels
  }
  VehiclePhysics* vp = nullptr;
  AudioSource* src = nullptr;
  VehicleAudio* audio = nullptr;
};

TEST_F(VehicleAudioTest, PitchBandsDropBackAtEachBoundary) {
  struct {
    float speed, pitch;  // pitch < 0: left as it was
  } bands[] = {{29.9f, 0.598f},   {30.1f, 0.4515f}, {30.f, -1},      {0.f, -1},
               {59.9f, 0.8985f},  {60.1f, 0.601f},  {89.f, 0.89f},   {91.f, 0.728f},
               {121.f, 0.847f},   {150.f, -1},      {151.f, 0.906f}, {200.f, 1.2f}};
  for (auto& b : bands) {
    src->pitch = 0.123f;
    audio->Speed = b.speed;
    audio->PitchControl();
    EXPECT_NEAR(src->pitch, b.pitch < 0 ? 0.123f : b.pitch, 1e-5f) << b.speed;
  }
}

// Standing still without throttle the pitch settles at 0.3 by 0.03 per physics step and the
// volume at 0.6 by 0.02; under throttle both climb toward 1; the loop runs only while enabled.
TEST_F(VehicleAudioTest, ThrottleMovesPitchAndVolumeAndTheLoopFollowsTheDriver) {
  EXPECT_TRUE(src->isPlaying());
  EXPECT_TRUE(src->loop);
  vp->body()->SetKinematic(true);  // exactly still: no band applies
  src->pitch = 0.39f;
  src->volume = 0.6f;
  Steps(1);
  EXPECT_EQ(audio->Speed, 0.f);
  EXPECT_NEAR(src->pitch, 0.36f, 1e-5f);
  Steps(2);
  EXPECT_NEAR(src->pitch, 0.3f, 1e-5f);
  Steps(1);
  EXPECT_FLOAT_EQ(src->pitch, 0.3f);

  vp->body()->SetKinematic(false);
  vp->throttleInput = 0.5f;  // the relay is not driving: hold the throttle by hand
  audio->GetComponent<VehicleInput>()->SetEnabled(false);
  src->volume = 0.2f;
  Frames(10, 0.02f);
  // Per step: +0.01 from the physics step and +0.02 (the frame's duration) from the frame.
  EXPECT_NEAR(src->volume, 0.5f, 1e-4f);
  EXPECT_GT(audio->Speed, 0.f);
  vp->throttleInput = 0.f;
  src->volume = 1.f;
  Frames(10, 0.02f);
  EXPECT_GE(src->volume, 0.1f);
  EXPECT_LT(src->volume, 1.f);

  audio->SetEnabled(false);
  EXPECT_FALSE(src->isPlaying());
  const float pitch = src->pitch;
  Steps(5);
  EXPECT_EQ(src->pitch, pitch) << "a parked vehicle keeps its pitch";
}

TEST_F(DrivingTest, BillboardFacesTheCameraWayAndScalesWithDistance) {
  GameObject* cam = GameObject::Create("Camera");
  cam->tag = "MainCamera";
  cam->AddComponent<Camera>();
  cam->transform()->SetEulerAngles({0, 90, 0});
  GameObject* label = GameObject::Create("Label");
  label->transform()->SetPosition({250, 0, 0});
  auto* bb = label->AddComponent<UIBillboard>();
  Frames(1);
  EXPECT_NEAR(glm::distance(label->transform()->forward(), cam->transform()->forward()), 0, 1e-4f);
  EXPECT_EQ(label->transform()->localScale(), glm::vec3(1.f));
  bb->scaleWithDistance = true;
  Frames(1);
  EXPECT_NEAR(bb->size, 250.f, 1e-3f);
  EXPECT_NEAR(label->transform()->localScale().x, 2.5f, 1e-4f);
}

TEST_F(DrivingTest, VehicleViewTakesTheNamedPoints) {
  GameObject* v = GameObject::Create("Car");
  auto* view = v->AddComponent<VehicleView>();
  EXPECT_EQ(view->viewDistance, 10.f);
  EXPECT_EQ(view->viewHeight, 3.5f);
  view->Generate();
  EXPECT_FALSE(view->steeringWheel);
  GameObject* steer = GameObject::Create("Steer", v->transform());
  GameObject* eyes = GameObject::Create("DriverCam", v->transform());
  view->Generate();
  EXPECT_EQ(view->steeringWheel.get(), steer->transform());
  EXPECT_EQ(view->driverView.get(), eyes->transform());
}

}  // namespace
