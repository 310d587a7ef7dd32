// The chase camera, the walking orbit camera and the control panel's one-panel-at-a-time rule.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "camera_hud/button_manager.h"
#include "camera_hud/camera_controller.h"
#include "camera_hud/camera_lens.h"
#include "camera_hud/character_camera.h"
#include "camera_hud/minimap_manager.h"
#include "character/character_manager.h"
#include "platform/engine.h"
#include "platform/engine/ui.h"
#include "platform/joystick.h"
#include "tests/support/fixture.h"
#include "vehicle/vehicle_view.h"

namespace pelangi {
namespace {

constexpr float kFrame = 1.f / 60.f;

class CameraTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The axes are static state shared by all tests, so a value left by an earlier one would turn
    // the orbit camera here.
    Input::SetAxis("Camera X", 0.f);
    Input::SetAxis("Camera Y", 0.f);
  }
  // A rig named "MainCamera" with its camera on a child, and a target at the origin.
  void MakeRig(bool chase) {
    // The scope stays open until MakeRig returns, by which time the camera already has its Player
    // or target.
    ConstructionScope scope;
    rig = GameObject::Create("MainCamera");
    rig->tag = "MainCamera";
    GameObject::Create("Lens", rig->transform())->AddComponent<Camera>();
    target = GameObject::Create("Target")->transform();
    if (chase) {
      follow = rig->AddComponent<CameraController>();
      follow->Player = target;
    } else {
      orbit = rig->AddComponent<CharacterCamera>();
      orbit->target = target;
    }
  }
  static float Yaw(const Transform* t) { return t->eulerAngles().y; }

  // After MakeRig only one of follow and orbit is set, depending on the chase argument; the other
  // stays null.
  GameObject* rig = nullptr;
  Transform* target = nullptr;
  CameraController* follow = nullptr;
  CharacterCamera* orbit = nullptr;
};

// Driving tips the lens down a little and narrows it; walking again gives the walking lens back.
TEST_F(CameraTest, LensTipsDownWhileDrivingAndComesBackForWalking) {
  MakeRig(true);
  Camera* lens = rig->GetComponentInChildren<Camera>();
  // These walking values are set before CameraLens is added. They are what it must give back, so
  // they differ from the driving values of 25 and 0.3.
  lens->fieldOfView = 55.f;
  lens->nearClipPlane = 0.2f;
  follow->SetEnabled(false);
  auto* control = rig->AddComponent<CameraLens>();
  control->driving = follow;
  control->camera = lens;
  struct Step {
    bool driving;
    float tiltDegrees, fieldOfView, nearClip;
  };
  // The third step shows that the walking values were kept while driving replaced them, and the
  // fourth that the switch works more than once.
  const Step steps[] = {{false, 0.f, 55.f, 0.2f}, {true, 6.f, 25.f, 0.3f}, {false, 0.f, 55.f, 0.2f},
                        {true, 6.f, 25.f, 0.3f}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.driving ? "driving" : "walking");
    follow->SetEnabled(s.driving);
    Frames(2, kFrame);
    EXPECT_NEAR(lens->transform()->localEulerAngles().x, s.tiltDegrees, 1e-3f);
    EXPECT_FLOAT_EQ(lens->fieldOfView, s.fieldOfView);
    EXPECT_FLOAT_EQ(lens->nearClipPlane, s.nearClip);
  }
}

TEST_F(CameraTest, ChaseCameraSitsBehindAndAboveAndLooksOverTheTarget) {
  MakeRig(true);
  Frames(1, kFrame);
  Camera* lens = rig->GetComponentInChildren<Camera>();
  EXPECT_FLOAT_EQ(lens->fieldOfView, 25.f);
  EXPECT_FLOAT_EQ(lens->nearClipPlane, 0.3f);
  Frames(30, kFrame);  // standing still: the view keeps the target's yaw (0)
  const glm::vec3 cam = rig->transform()->position();
  EXPECT_NEAR(cam.x, 0.f, 1e-3f);
  EXPECT_NEAR(cam.y, 5.f, 1e-3f);  // heightDamping 2: at the wanted height every frame
  EXPECT_NEAR(cam.z, -10.f, 1e-3f);
  // The aim point is 5 x 0.5 = 2.5 above the target, so from 5 up and 10 back the camera looks
  // slightly down. The dot product of two unit vectors is 1 only when they point the same way.
  const glm::vec3 look = glm::normalize(glm::vec3(0.f, 2.5f, 0.f) - cam);  // height x 0.5 above
  EXPECT_NEAR(glm::dot(rig->transform()->forward(), look), 1.f, 1e-4f);
}

