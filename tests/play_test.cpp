// The play scene: the mode switch, the offline start at the spawn point, hiding the controls,
// the stored far distance, the town's named places, and the script commands that look at it.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>

#include "camera_hud/button_manager.h"
#include "camera_hud/character_camera.h"
#include "camera_hud/first_tips.h"
#include "camera_hud/minimap_manager.h"
#include "character/character_controller.h"
#include "content/assets/assets.h"
#include "content/scenes.h"
#include "content/templates/characters.h"
#include "platform/app/script_runner.h"
#include "platform/engine.h"
#include "platform/engine/ui.h"
#include "shell/pause_menu.h"
#include "shell/play_setup.h"
#include "shell/settings_keys.h"
#include "tests/support/fixture.h"
#include "tests/support/hud_layout.h"

namespace pelangi {
namespace {

// Exercises the play scene at three levels: single components on hand-built objects, the
// registered Play scene loaded whole, and the script runner that waits for, moves and reports
// objects by name or tag. The component and scene tests pass their inputs through StoredSettings,
// so a key has to be written before the object or scene that reads it comes up. Results appear
// either at once or after a few stepped frames, and each test steps as many as its check needs.
// Objects made in a loop are destroyed and a frame is stepped before the next round reuses their
// names.
class PlaySetupTest : public testing::EngineTest {};

// Each digit is one set's active flag. Only "Online" is expected to flip the saved 1100 to 0011;
// an empty or differently cased mode ends at 1100, the same as "Offline".
TEST_F(PlaySetupTest, GameTypeWakesOnlyTheStoredModesSet) {
  struct Case {
    const char* mode;
    const char* want;  // Offline, CanvasOffline, Online, CanvasOnline
  };
  // The sets start as saved: offline ones on, online ones off (so "unchanged" shows).
  for (const Case& c : {Case{"Offline", "1100"}, Case{"Online", "0011"}, Case{"", "1100"},
                        Case{"offline", "1100"}}) {
    StoredSettings::SetString(keys::kGameType, c.mode);
    // The scope has to stay open until GameType's four fields are assigned. The flags are read
    // right after it is deleted, with no frame stepped, so the switch has to have happened by
    // then.
    ConstructionScope* scope = new ConstructionScope;
    GameObject* sets[4] = {GameObject::Create("Offline"), GameObject::Create("CanvasOffline"),
                           GameObject::Create("Online"), GameObject::Create("CanvasOnline")};
    sets[2]->SetActive(false);
    sets[3]->SetActive(false);
    auto* type = GameObject::Create("GameType")->AddComponent<GameType>();
    type->Offline = sets[0];
    type->CanvasOffline = sets[1];
    type->Online = sets[2];
    type->CanvasOnline = sets[3];
    delete scope;
    // Built in the order of the sets array, which must stay the order named beside Case::want or
    // the digits would be compared with the wrong sets.
    std::string got;
    for (GameObject* g : sets) got += g->activeSelf() ? "1" : "0";
    EXPECT_EQ(got, c.want) << "'" << c.mode << "'";
    for (GameObject* g : sets) Destroy(g);
    Destroy(type->gameObject());
    Frames(1);
  }
}

// ButtonHideControl is a toggle: the first press takes the group's alpha to 0, the second back to
// 1. isKontrol is true while the controls are hidden, not while they show. No frame is stepped, so
// both changes must be immediate.
TEST_F(PlaySetupTest, HideControlsTwiceRestoresTheOpacity) {
  GameObject* panel = Widgets::CreateCanvas("PanelKontrol");
  auto* group = panel->AddComponent<CanvasGroup>();
  auto* manager = GameObject::Create("GameManager")->AddComponent<GameManager>();
  manager->PanelKontrol = panel;
  manager->ButtonHideControl();
  EXPECT_FLOAT_EQ(group->alpha, 0.f);
  EXPECT_TRUE(manager->isKontrol);
  manager->ButtonHideControl();
  EXPECT_FLOAT_EQ(group->alpha, 1.f);
  EXPECT_FALSE(manager->isKontrol);
  EXPECT_TRUE(panel->activeSelf());  // only the opacity changes
}

TEST_F(PlaySetupTest, FarClipOnlyWhenStored) {
  for (bool stored : {false, true}) {
    // Cleared in both rounds, so the unstored case really finds no value whatever was written
    // earlier.
    StoredSettings::DeleteKey(keys::kFarClip);
    if (stored) StoredSettings::SetFloat(keys::kFarClip, 250.f);
    GameObject* cam = GameObject::Create("MainCamera");
    cam->tag = "MainCamera";
    auto* camera = cam->AddComponent<Camera>();
    // 777 is a marker that differs from the stored 250, so an untouched camera can be told from
    // one that was set.
    camera->farClipPlane = 777.f;
    // Added last because it acts on a camera that must already exist with its tag and far plane;
    // the result is read straight after, without a frame.
    GameObject::Create("SceneSetup")->AddComponent<SceneSetup>();
    EXPECT_FLOAT_EQ(camera->farClipPlane, stored ? 250.f : 777.f);
    Destroy(cam);
    Frames(1);
  }
}

// ---- the real scene ---------------------------------------------------------------------------

class PlaySceneTest : public testing::EngineTest {
 protected:
  static void SetUpTestSuite() { content::RegisterAll(); }
  void SetUp() override {
    EngineTest::SetUp();
    content::RegisterAll();  // scenes are registered again after the engine reset
  }
  // Looks up by tag, so the count covers whichever student was spawned, and it has to be called
  // again after each scene load.
  static std::vector<GameObject*> Players() { return GameObject::FindGameObjectsWithTag("Player"); }
};

// Loads the scene twice in one test, offline and then online, so the second half also shows that
// the offline student does not survive the reload.
TEST_F(PlaySceneTest, OfflineOneStudentAtTheSpawnPointOnlineNone) {
  StoredSettings::SetString(keys::kGameType, keys::kOffline);
  StoredSettings::SetInt(keys::kCharacterID, 1);
  ASSERT_TRUE(SceneManager::LoadScene("Play"));
  Frames(2);
  auto players = Players();
  ASSERT_EQ(players.size(), 1u);
  Transform* spawn = GameObject::Find("SpawnPoint")->transform();
  EXPECT_LT(glm::distance(players[0]->transform()->position(), spawn->position()), 0.05f);
  // A quaternion and its negative are the same rotation, so the absolute value of the dot product
  // is compared: 1 means equal, whichever sign came out.
  EXPECT_NEAR(std::fabs(glm::dot(players[0]->transform()->rotation(), spawn->rotation())), 1.f, 1e-4f);
  EXPECT_EQ(players[0]->name, content::Student(1).name);
  EXPECT_TRUE(GameObject::Find("PanelKontrol"));
  EXPECT_FALSE(GameObject::Find("CanvasOnline"));
  auto* buttons = FindObjectOfType<ButtonManager>();
  ASSERT_TRUE(buttons);
  // The camera must follow the very student that was spawned, so spawning also has to hand its
  // transform to the camera held by ButtonManager.
  EXPECT_EQ(buttons->characterCamera->target.get(), players[0]->transform());

  StoredSettings::SetString(keys::kGameType, keys::kOnline);
  ASSERT_TRUE(SceneManager::LoadScene("Play"));
  Frames(2);
  EXPECT_TRUE(Players().empty());
  EXPECT_FALSE(GameObject::Find("CanvasOffline"));
  EXPECT_TRUE(GameObject::Find("CanvasOnline"));
}

TEST_F(PlaySceneTest, EveryStudentOfTheMenuCanBePlayed) {
  StoredSettings::SetString(keys::kGameType, keys::kOffline);
  const int count = int(Resources::LoadAll<Template>("Characters").size());
  // An assert, because the loop uses count to index content::Student as well; with unequal counts
  // it could ask for a student that does not exist.
  ASSERT_EQ(count, content::StudentCount());
  for (int i = 0; i < count; ++i) {
    StoredSettings::SetInt(keys::kCharacterID, i);
    ASSERT_TRUE(SceneManager::LoadScene("Play"));
    Frames(3);
    auto players = Players();
    // Exactly one player after each load also proves that the student of the round before is gone.
    ASSERT_EQ(players.size(), 1u) << i;
    EXPECT_EQ(players[0]->name, content::Student(i).name);
    EXPECT_TRUE(players[0]->GetComponent<Rigidbody>()) << i;
  }
}

TEST_F(PlaySceneTest, TheTownsPlacesAreThereAndNamed) {
  StoredSettings::SetString(keys::kGameType, keys::kOffline);
  ASSERT_TRUE(SceneManager::LoadScene("Play"));
  Frames(2);
  for (const char* tag : {"POM", "Laut", "Pickup", "Finish", "Penumpang", "MainCamera"})
    EXPECT_TRUE(GameObject::FindWithTag(tag)) << tag;
  // The TombolToggle names are also what the end-to-end script presses, so renaming one of these
  // objects breaks that script too.
  for (const char* name : {"Town", "SchoolSign", "MosqueSign", "MarketSign", "FuelSign", "Sea",
                           "TandaPickup", "TandaFinish", "TandaPenumpang", "TombolMenu",
                           "ButtonHideControl", "PlayerJump", "TombolToggleVehicles",
                           "TombolToggleAnimation", "TombolToggleCard", "SoundManager"})
    EXPECT_TRUE(GameObject::Find(name)) << name;
  GameObject* rig = GameObject::Find("MainCamera");
  EXPECT_TRUE(rig->GetComponent<CameraController>());
  EXPECT_TRUE(rig->GetComponent<CharacterCamera>());
  // The land is at least 600 m across both ways, and the student stands on it.
  GameObject* ground = GameObject::Find("Ground");
  ASSERT_TRUE(ground);
  auto* box = ground->GetComponent<BoxCollider>();
  EXPECT_GE(box->size().x, 600.f);
  EXPECT_GE(box->size().z, 600.f);
  // Gives the student's body time to settle on the ground before Grounded is read.
  Frames(30);
  auto* walker = GameObject::FindWithTag("Player")->GetComponent<CharacterController>();
  EXPECT_TRUE(walker->Grounded);
}

// The town draws in a bounded number of pieces: one mesh per 80 m tile for its plain parts and
// one per picture the tile uses, every picture shared by all tiles, and the walls, roofs and
// ground have their pictures.
TEST_F(PlaySceneTest, TheTownIsBatchedPerTileAndSurface) {
  StoredSettings::SetString(keys::kGameType, keys::kOffline);
  ASSERT_TRUE(SceneManager::LoadScene("Play"));
  Frames(1);
  GameObject* town = GameObject::Find("Town");
  ASSERT_TRUE(town);
  std::set<std::string> tiles;
  std::map<std::string, const Material*> materials;
  size_t pieces = 0;
  for (Transform* child : town->transform()->children()) {
    auto* mr = child->gameObject()->GetComponent<MeshRenderer>();
    if (!mr || !mr->sharedMaterial) continue;
    const std::string name = child->gameObject()->name;
    if (name.rfind("Tile_", 0) != 0 && name.rfind("Streets", 0) != 0) continue;
    ++pieces;
    if (name.rfind("Tile_", 0) == 0) tiles.insert(name.substr(0, name.find('_', name.find('_', 5) + 1)));
    const Material* m = mr->sharedMaterial.get();
    auto [it, fresh] = materials.emplace(m->name, m);
    EXPECT_EQ(it->second, m) << m->name << " is shared, not copied per tile";
  }
  // The land is 640 m x 600 m with the beach: about ten tiles each way.
  EXPECT_GE(tiles.size(), 60u);
  EXPECT_LE(tiles.size(), 120u);
  EXPECT_LE(pieces, tiles.size() * 8) << "each tile draws in a few pieces, not one per part";
  for (const char* m : {"Town", "Town/Plaster", "Town/Brick", "Town/RoofTiles", "Town/Openings",
                        "Town/Asphalt", "Town/Paving", "Town/Grass", "Town/Sand", "Town/Wood"})
    EXPECT_TRUE(materials.count(m)) << m;
}

// The minimap turns with the view, not with the student, so up on the map is where the player
// looks whichever way the student walks; the name over the vehicle the player drives is hidden
// on this screen while driving it.
TEST_F(PlaySceneTest, TheMinimapFollowsTheViewAndTheDrivenVehiclesNameIsHidden) {
  StoredSettings::SetString(keys::kGameType, keys::kOffline);
  ASSERT_TRUE(SceneManager::LoadScene("Play"));
  Frames(3);
  GameObject* rig = GameObject::Find("MainCamera");
  GameObject* student = GameObject::FindWithTag("Player");
  auto* map = FindObjectOfType<MinimapManager>();
  ASSERT_TRUE(map && rig && student);
  EXPECT_EQ(map->Player.get(), rig);
  rig->GetComponent<CharacterCamera>()->rotationYAxis = 40.f;
  student->transform()->SetEulerAngles({0.f, 130.f, 0.f});  // walking off to the side
  Frames(2);
  const glm::quat want = glm::angleAxis(glm::radians(40.f), glm::vec3(0.f, 0.f, 1.f));
  EXPECT_NEAR(std::fabs(glm::dot(map->mapRect->transform()->rotation(), want)), 1.f, 1e-4f);

  auto* buttons = FindObjectOfType<ButtonManager>();
  ASSERT_TRUE(buttons);
  buttons->TombolVehicles(0);
  Frames(2);
  GameObject* car = student->GetComponent<CharacterManager>()->Vehicle.get();
  ASSERT_TRUE(car);
  Transform* label = car->transform()->Find("NameLabel");
  ASSERT_TRUE(label);
  EXPECT_TRUE(label->gameObject()->activeSelf());
  buttons->TombolRide();
  Frames(2);
  EXPECT_FALSE(label->gameObject()->activeSelf());
  buttons->TombolWalk();
  Frames(2);
  EXPECT_TRUE(label->gameObject()->activeSelf());
}

// ---- pause, the question before the menu, first-time tips ------------------------------------

class PauseTest : public PlaySceneTest {
 protected:
  void Enter(const char* mode) {
    StoredSettings::SetString(keys::kGameType, mode);
    ASSERT_TRUE(SceneManager::LoadScene("Play"));
    Frames(30);
  }
  static void Tap(Key k) {
    Input::InjectKey(k, true);
    Frames(1);
    Input::InjectKey(k, false);
    Frames(1);
  }
  static bool Shown(const char* name) {
    GameObject* go = GameObject::Find(name);
    return go && go->activeInHierarchy();
  }
  static glm::vec3 StudentAt() { return GameObject::FindWithTag("Player")->transform()->position(); }
};

TEST_F(PauseTest, OfflineTheTownStopsWhilePausedAndGoesOnAfter) {
  Enter(keys::kOffline);
  auto* pause = FindObjectOfType<PauseMenu>();
  ASSERT_TRUE(pause);
  // Walking when Escape comes: the student stands still, however long the player waits.
  Input::InjectKey(Key::W, true);
  RunFor(0.5f);
  Tap(Key::Escape);
  ASSERT_TRUE(Shown("PausePanel"));
  EXPECT_FALSE(Shown("PauseOnlineNote"));
  EXPECT_TRUE(pause->worldStopped());
  const double clock = Time::time;
  const int64_t steps = Engine::physicsStepCount();
  const glm::vec3 at = StudentAt();
  RunFor(2.f);
  EXPECT_EQ(Time::time, clock);
  EXPECT_EQ(Engine::physicsStepCount(), steps);
  EXPECT_LT(glm::distance(StudentAt(), at), 1e-4f);

  // The dialog's pages answer while the world stands still, and the back key closes one layer
  // a press: the controls help, then the dialog.
  ASSERT_TRUE(Press("TombolControlsHelp"));
  EXPECT_TRUE(Shown("ControlsHelp"));
  EXPECT_FALSE(Shown("PausePanel"));
  Tap(Key::Back);
  EXPECT_TRUE(Shown("PausePanel"));
  ASSERT_TRUE(Press("TombolPauseSettings"));
  EXPECT_TRUE(Shown("SettingsPanel"));
  EXPECT_FALSE(Shown("TombolResetProgress"));  // a menu matter
  ASSERT_TRUE(Press("TombolCloseSettings_Done"));
  Frames(1);
  EXPECT_TRUE(Shown("PausePanel"));
  EXPECT_TRUE(pause->worldStopped());

  ASSERT_TRUE(Press("TombolResume"));
  EXPECT_FALSE(Shown("PausePanel"));
  EXPECT_EQ(Time::timeScale, 1.f);
  RunFor(1.f);
  EXPECT_GT(Time::time, clock + 0.9);
  EXPECT_GT(glm::distance(StudentAt(), at), 1.f);  // W is still held: walking goes on
  Input::InjectKey(Key::W, false);

  // A game sent to the background offline comes back paused, its view held.
  auto* orbit = FindObjectOfType<CharacterCamera>();
  ASSERT_TRUE(orbit);
  orbit->velocityX = 4.f;  // a flick still turning the view
  AppState::Notify(false);
  Frames(1);
  EXPECT_TRUE(pause->worldStopped());
  const float yaw = orbit->rotationYAxis;
  Frames(30);
  EXPECT_EQ(orbit->rotationYAxis, yaw);
  AppState::Notify(true);
  Tap(Key::Escape);
  EXPECT_FALSE(pause->isOpen());

  // The pause button opens it too, and the back key closes it.
  ASSERT_TRUE(Press("TombolPause"));
  EXPECT_TRUE(pause->worldStopped());
  Tap(Key::Back);
  EXPECT_FALSE(pause->isOpen());
  EXPECT_EQ(Time::timeScale, 1.f);

  // Escape while typing ends the typing, not the game; the next one pauses.
  InputField* field = Widgets::CreateInputField("Typing", GameObject::Find("CanvasOffline")->transform(), "");
  Frames(1);
  field->ActivateInputField();
  Frames(1);
  Tap(Key::Escape);
  EXPECT_FALSE(pause->isOpen());
  Tap(Key::Escape);
  EXPECT_TRUE(pause->isOpen());
}

TEST_F(PauseTest, OnlineTheRoomGoesOnAndTheDialogSaysSo) {
  Enter(keys::kOnline);
  PauseMenu* pause = nullptr;
  for (PauseMenu* p : FindObjectsOfType<PauseMenu>())
    if (p->online) pause = p;
  ASSERT_TRUE(pause);
  // Keys wait for the student to stand in the town (the lobby has its own MENU).
  Tap(Key::Escape);
  EXPECT_FALSE(pause->isOpen());
  pause->TombolPause();
  Frames(1);
  EXPECT_TRUE(Shown("PausePanel"));
  EXPECT_TRUE(Shown("PauseOnlineNote"));
  EXPECT_FALSE(pause->worldStopped());
  const double clock = Time::time;
  RunFor(1.f);
  EXPECT_GT(Time::time, clock + 0.9);
  EXPECT_EQ(Time::timeScale, 1.f);
  pause->TombolResume();
  EXPECT_FALSE(pause->isOpen());
}

TEST_F(PauseTest, MenuAsksFirstAndOnlyItsMenuAnswerLeaves) {
  Enter(keys::kOffline);
  ASSERT_TRUE(Press("TombolMenu"));
  ASSERT_TRUE(Shown("MenuConfirm"));
  EXPECT_EQ(Time::timeScale, 0.f);  // offline the town waits for the answer
  RunFor(1.f);
  EXPECT_EQ(SceneManager::ActiveSceneName(), "Play");
  ASSERT_TRUE(Press("TombolStay"));
  EXPECT_FALSE(Shown("MenuConfirm"));
  EXPECT_FALSE(Shown("PausePanel"));  // back to playing, not to the dialog
  EXPECT_EQ(Time::timeScale, 1.f);

  // From the dialog, "stay" returns to the dialog; Escape answers "stay" too.
  Tap(Key::Escape);
  ASSERT_TRUE(Press("TombolAskMenu_Pause"));
  EXPECT_TRUE(Shown("MenuConfirm"));
  Tap(Key::Escape);
  EXPECT_TRUE(Shown("PausePanel"));
  ASSERT_TRUE(Press("TombolAskMenu_Pause"));
  ASSERT_TRUE(Press("TombolConfirmMenu"));
  EXPECT_EQ(Time::timeScale, 1.f);  // the way back runs on the normal clock
  ASSERT_TRUE(testing::StepFramesUntil([] { return SceneManager::ActiveSceneName() == "Menu"; }));
}

TEST_F(PauseTest, FirstTipsGoWhenDoneOrDismissedAndStayGone) {
  Enter(keys::kOffline);
  auto shownTip = [] {
    std::string on;
    for (const char* t : {"Tip_Walk", "Tip_Turn", "Tip_Vehicles", "Tip_Ride"})
      if (Shown(t)) on += t;
    return on;
  };
  EXPECT_EQ(shownTip(), "");  // not the moment the student appears
  RunFor(2.f);
  EXPECT_EQ(shownTip(), "Tip_Walk");
  Input::InjectKey(Key::W, true);
  RunFor(1.5f);
  Input::InjectKey(Key::W, false);
  EXPECT_EQ(StoredSettings::GetInt(keys::kTipWalkDone, 0), 1);
  EXPECT_EQ(shownTip(), "");
  RunFor(1.5f);
  EXPECT_EQ(shownTip(), "Tip_Turn");
  ASSERT_TRUE(Press("Tip_Turn"));  // tapped away
  EXPECT_EQ(StoredSettings::GetInt(keys::kTipTurnDone, 0), 1);
  RunFor(1.5f);
  EXPECT_EQ(shownTip(), "Tip_Vehicles");
  ASSERT_TRUE(Press("TombolToggleVehicles"));
  EXPECT_EQ(StoredSettings::GetInt(keys::kTipVehiclesDone, 0), 1);
  EXPECT_EQ(shownTip(), "");

  // The next visit shows none of the three again; RIDE waits for a door.
  ASSERT_TRUE(SceneManager::LoadScene("Play"));
  RunFor(3.f);
  EXPECT_EQ(shownTip(), "");
  EXPECT_FALSE(StoredSettings::HasKey(keys::kTipRideDone));

  // RIDE: at a car's door, at once, and gone for good once the student drives.
  std::vector<ScriptRunner::Command> cmds;
  std::string error;
  ASSERT_TRUE(ScriptRunner::Parse("place tag:Player 40 0 0 90\nwait 0.5\npress TombolToggleVehicles\n"
                                  "wait 0.3\npress TombolVehicles_0\nwait 1\nplace tag:Player 42.6 0 -1.6 90\n"
                                  "wait 0.3\nkeyhold D 0.6\nwaitfor tombolNaikMotor 3\nwait 0.2\n",
                                  "ride.txt", cmds, error))
      << error;
  ScriptRunner runner;
  runner.SetCommands(std::move(cmds), "ride.txt");
  for (int i = 0; i < 1200 && !runner.finished() && !runner.failed(); ++i) {
    runner.Step();
    Engine::StepFrame(1.f / 60.f);
  }
  ASSERT_FALSE(runner.failed()) << runner.error();
  EXPECT_EQ(shownTip(), "Tip_Ride");
  ASSERT_TRUE(Press("tombolNaikMotor"));
  EXPECT_EQ(StoredSettings::GetInt(keys::kTipRideDone, 0), 1);
  EXPECT_EQ(shownTip(), "");
}

// The pause button and each tip card keep clear of every other control of the walking HUD, at
// the reference size and on a wide phone.
TEST_F(PauseTest, PauseButtonAndTipsKeepClearOfTheOtherControls) {
  Enter(keys::kOffline);
  auto* tips = FindObjectOfType<FirstTips>();
  ASSERT_TRUE(tips);
  tips->SetEnabled(false);  // the test shows the cards itself
  std::vector<GameObject*> mine = {GameObject::Find("TombolPause")};
  for (auto& card : tips->tips) mine.push_back(card.get());
  GameObject* ride = FindObjectOfType<ButtonManager>()->tombolNaikMotor.get();
  ASSERT_TRUE(ride);
  using testing::IsUnder;
  using testing::WorldBox;
  for (glm::ivec2 screen : {glm::ivec2(1280, 720), glm::ivec2(2400, 1080)}) {
    SCOPED_TRACE(std::to_string(screen.x) + "x" + std::to_string(screen.y));
    Input::SetScreenSize(screen.x, screen.y);
    for (GameObject* w : mine) {
      ASSERT_TRUE(w);
      const std::string name = w->name;
      SCOPED_TRACE(name);
      for (GameObject* o : mine)
        if (o != mine[0]) o->SetActive(o == w);
      ride->SetActive(true);  // laid out this frame, as at a door (the panel hides it again)
      Frames(1);
      const auto [wlo, whi] = WorldBox(w);
      EXPECT_GE(wlo.x, 0.f);
      EXPECT_GE(wlo.y, 0.f);
      EXPECT_LE(whi.x, float(screen.x));
      EXPECT_LE(whi.y, float(screen.y));
      std::vector<GameObject*> others;
      for (Image* img : FindObjectsOfType<Image>()) others.push_back(img->gameObject());
      others.push_back(ride);
      int checked = 0;
      for (GameObject* go : others) {
        if ((go != ride && !go->activeInHierarchy()) || IsUnder(go->transform(), w->transform()) ||
            IsUnder(w->transform(), go->transform()))
          continue;
        const auto [lo, hi] = WorldBox(go);
        const glm::vec2 size = hi - lo;
        if (size.x * size.y > 0.25f * float(screen.x * screen.y)) continue;  // backdrops, touch areas
        ++checked;
        const bool apart = hi.x <= wlo.x || lo.x >= whi.x || hi.y <= wlo.y || lo.y >= whi.y;
        EXPECT_TRUE(apart) << go->name << " overlaps " << name;
      }
      EXPECT_GT(checked, 8);
    }
  }
  Input::SetScreenSize(1280, 720);
}

// ---- script commands --------------------------------------------------------------------------

class ScriptCommandTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Widgets::CreateCanvas("Canvas");  // the interface system folds the frame's keys
  }
  // A parse error is recorded as a test failure but does not stop the test. The runner is returned
  // before any step, so the caller decides when time starts to pass.
  ScriptRunner Runner(const std::string& src) {
    std::vector<ScriptRunner::Command> cmds;
    std::string error;
    EXPECT_TRUE(ScriptRunner::Parse(src, "t.txt", cmds, error)) << error;
    ScriptRunner r;
    r.SetCommands(std::move(cmds), "t.txt");
    return r;
  }
  // One runner step, then one engine frame of 0.02 simulated seconds, so 50 frames make a second.
  // The frame count is an upper limit: the loop ends early once the script finishes or fails.
  // Calling it again carries on where the script stood.
  static void Run(ScriptRunner& r, int frames) {
    for (int i = 0; i < frames && !r.finished() && !r.failed(); ++i) {
      r.Step();
      Engine::StepFrame(1.f / 50.f);
    }
  }
};

