// Feedback as the player meets it offline: a crash sounds as hard as it hits and jolts the
// driver's view; Q and the horn button sound the horn; boarding, leaving, braking hard and an
// unlock each make their sound, in a table of events over the real play scene; the horn button
// keeps clear of the driving controls on a 16:9 and a 20:9 screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "camera_hud/button_manager.h"
#include "camera_hud/camera_shake.h"
#include "character/character_manager.h"
#include "content/assets/assets.h"
#include "content/scenes.h"
#include "content/templates/vehicles.h"
#include "platform/engine.h"
#include "platform/engine/ui.h"
#include "shell/ambient_sound.h"
#include "shell/feedback_sounds.h"
#include "shell/settings_keys.h"
#include "shell/sound_manager.h"
#include "shell/unlock_celebration.h"
#include "tests/support/driving_fixture.h"
#include "tests/support/hud_layout.h"
#include "vehicle/game_input.h"
#include "vehicle/vehicle_sounds.h"

namespace pelangi {
namespace {

using testing::kStep;

// ---- crashes -------------------------------------------------------------------------------

class CrashTest : public testing::DrivingTest {
 protected:
  static void SetUpTestSuite() { content::RegisterAssets(); }
  void SetUp() override {
    DrivingTest::SetUp();
    ASSERT_TRUE(LoadGroundScene(400));
    StoredSettings::SetString(keys::kGameType, keys::kOffline);
  }
  // The play camera as the scene builds it: a rig, its lens on a child, the shake last.
  CameraShake* MakeRig() {
    GameObject* rig = GameObject::Create("MainCamera");
    rig->AddComponent<AudioListener>();
    lens = GameObject::Create("Camera", rig->transform())->transform();
    lens->gameObject()->AddComponent<Camera>();
    rig->transform()->SetPosition({0, 3, -20});
    auto* shake = rig->AddComponent<CameraShake>();
    shake->lens = lens;
    return shake;
  }
  Transform* lens = nullptr;
};

// Cars run into a wall at rising speeds: a nudge is silent, then each crash is louder than the
// one before; the view jolts only while this player drives the car, and settles back exactly.
TEST_F(CrashTest, ACrashSoundsAsHardAsItHitsAndJoltsOnlyTheDriversView) {
  CameraShake* shake = MakeRig();
  GameObject* wall = GameObject::Create("Wall");
  wall->transform()->SetPosition({0, 1, 0});
  wall->AddComponent<BoxCollider>()->SetSize({400, 2, 1});  // its face at z = -0.5
  struct Case {
    float speedMs;
    bool driven;
    bool heard;
  } cases[] = {{1.5f, true, false}, {5.f, true, true}, {10.f, true, true}, {20.f, true, true},
               {12.f, false, true}};
  float louder = 0.f;
  int lane = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.speedMs) + " m/s" + (c.driven ? ", driven" : ", parked"));
    auto t = Resources::Load<Template>(content::VehicleResourcePath(0));
    GameObject* car = Instantiate(*t, glm::vec3(float(lane++) * 8.f, 0.2f, -5.f));
    auto* vp = car->GetComponent<VehiclePhysics>();
    auto* sounds = car->GetComponent<VehicleSounds>();
    ASSERT_TRUE(vp && sounds && sounds->Effects);
    Steps(25);  // settled on its wheels
    vp->SetEnabled(c.driven);
    vp->parkingBrake = 0.f;  // the parked one rolls into the wall as if pushed
    vp->body()->SetVelocity({0, 0, c.speedMs});
    for (int n = 0; n < 100 && sounds->impacts == 0; ++n) Steps(1);
    if (!c.heard) {
      EXPECT_EQ(sounds->impacts, 0) << "a nudge makes no sound";
      EXPECT_FALSE(shake->shaking());
    } else {
      ASSERT_EQ(sounds->impacts, 1);
      EXPECT_EQ(sounds->lastPlayed, "Impact");
      EXPECT_GE(sounds->Effects->oneShotCount(), 1);
      EXPECT_GE(sounds->lastImpactVolume, 0.2f);
      if (c.driven) {
        EXPECT_GT(sounds->lastImpactVolume, louder) << "harder hits are louder";
        louder = sounds->lastImpactVolume;
      }
      EXPECT_EQ(shake->shaking(), c.driven);
      Steps(1);  // the late frame moves the lens
      EXPECT_EQ(glm::length(lens->localPosition()) > 1e-4f, c.driven);
    }
    RunFor(1.5f);
    EXPECT_FALSE(shake->shaking()) << "a jolt is brief";
    EXPECT_EQ(lens->localPosition(), glm::vec3(0.f));
    EXPECT_EQ(lens->localRotation(), glm::quat(1, 0, 0, 0));
    Destroy(car);
    Steps(1);
  }
  EXPECT_GT(louder, 0.7f) << "a crash at 20 m/s is near full volume";
}