TEST_F(CameraTest, ChaseCameraTurnsTowardsTheTravelWithDamping) {
  MakeRig(true);
  Frames(2, kFrame);
  // Driving east at 10 m/s: each frame the yaw closes the gap by rotationDamping x dt.
  float yaw = Yaw(rig->transform());
  // Three frames of eastward travel move the aim away from 0, so that there is a gap for the
  // camera's yaw to close.
  for (int i = 0; i < 3; ++i) {
    target->SetPosition(target->position() + glm::vec3(10.f * kFrame, 0.f, 0.f));
    Frames(1, kFrame);
  }
  auto* mode = follow->Follow.get();
  const float want = mode->m_smoothTargetAngle;
  EXPECT_GT(want, 0.f);
  yaw = Yaw(rig->transform());
  target->SetPosition(target->position() + glm::vec3(10.f * kFrame, 0.f, 0.f));
  Frames(1, kFrame);
  // The yaw is read before the frame and the aim after it, because the frame updates the aim first
  // and then turns towards it. With a rotationDamping of 3 the step is 3/60, or 5% of the gap: 40
  // degrees apart gives a turn of 2.
  const float expected = yaw + (mode->m_smoothTargetAngle - yaw) * 3.f * kFrame;
  EXPECT_NEAR(Yaw(rig->transform()), expected, 1e-3f);

  // Creeping at 1 m/s or less leaves the aim where it was.
  const float aim = mode->m_smoothTargetAngle;
  // The creep goes north, so if such slow travel counted, the aim would swing back from east
  // towards 0.
  for (int i = 0; i < 20; ++i) {
    target->SetPosition(target->position() + glm::vec3(0.f, 0.f, 0.9f * kFrame));
    Frames(1, kFrame);
  }
  EXPECT_FLOAT_EQ(mode->m_smoothTargetAngle, aim);
}

TEST_F(CameraTest, ChaseCameraHalfTurnGoesThePositiveWay) {
  MakeRig(true);
  Frames(1, kFrame);
  // With followVelocity off the aim comes from the target's own yaw, since the target only turns
  // here and doesn't move.
  follow->Follow->followVelocity = false;
  target->SetEulerAngles({0.f, 180.f, 0.f});
  Frames(1, kFrame);
  // 180 x 3 / 60 = 9 degrees. At exactly half a turn both ways are equally long; the other way
  // would give -9, the same heading as 351.
  EXPECT_NEAR(Yaw(rig->transform()), 180.f * 3.f * kFrame, 1e-3f);
}

TEST_F(CameraTest, ChaseCameraTakesANewTargetsViewAndStartsFromIt) {
  MakeRig(true);
  Frames(2, kFrame);
  GameObject* car = GameObject::Create("Car");
  car->transform()->SetPosition({50.f, 0.f, 20.f});
  car->transform()->SetEulerAngles({0.f, 90.f, 0.f});
  auto* view = car->AddComponent<VehicleView>();
  view->viewDistance = 7.f;
  view->viewHeight = 2.f;
  // The new target is more than 50 m away. The camera has to take the car's position as its last
  // one, or the jump would look like enormous speed, and the aim starts at the car's yaw of 90
  // without damping.
  follow->Player = car->transform();
  Frames(1, kFrame);
  CameraSmoothFollow& mode = *follow->Follow;
  EXPECT_FLOAT_EQ(mode.distance, 7.f);
  EXPECT_FLOAT_EQ(mode.height, 2.f);
  EXPECT_NEAR(mode.m_smoothTargetAngle, 90.f, 1e-3f);
  EXPECT_NEAR(glm::distance(mode.m_smoothLastPos, glm::vec3(50.f, 0.f, 20.f)), 0.f, 1e-4f);
  // A target without a view keeps the values.
  follow->Player = target;
  Frames(1, kFrame);
  EXPECT_FLOAT_EQ(mode.distance, 7.f);
  // No target: the rig stays where it is.
  follow->Player = nullptr;
  // One frame passes with no target before the position is noted; the later comparison is exact,
  // so even a tiny drift would fail.
  Frames(1, kFrame);
  const glm::vec3 at = rig->transform()->position();
  Frames(5, kFrame);
  EXPECT_EQ(rig->transform()->position(), at);
}