// Object names may contain spaces, so the numbers are taken from the end of the line: "place Big
// Car 4 5 6 90" gives the name "Big Car", a position of 4, 5, 6 and a yaw of 90. With three
// numbers there is no yaw.
TEST_F(ScriptCommandTest, ParsesTheNewCommandsAndRejectsBadOnes) {
  std::vector<ScriptRunner::Command> cmds;
  std::string error;
  ASSERT_TRUE(ScriptRunner::Parse("keyhold W 3\nwaitfor Panel One 2.5\nplace tag:Player 1 2 3\n"
                                  "place Big Car 4 5 6 90\nreport Some Thing\n",
                                  "s.txt", cmds, error))
      << error;
  EXPECT_EQ(cmds[0].key, Key::W);
  EXPECT_FLOAT_EQ(cmds[0].seconds, 3.f);
  EXPECT_EQ(cmds[1].arg, "Panel One");
  EXPECT_EQ(cmds[2].arg, "tag:Player");
  EXPECT_FALSE(cmds[2].hasYaw);
  EXPECT_EQ(cmds[3].arg, "Big Car");
  EXPECT_EQ(cmds[3].pos, glm::vec3(4.f, 5.f, 6.f));
  EXPECT_FLOAT_EQ(cmds[3].yaw, 90.f);
  EXPECT_EQ(cmds[4].arg, "Some Thing");
  for (const char* bad : {"keyhold W", "keyhold Banana 1", "keyhold W -1", "waitfor 3",
                          "waitfor Thing", "place Thing 1 2", "place Thing a b c", "report"}) {
    EXPECT_FALSE(ScriptRunner::Parse(bad, "s.txt", cmds, error)) << bad;
    EXPECT_NE(error.find("s.txt:1: "), std::string::npos) << error;
  }
}