// A car sliding sideways squeals its tyres, and goes quiet once it has stopped sliding.
TEST_F(CrashTest, ASlidingCarSquealsItsTyres) {
  auto t = Resources::Load<Template>(content::VehicleResourcePath(3));
  GameObject* car = Instantiate(*t, glm::vec3(0.f, 0.2f, 0.f));
  auto* vp = car->GetComponent<VehiclePhysics>();
  auto* sounds = car->GetComponent<VehicleSounds>();
  Steps(25);
  vp->SetEnabled(true);
  vp->body()->SetVelocity(car->transform()->right() * 9.f + car->transform()->forward() * 6.f);
  Steps(10);
  EXPECT_GT(sounds->squealLevel(), 0.5f);
  EXPECT_TRUE(sounds->Squeal->isPlaying());
  RunFor(4.f);
  EXPECT_LT(sounds->squealLevel(), 0.05f);
  EXPECT_FALSE(sounds->Squeal->isPlaying());
}

// ---- volumes ------------------------------------------------------------------------------------

// The cues answer to the sound volume, not to the music's: a player who turns the music off
// still hears a chat line, and one who turns the sound off hears nothing.
TEST_F(CrashTest, CuesFollowTheSoundVolumeNotTheMusicVolume) {
  GameObject* music = GameObject::Create("SoundManager");  // as the scenes carry it
  music->AddComponent<AudioSource>()->playOnAwake = false;
  music->AddComponent<SoundManager>();
  Steps(1);
  SoundManager::SetMusicVolume(0.f);
  ASSERT_EQ(music->GetComponent<AudioSource>()->volume, 0.f);
  struct Case {
    float soundVolume;
    bool heard;
  } cases[] = {{1.f, true}, {0.f, false}};
  for (const Case& c : cases) {
    Audio::masterVolume = c.soundVolume;
    RunFor(0.5f);  // past the previous cue
    FeedbackSounds::Play(FeedbackSounds::Cue::ChatLine);
    Steps(1);  // publishes the voice
    std::vector<float> out(2 * 4096);
    Audio::MixForTest(out.data(), 4096);
    float peak = 0.f;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    EXPECT_EQ(peak > 0.01f, c.heard) << "sound volume " << c.soundVolume << ", peak " << peak;
  }
  Audio::masterVolume = 1.f;
}

// ---- the play scene --------------------------------------------------------------------------

