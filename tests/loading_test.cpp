/*
 * Steps the loading screen through fixed frames of 1/60 s and checks what it shows, when, and
 * which adverts it asks for. The fixture registers a Play and a Menu scene; Start loads Menu,
 * whose builder makes the screen, and the tests then read the LoadingManager that Instance
 * returns. Later loads go through SceneLoading, and the same manager has to live through them.
 * Advert state outlives a test, so it is reset both before and after.
 */
#include <gtest/gtest.h>

#include <map>

#include "ads/app_open.h"
#include "ads/interstitial.h"
#include "content/scenes/menu/loading_screen.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/engine/ui.h"
#include "shell/loading_manager.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

constexpr float kDt = 1.f / 60.f;

class LoadingTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ads::MobileAds::Reset();
    ads::MobileAds::Configure("latency=0.5");
    SceneManager::Register("Play", [] { GameObject::Create("PlayThing"); });
    // Captures this because the builder reads setupAds_ each time the scene is built, not when it
    // is registered. A later LoadMenu therefore builds with the flag Start was given.
    SceneManager::Register("Menu", [this] {
      content::BuildLoadingScreen(setupAds_);
      GameObject::Create("MenuThing");
    });
  }
  void TearDown() override {
    EngineTest::TearDown();
    ads::MobileAds::Reset();
  }
  LoadingManager* Start(bool setupAds = false) {
    // Set before LoadScene, whose Menu builder reads it. The screen exists as soon as LoadScene
    // returns, so Instance can be asked at once.
    setupAds_ = setupAds;
    SceneManager::LoadScene("Menu");
    return LoadingManager::Instance();
  }
  bool setupAds_ = false;
};

TEST_F(LoadingTest, StartupRingPhrasesAdvertAndFade) {
  LogCapture log;
  LoadingManager* lm = Start();
  ASSERT_NE(lm, nullptr);
  std::map<std::string, double> firstSeen;
  // Below zero means not seen yet; both are times in seconds, clear being counted from komplit.
  double komplit = -1, clear = -1;
  const double t0 = Time::time + kDt;  // the routine starts in the first frame
  // Twelve seconds cover the 8 s ring and the 2 s fade, with 2 s to spare.
  for (int i = 0; i < 60 * 12; ++i) {
    Engine::StepFrame(kDt);
    double t = Time::time - t0;
    // Keeps only the first frame of each phrase; later frames with the same text leave the time
    // alone.
    if (!firstSeen.count(lm->loadingInfo->text)) firstSeen[lm->loadingInfo->text] = t;
    if (komplit < 0 && log.Contains("Komplit")) {
      komplit = t;
      EXPECT_FALSE(lm->LoadingPanel->activeSelf());
      EXPECT_NEAR(lm->screenFade->color.a, 1.f, 0.02f) << "opaque at once";
    }
    if (komplit >= 0 && clear < 0 && lm->screenFade->color.a <= 0.f) clear = t - komplit;
  }
  // A phrase that never appeared reads as 0 from the map, far outside the tolerance, so it fails
  // here too.
  EXPECT_NEAR(firstSeen["Preparing..."], 2.72, 0.03);
  EXPECT_NEAR(firstSeen["Please wait..."], 5.44, 0.03);
  EXPECT_NEAR(firstSeen["Complete"], 7.84, 0.03);
  EXPECT_NEAR(komplit, 8.0, 0.03);
  EXPECT_NEAR(clear, 2.0, 0.05);
  EXPECT_EQ(lm->percent->text, "99%") << "the final step does not write 100%";
  EXPECT_FLOAT_EQ(lm->circle->fillAmount, 1.f);
  EXPECT_TRUE(log.Contains("Komplit 2"));
  EXPECT_TRUE(log.Contains("Showing app open ad.")) << "asked for the loaded app-open ad";
}

TEST_F(LoadingTest, RingThatStartsAboveZeroFillsFromThere) {
  setupAds_ = false;
  {
    ConstructionScope scope;
    content::BuildLoadingScreen(false);
  }
  LoadingManager* lm = LoadingManager::Instance();
  ASSERT_NE(lm, nullptr);
  // Set before the first frame, so the ring's routine finds it when it starts.
  lm->circle->fillAmount = 0.5f;
  RunFor(4.f + kDt);
  // Half of the 8 s fill has passed, so half of the remaining 0.5 is added: 0.5 + 0.25 = 0.75. A
  // ring that began again from zero would show 0.5.
  EXPECT_NEAR(lm->circle->fillAmount, 0.75f, 0.01f);
  RunFor(4.1f);
  EXPECT_FLOAT_EQ(lm->circle->fillAmount, 1.f);
}

