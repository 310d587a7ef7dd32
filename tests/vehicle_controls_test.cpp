// Driving controls: the shared input targets, the vehicle's input relay and transmission HUD, the
// controller modes, the steering wheel, tilt steering and the steering feed, and the controls page.
#include <gtest/gtest.h>

#include <cmath>

#include "online/vehicle_network.h"
#include "platform/engine/ui.h"
#include "shell/controls_page.h"
#include "tests/support/driving_fixture.h"
#include "vehicle/controller_manager.h"
#include "vehicle/driving_keys.h"
#include "vehicle/game_input.h"
#include "vehicle/setir.h"
#include "vehicle/steering_feed.h"
#include "vehicle/transmission.h"
#include "vehicle/vehicle_input.h"

using namespace pelangi;
using pelangi::testing::DrivingTest;
using pelangi::testing::kStep;

namespace {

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