TEST_F(CameraTest, OrbitPitchIsClampedYawIsNotAndTheTurnFadesAway) {
  MakeRig(false);
  Frames(1, kFrame);
  Input::SetAxis("Camera X", 1.f);
  Input::SetAxis("Camera Y", 1.f);
  // 25 seconds of full input is long enough to reach the pitch limit and pass a full turn of yaw.
  // A positive Camera Y lowers rotationXAxis to -5, and the negative input below raises it to 45.
  Frames(1500, kFrame);
  EXPECT_FLOAT_EQ(orbit->rotationXAxis, -5.f);
  EXPECT_GT(orbit->rotationYAxis, 360.f);  // keeps growing, not wrapped
  Input::SetAxis("Camera Y", -1.f);
  Frames(600, kFrame);
  EXPECT_FLOAT_EQ(orbit->rotationXAxis, 45.f);

  // Released, the turn goes on and loses 5 x dt of its speed every frame.
  Input::SetAxis("Camera X", 0.f);
  Input::SetAxis("Camera Y", 0.f);
  const float v0 = orbit->velocityX;
  ASSERT_GT(v0, 0.f);
  const float yaw0 = orbit->rotationYAxis;
  Frames(1, kFrame);
  EXPECT_NEAR(orbit->velocityX, v0 * (1.f - 5.f * kFrame), 1e-5f);
  // The yaw moves by the whole of v0 and the fading comes after, so velocityX is degrees per
  // frame, not per second. The speed left is v0 x (1 - 5/60), about 92%.
  EXPECT_NEAR(orbit->rotationYAxis, yaw0 + v0, 1e-3f);
  // 5 x 0.25 = 1.25, more than the whole speed. The loss is capped, or the turn would run
  // backwards at a quarter of its speed.
  Frames(1, 0.25f);  // a long frame takes all of it
  EXPECT_FLOAT_EQ(orbit->velocityX, 0.f);
}

TEST_F(CameraTest, OrbitSitsBehindAtDistanceUnlessAWallIsInTheWay) {
  MakeRig(false);
  Frames(2, kFrame);
  // Level, looking north: orbit point at the target, camera 1.1 up, 0.1 forward, 5 back.
  EXPECT_NEAR(glm::distance(rig->transform()->position(), glm::vec3(0.f, 1.1f, -4.9f)), 0.f, 1e-3f);
  // A wall 2 m behind, with the default empty mask: ignored.
  GameObject* wall = GameObject::Create("Wall");
  wall->transform()->SetPosition({0.f, 0.f, -2.5f});
  // The box is 1 thick and centred at z = -2.5, so the side facing the target is at z = -2.
  wall->AddComponent<BoxCollider>()->SetSize({10.f, 10.f, 1.f});
  Frames(2, kFrame);
  EXPECT_NEAR(rig->transform()->position().z, -4.9f, 1e-3f);
  // Bit 0 brings layer 0 into the check, and the wall now counts. The camera is held at 2 back
  // instead of 5, and the 0.1 forward offset makes that -1.9.
  orbit->lineOfSightMask = 1u << 0;
  Frames(2, kFrame);
  EXPECT_NEAR(rig->transform()->position().z, -1.9f, 1e-3f);
}