TEST_F(LoadingTest, PlayLoadShowsThePanelAtLeastThreeAndAThirdSeconds) {
  LoadingManager* lm = Start(/*setupAds=*/true);
  Frames(2);
  EXPECT_FALSE(lm->LoadingPanel->activeSelf());
  const double start = Time::time;
  SceneLoading::LoadPlay();
  EXPECT_TRUE(lm->prossesLoading);
  EXPECT_TRUE(lm->LoadingPanel->activeSelf());
  double closed = -1;
  bool sawBelow100 = false;
  // Ends at the first frame with the flag down; the 6 s limit keeps a load that never finishes
  // from hanging the test.
  for (int i = 0; i < 60 * 6 && closed < 0; ++i) {
    Engine::StepFrame(kDt);
    if (lm->prossesLoading && lm->CurrentLerpPercentage < 100.f) sawBelow100 = true;
    if (!lm->prossesLoading) closed = Time::time - start;
  }
  EXPECT_EQ(SceneManager::ActiveSceneName(), "Play");
  EXPECT_TRUE(sawBelow100);
  // 1 / 0.3 is about 3.33 s, and the tolerance of 0.05 s is three frames.
  EXPECT_NEAR(closed, 1.0 / 0.3, 0.05);
  EXPECT_FALSE(lm->LoadingPanel->activeSelf());
  EXPECT_EQ(lm->percent->text, "0%");
  EXPECT_FLOAT_EQ(lm->circle->fillAmount, 0.f);
  EXPECT_NE(GameObject::Find("LoadingManager"), nullptr) << "survives the load";
}

TEST_F(LoadingTest, LerpReachesExactlyOneHundredOnlyWhenDoneAndTimeIsUp) {
  LoadingManager* lm = Start(true);
  Frames(1);
  lm->prossesLoading = true;
  lm->ActualLoadPercentage = 90.f;  // load not done: 90 % of progress
  // The wait starts from zero here and 5 s is more than the 3.33 s minimum, so only the unfinished
  // load can hold the flag up.
  lm->m_Time = 0.f;
  RunFor(5.f);
  EXPECT_TRUE(lm->prossesLoading) << "90 never equals 100";
  EXPECT_FLOAT_EQ(lm->CurrentLerpPercentage, 90.f);
  lm->ActualLoadPercentage = 100.f;
  Frames(1);
  EXPECT_FALSE(lm->prossesLoading);
}

TEST_F(LoadingTest, MenuLoadAsksInterstitialFirstAndEndsClear) {
  LogCapture log;
  LoadingManager* lm = Start();
  RunFor(11.f);  // start-up ring, app-open shown; close it
  ASSERT_TRUE(Press("AdClose"));
  SceneLoading::LoadPlay();
  RunFor(4.f);
  ASSERT_EQ(SceneManager::ActiveSceneName(), "Play");
  // Cleared so that the first message afterwards is the first one of the menu load. Either reply
  // will do, since both show that the advert was asked for.
  log.Clear();
  SceneLoading::LoadMenu();
  auto texts = log.texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_TRUE(texts.front() == "Showing interstitial ad." ||
              texts.front() == "Interstitial ad is not ready yet.")
      << "asked at the start of the load, got: " << texts.front();
  EXPECT_EQ(SceneManager::ActiveSceneName(), "Play") << "the load has only started";
  RunFor(3.f);
  EXPECT_EQ(SceneManager::ActiveSceneName(), "Menu");
  EXPECT_LE(lm->screenFade->color.a, 0.f) << "the overlay ends clear";
  // Building Menu again makes a second loading screen. The surviving manager has to be the old
  // one, as lm and the running load belong to it.
  EXPECT_EQ(LoadingManager::Instance(), lm) << "the reloaded copy removed itself";
  EXPECT_EQ(FindObjectsOfType<LoadingManager>().size(), 1u);
}

TEST_F(LoadingTest, SetupAdsSwitchesAdvertsOff) {
  LogCapture log;
  LoadingManager* lm = Start(true);
  // Longer than the 8 s ring, at whose end the app-open advert would have been asked for.
  RunFor(10.f);
  EXPECT_FALSE(lm->TavelinAds->activeSelf());
  EXPECT_FALSE(lm->LoadingPanel->activeSelf());
  SceneLoading::LoadPlay();
  RunFor(4.f);
  SceneLoading::LoadMenu();
  RunFor(2.f);
  // The two phrases cover both answers to a request, shown or not ready, over the start-up and
  // both loads.
  EXPECT_FALSE(log.ContainsSubstring("ad is not ready"));
  EXPECT_FALSE(log.ContainsSubstring("Showing"));
}

}  // namespace
}  // namespace pelangi
