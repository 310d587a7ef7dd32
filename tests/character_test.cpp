// Walking and the zone sensor: camera-relative steering, turning, jumping, footsteps, the input
// relay's modes, and the flags the tagged zones raise and clear.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "character/character_controller.h"
#include "character/character_manager.h"
#include "character/character_sensor.h"
#include "platform/engine.h"
#include "platform/engine/ui.h"
#include "shell/settings_keys.h"
#include "tests/support/fixture.h"
#include "vehicle/game_input.h"

namespace pelangi {
namespace {

constexpr float kFrame = 1.f / 50.f;  // one physics step per frame
constexpr float kPi = 3.14159265f;

// Each call makes a separate clip object, so the footstep test can tell steps apart by pointer
// alone.
std::shared_ptr<AudioClip> Clip(const std::string& name) {
  return AudioClip::Create(name, 100, 1, 22050);
}

class CharacterTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Input targets and stick axes are static and would carry over from one test to the next, so
    // each test starts with them cleared.
    GameInput::ResetTargets();
    Input::SetAxis("HorizontalJoystick", 0.f);
    Input::SetAxis("VerticalJoystick", 0.f);
    // The relay applies the stick only in a mode it accepts, so the walking tests start offline.
    // TheRelayFollowsThePlayMode overrides this.
    StoredSettings::SetString(keys::kGameType, keys::kOffline);
    ConstructionScope scope;
    GameObject* ground = GameObject::Create("Ground");
    // A box 1 unit high centred at -0.5 has its top at y = 0, the height at which walkers are
    // placed.
    ground->transform()->SetPosition({0.f, -0.5f, 0.f});
    ground->AddComponent<BoxCollider>()->SetSize({200.f, 1.f, 200.f});
    GameObject* cam = GameObject::Create("MainCamera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>();
    // The tests steer by turning this transform, because movement is relative to the object tagged
    // MainCamera.
    camera = cam->transform();
    Widgets::CreateCanvas("Canvas");  // the interface system folds the frame's keys
  }
  void TearDown() override {
    GameInput::ResetTargets();
    EngineTest::TearDown();
  }

  // A student-sized walker standing at pos: body, capsule, footsteps, controller, relay, sensor
  // (the relay added before the controller when relayFirst).
  CharacterController* Walker(glm::vec3 pos = glm::vec3(0.f), float yaw = 0.f, bool relayFirst = false) {
    ConstructionScope scope;
    GameObject* go = GameObject::Create("Student");
    go->tag = "Player";
    go->transform()->SetPosition(pos);
    go->transform()->SetEulerAngles({0.f, yaw, 0.f});
    go->AddComponent<Rigidbody>();
    auto* capsule = go->AddComponent<CapsuleCollider>();
    capsule->SetRadius(0.3f);
    capsule->SetHeight(1.6f);
    capsule->SetCenter({0.f, 0.8f, 0.f});
    go->AddComponent<AudioSource>()->playOnAwake = false;
    if (relayFirst) go->AddComponent<CharacterInput>();
    auto* c = go->AddComponent<CharacterController>();
    c->m_StepInterval = 0.5f;
    c->m_FootstepSounds = {Clip("Step0"), Clip("Step1"), Clip("Step2")};
    if (!relayFirst) go->AddComponent<CharacterInput>();
    go->AddComponent<CharacterManager>();
    go->AddComponent<CharacterSensor>();
    return c;
  }
  void Stick(float x, float y) {
    Input::SetAxis("HorizontalJoystick", x);
    Input::SetAxis("VerticalJoystick", y);
  }