TEST_F(ScriptCommandTest, ReportLines) {
  GameObject* box = GameObject::Create("Crate");
  box->transform()->SetPosition({1.f, 2.5f, -3.25f});
  box->transform()->SetEulerAngles({0.f, 90.f, 0.f});
  GameObject* body = GameObject::Create("Ball");
  body->tag = "Respawn";
  // Gravity is off so that the frame stepped below adds no fall to the speed: 3 and 4 along two
  // axes must still report as 5.00.
  body->AddComponent<Rigidbody>()->SetUseGravity(false);
  body->GetComponent<Rigidbody>()->SetVelocity({3.f, 0.f, 4.f});
  GameObject* canvas = GameObject::Find("Canvas");
  Widgets::CreateText("Label", canvas->transform(), "Say \"hi\"\nthen go");
  Widgets::CreateInputField("Field", canvas->transform(), "name")->text = "Budi";
  GameObject* hidden = GameObject::Create("Hidden");
  hidden->SetActive(false);
  auto ctl = std::make_shared<AnimatorController>();
  // The clip writes no pose because only the state's name is reported; the space in "Dance 7"
  // shows that the name is printed whole.
  ctl->AddLayer("Base").AddState("Dance 7", Motion(AnimationClip::Bake(
                                                "D7", 1.f, true, 30.f,
                                                [](float, AnimationClip::PoseWriter&) {})));
  GameObject* dancer = GameObject::Create("Dancer");
  // The Animator sits on a child while the report asks for the parent, so ReportLine has to search
  // below the named object.
  auto* animator = GameObject::Create("Model", dancer->transform())->AddComponent<Animator>();
  animator->controller = ctl;
  animator->Rebind();
  Frames(1);
  EXPECT_EQ(ScriptRunner::ReportLine("Crate"), "report Crate active=1 pos=1.00,2.50,-3.25 yaw=90.0");
  // Compares only the first 28 characters, up to the space after active=1, since the moving ball's
  // position is not of interest here.
  EXPECT_EQ(ScriptRunner::ReportLine("tag:Respawn").substr(0, 28), "report tag:Respawn active=1 ");
  EXPECT_NE(ScriptRunner::ReportLine("Ball").find(" speed=5.00"), std::string::npos);
  // An inactive object is still found and reported with active=0; "missing" is kept for names that
  // match nothing.
  EXPECT_EQ(ScriptRunner::ReportLine("Hidden"), "report Hidden active=0 pos=0.00,0.00,0.00 yaw=0.0");
  EXPECT_NE(ScriptRunner::ReportLine("Dancer").find(" state=Dance 7"), std::string::npos);
  const std::string label = ScriptRunner::ReportLine("Label");
  // Quotes and line breaks are escaped, which keeps a report on one line for readers that split
  // the output by lines.
  EXPECT_EQ(label.substr(label.find(" text=")), " text=\"Say \\\"hi\\\"\\nthen go\"");
  const std::string field = ScriptRunner::ReportLine("Field");
  EXPECT_EQ(field.substr(field.find(" text=")), " text=\"Budi\"");
  EXPECT_EQ(ScriptRunner::ReportLine("Nobody"), "report Nobody missing");
}

