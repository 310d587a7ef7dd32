#include <gtest/gtest.h>

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/engine/device.h"
#include "platform/engine/ui.h"
#include "platform/engine/audio.h"
#include "shell/menu_manager.h"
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
    ads::MobileAds::Configure("latency=0.2");
    MenuManager::isInitialized = false;
  }
  void TearDown() override {
    EngineTest::TearDown();
    ads::MobileAds::Reset();
  }
  // A menu with n characters and its buttons as plain objects.
  MenuManager* Make(int n, bool setupAds = false) {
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
    m->AdsNotReady->SetActive(false);
    m->homePanel = child("homePanel");
    m->garagePanel = child("garagePanel");
    m->scenePanel = child("scenePanel");
    GameObject* canvas = Widgets::CreateCanvas("Canvas");
    m->CarNumber = Widgets::CreateText("CarNumber", canvas->transform(), "");
    m->SpawnPoint = child("SpawnPoint")->transform();
    for (int i = 0; i < n; ++i)
      m->characters.push_back(std::make_shared<Template>(
          Template{"Student" + std::to_string(i), [](GameObject& go) { go.tag = "Showroom"; }}));
    return m;
  }
  static bool Shown(const Ref<GameObject>& go) { return go && go->activeSelf(); }
};

TEST_F(MenuTest, PagingButtonsForOneTwoAndManyCharacters) {
  struct Case {
    int n;
    bool nextAtStart, prevAtEnd;
  };
  for (Case c : {Case{1, false, false}, Case{2, true, true}, Case{5, true, true}}) {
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
  EXPECT_EQ(StoredSettings::GetInt(keys::Character(2)), 3);
  m->NextCar();  // nothing past the end
  m->PrevCar();
  m->NoSelectCar();
  EXPECT_EQ(m->CharacterID, 2) << "back to the stored selection";
}

// "MY STUDENT" after paging: the showroom agrees with the stored selection again, so SELECT
// stores the student the player sees.
TEST_F(MenuTest, MyStudentShowsTheSelectedStudentAgain) {
  struct Case {
    int selected, pagedTo;
    bool prev, next;
  };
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
    m->SelectCar();
    EXPECT_EQ(StoredSettings::GetInt(keys::kCharacterID), c.selected);
  }
}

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

  auto pressH = [] {
    Input::InjectKey(Key::H, true);
    Frames(1);
    Input::InjectKey(Key::H, false);
    Frames(1);
  };
  unsetenv("PELANGI_DEBUG_KEYS");
  pressH();
  EXPECT_FALSE(StoredSettings::List().empty()) << "a player's H wipes nothing";
  setenv("PELANGI_DEBUG_KEYS", "1", 1);
  TouchKeyboard::Open();  // typing into a field
  pressH();
  EXPECT_FALSE(StoredSettings::List().empty()) << "an h typed into a name wipes nothing";
  TouchKeyboard::Close();
  LogCapture log;
  pressH();
  unsetenv("PELANGI_DEBUG_KEYS");
  EXPECT_TRUE(StoredSettings::List().empty());
  EXPECT_EQ(log.lines().size(), 1u);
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
  RunFor(1.f);
  EXPECT_FALSE(log.Contains("Rewarded ad granted"));
  EXPECT_TRUE(log.Contains("Rewarded ad full screen content closed."));
  EXPECT_NE(StoredSettings::GetInt(keys::Character(1)), 3);
  EXPECT_TRUE(m->rewardedPlayer);
  ASSERT_NE(m->_rewardedAd, nullptr);
  EXPECT_TRUE(m->_rewardedAd->CanShowAd()) << "the next one is loaded";

  // Watched to the end: unlocked, selected and stored.
  m->TombolrewardedPlayer();
  RunFor(15.5f);
  EXPECT_TRUE(log.Contains("Rewarded ad granted"));
  EXPECT_FALSE(m->rewardedPlayer);
  EXPECT_EQ(StoredSettings::GetInt(keys::Character(1)), 3);
  EXPECT_EQ(StoredSettings::GetInt(keys::kCharacterID), 1);
  EXPECT_TRUE(Shown(m->SelectButton)) << "an unlocked character offers select, not another ad";
  EXPECT_FALSE(Shown(m->BuyButton));
}

TEST_F(MenuTest, RewardedNotReadyShowsThePanel) {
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
    EXPECT_TRUE(SceneManager::loading());
    RunFor(0.2f);
    EXPECT_EQ(seen, online ? "Online" : "Offline");
  }
}

TEST_F(MenuTest, LinksOpenTheConfiguredPages) {
  MenuManager* m = Make(1, true);
  Frames(1);
  App::ClearOpenedUrls();
  m->TombolRate();
  m->TombolMore();
  m->TombolTiktok();
  auto urls = App::openedUrls();
  ASSERT_EQ(urls.size(), 3u);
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
  Frames(40);  // both clicks are over
  EXPECT_EQ(first->audioSource->oneShotCount(), 0);
  m->PrevCar();  // before the first: nothing, no sound
  EXPECT_EQ(first->audioSource->oneShotCount(), 0);
  m->NextCar();
  EXPECT_EQ(first->audioSource->oneShotCount(), 1);

  SoundManager* second = makeManager("Second");
  Frames(1);
  EXPECT_EQ(SoundManager::current(), second);
  SoundManager::playClick();
  EXPECT_EQ(second->audioSource->oneShotCount(), 1);
}

}  // namespace
}  // namespace pelangi