  Transform* camera = nullptr;
};

TEST_F(CharacterTest, MovesRelativeToTheTurnedCamera) {
  camera->SetEulerAngles({20.f, 90.f, 0.f});  // looking east and a little down
  // The camera looks 20 degrees down, so its forward vector without y is only cos 20 = 0.94 long.
  // It is normalised again because the controller is expected to deliver full-length movement.
  const glm::vec3 fwd = glm::normalize(glm::vec3(camera->forward().x, 0.f, camera->forward().z));
  // The camera has no roll, so its right vector is already level and of length 1.
  const glm::vec3 right = camera->right();
  struct Case {
    float x, y;
    glm::vec3 want;
  };
  const Case cases[] = {{0.f, 1.f, fwd}, {0.f, -1.f, -fwd}, {1.f, 0.f, right}, {-1.f, 0.f, -right}};
  for (const Case& c : cases) {
    CharacterController* walker = Walker();
    Stick(c.x, c.y);
    Frames(3, kFrame);
    EXPECT_NEAR(glm::distance(walker->m_Move, c.want), 0.f, 1e-4f) << c.x << "," << c.y;
    // The next walker starts at the same spot, so this one is removed and given a frame to go
    // before another body is placed there.
    Destroy(walker->gameObject());
    Frames(1, kFrame);
  }
  // Held forward, the student ends up walking the way the camera looks.
  CharacterController* walker = Walker(glm::vec3(0.f), 90.f);
  Stick(0.f, 1.f);
  // Three seconds to cover more than 8 units along +X. The walker starts with a yaw of 90 and
  // already faces that way, so hardly any sideways drift is allowed.
  RunFor(3.f, kFrame);
  const glm::vec3 p = walker->transform()->position();
  EXPECT_GT(p.x, 8.f);
  EXPECT_NEAR(p.z, 0.f, 0.5f);
}

TEST_F(CharacterTest, FullRightTurnsOnTheSpotAtTheStationarySpeedTimesTheAngle) {
  CharacterController* walker = Walker();  // facing +Z like the camera
  Frames(1, kFrame);
  Stick(1.f, 0.f);
  const float before = walker->transform()->eulerAngles().y;
  Frames(1, kFrame);  // the relay hands the stick on and the controller turns, in one step
  const float turned = walker->transform()->eulerAngles().y - before;
  // The turn amount is pi/2 radians, applied as degrees at the stationary speed.
  EXPECT_NEAR(turned, kPi / 2.f * 180.f * kFrame, 0.1f);
  EXPECT_LT(glm::length(walker->move), 0.1f);
}

// Every direction of the stick walks, along the camera's view: within a second the student
// faces the way pushed and walks that way at full speed, however the relay and the controller
// were created. Pulled back while walking, the student turns round and walks back.
TEST_F(CharacterTest, EveryStickDirectionWalksAlongTheCameraWithinASecond) {
  camera->SetEulerAngles({15.f, 30.f, 0.f});  // a turned view, looking a little down
  const glm::vec3 fwd = glm::normalize(glm::vec3(camera->forward().x, 0.f, camera->forward().z));
  const glm::vec3 right = glm::normalize(glm::vec3(camera->right().x, 0.f, camera->right().z));
  constexpr float kDiag = 0.7071f;
  struct Case {
    const char* name;
    float x, y;
  };
  const Case cases[] = {{"forward", 0, 1},          {"back", 0, -1},
                        {"right", 1, 0},            {"left", -1, 0},
                        {"forward-right", kDiag, kDiag}, {"forward-left", -kDiag, kDiag},
                        {"back-right", kDiag, -kDiag},   {"back-left", -kDiag, -kDiag}};
  for (bool relayFirst : {false, true})
    for (const Case& c : cases) {
      const std::string what = std::string(c.name) + (relayFirst ? ", relay made first" : "");
      CharacterController* walker = Walker(glm::vec3(0.f), 30.f, relayFirst);  // facing the view
      Frames(2, kFrame);
      Stick(c.x, c.y);
      RunFor(0.9f, kFrame);
      const glm::vec3 a = walker->transform()->position();
      RunFor(0.1f, kFrame);
      const glm::vec3 walked = walker->transform()->position() - a;
      const glm::vec3 want = glm::normalize(c.y * fwd + c.x * right);
      EXPECT_GT(glm::length(walked) / 0.1f, 3.5f) << what << ": walks at nearly 4 m/s";
      EXPECT_GT(glm::dot(glm::normalize(walked), want), std::cos(glm::radians(5.f))) << what;
      EXPECT_GT(glm::dot(walker->transform()->forward(), want), std::cos(glm::radians(5.f))) << what;
      Stick(0.f, 0.f);
      Destroy(walker->gameObject());
      Frames(1, kFrame);
    }

  // Walking forward, then the stick pulled back: no gliding on (it used to slide a metre on at
  // walking speed while turning), the student turns round and walks back.
  CharacterController* walker = Walker(glm::vec3(0.f), 30.f);
  Stick(0.f, 1.f);
  RunFor(1.f, kFrame);
  Stick(0.f, -1.f);
  const glm::vec3 pulled = walker->transform()->position();
  float onwards = 0.f;
  for (int i = 0; i < 45; ++i) {
    Frames(1, kFrame);
    onwards = std::max(onwards, glm::dot(walker->transform()->position() - pulled, fwd));
  }
  EXPECT_LT(onwards, 0.15f);
  const glm::vec3 a = walker->transform()->position();
  RunFor(0.1f, kFrame);
  const glm::vec3 walked = walker->transform()->position() - a;
  EXPECT_GT(glm::length(walked) / 0.1f, 3.5f);
  EXPECT_GT(glm::dot(glm::normalize(walked), -fwd), std::cos(glm::radians(5.f)));
}

TEST_F(CharacterTest, DiagonalsAreNormalisedAndShortPushesAreNot) {
  CharacterController* walker = Walker();
  walker->SetEnabled(false);  // only Move itself, no physics step of its own
  // The input has length 1.414. Scaled to length 1 its forward part is 0.707, which is what accel
  // holds.
  walker->Move({1.f, 0.f, 1.f});
  EXPECT_NEAR(walker->accel, std::sqrt(0.5f), 1e-4f);
  // The first Move has turned the body. Identity rotation makes its forward +Z again, so the z of
  // the next input is the forward part directly.
  walker->transform()->SetRotation(glm::quat(1.f, 0.f, 0.f, 0.f));
  walker->Move({0.f, 0.f, 0.4f});
  // A length of 0.4 is under 1 and is kept. Normalising it too would give 1 and lose the slow
  // walk.
  EXPECT_NEAR(walker->accel, 0.4f, 1e-4f);
}

TEST_F(CharacterTest, JumpsOnlyFromTheGroundWithExactlyTheJumpPower) {
  CharacterController* walker = Walker();
  // A few frames let the body settle, since a jump is accepted only when the ground has been
  // found.
  Frames(5, kFrame);
  ASSERT_TRUE(walker->Grounded);
  auto* body = walker->GetComponent<Rigidbody>();
  body->SetVelocity({1.5f, 0.f, 0.f});
  GameInput::Jump = true;
  // Two frames are needed: in the first the relay passes the button on, and the controller acts on
  // it in a later physics step.
  Frames(2, kFrame);
  GameInput::Jump = false;
  // Jumped: rising (gravity has already taken a step or two off jumpPower) and still sliding.
  EXPECT_GT(body->velocity().y, 2.4f);
  EXPECT_LE(body->velocity().y, walker->jumpPower);
  Frames(10, kFrame);
  EXPECT_FALSE(walker->Grounded);

  // In the air the button does nothing.
  const float vy = body->velocity().y;
  // A second jump would lift the upward speed back towards jumpPower. With the button ignored,
  // gravity alone acts and the speed can only fall.
  GameInput::Jump = true;
  Frames(1, kFrame);
  EXPECT_LT(body->velocity().y, vy);
}

TEST_F(CharacterTest, TheJumpFlagIsLoweredOnceTheJumpStatePlays) {
  auto ctl = std::make_shared<AnimatorController>();
  ctl->AddFloat("speed");
  ctl->AddFloat("steer");
  ctl->AddBool("jump");
  // The clip writes no pose. Both states share it because the test looks only at the flag and the
  // name of the current state.
  auto still = AnimationClip::Bake("Still", 1.f, true, 30.f, [](float, AnimationClip::PoseWriter&) {});
  AnimatorLayer& base = ctl->AddLayer("Base");
  // The two transitions test the same flag in opposite senses, so lowering it is also what lets
  // the animator return to Idle.
  base.AddState("Idle", Motion(still)).AddTransition("Jump", 0.05f).When("jump", AnimatorCondition::Mode::If);
  base.AddState("Jump", Motion(still)).AddTransition("Idle", 0.05f).When("jump", AnimatorCondition::Mode::IfNot);
  CharacterController* walker = Walker();
  auto* animator = walker->gameObject()->AddComponent<Animator>();
  animator->controller = ctl;
  animator->Rebind();
  walker->animator = animator;
  Frames(5, kFrame);
  // The key is held for a single frame, so the flag has to be raised by one short press.
  Input::InjectKey(Key::Tab, true);  // the desktop jump key
  Frames(1, kFrame);
  Input::InjectKey(Key::Tab, false);
  EXPECT_TRUE(animator->GetBool("jump"));
  // The flag drops some frames later, once the 0.05 second blend has brought in the jump state.
  // The limit of ten frames makes a flag that stays up fail the next check instead of looping
  // forever.
  for (int i = 0; i < 10 && animator->GetBool("jump"); ++i) Frames(1, kFrame);
  EXPECT_FALSE(animator->GetBool("jump"));
  // The flag has only just dropped, and the blend back to Idle spans more than two frames, so Jump
  // is still the current state.
  EXPECT_EQ(animator->GetCurrentStateName(0), "Jump");
}

TEST_F(CharacterTest, FootstepsOnlyWhileMovingOnTheGround) {
  CharacterController* walker = Walker();
  Frames(5, kFrame);
  // Slot zero holds the clip played last, so a changed pointer there is the sign that a step has
  // sounded.
  auto first = [&] { return walker->m_FootstepSounds[0].get(); };
  // Standing: the cycle does not advance, no step plays.
  const AudioClip* before = first();
  const float cycle = walker->m_StepCycle;
  // 30 frames are 0.6 seconds, longer than the 0.5 step interval, so a cycle that ran while
  // standing would have played something.
  Frames(30, kFrame);
  EXPECT_EQ(walker->m_StepCycle, cycle);
  EXPECT_EQ(first(), before);
  // Walking: each step moves the clip just played to the front, never the same twice in a row.
  Stick(0.f, 1.f);
  std::vector<const AudioClip*> played;
  // 150 frames are 3 seconds, room for about six steps at 0.5 each. The check below asks for five,
  // which leaves time to start walking.
  for (int i = 0; i < 150; ++i) {
    Frames(1, kFrame);
    // Storing the new clip in before as it is recorded counts it once, however many frames it
    // stays in front.
    if (first() != before) played.push_back(before = first());
  }
  EXPECT_GE(played.size(), 5u);
  for (size_t i = 1; i < played.size(); ++i) EXPECT_NE(played[i], played[i - 1]);
  // Backwards the cycle runs at half speed.
  Stick(0.f, 0.f);
  Frames(3, kFrame);
  // With the controller off and no frame run, only the direct OnPhysicsStep call below can move
  // the cycle. The relay also gets no chance to overwrite the accel set by hand.
  walker->SetEnabled(false);
  walker->accel = -1.f;
  const float c0 = walker->m_StepCycle;
  walker->SetEnabled(true);
  walker->OnPhysicsStep();
  // With a step of 0.02 seconds, backwards adds 0.01 to the cycle.
  EXPECT_NEAR(walker->m_StepCycle - c0, 0.5f * Time::fixedDeltaTime, 1e-5f);
  // Airborne: the cycle runs on, but nothing plays.
  walker->transform()->SetPosition({0.f, 20.f, 0.f});
  Stick(0.f, 1.f);
  // The controller needs a few frames to notice it has left the ground before the reference clip
  // is taken.
  Frames(3, kFrame);
  before = first();
  // 0.8 seconds is longer than one step interval, yet too short to fall the 20 units to the
  // ground.
  Frames(40, kFrame);
  EXPECT_FALSE(walker->Grounded);
  EXPECT_EQ(first(), before);
}

TEST_F(CharacterTest, TheRelayFollowsThePlayMode) {
  struct Case {
    const char* mode;
    bool applied;
  };
  for (const Case& c : {Case{"Offline", true}, Case{"", false}, Case{"Elsewhere", false}}) {
    StoredSettings::SetString(keys::kGameType, c.mode);
    CharacterController* walker = Walker();
    // A running controller would recompute accel from its own Move. Switched off, it keeps exactly
    // what the relay wrote.
    walker->SetEnabled(false);
    Stick(0.3f, 0.7f);
    GameInput::Jump = true;
    Frames(1, kFrame);
    EXPECT_EQ(walker->accel == 0.7f, c.applied) << c.mode;
    EXPECT_EQ(walker->jump, c.applied) << c.mode;
    // The button is static and would otherwise still be down for the next mode.
    GameInput::Jump = false;
    Destroy(walker->gameObject());
    Frames(1, kFrame);
  }
  // Online without an owned view: the joystick is not read, what replication wrote is applied.
  StoredSettings::SetString(keys::kGameType, keys::kOnline);
  CharacterController* walker = Walker();
  walker->SetEnabled(false);
  auto* relay = walker->GetComponent<CharacterInput>();
  // This plays the part of replication. The stick is then pushed to 1, so reading it by mistake
  // would show up as a different accel.
  relay->SetAccell(-0.25f);
  Stick(0.f, 1.f);
  Frames(1, kFrame);
  EXPECT_FLOAT_EQ(walker->accel, -0.25f);
}

TEST_F(CharacterTest, DisableAnimatorSwitchesOffOnlyInThePlayScene) {
  // Both scenes build the same object, so the scene name is the only thing that can make the
  // animator differ.
  SceneManager::Register("Play", [] {
    GameObject* go = GameObject::Create("Showpiece");
    go->AddComponent<Animator>();
    go->AddComponent<DisableAnimator>();
  });
  SceneManager::Register("Menu", [] {
    GameObject* go = GameObject::Create("Showpiece");
    go->AddComponent<Animator>();
    go->AddComponent<DisableAnimator>();
  });
  for (const char* scene : {"Play", "Menu"}) {
    SceneManager::LoadScene(scene);
    Frames(1, kFrame);
    auto* animator = GameObject::Find("Showpiece")->GetComponent<Animator>();
    // Wrapping the name in a string compares the text, where two plain char pointers would compare
    // addresses.
    EXPECT_EQ(animator->enabled(), std::string(scene) != "Play") << scene;
  }
}

// ---- the sensor -------------------------------------------------------------------------------

class SensorTest : public CharacterTest {
 protected:
  // The sensor reaches the marker through the zone's parent, so marker and zone share a holder.
  // The marker is created first and is the holder's first child.
  GameObject* ZoneAt(const std::string& tag, glm::vec3 at, bool withMarker = true) {
    ConstructionScope scope;
    GameObject* holder = GameObject::Create(tag + "Holder");
    if (withMarker) GameObject::Create("Marker" + tag, holder->transform());
    GameObject* zone = GameObject::Create(tag + "Zone", holder->transform());
    zone->tag = tag;
    // Raised by 1, the 2 high box spans y = 0 to 2 and covers a standing walker. It reaches 1.5 to
    // each side, so 10 units away is well outside.
    zone->transform()->SetPosition(at + glm::vec3(0.f, 1.f, 0.f));
    auto* box = zone->AddComponent<BoxCollider>();
    box->SetSize({3.f, 2.f, 3.f});
    box->SetTrigger(true);
    return zone;
  }
  // Two frames give physics time to report the overlap that began or ended, which is what raises
  // and clears the flags.
  void Teleport(CharacterController* walker, glm::vec3 to) {
    walker->transform()->SetPosition(to);
    Frames(2, kFrame);
  }
};

TEST_F(SensorTest, EachTaggedZoneRaisesItsFlagAndLeavingClearsIt) {
  struct Case {
    const char* tag;
    // A pointer to member lets one loop read a different flag of the sensor for each tag.
    bool CharacterSensor::*flag;
    bool clearedOnLeave;
  };
  const Case cases[] = {
      {"Pickup", &CharacterSensor::Pickup, true},   {"Finish", &CharacterSensor::Finish, true},
      {"POM", &CharacterSensor::FuelPump, true},    {"Penumpang", &CharacterSensor::Penumpang, true},
      {"BikeTrigger", &CharacterSensor::BikeTrigger, true}, {"Laut", &CharacterSensor::Laut, false},
  };
  float x = 0.f;
  for (const Case& c : cases) {
    // Earlier zones stay in the scene. Spaced 20 apart, with the walker starting 10 before its
    // own, no start point lies inside another zone.
    x += 20.f;
    ZoneAt(c.tag, {x, 0.f, 0.f});
    CharacterController* walker = Walker({x - 10.f, 0.f, 0.f});
    auto* sensor = walker->GetComponent<CharacterSensor>();
    Frames(2, kFrame);
    EXPECT_FALSE(sensor->*c.flag) << c.tag;
    Teleport(walker, {x, 0.f, 0.f});
    EXPECT_TRUE(sensor->*c.flag) << c.tag;
    Teleport(walker, {x - 10.f, 0.f, 0.f});
    // Laut is the one case that expects the flag to stay raised after leaving.
    EXPECT_EQ(sensor->*c.flag, !c.clearedOnLeave) << c.tag;
    Destroy(walker->gameObject());
    Frames(1, kFrame);
  }
}

TEST_F(SensorTest, MarkersAndTheDoorZonesVehicle) {
  GameObject* car = GameObject::Create("Car_A");
  GameObject* door = ZoneAt("BikeTrigger", {0.f, 0.f, 0.f}, false);
  // The zone names its vehicle through this component, and entering hands it to the walker's
  // CharacterManager.
  door->AddComponent<SensorComponent>()->Car = car;
  ZoneAt("Pickup", {20.f, 0.f, 0.f});
  GameObject* orphan = GameObject::Create("LoneFinish");  // no parent: no marker to take
  orphan->tag = "Finish";
  orphan->transform()->SetPosition({40.f, 1.f, 0.f});
  auto* box = orphan->AddComponent<BoxCollider>();
  box->SetSize({3.f, 2.f, 3.f});
  box->SetTrigger(true);

  CharacterController* walker = Walker({0.f, 0.f, -10.f});
  auto* sensor = walker->GetComponent<CharacterSensor>();
  auto* manager = walker->GetComponent<CharacterManager>();
  Teleport(walker, {0.f, 0.f, 0.f});
  EXPECT_TRUE(sensor->BikeTrigger);
  EXPECT_EQ(manager->Car.get(), car);
  Teleport(walker, {0.f, 0.f, -10.f});
  EXPECT_FALSE(sensor->BikeTrigger);
  EXPECT_EQ(manager->Car.get(), car);  // still names the last vehicle

  Teleport(walker, {20.f, 0.f, 0.f});
  // Stops the test here if no marker was taken, because the next line reads its name.
  ASSERT_TRUE(sensor->Tanda);
  EXPECT_EQ(sensor->Tanda->name, "MarkerPickup");
  Teleport(walker, {40.f, 0.f, 0.f});
  EXPECT_TRUE(sensor->Finish);
  EXPECT_EQ(sensor->Tanda->name, "MarkerPickup");  // kept: the lone zone has no marker
}

TEST_F(SensorTest, LeavingAPassengerZoneSaysSoAndCrashFollowsContacts) {
  // Capturing starts before the walker moves, so the message written on leaving is caught.
  LogCapture log;
  ZoneAt("Penumpang", {0.f, 0.f, 0.f});
  CharacterController* walker = Walker({0.f, 0.f, -10.f});
  auto* sensor = walker->GetComponent<CharacterSensor>();
  Teleport(walker, {0.f, 0.f, 0.f});
  Teleport(walker, {0.f, 0.f, -10.f});
  EXPECT_TRUE(log.Contains("keluar "));

  // Two vehicle bodies touching; the end of either contact clears Crash.
  sensor->Crash = false;
  // Boxes 1 wide centred 0.7 to each side have their inner faces 0.2 from the walker's middle. The
  // capsule radius is 0.3, so each overlaps it by 0.1 while the boxes stay clear of each other.
  for (float x : {-0.7f, 0.7f}) {
    GameObject* car = GameObject::Create("Body");
    car->tag = "Car";
    car->transform()->SetPosition(walker->transform()->position() + glm::vec3(x, 0.8f, 0.f));
    car->AddComponent<BoxCollider>()->SetSize({1.f, 1.6f, 1.f});
  }
  Frames(3, kFrame);
  EXPECT_TRUE(sensor->Crash);
  // Both boxes are called Body and Find returns one of them. The other remains in the scene, yet
  // the flag is expected to drop.
  Destroy(GameObject::Find("Body"));
  Frames(2, kFrame);
  EXPECT_FALSE(sensor->Crash);
}

}  // namespace
}  // namespace pelangi