class PlayFeedbackTest : public testing::EngineTest {
 protected:
  static void SetUpTestSuite() { content::RegisterAll(); }
  void SetUp() override {
    EngineTest::SetUp();
    content::RegisterAll();
    GameInput::ResetTargets();
    Input::SetScreenSize(1280, 720);
    StoredSettings::SetString(keys::kGameType, keys::kOffline);
    ASSERT_TRUE(SceneManager::LoadScene("Play"));
    Frames(3);
    buttons = FindObjectOfType<ButtonManager>();
    ASSERT_TRUE(buttons && buttons->characterManager);
  }
  void TearDown() override {
    GameInput::ResetTargets();
    Input::SetScreenSize(1280, 720);
    EngineTest::TearDown();
  }
  // Spawns vehicle i from the panel's operation, in front of the student, and boards it as the
  // ride button does.
  VehicleSounds* Ride(int i) {
    CharacterManager* cm = buttons->characterManager.get();
    if (cm->Driving) buttons->TombolWalk();
    buttons->TombolVehicles(i);
    Frames(30);
    cm->Car = cm->Vehicle;  // as at its door (the sensor lets go of the one it replaced)
    buttons->TombolRide();
    Frames(2);
    GameObject* v = cm->Car.get();
    return v ? v->GetComponent<VehicleSounds>() : nullptr;
  }
  static void Key(pelangi::Key k) {
    Input::InjectKey(k, true);
    Frames(1);
    Input::InjectKey(k, false);
    Frames(1);
  }
  ButtonManager* buttons = nullptr;
};

// What the player does, and what is heard: the vehicle's own sounds, then the interface's cues.
TEST_F(PlayFeedbackTest, EachEventPlaysItsSound) {
  VehicleSounds* car = Ride(0);
  ASSERT_TRUE(car);
  CharacterManager* cm = buttons->characterManager.get();
  auto* vp = car->vehiclePhysics.get();
  struct Row {
    const char* event;
    std::function<void()> act;
    std::string heard;  // the vehicle's last one-shot afterwards
    int horns;          // horn soundings so far
  };
  const Row rows[] = {
      {"boarding (the door, then it shuts)", [] { RunFor(0.6f); }, "DoorClose", 0},
      {"Q while driving", [] { Key(Key::Q); }, "Horn", 1},
      {"the horn button", [this] { RunFor(0.3f); ASSERT_TRUE(Press("TombolHorn")); }, "Horn", 2},
      {"leaving", [this] { buttons->TombolWalk(); Frames(1); }, "DoorOpen", 2},
      {"... and the door shuts behind", [] { RunFor(0.7f); }, "DoorClose", 2},
      {"Q on foot", [] { Key(Key::Q); }, "DoorClose", 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.event);
    r.act();
    EXPECT_EQ(car->lastPlayed, r.heard);
    EXPECT_EQ(car->horns, r.horns);
  }

  // Braking hard at speed squeals; accelerating straight does not. On the street east through
  // the middle of the town, with room ahead.
  buttons->TombolWalk();
  Transform* student = cm->transform();
  student->SetPosition({40.f, 0.f, 0.f});
  student->SetRotation(EulerToQuat({0.f, 90.f, 0.f}));
  Physics::SyncTransforms();
  Frames(2);
  car = Ride(0);
  ASSERT_TRUE(car);
  vp = car->vehiclePhysics.get();
  GameInput::accelAmount = 1.f;
  RunFor(3.f);
  EXPECT_LT(car->squealLevel(), 0.05f) << "accelerating in a straight line";
  GameInput::accelAmount = 0.f;
  GameInput::brakeAmount = 1.f;
  const float kmh = vp->speedKmh();
  RunFor(0.3f);
  EXPECT_GT(car->squealLevel(), 0.4f) << "a full brake at " << kmh << " km/h, brake " << vp->brakeInput;
  EXPECT_TRUE(car->Squeal->isPlaying());
  RunFor(4.f);
  GameInput::brakeAmount = 0.f;
  EXPECT_LT(car->squealLevel(), 0.05f) << "stopped";
  EXPECT_FALSE(car->Squeal->isPlaying());

  // A motorbike has no doors: its stand clacks.
  VehicleSounds* bike = Ride(4);
  ASSERT_TRUE(bike && bike->motorbike);
  EXPECT_EQ(bike->lastPlayed, "SideStand");

  // An unlock: the jingle and the banner, which goes away by itself.
  const int jingles = FeedbackSounds::PlayCount(FeedbackSounds::Cue::Unlock);
  UnlockCelebration::Celebrate();
  Frames(2);
  EXPECT_EQ(FeedbackSounds::PlayCount(FeedbackSounds::Cue::Unlock), jingles + 1);
  GameObject* banner = GameObject::Find("UnlockText");
  ASSERT_TRUE(banner && banner->activeInHierarchy());
  EXPECT_EQ(banner->GetComponent<Text>()->text, "UNLOCKED!");
  RunFor(UnlockCelebration::kShowSeconds + 0.2f);
  EXPECT_FALSE(banner->activeInHierarchy());
}