// Backing up slowly the chase camera stays behind the vehicle; faster, or driving forward, it
// follows the travel as before.
TEST_F(CameraTest, ChaseCameraStaysBehindWhileReversingSlowly) {
  struct Case {
    const char* name;
    float kmh;  // along the target's facing; negative: backwards
    float yawFromFacing;
  };
  const Case cases[] = {{"reversing at 8 km/h", -8.f, 0.f},   {"reversing at 14 km/h", -14.f, 0.f},
                        {"reversing at 25 km/h", -25.f, 180.f}, {"forward at 30 km/h", 30.f, 0.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeRig(true);
    target->SetEulerAngles({0.f, 60.f, 0.f});
    follow->ResetCamera();
    Frames(2, kFrame);
    for (int i = 0; i < 240; ++i) {  // 4 s, and a gentle turn on the way
      target->SetPosition(target->position() + target->forward() * (c.kmh / 3.6f * kFrame));
      target->Rotate({0.f, 0.05f, 0.f});
      Frames(1, kFrame);
    }
    const float facing = Yaw(target);
    EXPECT_LT(std::fabs(std::remainder(Yaw(rig->transform()) - facing - c.yawFromFacing, 360.f)), 4.f);
    Destroy(rig);
    Destroy(target->gameObject());
    Frames(1, kFrame);
  }
}

// The walking camera turned through the real camera pad as the play screen sets it up: the turn
// of one swipe grows with its length, half round for the whole screen, for a finger and for the
// right mouse button; a flick turns on after the finger leaves, its speed dying away by 5 x dt
// a frame.
class OrbitPadTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    canvas = Widgets::CreateCanvas("Canvas");
    pad = CreateJoystickSet(canvas->transform()).touchPad;
    SetUpOrbitPad(*pad);
    MakeRig(false);
    Frames(2, kFrame);
  }
  // Moves from x to x - width across `frames` frames at mid-height: a finger on the pad, or the
  // pointer with the right button held.
  void Swipe(float x, float width, int frames, bool mouse) {
    const float y = 360.f;
    if (mouse) {
      Input::InjectTouchMove(0, {x, y});
      Input::InjectMouseButton(1, true);
    } else {
      Input::InjectTouchDown(0, {x, y});
    }
    Frames(1, kFrame);
    for (int i = 1; i <= frames; ++i) {
      Input::InjectTouchMove(0, {x - width * float(i) / float(frames), y});
      Frames(1, kFrame);
    }
    if (mouse)
      Input::InjectMouseButton(1, false);
    else
      Input::InjectTouchUp(0, {x - width, y});
    Frames(1, kFrame);
  }
  GameObject* canvas = nullptr;
  TouchPad* pad = nullptr;
};

TEST_F(OrbitPadTest, OneSwipeTurnsByItsLengthHalfRoundForTheWholeScreen) {
  struct Case {
    const char* name;
    float width;
    int frames;
    bool mouse;
    float degrees;  // to the left
  };
  const Case cases[] = {
      {"a quarter of the screen, slowly", 320.f, 40, false, 45.f},
      {"half the screen", 640.f, 30, false, 90.f},
      {"the whole screen", 1270.f, 30, false, 178.6f},
      {"the whole screen, quickly", 1270.f, 15, false, 178.6f},
      {"the whole screen with the right mouse button", 1270.f, 30, true, 178.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float before = orbit->rotationYAxis;
    Swipe(1275.f, c.width, c.frames, c.mouse);
    Frames(120, kFrame);  // the turn dies away
    EXPECT_NEAR(before - orbit->rotationYAxis, c.degrees, c.degrees * 0.03f);
    EXPECT_LT(std::fabs(orbit->velocityX), 1e-3f);
  }
}

TEST_F(OrbitPadTest, AFlickCarriesOnAndDiesAway) {
  const float before = orbit->rotationYAxis;
  Swipe(1200.f, 150.f, 3, false);  // 50 units a frame, then the finger is gone
  const float released = orbit->velocityX;
  const float atRelease = orbit->rotationYAxis;
  ASSERT_LT(released, -1.f);
  struct Row {
    float seconds;
    float speedLeft;  // of the speed at the release: (1 - 5/60) ^ (60 x seconds)
  };
  const Row rows[] = {{0.1f, 0.5933f}, {0.25f, 0.2711f}, {0.5f, 0.0735f}, {1.f, 0.0054f}};
  int frame = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.seconds);
    const int upTo = int(std::lround(r.seconds * 60.f));
    Frames(upTo - frame, kFrame);
    frame = upTo;
    EXPECT_NEAR(orbit->velocityX / released, r.speedLeft, 0.002f);
  }
  Frames(60, kFrame);
  // 150 units turn 150 x 0.39 x 0.36 = 21 degrees in all, most of it after the release.
  const float total = before - orbit->rotationYAxis;
  EXPECT_NEAR(total, 150.f / 1280.f * 180.f, 0.5f);
  EXPECT_GT(atRelease - orbit->rotationYAxis, 0.6f * total);
}