TEST_F(ScriptCommandTest, WaitForPlaceAndKeyHold) {
  GameObject* later = GameObject::Create("Later");
  later->SetActive(false);
  ScriptRunner r = Runner("waitfor Later 5\nkeyhold Space 0.5\nplace Later 7 0 -2 180\n");
  // Ten frames are 0.2 s, well inside the 5 s wait, and the object is still inactive, so the
  // script must be held at its first command.
  Run(r, 10);
  EXPECT_FALSE(r.finished());
  later->SetActive(true);
  Run(r, 3);
  EXPECT_TRUE(Input::GetKey(Key::Space));
  // Forty frames are 0.8 s, enough for the rest of the 0.5 s hold, the key's release and the place
  // command after it.
  Run(r, 40);
  EXPECT_FALSE(Input::GetKey(Key::Space));
  EXPECT_TRUE(r.finished());
  EXPECT_EQ(later->transform()->position(), glm::vec3(7.f, 0.f, -2.f));
  EXPECT_NEAR(later->transform()->eulerAngles().y, 180.f, 1e-3f);

  // A body is moved with it and stopped.
  GameObject* ball = GameObject::Create("Ball");
  ball->AddComponent<SphereCollider>();
  auto* rb = ball->AddComponent<Rigidbody>();
  rb->SetVelocity({0.f, -3.f, 0.f});
  ScriptRunner p = Runner("place Ball 0 10 0\n");
  Run(p, 2);
  EXPECT_NEAR(ball->transform()->position().y, 10.f, 0.05f);
  // The fall of 3 must be gone. Two frames of 0.02 s at a gravity of 9.81 add only about 0.39, so
  // the limit of 0.5 leaves room for that and no more.
  EXPECT_GT(rb->velocity().y, -0.5f);

  // Timing out fails the run and names the object, once both the simulated and the wall-clock
  // half second have passed (a service's answer comes on the wall clock).
  ScriptRunner never = Runner("waitfor Ghost 0.5\n");
  const auto start = std::chrono::steady_clock::now();
  // Sixty frames are 1.2 simulated seconds but can run in far less real time, so the loop below
  // keeps stepping until the wait fails, giving up after 30 real seconds.
  Run(never, 60);
  while (!never.failed() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) Run(never, 1);
  ASSERT_TRUE(never.failed());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_NE(never.error().find("'Ghost' did not become active within 0.50 s"), std::string::npos)
      << never.error();
}

}  // namespace
}  // namespace pelangi
