// The vehicles themselves: seat points and the set-up for scene and mode, the vehicle's network
// record, the six templates (complete, parked, each drives), boarding, leaving and spawning, the
// driving keys and putting a rolled vehicle back on its wheels.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "camera_hud/button_manager.h"
#include "character/character_controller.h"
#include "character/character_manager.h"
#include "character/character_sensor.h"
#include "content/assets/assets.h"
#include "content/templates/vehicles.h"
#include "online/vehicle_network.h"
#include "platform/engine/animation.h"
#include "platform/engine/ui.h"
#include "tests/support/driving_fixture.h"
#include "vehicle/driving_keys.h"
#include "vehicle/game_input.h"
#include "vehicle/player_manager.h"
#include "vehicle/transmission.h"
#include "vehicle/vehicle_audio.h"
#include "vehicle/vehicle_input.h"
#include "vehicle/vehicle_view.h"

using namespace pelangi;
using pelangi::testing::DrivingTest;
using pelangi::testing::kStep;

namespace {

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
    ASSERT_TRUE(LoadGroundScene(2000));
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
      EXPECT_FALSE(w.wheelTransform->GetChild(0)->gameObject()->GetComponent<MeshRenderer>()->castShadows);
    }
    // The shadow comes from the body, glass and tyres; small parts inside it cast none.
    auto casts = [&](const char* part) {
      return v->transform()->Find(part)->gameObject()->GetComponent<MeshRenderer>()->castShadows;
    };
    EXPECT_TRUE(casts("Body"));
    for (const char* part : {"Steer", "PlateFront", "PlateRear"}) EXPECT_FALSE(casts(part)) << part;
    EXPECT_EQ(casts("Details"), bike) << "a car's lamps and seats; a bike's frame";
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


// ---- vehicles at rest --------------------------------------------------------------------------

// A motorbike nobody rides rests on its side stand: leaning a little to its left, not creeping,
// the stand shown, for as long as it is left; whether just spawned or left after a ride.
TEST_F(TemplatesTest, AParkedMotorbikeStaysOnItsStand) {
  for (int i = 0; i < content::VehicleCount(); ++i) {
    if (!content::VehicleLookAt(i).motorbike) continue;
    SCOPED_TRACE(content::VehicleLookAt(i).label);
    GameObject* v = Make(i, {float(i) * 20.f, 0.2f, 0});
    auto* vp = v->GetComponent<VehiclePhysics>();
    Transform* stand = v->transform()->Find("SideStand");
    ASSERT_TRUE(stand);
    for (bool ridden : {false, true}) {
      SCOPED_TRACE(ridden ? "left after a ride" : "just spawned");
      if (ridden) {  // a short ride with a turn, then the rider gets off while it still rolls
        vp->SetEnabled(true);
        v->GetComponent<VehicleInput>()->SetEnabled(true);
        GameInput::accelAmount = 1.f;
        GameInput::steerAmount = 0.5f;
        Steps(120);
        EXPECT_FALSE(stand->gameObject()->activeSelf()) << "folded while ridden";
        GameInput::accelAmount = 0.f;
        GameInput::steerAmount = 0.f;
        vp->SetEnabled(false);
        v->GetComponent<VehicleInput>()->SetEnabled(false);
      }
      Steps(100);  // it stops and settles on the stand
      const glm::vec3 at = v->transform()->position();
      for (int s = 0; s < 10; ++s) {  // ten seconds
        Steps(50);
        // Leaning left, the vehicle's right side rises.
        const float lean = glm::degrees(std::asin(std::clamp(v->transform()->right().y, -1.f, 1.f)));
        ASSERT_NEAR(lean, vp->tuning.standLeanDegrees, 2.f) << "after " << s + 1 << " s";
      }
      EXPECT_LT(glm::distance(v->transform()->position(), at), 0.05f) << "it does not creep";
      EXPECT_TRUE(vp->standDown());
      EXPECT_TRUE(stand->gameObject()->activeSelf());
    }
    Destroy(v);
    Steps(1);
  }
}

// The driver gets out of a car at 60 km/h: the parking brake goes on and the car stops within
// the distance its full brake needs from that speed (v² / 2a, a = brake force / mass), then
// stays put.
TEST_F(TemplatesTest, ACarLeftAtSixtyStopsWithinItsBrakingDistance) {
  GameObject* s = MakeStudent({0, 0, 0}, 0.f);
  auto* cm = s->GetComponent<CharacterManager>();
  Steps(2);
  for (int i = 0; i < content::VehicleCount(); ++i) {
    if (content::VehicleLookAt(i).motorbike) continue;
    SCOPED_TRACE(content::VehicleLookAt(i).label);
    s->transform()->SetPosition({float(i) * 40.f, 0.f, 0.f});
    cm->SpawnVehicle(i);
    GameObject* car = cm->Vehicle.get();
    ASSERT_TRUE(car);
    auto* vp = car->GetComponent<VehiclePhysics>();
    Steps(30);
    cm->naikKendaraan();
    GameInput::accelAmount = 1.f;
    for (int n = 0; n < 1000 && vp->speedKmh() < 60.f; ++n) Steps(1);
    GameInput::accelAmount = 0.f;
    ASSERT_GE(vp->speedKmh(), 60.f);
    const float v0 = vp->speedKmh() / 3.6f;
    const glm::vec3 from = car->transform()->position();
    cm->turunKendaraan();
    Steps(250);  // five seconds
    EXPECT_LT(vp->speedKmh(), 0.2f);
    const float braking = v0 * v0 / (2.f * vp->tuning.brakeForce / vp->tuning.mass);
    const float rolled = glm::distance(car->transform()->position(), from);
    EXPECT_LE(rolled, braking * 1.1f) << "rolled " << rolled << " m; the brake needs " << braking << " m";
    const glm::vec3 parked = car->transform()->position();
    Steps(150);
    EXPECT_LT(glm::distance(car->transform()->position(), parked), 0.05f) << "stays put";
  }
}

}  // namespace