// Beside a vehicle the line of sight pulls the camera in no closer than 1.5 m (it used to end up
// in the student's head); the student's own vehicle does not block it at all.
TEST_F(CameraTest, OrbitKeepsItsDistanceBesideAVehicleAndSeesPastTheStudentsOwn) {
  MakeRig(false);
  orbit->lineOfSightMask = 1u << 0;
  auto* student = target->gameObject()->AddComponent<CharacterManager>();
  GameObject* car = GameObject::Create("Car");
  car->transform()->SetPosition({0.f, 0.f, -2.f});
  GameObject* body = GameObject::Create("Body", car->transform());
  body->transform()->SetLocalPosition({0.f, 0.7f, 0.f});
  body->AddComponent<BoxCollider>()->SetSize({4.f, 1.4f, 2.f});  // parked across, 1 m behind
  Frames(2, kFrame);
  const glm::vec3 orbitPoint = target->position();
  const glm::vec3 pulledIn = rig->transform()->position();
  EXPECT_NEAR(pulledIn.z, 0.1f - 1.5f, 1e-3f);  // 1.5 m back, not the 1 m to the car
  EXPECT_GT(glm::distance(pulledIn, orbitPoint), 1.5f);
  // The student's own car: the view goes over it to the full distance.
  student->Vehicle = car;
  Frames(2, kFrame);
  EXPECT_NEAR(rig->transform()->position().z, 0.1f - 5.f, 1e-3f);
  // Someone else's car a little further back still pulls the camera in to it.
  GameObject* other = GameObject::Create("OtherCar");
  other->transform()->SetPosition({0.f, 0.7f, -3.5f});
  other->AddComponent<BoxCollider>()->SetSize({4.f, 1.4f, 1.f});
  Frames(2, kFrame);
  EXPECT_NEAR(rig->transform()->position().z, 0.1f - 3.f, 1e-3f);
}

// ---- the panels -------------------------------------------------------------------------------

class PanelTest : public testing::EngineTest {
 protected:
  GameObject* Panel(const char* name) {
    GameObject* go = GameObject::Create(name);
    go->SetActive(false);
    return go;
  }
  // Gives one digit per panel in the order of the arguments: "010" means that only b is open.
  static std::string Open(GameObject* a, GameObject* b, GameObject* c) {
    std::string s;
    for (GameObject* g : {a, b, c}) s += g->activeSelf() ? "1" : "0";
    return s;
  }
};

TEST_F(PanelTest, OnePanelAtATimeIncludingTheSharedVehiclePanel) {
  GameObject* vehicles = Panel("vehiclePanel");
  GameObject* dances = Panel("animationPanel");
  GameObject* cards = Panel("cardPanel");
  GameObject* host = GameObject::Create("PanelKontrol");
  // The host is inactive while the fields are filled, so the manager wakes with all its panels in
  // place.
  host->SetActive(false);
  auto* buttons = host->AddComponent<ButtonManager>();
  // Both fields refer to one object. Closing the other panels through one field must not close
  // what was just opened through the other.
  buttons->vehiclePanel = vehicles;
  buttons->VehiclePanel = vehicles;
  buttons->animationPanel = dances;
  buttons->cardPanel = cards;
  host->SetActive(true);

  buttons->TombolToggleVehicles();
  EXPECT_EQ(Open(vehicles, dances, cards), "100");
  buttons->TombolToggleAnimation();  // switches
  EXPECT_EQ(Open(vehicles, dances, cards), "010");
  buttons->TombolToggleAnimation();  // closes
  EXPECT_EQ(Open(vehicles, dances, cards), "000");
  EXPECT_FALSE(buttons->currentActiveModal);

  buttons->TombolToggleVehicles();
  // Because the record outlives the panel, the next toggle is taken as a close and shows nothing;
  // it takes a second press to open the panel again.
  buttons->TombolVehicles(0);  // picking hides the panel but the record stays
  EXPECT_EQ(Open(vehicles, dances, cards), "000");
  EXPECT_EQ(buttons->currentActiveModal.get(), vehicles);
  buttons->TombolToggleVehicles();  // only clears the record
  EXPECT_EQ(Open(vehicles, dances, cards), "000");
  buttons->TombolToggleVehicles();  // opens again
  EXPECT_EQ(Open(vehicles, dances, cards), "100");
  // Opening the cards from the reopened vehicle panel closes that panel too, so the leftover
  // record did no lasting harm.
  buttons->TombolToggleCard();
  EXPECT_EQ(Open(vehicles, dances, cards), "001");
}

