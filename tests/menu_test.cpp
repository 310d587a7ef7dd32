/*
 * Builds the student menu, the settings screen and the click player from plain objects in a test
 * engine, then drives them by direct calls, presses on named buttons, injected keys and simulated
 * time. Checks read three places: the live objects, the stored settings and the captured log. The
 * second fixture adds a camera, a music source and the settings canvas to what the first can
 * build. Stored settings, ad configuration, master volume and the menu's isInitialized flag are
 * static and outlast Engine::Reset, so tests that rebuild the scene rely on what was stored, and
 * the fixtures put the rest back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/engine/device.h"
#include "platform/engine/ui.h"
#include "platform/engine/audio.h"
#include "content/scenes/menu/settings_screen.h"
#include "platform/engine/render.h"
#include "shell/menu_manager.h"
#include "shell/settings_screen.h"
#include "shell/sound_manager.h"
#include "shell/settings_keys.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

class MenuTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ads::MobileAds::Reset();
    // The rewarded tests run a full second before they look at the ad, which leaves room for this
    // load delay. Raise it and those waits must grow too.
    ads::MobileAds::Configure("latency=0.2");
    // The flag belongs to the class, not to a menu object, so it carries over from one test to the
    // next in the same process. Cleared here, the first menu of each test goes through the
    // once-per-run initialisation.
    MenuManager::isInitialized = false;
  }
  // The engine goes down first and the ads are reset after it, so a setting such as "fill=0" made
  // inside one test does not reach the next.
  void TearDown() override {
    EngineTest::TearDown();
    ads::MobileAds::Reset();
  }
  // A menu with n characters and its buttons as plain objects.
  MenuManager* Make(int n, bool setupAds = false) {
    // Lives until the return, so it covers both the creation of the menu component and the filling
    // of its references, which happens afterwards.
    ConstructionScope scope;
    GameObject* root = GameObject::Create("Menu");
    auto* m = root->AddComponent<MenuManager>();
    m->setupAds = setupAds;
    auto child = [&](const char* name) { return GameObject::Create(name, root->transform()); };
    m->PrefButton = child("PrefButton");
    m->NextButton = child("NextButton");
    m->SelectButton = child("SelectButton");
    m->BuyButton = child("BuyButton");
    m->AdsNotReady = child("AdsNotReady");
    // Starts hidden, so a test that finds it shown knows the menu itself switched it on.
    m->AdsNotReady->SetActive(false);
    m->homePanel = child("homePanel");
    m->garagePanel = child("garagePanel");
    m->scenePanel = child("scenePanel");
    GameObject* canvas = Widgets::CreateCanvas("Canvas");
    m->CarNumber = Widgets::CreateText("CarNumber", canvas->transform(), "");
    m->SpawnPoint = child("SpawnPoint")->transform();
    // Names run from Student0 to Student(n-1), so a model's name tells which index is on show. The
    // Showroom tag is set on the model when its template is built, which lets tests count how many
    // stand there at once.
    for (int i = 0; i < n; ++i)
      m->characters.push_back(std::make_shared<Template>(
          Template{"Student" + std::to_string(i), [](GameObject& go) { go.tag = "Showroom"; }}));
    return m;
  }
  // An unset reference counts as hidden, so a false result alone does not prove that the button
  // exists.
  static bool Shown(const Ref<GameObject>& go) { return go && go->activeSelf(); }
};

// Pages two steps more than there are students in both directions. With n = 2, four NextCar calls
// end at index 1, and four PrevCar calls end at 0. With n = 1 neither paging button may ever
// appear.
TEST_F(MenuTest, PagingButtonsForOneTwoAndManyCharacters) {
  struct Case {
    int n;
    bool nextAtStart, prevAtEnd;
  };
  for (Case c : {Case{1, false, false}, Case{2, true, true}, Case{5, true, true}}) {
    // Removes the menu and model of the previous case; otherwise the count of Showroom objects
    // would include them.
    Engine::Reset();
    MenuManager* m = Make(c.n, true);
    Frames(1);
    EXPECT_EQ(m->CarNumber->text, "0");
    EXPECT_FALSE(Shown(m->PrefButton)) << c.n;
    EXPECT_EQ(Shown(m->NextButton), c.nextAtStart) << c.n;
    for (int i = 0; i < c.n + 2; ++i) m->NextCar();  // past the end: nothing
    Frames(1);
    EXPECT_EQ(m->CharacterID, c.n - 1);
    EXPECT_EQ(m->CarNumber->text, std::to_string(c.n - 1));
    EXPECT_FALSE(Shown(m->NextButton)) << c.n;
    EXPECT_EQ(Shown(m->PrefButton), c.prevAtEnd) << c.n;
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("Showroom").size(), 1u) << "one shown model";
    for (int i = 0; i < c.n + 2; ++i) m->PrevCar();
    EXPECT_EQ(m->CharacterID, 0);
  }
}

// The test stores CharacterDR(2) but not Character(2). Student 2 is therefore offered for
// selection when reached from 1 and for buying when reached from 3; the step on to 3 and back
// exists to make that second visit a backward one.
TEST_F(MenuTest, ForwardPagingHonoursCharacterDRBackwardDoesNot) {
  StoredSettings::SetInt(keys::CharacterDR(2), 3);
  MenuManager* m = Make(4);
  Frames(1);
  m->NextCar();
  EXPECT_TRUE(Shown(m->BuyButton)) << "1 is locked";
  m->NextCar();
  EXPECT_TRUE(Shown(m->SelectButton)) << "2 counts as unlocked going forward";
  EXPECT_FALSE(Shown(m->BuyButton));
  m->NextCar();
  m->PrevCar();
  EXPECT_TRUE(Shown(m->BuyButton)) << "but not going back";
  EXPECT_FALSE(Shown(m->SelectButton));
}

TEST_F(MenuTest, SetupAdsMakesEveryCharacterSelectable) {
  MenuManager* m = Make(3, true);
  Frames(1);
  m->NextCar();
  m->NextCar();
  EXPECT_TRUE(Shown(m->SelectButton));
  m->SelectCar();
  EXPECT_EQ(StoredSettings::GetInt(keys::kCharacterID), 2);
  // Selecting also stores 3 for the student, the same value that a fully watched rewarded ad
  // leaves.
  EXPECT_EQ(StoredSettings::GetInt(keys::Character(2)), 3);
  m->NextCar();  // nothing past the end
  // Moves the view to 1 without storing anything. Without this step the menu would already stand
  // on 2 and NoSelectCar would have nothing to undo.
  m->PrevCar();
  m->NoSelectCar();
  EXPECT_EQ(m->CharacterID, 2) << "back to the stored selection";
}

// "MY STUDENT" after paging: the showroom agrees with the stored selection again, so SELECT
// stores the student the player sees.
TEST_F(MenuTest, MyStudentShowsTheSelectedStudentAgain) {
  // `selected` is stored with SelectCar, `pagedTo` is where the player wanders afterwards, and the
  // two flags are the paging buttons expected once back on `selected`. With four students, index 3
  // is the last, so it has a previous button but no next one.
  struct Case {
    int selected, pagedTo;
    bool prev, next;
  };
  // Keep `selected` rising from case to case. The stored selection survives Engine::Reset, so the
  // third menu opens on 1, and the first loop below pages forward only: 1 to 3 works, while a
  // lower target would never be reached.
  for (Case c : {Case{0, 3, false, true}, Case{1, 3, true, true}, Case{3, 0, true, false}}) {
    Engine::Reset();
    MenuManager* m = Make(4, true);
    Frames(1);
    while (m->CharacterID < c.selected) m->NextCar();
    m->SelectCar();
    while (m->CharacterID < c.pagedTo) m->NextCar();
    while (m->CharacterID > c.pagedTo) m->PrevCar();
    m->TombolMyStudent();
    Frames(1);
    EXPECT_EQ(m->CharacterID, c.selected);
    EXPECT_EQ(m->CarNumber->text, std::to_string(c.selected));
    ASSERT_TRUE(m->Player);
    EXPECT_EQ(m->Player->name, "Student" + std::to_string(c.selected));
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("Showroom").size(), 1u);
    EXPECT_EQ(Shown(m->PrefButton), c.prev) << c.selected;
    EXPECT_EQ(Shown(m->NextButton), c.next) << c.selected;
    EXPECT_TRUE(Shown(m->SelectButton));
    // Selecting again proves that the menu's index moved back along with the picture. Had only the
    // model changed, this would store `pagedTo`.
    m->SelectCar();
    EXPECT_EQ(StoredSettings::GetInt(keys::kCharacterID), c.selected);
  }
}

// ---- the settings screen ----------------------------------------------------------------------

class SettingsScreenTest : public MenuTest {
 protected:
  // Volume and renderer settings are static and not tied to the scene, so the values pressed in a
  // test would otherwise still hold in the next one.
  void TearDown() override {
    MenuTest::TearDown();
    Audio::masterVolume = 1.f;
    Renderer::SetShadowMapSize(1024);
    Renderer::SetAntiAliasing(Renderer::kDefaultAntiAliasing);
  }
  // The screen with what it acts on: the main camera, the music and, when given, the menu.
  void Build(MenuManager* menu = nullptr) {
    // The camera's 900 and the music's 0.6 are the scene's own values, chosen apart from what the
    // screen offers, so a test can tell a scaled or restored value from an untouched one: music at
    // 90% must give 0.6 * 0.9 = 0.54.
    ConstructionScope scope;
    GameObject* cam = GameObject::Create("MainCamera");
    cam->tag = "MainCamera";
    camera = cam->AddComponent<Camera>();
    camera->farClipPlane = 900.f;
    GameObject* sound = GameObject::Create("SoundManager");
    music = sound->AddComponent<AudioSource>();
    music->volume = 0.6f;
    sound->AddComponent<SoundManager>();
    GameObject* canvas = Widgets::CreateCanvas("SettingsCanvas");
    content::BuildSettingsButton(canvas->transform(),
                                 content::BuildSettingsScreen(canvas->transform(), menu));
  }
  // Searches the list instead of using a typed getter, so the exact stored text can be compared
  // and a missing key is told apart from a stored zero.
  static std::string Stored(const std::string& key) {
    for (auto& e : StoredSettings::List())
      if (e.key == key) return e.value;
    return "(absent)";
  }
  // The Controller row shows its value on the button's own Text child, the other rows on an object
  // named after the row plus "Value". A missing value object gives "(no row)", but the Controller
  // button must exist when it is asked for.
  static std::string Shows(const std::string& row) {
    GameObject* value = row == "Controller" ? GameObject::Find("TombolControls")->transform()->Find("Text")->gameObject()
                                            : GameObject::Find(row + "Value");
    return value ? value->GetComponent<Text>()->text : "(no row)";
  }
  Ref<Camera> camera;
  Ref<AudioSource> music;
};

TEST_F(SettingsScreenTest, EachValueIsStoredAndAppliedAtOnce) {
  Build();
  Frames(1);
  ASSERT_TRUE(Press("TombolSettings"));
  ASSERT_NE(GameObject::Find("SettingsPanel"), nullptr) << "open";
  // `key` is the stored name and `row` the name on the screen; they can differ, as with farClip
  // and ViewDistance. `applied` checks the live engine value, so storing without applying fails.
  struct Case {
    const char* button;
    const char* key;
    const char* stored;
    const char* row;
    const char* shows;
    std::function<bool()> applied;
  };
  // One continuous sequence on one screen: every press starts from the state the previous one
  // left, so rows cannot be reordered or dropped freely. View distance goes from Auto to 150 m and
  // back, which removes the key and returns the camera to 900. Shadows is pressed up twice and
  // goes Off, then On again.
  const Case cases[] = {
      {"TombolDown_SoundVolume", "SoundVolume", "0.9", "SoundVolume", "90%",
       [] { return std::abs(Audio::masterVolume - 0.9f) < 1e-4f; }},
      {"TombolUp_SoundVolume", "SoundVolume", "1", "SoundVolume", "100%",
       [] { return Audio::masterVolume == 1.f; }},
      {"TombolUp_SoundVolume", "SoundVolume", "1", "SoundVolume", "100%",  // stops at the top
       [] { return Audio::masterVolume == 1.f; }},
      {"TombolDown_MusicVolume", "MusicVolume", "0.9", "MusicVolume", "90%",
       [&] { return std::abs(music->volume - 0.54f) < 1e-4f; }},  // of the scene's 0.6
      {"TombolUp_ViewDistance", "farClip", "150", "ViewDistance", "150 m",
       [&] { return camera->farClipPlane == 150.f; }},
      {"TombolDown_ViewDistance", "farClip", "(absent)", "ViewDistance", "Auto",
       [&] { return camera->farClipPlane == 900.f; }},  // the camera's own again
      {"TombolDown_RenderScale", "RenderScale", "0.67", "RenderScale", "67%",  // from the default 75%
       [] { return std::abs(Renderer::renderScale() - 0.67f) < 1e-4f; }},
      {"TombolUp_Shadows", "Shadows", "0", "Shadows", "Off",
       [] { return Renderer::shadowMapSize() == 0; }},
      {"TombolUp_Shadows", "Shadows", "1", "Shadows", "On",
       [] { return Renderer::shadowMapSize() > 0; }},
      {"TombolUp_AntiAliasing", "AntiAliasing", "filter", "AntiAliasing", "Smooth",  // from the default Off
       [] { return Renderer::antiAliasing() == AntiAliasing::Filter; }},
      {"TombolUp_AntiAliasing", "AntiAliasing", "msaa2", "AntiAliasing", "MSAA 2x",
       [] { return Renderer::antiAliasing() == AntiAliasing::Msaa2x; }},
      {"TombolDown_AntiAliasing", "AntiAliasing", "filter", "AntiAliasing", "Smooth",
       [] { return Renderer::antiAliasing() == AntiAliasing::Filter; }},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Press(c.button)) << c.button;
    EXPECT_EQ(Stored(c.key), c.stored) << c.button;
    EXPECT_EQ(Shows(c.row), c.shows) << c.button;
    EXPECT_TRUE(c.applied()) << c.button;
  }
  // The control scheme has one chooser, the controls page, opened from its row.
  EXPECT_EQ(Shows("Controller"), "Steering wheel");
  ASSERT_TRUE(Press("TombolControls"));
  ASSERT_NE(GameObject::Find("controlsPanel"), nullptr);
  ASSERT_TRUE(Press("ControllerTilt"));
  EXPECT_EQ(Stored("Controller"), "Tilt");
  ASSERT_TRUE(Press("TombolCloseControls"));
  Frames(1);
  EXPECT_EQ(GameObject::Find("controlsPanel"), nullptr);
  EXPECT_EQ(Shows("Controller"), "Tilt");
  // The next run starts with them in effect and on the screen.
  ASSERT_TRUE(Press("TombolDown_MusicVolume"));
  // Closing and reopening the same data folder makes the second half read what was really saved,
  // not values still held in memory.
  StoredSettings::Close();
  Engine::Reset();
  // A known start, so the 0.3 expected below has to come from the stored setting.
  Audio::masterVolume = 1.f;
  StoredSettings::Open(data_.path());
  StoredSettings::SetFloat(keys::kSoundVolume, 0.3f);  // as set from outside the screen
  Build();
  Frames(1);
  EXPECT_FLOAT_EQ(Audio::masterVolume, 0.3f);
  // The table left music at 0.9 and the extra press took it to 0.8. The new source starts at 0.6
  // again, so the result is 0.48; the percentage scales the scene's volume and does not pile up on
  // earlier scaling.
  EXPECT_NEAR(music->volume, 0.6f * 0.8f, 1e-4f);
  ASSERT_TRUE(Press("TombolSettings"));
  EXPECT_EQ(Shows("Controller"), "Tilt");
  EXPECT_EQ(Shows("SoundVolume"), "30%");
  ASSERT_TRUE(Press("TombolCloseSettings"));
  EXPECT_EQ(GameObject::Find("SettingsPanel"), nullptr) << "closed";
}

TEST_F(SettingsScreenTest, ResetProgressAsksBeforeItDeletes) {
  StoredSettings::SetInt(keys::Character(2), keys::kUnlocked);
  StoredSettings::SetInt(keys::Card(0), keys::kUnlocked);
  StoredSettings::SetString(keys::kUsername, "Budi");
  MenuManager* menu = Make(3);
  Build(menu);
  Frames(1);
  StoredSettings::SetFloat(keys::kSoundVolume, 0.5f);
  // Leaves the menu on student 2, unlocked above, so the return to 0 after the reset is a visible
  // change.
  menu->NextCar();
  menu->NextCar();
  menu->SelectCar();
  // Counted after SelectCar, which stores settings of its own. From here the number must hold
  // until the reset is confirmed.
  const size_t before = StoredSettings::List().size();
  ASSERT_TRUE(Press("TombolSettings"));
  ASSERT_TRUE(Press("TombolResetProgress"));
  EXPECT_NE(GameObject::Find("ResetConfirm"), nullptr) << "it asks first";
  EXPECT_EQ(StoredSettings::List().size(), before);
  ASSERT_TRUE(Press("TombolResetCancel"));
  EXPECT_EQ(GameObject::Find("ResetConfirm"), nullptr);
  EXPECT_EQ(StoredSettings::List().size(), before) << "cancel deletes nothing";

  ASSERT_TRUE(Press("TombolResetProgress"));
  ASSERT_TRUE(Press("TombolResetConfirm"));
  EXPECT_EQ(GameObject::Find("ResetConfirm"), nullptr);
  // Everything is gone but the first student, who is everyone's, and the menu shows that one.
  std::vector<std::string> left;
  for (auto& e : StoredSettings::List()) left.push_back(e.key + "=" + e.value);
  // Compares the whole list, so a key that survives the reset by mistake fails the test and is
  // printed by name.
  EXPECT_EQ(left, (std::vector<std::string>{"Character0=3", "CharacterID=0"}));
  EXPECT_EQ(menu->CharacterID, 0);
  EXPECT_EQ(menu->CarNumber->text, "0");
  EXPECT_TRUE(Shown(menu->SelectButton));
  EXPECT_EQ(Audio::masterVolume, 1.f) << "the defaults are in effect again";
  EXPECT_EQ(Shows("SoundVolume"), "100%");
}

// The first menu of the run overwrites the stored selection 2 with 0 and unlocks student 0. The
// second menu, built after Engine::Reset in the same run, must keep the 2. The rest checks that
// the H key wipes the settings only with the debug variable set and no text being typed.
TEST_F(MenuTest, InitialisationOncePerRunAndTheDebugWipe) {
  StoredSettings::SetInt(keys::kCharacterID, 2);
  Make(3, true);
  Frames(1);
  EXPECT_EQ(StoredSettings::GetInt(keys::kCharacterID), 0);
  EXPECT_EQ(StoredSettings::GetInt(keys::Character(0)), 3);
  StoredSettings::SetInt(keys::kCharacterID, 2);
  Engine::Reset();  // the menu is built again in the same run
  MenuManager* m = Make(3, true);
  Frames(1);
  EXPECT_EQ(m->CharacterID, 2) << "the selection is not reset within a run";

  // Holds the key for one frame and releases it for another, so the next call counts as a new
  // press.
  auto pressH = [] {
    Input::InjectKey(Key::H, true);
    Frames(1);
    Input::InjectKey(Key::H, false);
    Frames(1);
  };
  // The shell that runs the tests may have the variable set already.
  unsetenv("PELANGI_DEBUG_KEYS");
  pressH();
  EXPECT_FALSE(StoredSettings::List().empty()) << "a player's H wipes nothing";
  setenv("PELANGI_DEBUG_KEYS", "1", 1);
  TouchKeyboard::Open();  // typing into a field
  pressH();
  EXPECT_FALSE(StoredSettings::List().empty()) << "an h typed into a name wipes nothing";
  TouchKeyboard::Close();
  // Capture starts right before the press that wipes, so the single line expected below belongs to
  // the wipe.
  LogCapture log;
  pressH();
  // The environment is shared by the whole process, so the variable is removed before later code
  // can see an H press with it on.
  unsetenv("PELANGI_DEBUG_KEYS");
  EXPECT_TRUE(StoredSettings::List().empty());
  EXPECT_EQ(log.lines().size(), 1u);
  // isInitialized is not cleared here, so this menu counts as a later one in the same run and does
  // not unlock student 0 again.
  Engine::Reset();
  Make(3, false);
  Frames(1);
  EXPECT_NE(StoredSettings::GetInt(keys::Character(0)), 3) << "locked until the next app start";
}

TEST_F(MenuTest, RewardedUnlockEarnedAndClosedEarly) {
  LogCapture log;
  MenuManager* m = Make(3);
  RunFor(1.f);
  ASSERT_NE(m->_rewardedAd, nullptr);
  m->NextCar();
  ASSERT_TRUE(Shown(m->BuyButton));

  // Closed after 5 s: nothing unlocked, a new ad loads.
  m->TombolrewardedPlayer();
  EXPECT_TRUE(m->rewardedPlayer);
  RunFor(5.f);
  ASSERT_TRUE(Press("AdClose"));
  // Long enough for the replacement ad to load after the close; the pointer is then read afresh
  // from the menu.
  RunFor(1.f);
  EXPECT_FALSE(log.Contains("Rewarded ad granted"));
  EXPECT_TRUE(log.Contains("Rewarded ad full screen content closed."));
  EXPECT_NE(StoredSettings::GetInt(keys::Character(1)), 3);
  // An early close leaves the flag set; after the grant further down it is false.
  EXPECT_TRUE(m->rewardedPlayer);
  ASSERT_NE(m->_rewardedAd, nullptr);
  EXPECT_TRUE(m->_rewardedAd->CanShowAd()) << "the next one is loaded";

  // Watched to the end: unlocked, selected and stored.
  m->TombolrewardedPlayer();
  // Runs past the end of the ad. Nothing presses AdClose this time, so the grant comes from the
  // elapsed time alone.
  RunFor(15.5f);
  EXPECT_TRUE(log.Contains("Rewarded ad granted"));
  EXPECT_FALSE(m->rewardedPlayer);
  EXPECT_EQ(StoredSettings::GetInt(keys::Character(1)), 3);
  EXPECT_EQ(StoredSettings::GetInt(keys::kCharacterID), 1);
  EXPECT_TRUE(Shown(m->SelectButton)) << "an unlocked character offers select, not another ad";
  EXPECT_FALSE(Shown(m->BuyButton));
}

TEST_F(MenuTest, RewardedNotReadyShowsThePanel) {
  // Must come before the menu is built, so that its very first load already fails.
  ads::MobileAds::Configure("fill=0");
  LogCapture log;
  MenuManager* m = Make(2);
  RunFor(1.f);
  EXPECT_TRUE(log.Contains("Rewarded ad failed to load"));
  m->NextCar();
  m->TombolrewardedPlayer();
  EXPECT_TRUE(log.Contains("Rewarded ad is not ready yet."));
  EXPECT_TRUE(Shown(m->AdsNotReady));
  EXPECT_NE(StoredSettings::GetInt(keys::Character(1)), 3);
}

TEST_F(MenuTest, PlayModeIsStoredBeforeThePlaySceneIsBuilt) {
  std::string seen;
  // Registered once, outside the loop, and still known after each Engine::Reset. The builder reads
  // the setting at the moment the scene is built, so a mode stored too late would show up as a
  // wrong or empty `seen`.
  SceneManager::Register("Play", [&] { seen = StoredSettings::GetString(keys::kGameType); });
  for (bool online : {false, true}) {
    Engine::Reset();
    seen.clear();
    MenuManager* m = Make(1, true);
    Frames(1);
    if (online)
      m->TombolPlayMultiplayer();
    else
      m->TombolPlay();
    // The button only starts the load; the builder runs during the frames that follow.
    EXPECT_TRUE(SceneManager::loading());
    RunFor(0.2f);
    EXPECT_EQ(seen, online ? "Online" : "Offline");
  }
}

TEST_F(MenuTest, LinksOpenTheConfiguredPages) {
  MenuManager* m = Make(1, true);
  Frames(1);
  // Empties the record, so the three calls below account for the whole list and its order.
  App::ClearOpenedUrls();
  m->TombolRate();
  m->TombolMore();
  m->TombolTiktok();
  auto urls = App::openedUrls();
  ASSERT_EQ(urls.size(), 3u);
  // rfind with position 0 can match only at the very start, which makes this a prefix test. The
  // developer page is looked for anywhere in the address instead.
  EXPECT_EQ(urls[0].rfind("market://details?id=", 0), 0u);
  EXPECT_NE(urls[1].find("/store/apps/developer?id="), std::string::npos);
  EXPECT_EQ(urls[2].rfind("https://", 0), 0u);
}

}  // namespace
}  // namespace pelangi

namespace pelangi {
namespace {

TEST_F(MenuTest, ClicksLayerAndFollowTheNewestSoundManager) {
  auto click = AudioClip::Create("Click", 22050, 1, 44100);  // half a second
  // The source's own playback is off, so the one-shot counts reflect clicks. audioSource is not
  // assigned here; the manager has it by the time the tests read it, after a frame.
  auto makeManager = [&](const char* name) {
    GameObject* go = GameObject::Create(name);
    go->AddComponent<AudioSource>()->playOnAwake = false;
    auto* sm = go->AddComponent<SoundManager>();
    sm->clickClip = click;
    return sm;
  };
  SoundManager* first = makeManager("First");
  Frames(1);
  SoundManager::playClick();
  SoundManager::playClick();
  EXPECT_EQ(first->audioSource->oneShotCount(), 2) << "the second does not cut the first";

  MenuManager* m = Make(2, true);
  // The clip lasts 22050 / 44100 = 0.5 s, so these frames together must take longer than that for
  // the count to fall to 0.
  Frames(40);  // both clicks are over
  EXPECT_EQ(first->audioSource->oneShotCount(), 0);
  m->PrevCar();  // before the first: nothing, no sound
  EXPECT_EQ(first->audioSource->oneShotCount(), 0);
  // The menu was never handed a sound manager; its click reaches the current one, and a step that
  // really moves gives exactly one.
  m->NextCar();
  EXPECT_EQ(first->audioSource->oneShotCount(), 1);

  // The first manager still exists, yet after a frame the newer one is current and takes the next
  // click.
  SoundManager* second = makeManager("Second");
  Frames(1);
  EXPECT_EQ(SoundManager::current(), second);
  SoundManager::playClick();
  EXPECT_EQ(second->audioSource->oneShotCount(), 1);
}

}  // namespace
}  // namespace pelangi