// The sea is heard on the beach and not in the school yard; birds over a park, not far from it.
TEST_F(PlayFeedbackTest, TheSeaOnTheBeachAndBirdsInTheParks) {
  GameObject* sea = GameObject::Find("SeaSound");
  GameObject* birds = GameObject::Find("BirdsSound_0");
  ASSERT_TRUE(sea && birds);
  for (GameObject* a : {sea, birds}) {
    auto* src = a->GetComponent<AudioSource>();
    ASSERT_TRUE(src && src->clip);
    EXPECT_TRUE(src->isPlaying() && src->loop) << a->name;
  }
  auto* ambient = birds->GetComponent<AmbientSound>();
  const glm::vec3 park = (ambient->areaMin + ambient->areaMax) * 0.5f;
  // Where the student stands, and how far each sound's source is from the ears then.
  struct Case {
    const char* where;
    glm::vec3 at;
    bool seaHeard, birdsHeard;
  } cases[] = {{"the school yard", {40.f, 0.f, 24.f}, false, false},
               {"the beach", {0.f, 0.f, -300.f}, true, false},
               {"the park", {park.x, 0.f, park.z}, false, true}};
  Transform* student = buttons->characterManager->transform();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    student->SetPosition(c.at);
    Physics::SyncTransforms();
    Frames(3);
    const glm::vec3 ears = AudioListener::current()->transform()->position();
    for (auto [go, heard] : {std::pair(sea, c.seaHeard), std::pair(birds, c.birdsHeard)}) {
      auto* src = go->GetComponent<AudioSource>();
      const float d = glm::distance(go->transform()->position(), ears);
      EXPECT_EQ(d < src->maxDistance * 0.8f, heard) << go->name << " " << d << " m from the ears";
    }
  }
}

// The horn button shows while driving, and on a 16:9 and a 20:9 screen it touches no other
// control or panel of the driving screen.
TEST_F(PlayFeedbackTest, TheHornButtonKeepsClearOfTheOtherControls) {
  ASSERT_TRUE(Ride(0));
  GameObject* horn = GameObject::Find("TombolHorn");
  ASSERT_TRUE(horn && horn->activeInHierarchy());
  using testing::IsUnder;
  using testing::WorldBox;
  for (glm::ivec2 screen : {glm::ivec2(1280, 720), glm::ivec2(2400, 1080)}) {
    SCOPED_TRACE(std::to_string(screen.x) + "x" + std::to_string(screen.y));
    Input::SetScreenSize(screen.x, screen.y);
    Frames(2);
    const auto [hlo, hhi] = WorldBox(horn);
    EXPECT_GE(hlo.x, 0.f);
    EXPECT_GE(hlo.y, 0.f);
    EXPECT_LE(hhi.x, float(screen.x));
    EXPECT_LE(hhi.y, float(screen.y));
    int checked = 0;
    for (Image* img : FindObjectsOfType<Image>()) {
      GameObject* go = img->gameObject();
      if (!go->activeInHierarchy() || IsUnder(go->transform(), horn->transform()) ||
          IsUnder(horn->transform(), go->transform()))
        continue;
      const auto [lo, hi] = WorldBox(go);
      const glm::vec2 size = hi - lo;
      if (size.x * size.y > 0.25f * float(screen.x * screen.y)) continue;  // backdrops
      ++checked;
      const bool apart = hi.x <= hlo.x || lo.x >= hhi.x || hi.y <= hlo.y || lo.y >= hhi.y;
      EXPECT_TRUE(apart) << go->name << " overlaps the horn button";
    }
    EXPECT_GT(checked, 8) << "the driving controls were measured";
  }
}

}  // namespace
}  // namespace pelangi