TEST_F(PanelTest, ModalToggleControllerWiresItsOwnButtons) {
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  GameObject* a = Panel("A");
  GameObject* b = Panel("B");
  GameObject* c = Panel("C");
  auto* ctl = canvas->AddComponent<ModalToggleController>();
  Button* ba = Widgets::CreateButton("ToggleA", canvas->transform(), "A");
  Button* bb = Widgets::CreateButton("ToggleB", canvas->transform(), "B");
  Button* bc = Widgets::CreateButton("ToggleC", canvas->transform(), "C");
  ctl->vehicleButton = ba;
  ctl->animationButton = bb;
  ctl->cardButton = bc;
  ctl->vehicleModal = a;
  ctl->animationModal = b;
  ctl->cardModal = c;
  // The buttons and panels are assigned after AddComponent, so the controller needs a frame to
  // hook them up before the first Press.
  Frames(1);
  ba->Press();
  EXPECT_EQ(Open(a, b, c), "100");
  bc->Press();
  EXPECT_EQ(Open(a, b, c), "001");
  bc->Press();
  EXPECT_EQ(Open(a, b, c), "000");
  bb->Press();
  // The record follows the open panel even after everything was closed.
  EXPECT_EQ(ctl->currentActiveModal.get(), b);
}

TEST_F(PanelTest, RideAndWalkSwitchControlsAndCameras) {
  // Held by a pointer so that it can be ended in the middle of the test, before the host is
  // activated, rather than at the end of the function.
  auto scope = std::make_unique<ConstructionScope>();
  GameObject* student = GameObject::Create("Student");
  student->tag = "Player";
  student->AddComponent<CharacterManager>();
  auto* sensor = student->AddComponent<CharacterSensor>();
  GameObject* rigObj = GameObject::Create("MainCamera");
  GameObject::Create("Lens", rigObj->transform())->AddComponent<Camera>();
  auto* chase = rigObj->AddComponent<CameraController>();
  // The test starts on foot, so the chase camera is off and the walking camera is on.
  chase->SetEnabled(false);
  auto* walkCam = rigObj->AddComponent<CharacterCamera>();
  GameObject* host = GameObject::Create("PanelKontrol");
  host->SetActive(false);
  auto* buttons = host->AddComponent<ButtonManager>();
  buttons->MainCamera = rigObj;
  buttons->cameraController = chase;
  buttons->characterCamera = walkCam;
  buttons->ControlCharacter = GameObject::Create("ControlCharacter");
  buttons->ControlVehicle = GameObject::Create("ControlVehicle");
  buttons->tombolNaikMotor = GameObject::Create("tombolNaikMotor");
  GameObject* chat = GameObject::Create("ChatOnline");
  buttons->ChatOnline = chat;
  scope.reset();
  // Activation does the start-up work at once, without a frame: the checks right below see its
  // results. Nothing in the test sets walkCam's target, so the manager has to find the student
  // itself.
  host->SetActive(true);
  EXPECT_EQ(walkCam->target.get(), student->transform());
  EXPECT_TRUE(buttons->ControlCharacter->activeSelf());
  EXPECT_FALSE(buttons->ControlVehicle->activeSelf());

  Frames(1);
  EXPECT_FALSE(buttons->tombolNaikMotor->activeSelf());
  // The ride button follows this flag once per frame, hence the Frames call before each check of
  // it.
  sensor->BikeTrigger = true;
  Frames(1);
  EXPECT_TRUE(buttons->tombolNaikMotor->activeSelf());

  buttons->TombolRide();
  EXPECT_TRUE(chase->enabled());
  // The chase camera was never given a Player here either; TombolRide hands it the student as it
  // switches the cameras and the control groups.
  EXPECT_EQ(chase->Player.get(), student->transform());
  EXPECT_FALSE(walkCam->enabled());
  EXPECT_FALSE(buttons->ControlCharacter->activeSelf());
  EXPECT_TRUE(buttons->ControlVehicle->activeSelf());
  EXPECT_TRUE(chat->activeSelf());  // offline the chat is left alone
  Frames(1);
  EXPECT_TRUE(buttons->tombolNaikMotor->activeSelf());  // still follows the sensor

  buttons->TombolWalk();
  EXPECT_FALSE(chase->enabled());
  EXPECT_TRUE(walkCam->enabled());
  EXPECT_TRUE(buttons->ControlCharacter->activeSelf());
  EXPECT_FALSE(buttons->ControlVehicle->activeSelf());
  EXPECT_TRUE(chat->activeSelf());
}

