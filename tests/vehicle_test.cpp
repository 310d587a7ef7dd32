// Driving: the shared input targets, the vehicle's input relay and transmission HUD, the steering
// wheel, engine sound, driver view and labels, and the vehicles' seat points.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "camera_hud/button_manager.h"
#include "character/character_controller.h"
#include "character/character_manager.h"
#include "character/character_sensor.h"
#include "content/assets/assets.h"
#include "content/templates/vehicles.h"
#include "shell/controls_page.h"
#include "online/vehicle_network.h"
#include "platform/engine/animation.h"
#include "vehicle/driving_keys.h"
#include "vehicle/steering_feed.h"
#include "platform/engine/ui.h"
#include "tests/support/fixture.h"
#include "vehicle/controller_manager.h"
#include "vehicle/game_input.h"
#include "vehicle/player_manager.h"
#include "vehicle/setir.h"
#include "vehicle/transmission.h"
#include "vehicle/ui_billboard.h"
#include "vehicle/vehicle_audio.h"
#include "vehicle/vehicle_input.h"
#include "vehicle/vehicle_view.h"

using namespace pelangi;
using pelangi::testing::EngineTest;

namespace {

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

  // A parked four-wheeler on the ground: body, vehicle physics and the relay.
  VehicleInput* MakeCar() {
    GameObject* g = GameObject::Create("Ground");
    g->transform()->SetPosition({0, -0.5f, 0});
    g->AddComponent<BoxCollider>()->SetSize({400, 1, 400});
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

// Every operation writes its own shared target and nothing else, and the targets outlive the
// component that wrote them (a new vehicle or scene finds the values the controls left).
TEST_F(DrivingTest, GameInputWritesSharedTargetsThatOutliveTheComponent) {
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

// Each value eases by its own step per physics step, lands exactly on the target and never
// overshoots, and the vehicle physics component gets the same values in the same step.
TEST_F(DrivingTest, RelayEasesEachValueAtItsRateAndLandsExactly) {
  StoredSettings::SetString("GameType", "Offline");
  VehicleInput* in = MakeCar();
  auto* vp = in->GetComponent<VehiclePhysics>();
  struct Case {
    const char* name;
    float* value;
    float* target;
    float* physics;
    float step;
    float goal;
  } cases[] = {
      {"Steer", &in->Steer, &GameInput::steerAmount, &vp->steerInput, 0.07f, 1.f},
      {"Accell", &in->Accell, &GameInput::accelAmount, &vp->throttleInput, 0.05f, -1.f},
      {"Brake", &in->Brake, &GameInput::brakeAmount, &vp->brakeInput, 0.1f, 1.f},
      {"Handbrake", &in->Handbrake, &GameInput::handbrakeAmount, &vp->handbrakeInput, 0.5f, 1.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *c.target = c.goal;
    const int full = int(std::floor(std::fabs(c.goal) / c.step + 1e-4f));
    for (int k = 1; k <= full; ++k) {
      Steps(1);
      const float expect = std::fabs(c.goal) - k * c.step <= 1e-4f ? c.goal
                                                                    : std::copysign(k * c.step, c.goal);
      ASSERT_NEAR(*c.value, expect, 1e-4f) << "step " << k;
      ASSERT_EQ(*c.physics, *c.value);
    }
    Steps(1);
    EXPECT_EQ(*c.value, c.goal) << "exactly on the target";
    Steps(3);
    EXPECT_EQ(*c.value, c.goal) << "no overshoot";
    *c.target = 0.f;
    Steps(40);
    EXPECT_EQ(*c.value, 0.f);
  }
  // Handbrake: 0.5 after one step, 1 after the second.
  GameInput::handbrakeAmount = 1.f;
  Steps(1);
  EXPECT_EQ(in->Handbrake, 0.5f);
  Steps(1);
  EXPECT_EQ(in->Handbrake, 1.f);
}

// Unset or unknown mode: nothing is gathered and nothing reaches the vehicle. Online, a copy of
// someone else's vehicle applies what the replication wrote as it stands, with no easing.
TEST_F(DrivingTest, RelayFollowsThePlayMode) {
  VehicleInput* in = MakeCar();
  auto* vp = in->GetComponent<VehiclePhysics>();
  Steps(1);
  vp->throttleInput = 0.3f;
  GameInput::accelAmount = 1.f;
  GameInput::steerAmount = 1.f;
  for (const char* mode : {"", "offline", "Menu"}) {
    StoredSettings::SetString("GameType", mode);
    Steps(3);
    EXPECT_EQ(in->Accell, 0.f) << mode;
    EXPECT_EQ(vp->throttleInput, 0.3f) << mode << ": the vehicle keeps its inputs";
  }
  StoredSettings::DeleteKey("GameType");
  Steps(2);
  EXPECT_EQ(vp->throttleInput, 0.3f);

  // Online, a vehicle that is not this client's (here: no view of its own at all) ignores the
  // local controls.
  StoredSettings::SetString("GameType", "Online");
  in->Steer = -0.9f;
  in->Accell = 0.8f;
  Steps(1);
  EXPECT_EQ(in->Accell, 0.8f) << "the local targets are ignored";
  EXPECT_EQ(vp->steerInput, -0.9f);
  EXPECT_EQ(vp->throttleInput, 0.8f);
}

TEST_F(DrivingTest, TransmissionGearsAndHandbrakeWarning) {
  GameObject* hud = Widgets::CreateCanvas("HUD");
  auto* tr = hud->AddComponent<Transmission>();
  auto make = [&](const char* n) { return Widgets::CreateImage(n, hud->transform())->gameObject(); };
  tr->ButtonR = make("ButtonR");
  tr->ButtonD = make("ButtonD");
  tr->Accelerator = make("Accelerator");
  tr->Reverse = make("Reverse");
  tr->HandBrakeOn = make("HandBrakeOn");
  tr->HandBrakeOff = make("HandBrakeOff");
  tr->warningBrake = make("warningBrake");
  auto colour = [](GameObject* go) { return go->GetComponent<Image>()->color; };

  tr->buttonR();
  EXPECT_EQ(colour(tr->ButtonR), Transmission::kSelectedColor);
  EXPECT_EQ(colour(tr->ButtonD), Transmission::kIdleColor);
  EXPECT_FALSE(tr->Accelerator->activeSelf());
  EXPECT_TRUE(tr->Reverse->activeSelf());
  tr->buttonD();
  EXPECT_EQ(colour(tr->ButtonR), Transmission::kIdleColor);
  EXPECT_EQ(colour(tr->ButtonD), Transmission::kSelectedColor);
  EXPECT_TRUE(tr->Accelerator->activeSelf());
  EXPECT_FALSE(tr->Reverse->activeSelf());

  tr->tombolHandbrakeOn();
  EXPECT_TRUE(tr->isHandbrake);
  EXPECT_FALSE(tr->HandBrakeOn->activeSelf());
  EXPECT_TRUE(tr->HandBrakeOff->activeSelf());
  tr->tombolWarningHandbrake();
  EXPECT_TRUE(tr->warningBrake->activeSelf());
  tr->tombolHandbrakeOff();
  EXPECT_FALSE(tr->isHandbrake);
  EXPECT_TRUE(tr->HandBrakeOn->activeSelf());
  EXPECT_FALSE(tr->HandBrakeOff->activeSelf());
  EXPECT_FALSE(tr->warningBrake->activeSelf()) << "releasing always hides the warning";
  tr->warningBrake->SetActive(true);
  tr->tombolWarningHandbrake();
  EXPECT_FALSE(tr->warningBrake->activeSelf());
}

// The stored mode picks the control; on a device without an accelerometer "Tilt" falls back
// to the arrows so the player can still steer.
TEST_F(DrivingTest, ControllerModeTable) {
  struct Case {
    const char* stored;  // null: key unset
    bool accelerometer;
    bool wheel, arrows;
  } cases[] = {
      {"Steer", false, true, false}, {"Arrow", false, false, true}, {"Tilt", true, false, false},
      {"Tilt", false, false, true},  {nullptr, false, true, false}, {"steer", false, true, false},
      {"", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(unset)");
    if (c.stored)
      StoredSettings::SetString("Controller", c.stored);
    else
      StoredSettings::DeleteKey("Controller");
    Input::SetAcceleration(c.accelerometer ? glm::vec3(0, -1, 0) : glm::vec3(0.f));
    GameObject *wheel, *arrows;
    {
      ConstructionScope scope;  // the manager decides once, when its object is made
      GameObject* hud = GameObject::Create("Driving");
      wheel = GameObject::Create("SteeringWheel", hud->transform());
      arrows = GameObject::Create("Arrows", hud->transform());
      arrows->SetActive(false);
      auto* cm = hud->AddComponent<ControllerManager>();
      cm->SteeringWheel = wheel;
      cm->Arrows = arrows;
    }
    EXPECT_EQ(wheel->activeSelf(), c.wheel);
    EXPECT_EQ(arrows->activeSelf(), c.arrows);
  }
}

// ---- the steering wheel -------------------------------------------------------------------

class SetirTest : public DrivingTest {
 protected:
  void SetUp() override {
    DrivingTest::SetUp();
    Input::SetScreenSize(1280, 720);
    GameObject* canvas = Widgets::CreateCanvas("HUD");
    Image* img = Widgets::CreateImage("Setir", canvas->transform());
    img->rectTransform()->SetRect({0.5f, 0.5f}, {0, 0}, {200, 200});
    img->gameObject()->AddComponent<EventTrigger>();
    group = img->gameObject()->AddComponent<CanvasGroup>();
    wheel = canvas->AddComponent<Setir>();
    wheel->setir = img;
    Frames(1);
  }
  glm::vec2 OnCircle(float degreesFromTop, float radius = 80.f) const {
    const float r = glm::radians(degreesFromTop);
    return wheel->wheelCenter + radius * glm::vec2(std::sin(r), std::cos(r));
  }
  Setir* wheel = nullptr;
  CanvasGroup* group = nullptr;
};

// A finger circling clockwise turns the wheel right through both halves, stops adding at one
// and a half turns, and the wheel is opaque while held and half transparent when let go.
TEST_F(SetirTest, CirclingTurnsTheWheelUpToItsLimitThroughRealTouches) {
  EXPECT_EQ(group->alpha, 0.5f);
  EXPECT_EQ(wheel->wheelCenter, glm::vec2(640, 360));
  Input::InjectTouchDown(0, OnCircle(0));
  Frames(1);
  EXPECT_TRUE(wheel->isPressed());
  float last = 0.f;
  for (int deg = 5; deg <= 3 * 360; deg += 10) {
    Input::InjectTouchMove(0, OnCircle(float(deg)));
    Frames(1);
    ASSERT_GE(Setir::wheelAngle, last - 1e-3f) << "turns right through both halves, at " << deg;
    last = Setir::wheelAngle;
    if (deg == 175) {
      EXPECT_NEAR(Setir::wheelAngle, 175.f, 0.05f);
    }
  }
  EXPECT_EQ(group->alpha, 1.f);
  EXPECT_EQ(Setir::wheelAngle, 540.f);
  EXPECT_EQ(Setir::GetInput(), 1.f);
  EXPECT_NEAR(wheel->setir->transform()->localEulerAngles().z, 360.f - 180.f, 0.01f);
  Input::InjectTouchUp(0, OnCircle(0));
  Frames(1);
  EXPECT_FALSE(wheel->isPressed());
  EXPECT_EQ(group->alpha, 0.5f);
}

TEST_F(SetirTest, ReadOutsAndDeadZone) {
  struct {
    float angle, input;
    int whole;
  } reads[] = {{270.f, 0.5f, 270}, {-540.f, -1.f, -540}, {-0.5f, -0.001f, -1}, {0.27f, 0.f, 0},
               {0.81f, 0.002f, 0}};
  for (auto& r : reads) {
    Setir::wheelAngle = r.angle;
    EXPECT_FLOAT_EQ(Setir::GetInput(), r.input) << r.angle;
    EXPECT_EQ(wheel->GetAngle(), r.whole) << r.angle;
  }
  Setir::wheelAngle = 0.f;
  // Held inside the dead zone: the finger angle follows but the wheel does not turn; once out,
  // only the change after leaving counts.
  wheel->isHold = true;
  wheel->touchPos = wheel->wheelCenter + glm::vec2(0, 4);
  wheel->wheelTempAngle = wheel->FingerAngle(wheel->touchPos);
  Frames(1);
  wheel->touchPos = wheel->wheelCenter + glm::vec2(4, 0);  // 90 degrees, still inside
  Frames(1);
  EXPECT_EQ(Setir::wheelAngle, 0.f);
  EXPECT_FLOAT_EQ(wheel->wheelTempAngle, 90.f);
  wheel->touchPos = wheel->wheelCenter + glm::vec2(40, -40);  // 135 degrees, outside
  Frames(1);
  EXPECT_NEAR(Setir::wheelAngle, 45.f, 1e-3f);
}

TEST_F(SetirTest, ReleasedWheelReturnsByFramesAndALockedWheelHolds) {
  struct {
    float from;
    int framesToCentre;
  } returns[] = {{540.f, 14}, {20.f, 1}, {-100.f, 3}, {40.f, 1}};
  for (auto& r : returns) {
    Setir::wheelAngle = r.from;
    int frames = 0;
    while (Setir::wheelAngle != 0.f && frames < 100) {
      Frames(1);
      ++frames;
    }
    EXPECT_EQ(frames, r.framesToCentre) << r.from;
  }
  Setir::wheelAngle = 540.f;
  Frames(1);
  EXPECT_EQ(Setir::wheelAngle, 500.f);

  // Locked: a drag neither turns it nor makes it opaque, and it does not return while held.
  wheel->Interactable = false;
  Setir::wheelAngle = 100.f;
  Input::InjectTouchDown(0, OnCircle(10));
  Frames(1);
  for (int deg = 20; deg <= 90; deg += 10) {
    Input::InjectTouchMove(0, OnCircle(float(deg)));
    Frames(1);
  }
  EXPECT_EQ(Setir::wheelAngle, 100.f);
  EXPECT_EQ(group->alpha, 0.5f);
  Input::InjectTouchUp(0, OnCircle(90));
  Frames(1);
  EXPECT_EQ(Setir::wheelAngle, 60.f) << "returns once the drag ends";
}

// ---- engine sound, view, labels ------------------------------------------------------------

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

// ---- seat points and mode set-up -----------------------------------------------------------

struct MadeVehicle {
  PlayerManager* pm;
  NetworkView* view;
  VehicleNetwork* net;
  VehicleAudio* audio;
  GameObject* door;
  GameObject* sound;
};
MadeVehicle MakeNetworkedVehicle(bool netOn = true) {
  ConstructionScope scope;
  GameObject* v = GameObject::Create("Car");
  MadeVehicle m;
  m.audio = v->AddComponent<VehicleAudio>();
  m.view = v->AddComponent<NetworkView>();
  m.view->SetEnabled(netOn);
  v->AddComponent<VehicleInput>();
  m.net = v->AddComponent<VehicleNetwork>();
  m.net->SetEnabled(netOn);
  m.door = GameObject::Create("DoorSensor", v->transform());
  m.door->tag = "BikeTrigger";
  m.sound = GameObject::Create("Audio", v->transform());
  m.pm = v->AddComponent<PlayerManager>();
  m.pm->DoorSensor = m.door;
  m.pm->Audio = m.sound;
  return m;
}

// Outside a room every view counts as this client's own, so the online case here is the owner's.
TEST_F(DrivingTest, SeatPointsSetUpSuitsSceneAndMode) {
  struct Case {
    const char* scene;
    const char* mode;  // null: unset
    bool netOnBefore;
    bool audio, sound, net;
  } cases[] = {
      {"Menu", "Online", true, false, false, true},
      {"Menu", "Offline", true, false, false, true},
      {"Play", "Offline", true, true, true, false},
      {"Play", nullptr, false, true, true, false},
      {"Play", "Online", false, true, true, true},
  };
  SceneManager::Register("Menu", [] {});
  SceneManager::Register("Play", [] {});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + " " + (c.mode ? c.mode : "(unset)"));
    ASSERT_TRUE(SceneManager::LoadScene(c.scene));
    if (c.mode)
      StoredSettings::SetString("GameType", c.mode);
    else
      StoredSettings::DeleteKey("GameType");
    MadeVehicle m = MakeNetworkedVehicle(c.netOnBefore);
    EXPECT_EQ(m.audio->enabled(), c.audio);
    EXPECT_EQ(m.sound->activeSelf(), c.sound);
    EXPECT_EQ(m.view->enabled(), c.net);
    EXPECT_EQ(m.net->enabled(), c.net);
    EXPECT_EQ(m.door->tag, "BikeTrigger");
    EXPECT_EQ(m.pm->vehicleAudio.get(), m.audio);
  }
  // Online, a vehicle that is not this client's does not let this client's character in.
  StoredSettings::SetString("GameType", "Online");
  MadeVehicle other = MakeNetworkedVehicle(true);
  Destroy(other.view);
  Frames(1);
  other.pm->OnCreate();
  EXPECT_EQ(other.door->tag, "Untagged");
}

// The record carries handbrake before brake; a copy takes the values unchanged and glides
// 8 % of the way per 0.02 s step while under 10 m away, and jumps from 10 m on.
TEST_F(DrivingTest, VehicleRecordOrderAndSmoothing) {
  MadeVehicle m = MakeNetworkedVehicle();
  Destroy(m.view);  // outside a room a view would count as this client's: make it a copy
  Frames(1);
  auto* in = m.pm->GetComponent<VehicleInput>();
  in->Steer = 0.25f;
  in->Accell = 0.5f;
  in->Brake = 1.f;
  in->Handbrake = 0.f;
  NetworkStream out(true);
  m.net->OnSerializeNetworkView(out, {});
  ASSERT_EQ(out.Count(), 6);
  EXPECT_EQ(std::get<float>(out.values()[2]), 0.f) << "handbrake third";
  EXPECT_EQ(std::get<float>(out.values()[3]), 1.f) << "brake fourth";

  std::vector<NetValue> rec = out.values();
  rec[0] = -1.f;
  rec[4] = glm::vec3(9.9f, 0, 0);
  NetworkStream in2(rec);
  m.net->OnSerializeNetworkView(in2, {});
  EXPECT_EQ(in->Steer, -1.f);
  EXPECT_EQ(in->Brake, 1.f);
  EXPECT_EQ(in->Handbrake, 0.f);
  // Under 10 units away the copy is drawn towards the record over the playback delay; from 10
  // units on it jumps there at once.
  Frames(1);
  EXPECT_LT(m.pm->transform()->position().x, 9.9f);
  Frames(12);
  EXPECT_NEAR(m.pm->transform()->position().x, 9.9f, 1e-3f);
  rec[4] = glm::vec3(19.9f, 0, 0);
  NetworkStream far(rec);
  m.net->OnSerializeNetworkView(far, {});
  EXPECT_EQ(m.pm->transform()->position(), glm::vec3(19.9f, 0, 0));
}

// ---- the vehicle templates ----------------------------------------------------------------

class TemplatesTest : public DrivingTest {
 protected:
  static void SetUpTestSuite() { content::RegisterAssets(); }
  void SetUp() override {
    DrivingTest::SetUp();
    SceneManager::Register("Play", [] {
      GameObject* g = GameObject::Create("Ground");
      g->transform()->SetPosition({0, -0.5f, 0});
      g->AddComponent<BoxCollider>()->SetSize({2000, 1, 2000});
    });
    ASSERT_TRUE(SceneManager::LoadScene("Play"));
    StoredSettings::SetString("GameType", "Offline");
  }
  static GameObject* Make(int i, glm::vec3 pos = {0, 0.2f, 0}) {
    auto t = Resources::Load<Template>(content::VehicleResourcePath(i));
    return t ? Instantiate(*t, pos) : nullptr;
  }
};

// Every template carries what driving, boarding and customizing need, parked (its driving
// parts off) and offline (its networking off); names give distinct vehicle ids.
TEST_F(TemplatesTest, EveryTemplateIsCompleteAndParked) {
  auto names = Resources::List<Template>("Vehicles");
  ASSERT_EQ(names.size(), 6u);
  std::set<int> ids;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(names[size_t(i)]);
    EXPECT_EQ(names[size_t(i)], content::VehicleResourcePath(i)) << "panel order is the listing order";
    EXPECT_TRUE(Resources::Load<Sprite>(names[size_t(i)])) << "thumbnail";
    GameObject* v = Make(i, {float(i) * 10.f, 0.2f, 0});
    ASSERT_TRUE(v);
    const std::string name = v->name;
    ids.insert(std::stoi(name.substr(6)));
    EXPECT_EQ(v->tag, "Car");
    const bool bike = content::VehicleLookAt(i).motorbike;
    auto* vp = v->GetComponent<VehiclePhysics>();
    ASSERT_TRUE(vp);
    EXPECT_EQ(vp->wheels.size(), bike ? 2u : 4u);
    EXPECT_FALSE(vp->enabled());
    EXPECT_FALSE(v->GetComponent<VehicleInput>()->enabled());
    auto* audio = v->GetComponent<VehicleAudio>();
    EXPECT_FALSE(audio->enabled());
    ASSERT_TRUE(audio->Engine);
    EXPECT_TRUE(audio->Engine->clip && audio->Engine->loop);
    auto* view = v->GetComponent<VehicleView>();
    EXPECT_TRUE(view->centerView && view->driverView && view->steeringWheel);
    auto* pm = v->GetComponent<PlayerManager>();
    ASSERT_TRUE(pm);
    EXPECT_TRUE(pm->SitPoint && pm->DropPoint && pm->rightHand && pm->leftHand && pm->rightFoot &&
                pm->leftFoot && pm->Audio);
    ASSERT_TRUE(pm->DoorSensor);
    EXPECT_EQ(pm->DoorSensor->tag, "BikeTrigger");
    EXPECT_EQ(pm->DoorSensor->GetComponent<SensorComponent>()->Car.get(), v);
    EXPECT_TRUE(pm->DoorSensor->GetComponent<Collider>()->isTrigger());
    EXPECT_FALSE(v->GetComponent<NetworkView>()->enabled()) << "offline";
    EXPECT_FALSE(v->GetComponent<VehicleNetwork>()->enabled()) << "offline";
    for (const char* part : {"Mods", "Body", "PlateFront", "PlateRear", "NameLabel"})
      EXPECT_TRUE(v->transform()->Find(part)) << part;
    EXPECT_TRUE(v->transform()->Find("Body")->gameObject()->GetComponent<MeshRenderer>()->sharedMaterial);
    for (const Wheel& w : vp->wheels) {
      ASSERT_TRUE(w.wheelTransform);
      EXPECT_EQ(w.wheelTransform->childCount(), 1);
      EXPECT_EQ(w.wheelTransform->GetChild(0)->gameObject()->name.rfind("Rims", 0), 0u);
    }
  }
  EXPECT_EQ(ids.size(), 6u) << "distinct vehicle ids";
  Transform* mods = GameObject::Find("Mobil_1")->transform()->Find("Mods");
  EXPECT_EQ(mods->childCount(), 11 * 4) << "the pickup has a mount and three variants per part group";
  for (const char* key : {"FootStep", "FrontBumper", "Ladder", "MudGuard", "RearBumper", "RoofRack",
                          "SkidGuard", "Snorkel", "SpareTire", "TopRollBar", "Winch"}) {
    EXPECT_TRUE(mods->Find(std::string(key) + "Mount")) << key;
    for (int i = 0; i < 3; ++i) {
      Transform* v = mods->Find(std::string(key) + "_" + std::to_string(i));
      ASSERT_TRUE(v) << key << " " << i;
      EXPECT_FALSE(v->gameObject()->activeSelf()) << "hidden until a stored choice shows it";
      ASSERT_TRUE(v->gameObject()->GetComponent<MeshRenderer>());
      EXPECT_GT(v->gameObject()->GetComponent<MeshRenderer>()->mesh->triangleCount(), 0u);
    }
  }
}

// Driven at full throttle each vehicle gets going (faster than 8 m/s in 5 s), keeps its wheels
// down, and the two-wheelers stay upright.
TEST_F(TemplatesTest, EveryVehicleDrives) {
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(content::VehicleLookAt(i).label);
    GameObject* v = Make(i, {float(i) * 20.f, 0.2f, 0});
    Steps(25);
    auto* vp = v->GetComponent<VehiclePhysics>();
    EXPECT_EQ(vp->groundedWheels(), int(vp->wheels.size())) << "rests on its wheels";
    vp->SetEnabled(true);
    v->GetComponent<VehicleInput>()->SetEnabled(true);
    GameInput::accelAmount = 1.f;
    Steps(250);
    EXPECT_GT(glm::length(vp->body()->velocity()), 8.f);
    EXPECT_GT(v->transform()->up().y, 0.9f);
    GameInput::accelAmount = 0.f;
    Destroy(v);
    Steps(1);
  }
}

// ---- boarding, leaving, spawning -------------------------------------------------------------

// A student as the play scene makes one, with an animator that knows "DriveBike".
GameObject* MakeStudent(const glm::vec3& pos, float yawDegrees) {
  ConstructionScope scope;
  GameObject* s = GameObject::Create("Student");
  s->tag = "Player";
  s->transform()->SetPosition(pos);
  s->transform()->SetEulerAngles({0, yawDegrees, 0});
  auto* body = s->AddComponent<Rigidbody>();
  body->SetFreezeRotation(true);
  auto* cap = s->AddComponent<CapsuleCollider>();
  cap->SetCenter({0, 0.8f, 0});
  cap->SetHeight(1.6f);
  cap->SetRadius(0.28f);
  s->AddComponent<CharacterController>();
  s->AddComponent<CharacterInput>();
  auto controller = std::make_shared<AnimatorController>();
  controller->AddBool("DriveBike");
  controller->AddLayer("Base").ikPass = true;
  controller->layers[0].AddState("Idle", Motion(AnimationClip::Bake("Idle", 1.f, true, 10.f,
                                                                   [](float, auto&) {})));
  GameObject* model = GameObject::Create("Model", s->transform());
  model->AddComponent<Animator>()->controller = controller;
  s->AddComponent<CharacterManager>();
  s->AddComponent<CharacterSensor>();
  return s;
}

float Yaw(const Transform* t) { return t->eulerAngles().y; }

// Offline: the student sits at the seat facing as it does, parented to the vehicle, its own
// body and input off and the vehicle's on; it stays pinned while the vehicle moves; leaving
// puts it upright at the drop point with the drop point's yaw, everything switched back.
TEST_F(TemplatesTest, BoardingAndLeavingPoses) {
  GameObject* s = MakeStudent({0, 0, 0}, 90.f);
  auto* cm = s->GetComponent<CharacterManager>();
  Steps(2);
  ASSERT_EQ(cm->vehicleNames.size(), 6u);
  EXPECT_EQ(cm->vehicleNames[0], "Mobil_0");
  cm->SpawnVehicle(0);
  GameObject* car = cm->Vehicle.get();
  ASSERT_TRUE(car);
  EXPECT_EQ(cm->Car.get(), car);
  EXPECT_NEAR(glm::distance(car->transform()->position(), glm::vec3(5, 0.2f, 0)), 0.f, 0.01f);
  EXPECT_NEAR(Yaw(car->transform()), 90.f, 0.01f);
  Steps(30);

  cm->naikKendaraan();
  auto* pm = car->GetComponent<PlayerManager>();
  EXPECT_TRUE(cm->Driving);
  EXPECT_EQ(s->tag, "Untagged");
  EXPECT_EQ(s->transform()->parent(), car->transform());
  EXPECT_NEAR(glm::distance(s->transform()->position(), pm->SitPoint->position()), 0.f, 1e-4f);
  EXPECT_NEAR(glm::abs(glm::dot(s->transform()->rotation(), pm->SitPoint->rotation())), 1.f, 1e-5f);
  EXPECT_FALSE(s->GetComponent<CharacterController>()->enabled());
  EXPECT_FALSE(s->GetComponent<CharacterInput>()->enabled());
  EXPECT_FALSE(s->GetComponent<CapsuleCollider>()->enabled());
  EXPECT_TRUE(s->GetComponent<Rigidbody>()->isKinematic());
  EXPECT_TRUE(car->GetComponent<VehiclePhysics>()->enabled());
  EXPECT_TRUE(car->GetComponent<VehicleAudio>()->enabled());
  EXPECT_TRUE(car->GetComponent<VehicleInput>()->enabled());
  auto* animator = s->GetComponentInChildren<Animator>();
  EXPECT_TRUE(animator->GetBool("DriveBike"));
  EXPECT_EQ(cm->rightHand.get(), pm->rightHand.get());

  GameInput::accelAmount = 1.f;
  GameInput::steerAmount = 0.5f;
  Steps(100);
  GameInput::accelAmount = 0.f;
  GameInput::steerAmount = 0.f;
  EXPECT_GT(glm::distance(car->transform()->position(), glm::vec3(5, 0, 0)), 5.f);
  EXPECT_NEAR(glm::distance(s->transform()->position(), pm->SitPoint->position()), 0.f, 1e-3f)
      << "pinned to the seat";
  // IK: all four goals weighted fully, on their targets.
  cm->OnAnimatorIK(0);
  const std::pair<AvatarIKGoal, Transform*> goals[] = {{AvatarIKGoal::RightHand, pm->rightHand},
                                                       {AvatarIKGoal::LeftHand, pm->leftHand},
                                                       {AvatarIKGoal::RightFoot, pm->rightFoot},
                                                       {AvatarIKGoal::LeftFoot, pm->leftFoot}};
  for (auto& [goal, target] : goals) {
    EXPECT_EQ(animator->GetIKPositionWeight(goal), 1.f);
    EXPECT_EQ(animator->GetIKRotationWeight(goal), 1.f);
    EXPECT_NEAR(glm::distance(animator->GetIKPosition(goal), target->position()), 0.f, 1e-4f);
  }

  car->transform()->Rotate({0, 0, 1}, 20.f, true);  // leaning over: the student still lands upright
  cm->turunKendaraan();
  EXPECT_FALSE(cm->Driving);
  EXPECT_EQ(s->tag, "Player");
  EXPECT_EQ(s->transform()->parent(), nullptr);
  EXPECT_NEAR(glm::distance(s->transform()->position(), pm->DropPoint->position()), 0.f, 1e-4f);
  EXPECT_NEAR(s->transform()->up().y, 1.f, 1e-4f);
  EXPECT_NEAR(std::remainder(Yaw(s->transform()) - Yaw(pm->DropPoint), 360.f), 0.f, 0.5f);
  EXPECT_TRUE(s->GetComponent<CharacterController>()->enabled());
  EXPECT_TRUE(s->GetComponent<CapsuleCollider>()->enabled());
  EXPECT_FALSE(s->GetComponent<Rigidbody>()->isKinematic());
  EXPECT_FALSE(car->GetComponent<VehicleInput>()->enabled());
  EXPECT_FALSE(car->GetComponent<VehiclePhysics>()->enabled());
  EXPECT_FALSE(animator->GetBool("DriveBike"));
}

// One spawned vehicle per student: a second spawn replaces the first; an invalid id warns and
// spawns nothing, the old vehicle gone all the same.
TEST_F(TemplatesTest, SpawnReplacesAndRefusesInvalidIds) {
  GameObject* s = MakeStudent({0, 0, 0}, 0.f);
  auto* cm = s->GetComponent<CharacterManager>();
  Steps(1);
  auto count = [] {
    int n = 0;
    for (GameObject* go : GameObject::FindGameObjectsWithTag("Car")) n += go->name.rfind("Mo", 0) == 0;
    return n;
  };
  cm->SpawnVehicle(0);
  Steps(1);
  cm->SpawnVehicle(0);
  Steps(1);
  EXPECT_EQ(count(), 1);
  cm->SpawnVehicle(5);
  Steps(1);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(cm->Vehicle->name, "Motor_5");
  for (int bad : {-1, 6, 1000}) {
    LogCapture log;
    cm->SpawnVehicle(bad);
    Steps(1);
    EXPECT_TRUE(log.Contains("Car ID tidak valid")) << bad;
    EXPECT_EQ(count(), 0) << bad;
    EXPECT_FALSE(cm->Vehicle) << bad;
    cm->SpawnVehicle(1);
    Steps(1);
  }
}

// ---- steering schemes and keys ---------------------------------------------------------------

TEST_F(DrivingTest, TiltSteeringTable) {
  auto tilted = [](float deg) {
    const float r = glm::radians(deg);
    return glm::vec3(std::sin(r), -std::cos(r), 0.f);
  };
  struct {
    glm::vec3 a;
    float steer;
  } cases[] = {{tilted(0), 0.f},      {tilted(17.5f), 0.5f}, {tilted(35), 1.f},
               {tilted(60), 1.f},     {tilted(-35), -1.f},   {tilted(-7), -0.2f},
               {{0, 0, -1}, 0.f},     {{0, 0, 0}, 0.f}};
  for (auto& c : cases)
    EXPECT_NEAR(SteeringFeed::TiltSteer(c.a), c.steer, 1e-4f) << c.a.x << "," << c.a.y;
}

// The wheel feeds its value every frame while shown; held keys win over it and let go to 0.
TEST_F(DrivingTest, SteeringFeedFromWheelAndKeys) {
  UiSystem::Install();  // the interface hands the keys to the frame
  GameObject* hud = GameObject::Create("Driving");
  GameObject* wheel = GameObject::Create("SteeringWheel", hud->transform());
  auto* feed = hud->AddComponent<SteeringFeed>();
  feed->SteeringWheel = wheel;
  Setir::wheelAngle = 270.f;
  Frames(1);
  EXPECT_EQ(GameInput::steerAmount, 0.5f);
  Input::InjectKey(Key::A, true);
  Frames(1);
  EXPECT_EQ(GameInput::steerAmount, -1.f);
  Input::InjectKey(Key::A, false);
  Input::InjectKey(Key::Right, true);
  Frames(1);
  EXPECT_EQ(GameInput::steerAmount, 1.f);
  Input::InjectKey(Key::Right, false);
  wheel->SetActive(false);  // the arrows instead: nothing writes while no key is held
  Frames(1);
  EXPECT_EQ(GameInput::steerAmount, 0.f) << "released";
  GameInput::steerAmount = -1.f;  // an arrow held
  Frames(3);
  EXPECT_EQ(GameInput::steerAmount, -1.f);
}

// Keys press what the on-screen controls press: throttle in D; S brakes while rolling and
// reverses (in R) once stopped; Space holds the handbrake with its HUD.
TEST_F(TemplatesTest, DrivingKeysWriteGameInputAsTheControlsDo) {
  GameObject* s = MakeStudent({0, 0, 0}, 0.f);
  auto* cm = s->GetComponent<CharacterManager>();
  Steps(1);
  cm->SpawnVehicle(0);
  Steps(30);
  cm->naikKendaraan();

  GameObject* hud = Widgets::CreateCanvas("HUD");
  auto* gi = hud->AddComponent<GameInput>();
  auto* bm = hud->AddComponent<ButtonManager>();
  bm->characterManager = cm;
  auto* tr = hud->AddComponent<Transmission>();
  auto img = [&](const char* n) { return Widgets::CreateImage(n, hud->transform())->gameObject(); };
  tr->ButtonR = img("ButtonR");
  tr->ButtonD = img("ButtonD");
  tr->Accelerator = img("Accelerator");
  tr->Reverse = img("Reverse");
  tr->HandBrakeOn = img("HandBrakeOn");
  tr->HandBrakeOff = img("HandBrakeOff");
  tr->warningBrake = img("warningBrake");
  auto* keys = hud->AddComponent<DrivingKeys>();
  keys->input = gi;
  keys->transmission = tr;
  keys->buttons = bm;
  auto* vp = cm->Car->GetComponent<VehiclePhysics>();

  Input::InjectKey(Key::W, true);
  Steps(100);
  EXPECT_EQ(GameInput::accelAmount, 1.f);
  EXPECT_TRUE(tr->Accelerator->activeSelf());
  EXPECT_GT(vp->forwardSpeedMs(), 5.f);
  Input::InjectKey(Key::W, false);
  Steps(1);
  EXPECT_EQ(GameInput::accelAmount, 0.f);

  Input::InjectKey(Key::S, true);  // rolling: a brake, held until it stops and after
  Steps(1);
  EXPECT_EQ(GameInput::brakeAmount, 1.f);
  EXPECT_EQ(GameInput::accelAmount, 0.f);
  Steps(300);
  EXPECT_LT(std::fabs(vp->forwardSpeedMs()), 0.3f) << "stopped and stays stopped";
  EXPECT_TRUE(tr->Accelerator->activeSelf());
  Input::InjectKey(Key::S, false);
  Steps(1);
  EXPECT_EQ(GameInput::brakeAmount, 0.f);

  Input::InjectKey(Key::Down, true);  // a new press once stopped: reverse
  Steps(60);
  EXPECT_EQ(GameInput::accelAmount, -1.f);
  EXPECT_TRUE(tr->Reverse->activeSelf());
  EXPECT_FALSE(tr->Accelerator->activeSelf());
  EXPECT_LT(vp->forwardSpeedMs(), -1.f);
  Input::InjectKey(Key::Down, false);
  Steps(1);
  EXPECT_EQ(GameInput::accelAmount, 0.f);

  Input::InjectKey(Key::Space, true);
  Steps(1);
  EXPECT_EQ(GameInput::handbrakeAmount, 1.f);
  EXPECT_TRUE(tr->isHandbrake);
  Input::InjectKey(Key::W, true);  // throttle with the handbrake on: the warning shows
  Steps(1);
  EXPECT_TRUE(tr->warningBrake->activeSelf());
  EXPECT_TRUE(tr->Accelerator->activeSelf()) << "W drives forward again";
  Input::InjectKey(Key::W, false);
  Input::InjectKey(Key::Space, false);
  Steps(1);
  EXPECT_EQ(GameInput::handbrakeAmount, 0.f);
  EXPECT_FALSE(tr->warningBrake->activeSelf());
}

// A vehicle on its roof is put back on its wheels at its heading, at rest.
TEST_F(TemplatesTest, FlipPutsARolledVehicleBackOnItsWheels) {
  GameObject* v = Make(0, {0, 1.5f, 0});
  v->transform()->SetEulerAngles({0, 30, 180});
  Steps(100);
  EXPECT_LT(v->transform()->up().y, -0.5f) << "on its roof";
  FlipUpright(v);
  Steps(100);
  EXPECT_GT(v->transform()->up().y, 0.99f);
  EXPECT_EQ(v->GetComponent<VehiclePhysics>()->groundedWheels(), 4);
  EXPECT_NEAR(std::remainder(v->transform()->eulerAngles().y - 30.f, 360.f), 0.f, 2.f);
}

// The controls page shows the stored choice (the wheel when none or an unknown one is stored)
// and stores what the player picks.
TEST_F(DrivingTest, ControlsPageStoresTheChoice) {
  GameObject* canvas = Widgets::CreateCanvas("Menu");
  GameObject* page = GameObject::Create("controlsPanel", canvas->transform());
  page->SetActive(false);
  auto* cp = page->AddComponent<ControlsPage>();
  for (const char* m : ControllerManager::kModes)
    cp->options.push_back({m, Widgets::CreateImage(m, page->transform())});
  auto chosen = [&] {
    std::string out;
    for (auto& o : cp->options)
      if (o.face->color == cp->chosenColor) out += o.mode;
    return out;
  };
  struct {
    const char* stored;
    const char* shown;
  } cases[] = {{nullptr, "Steer"}, {"Tilt", "Tilt"}, {"Arrow", "Arrow"}, {"Wheel", "Steer"}};
  for (auto& c : cases) {
    if (c.stored)
      StoredSettings::SetString("Controller", c.stored);
    else
      StoredSettings::DeleteKey("Controller");
    page->SetActive(true);
    EXPECT_EQ(chosen(), c.shown) << (c.stored ? c.stored : "(unset)");
    page->SetActive(false);
  }
  page->SetActive(true);
  cp->Select("Tilt");
  EXPECT_EQ(StoredSettings::GetString("Controller"), "Tilt");
  EXPECT_EQ(chosen(), "Tilt");
}

}  // namespace