// ---- the minimap ----------------------------------------------------------------------------------

class MinimapTest : public testing::EngineTest {
 protected:
  // A map of radius 100 with the marker group and the arrow, centred on a student; R = 10.
  MinimapManager* MakeMap(const std::string& name = "MapRoot") {
    GameObject* canvas = Widgets::CreateCanvas(name + "Canvas");
    GameObject* root = Widgets::CreateRect(name, canvas->transform());
    GameObject* inner = Widgets::CreateRect("InnerMap", root->transform());
    // A width of 200 gives the radius of 100 that the manager measures. With radarDistance at 10,
    // one metre in the world is a tenth of the way to the rim.
    inner->GetComponent<RectTransform>()->sizeDelta = glm::vec2(200.f);
    inner->AddComponent<InnerMap>();
    Widgets::CreateRect("MarkerGroup", root->transform())->AddComponent<MarkerGroup>();
    Widgets::CreateRect("MapArrow", root->transform())->AddComponent<MapArrow>();
    auto* manager = root->AddComponent<MinimapManager>();
    manager->radarDistance = 10.f;
    manager->scale = 1.f;
    // The student is shared, so a second map made in the same test is centred on the same object.
    if (!student) student = GameObject::Create("Student");
    manager->Player = student;
    return manager;
  }
  MapMarker* Marker(const glm::vec3& at, float size) {
    GameObject* go = GameObject::Create("Tracked");
    go->transform()->SetPosition(at);
    auto* marker = go->AddComponent<MapMarker>();
    marker->markerSize = size;
    return marker;
  }
  GameObject* student = nullptr;
};

// Icons sit at their direction and scaled distance from the centre (world x to map x, world z
// to map y, height ignored), at the rim from the range on, less half the icon's size.
TEST_F(MinimapTest, MarkersSitAtTheirScaledDistanceOrOnTheRim) {
  MinimapManager* manager = MakeMap();
  EXPECT_FLOAT_EQ(manager->innerMapRadius, 100.f);
  // An off-origin centre with its own height shows that the offsets are taken relative to the
  // student.
  const glm::vec3 centre(100.f, 2.f, -40.f);
  student->transform()->SetPosition(centre);
  // Half the icon is taken off the radius before scaling. Size 10 leaves 95: 5 of 10 metres gives
  // 47.5, and (15, 20) is out of range, so its direction (0.6, 0.8) x 95 gives (57, 76). Size 20
  // leaves 90, so 2 metres gives 18. A height of 30 changes nothing.
  struct Case {
    const char* name;
    glm::vec3 offset;
    float size;
    glm::vec2 want;
  } cases[] = {
      {"5 east", {5, 0, 0}, 10, {47.5f, 0}},
      {"25 away, out of range", {15, 0, 20}, 10, {57.f, 76.f}},
      {"exactly at the range, south", {0, 0, -10}, 10, {0, -95.f}},
      {"higher up, west, a bigger icon", {-2, 30, 0}, 20, {-18.f, 0}},
      {"at the centre", {0, -1, 0}, 10, {0, 0}},
  };
  std::vector<MapMarker*> markers;
  for (const Case& c : cases) markers.push_back(Marker(centre + c.offset, c.size));
  Frames(1, kFrame);
  for (size_t i = 0; i < markers.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    GameObject* icon = markers[i]->icon();
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->activeSelf());
    // Positions are checked as local ones, so they hold only while the icon is a child of the
    // marker group.
    EXPECT_EQ(icon->transform()->parent(), manager->markerGroup->transform());
    const glm::vec3 local = icon->transform()->localPosition();
    EXPECT_NEAR(local.x, cases[i].want.x, 1e-3f);
    EXPECT_NEAR(local.y, cases[i].want.y, 1e-3f);
    EXPECT_NEAR(local.z, 0.f, 1e-6f);
  }
  // Gone with its object: the icon goes too.
  Destroy(markers[0]->gameObject());
  // Destroy doesn't remove the object at once, so the marker can still be asked for its icon. The
  // Ref turns false once the icon is really gone, where a plain pointer would dangle.
  GameObject* icon = markers[0]->icon();
  Ref<GameObject> iconRef = icon;
  Frames(2, kFrame);
  EXPECT_FALSE(iconRef);
}

// The map turns with the centre's heading about the screen axis; the icons, the arrow and the
// north marker stay upright, and an icon keeps its place on the turning map.
TEST_F(MinimapTest, MapTurnsWithTheHeadingAndNorthStaysUpright) {
  MinimapManager* manager = MakeMap();
  GameObject* northObj = Widgets::CreateRect("North", manager->transform());
  GameObject* image = Widgets::CreateRect("NorthImage", northObj->transform());
  northObj->AddComponent<NorthIcon>()->imageRectTransform = image->GetComponent<RectTransform>();
  MapMarker* marker = Marker({5, 0, 0}, 10);
  // glm::quat takes w first, so this is the identity: no rotation at all.
  const glm::quat upright(1.f, 0.f, 0.f, 0.f);
  for (float yaw : {0.f, 90.f, 200.f, 315.f}) {
    SCOPED_TRACE(yaw);
    student->transform()->SetEulerAngles({0.f, yaw, 0.f});
    Frames(1, kFrame);
    // A positive turn about z is anticlockwise on screen. At yaw 90 it carries the map's right
    // side, east, to the top, so the heading points up.
    const glm::quat want = glm::angleAxis(glm::radians(yaw), glm::vec3(0, 0, 1));
    // q and -q are the same rotation, so the dot product may be 1 or -1; abs accepts both.
    EXPECT_NEAR(std::abs(glm::dot(manager->mapRect->transform()->rotation(), want)), 1.f, 1e-5f);
    for (Transform* t : {image->transform(), marker->icon()->transform(), manager->mapArrow->transform()})
      EXPECT_NEAR(std::abs(glm::dot(t->rotation(), upright)), 1.f, 1e-5f) << t->gameObject()->name;
    // The place on the map is measured in the map's own turning frame, so it stays at 47.5 for
    // every heading.
    EXPECT_NEAR(marker->icon()->transform()->localPosition().x, 47.5f, 1e-3f);
    // Heading east (90): the marker to the east shows straight up the screen.
    if (yaw == 90.f) {
      // The corners are read in world space, so the layout is brought up to date first. The
      // midpoint of two opposite corners is the middle of a rectangle however it is turned.
      UiSystem::LayoutAll();
      glm::vec3 corners[4];
      marker->icon()->GetComponent<RectTransform>()->GetWorldCorners(corners);
      const glm::vec3 mid = (corners[0] + corners[2]) * 0.5f;
      glm::vec3 centre[4];
      manager->mapRect->GetWorldCorners(centre);
      const glm::vec3 hub = (centre[0] + centre[2]) * 0.5f;
      EXPECT_NEAR(mid.x - hub.x, 0.f, 0.5f);
      // The icon lies 47.5 from the hub; the bound of 40 leaves some room.
      EXPECT_GT(mid.y - hub.y, 40.f);
    }
  }
}

// Two managers: none is found, each look-up says why, and no marker is placed.
TEST_F(MinimapTest, TwoManagersMeanNoneAndMarkersStayHidden) {
  MakeMap("MapA");
  MakeMap("MapB");
  MapMarker* marker = Marker({5, 0, 0}, 10);
  // Capturing starts only after both maps and the marker exist, so the counts below cover just the
  // look-ups made from here on.
  LogCapture log;
  EXPECT_EQ(MinimapManager::Instance(), nullptr);
  EXPECT_EQ(log.Count("You have more than one MinimapManager in the scene."), 1);
  Frames(3, kFrame);
  // One message came from the direct call above, and the marker looks for a manager once in each
  // of the 3 frames: 1 + 3 = 4.
  EXPECT_EQ(log.Count("You have more than one MinimapManager in the scene."), 4);
  EXPECT_EQ(marker->icon(), nullptr);
}

}  // namespace
}  // namespace pelangi
