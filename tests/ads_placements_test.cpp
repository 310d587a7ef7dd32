/*
 * Runs the app open, interstitial, consent and controller components on the test engine and ad
 * SDK, and judges them mainly by the log lines they write. The fixture resets the shared SDK, app
 * state and controller state, and puts a hand-set clock behind ad expiry. Game time and clock time
 * are separate: RunFor lets loads finish, while expiry moves only when a test assigns now_. Tests
 * clear the log just before the step they examine, so what they read afterwards belongs to that
 * step alone.
 */
#include <gtest/gtest.h>

#include "ads/ads_controller.h"
#include "ads/app_open.h"
#include "ads/interstitial.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/engine/ui.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

using namespace std::chrono_literals;

class PlacementTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    AppState::Reset();
    ads::MobileAds::Reset();
    ads::MobileAds::Configure("latency=0.2");
    now_ = ads::Clock::TimePoint(std::chrono::hours(24 * 365 * 50));
    // The lambda reads the member at each call, so assigning now_ takes effect at once.
    ads::Clock::Set([this] { return now_; });
    TavelinMobileAdsController::ResetForTests();
  }
  void TearDown() override {
    EngineTest::TearDown();
    // The clock hook holds this fixture's address, so it must be gone before the fixture is.
    ads::Clock::Set(nullptr);
    ads::MobileAds::Reset();
    AppState::Reset();
  }
  // One second of game time outlasts the 0.2 s latency, so the ad is held on return. A failed load
  // is reported but does not stop the calling test, because ASSERT macros need a void function.
  AppOpen* LoadedAppOpen() {
    auto* a = GameObject::Create("TavelinAds")->AddComponent<AppOpen>();
    RunFor(1.f);
    EXPECT_NE(a->_appOpenAd, nullptr);
    return a;
  }
  ads::Clock::TimePoint now_;
};

// The expiry moment itself counts as expired: at load time plus 4h the ad is refused, at 3h 59m
// 59s it shows. The refusal comes first and must leave the ad held, since the same ad is shown
// afterwards.
TEST_F(PlacementTest, AppOpenExpiresExactlyAtItsExpireTime) {
  LogCapture log;
  AppOpen* a = LoadedAppOpen();
  EXPECT_EQ(a->_expireTime, now_ + 4h);
  now_ = a->_expireTime;
  log.Clear();
  a->ShowAd();
  EXPECT_EQ(log.texts(), std::vector<std::string>{"App open ad is not ready yet."});
  now_ = a->_expireTime - 1s;
  log.Clear();
  a->ShowAd();
  EXPECT_EQ(log.texts(), std::vector<std::string>{"Showing app open ad."});
}

TEST_F(PlacementTest, AppOpenWithNoAdStartsNoLoad) {
  ads::MobileAds::Configure("fill=0");
  LogCapture log;
  auto* a = GameObject::Create("TavelinAds")->AddComponent<AppOpen>();
  RunFor(1.f);
  EXPECT_TRUE(log.ContainsSubstring("App open ad failed to load an ad with error : "));
  log.Clear();
  a->ShowAd();
  // This second gives an unwanted reload time to write its lines, which the comparison of the
  // whole log would catch.
  RunFor(1.f);
  EXPECT_EQ(log.texts(), std::vector<std::string>{"App open ad is not ready yet."});
}

TEST_F(PlacementTest, ForegroundReshowsAFreshAdButNotAnExpiredOne) {
  LogCapture log;
  AppOpen* a = LoadedAppOpen();
  AppState::Notify(false);
  Frames(1);
  log.Clear();
  AppState::Notify(true);
  Frames(2);
  EXPECT_TRUE(log.Contains("App State changed to : Foreground"));
  EXPECT_TRUE(log.Contains("Showing app open ad."));
  // Close it: it is destroyed and a new one loads with a new expiry.
  now_ += 1h;
  log.Clear();
  ASSERT_TRUE(Press("AdClose"));
  RunFor(1.f);
  EXPECT_TRUE(log.Contains("App open ad full screen content closed."));
  EXPECT_TRUE(log.Contains("Destroying app open ad."));
  EXPECT_TRUE(log.Contains("Loading app open ad."));
  ASSERT_NE(a->_appOpenAd, nullptr);
  // Expiry counts from the replacement's own load: with the first load at T, this one loads at
  // T+1h and expires at T+5h.
  EXPECT_EQ(a->_expireTime, now_ + 4h);
  // Expired: the error, and the ad is kept.
  now_ = a->_expireTime + 1s;
  AppState::Notify(false);
  Frames(1);
  log.Clear();
  AppState::Notify(true);
  Frames(2);
  EXPECT_TRUE(log.Contains("App open ad is not ready yet."));
  EXPECT_FALSE(log.Contains("Showing app open ad."));
  EXPECT_NE(a->_appOpenAd, nullptr);
}

TEST_F(PlacementTest, InterstitialNotReadyBeforeItsFirstLoad) {
  LogCapture log;
  auto* i = GameObject::Create("TavelinAds")->AddComponent<Interstitial>();
  // One frame is too short for the 0.2 s latency, so the first request finds no ad.
  Frames(1);  // OnStart asks for the first load
  i->ShowAd();
  EXPECT_TRUE(log.Contains("Interstitial ad is not ready yet."));
  RunFor(1.f);
  log.Clear();
  i->ShowAd();
  EXPECT_TRUE(log.Contains("Showing interstitial ad."));
}

// Whether the SDK is initialized is shared by all controllers. A failed start leaves it false, so
// B tries again; B's success makes C stay silent.
TEST_F(PlacementTest, SecondControllerAfterFailedAndAfterSuccessfulStart) {
  LogCapture log;
  ads::MobileAds::Configure("init=fail");
  GameObject::Create("A")->AddComponent<TavelinMobileAdsController>();
  RunFor(1.f);
  EXPECT_TRUE(log.Contains("Tavelin Mobile Ads initialization failed."));
  EXPECT_FALSE(TavelinMobileAdsController::isInitialized());

  // Only the SDK is reset here; the controller's shared state must carry over from A for the test
  // to mean anything.
  ads::MobileAds::Reset();
  ads::MobileAds::Configure("");
  log.Clear();
  GameObject::Create("B")->AddComponent<TavelinMobileAdsController>();
  RunFor(1.f);
  EXPECT_TRUE(log.Contains("Tavelin Mobile Ads Initializing."));
  EXPECT_TRUE(log.Contains("Tavelin Mobile Ads initialization complete."));
  EXPECT_TRUE(log.ContainsSubstring("Adapter "));
  EXPECT_TRUE(TavelinMobileAdsController::isInitialized());

  log.Clear();
  GameObject::Create("C")->AddComponent<TavelinMobileAdsController>();
  RunFor(1.f);
  EXPECT_TRUE(log.texts().empty()) << "a later controller does nothing";
}

TEST_F(PlacementTest, ConsentFormShownOnlyWhenRequired) {
  {
    ads::MobileAds::Configure("geo=other");
    auto* o = GameObject::Create("Consent")->AddComponent<TavelinOrbisk>();
    RunFor(1.f);
    glm::vec2 pos;
    EXPECT_FALSE(UiSystem::FindPressTarget("ConsentAgree", pos));
    // Removed before the second half, so that a form found there comes from the new component.
    Destroy(o->gameObject());
    Frames(1);
  }
  ads::MobileAds::Reset();
  ads::ConsentInformation::Reset();
  ads::MobileAds::Configure("geo=eea");
  GameObject::Create("Consent")->AddComponent<TavelinOrbisk>();
  RunFor(1.f);
  EXPECT_EQ(ads::ConsentInformation::GetConsentStatus(), ads::ConsentStatus::Required);
  ASSERT_TRUE(Press("ConsentAgree"));
  RunFor(1.f);
  EXPECT_EQ(ads::ConsentInformation::GetConsentStatus(), ads::ConsentStatus::Obtained);
  glm::vec2 pos;
  EXPECT_FALSE(UiSystem::FindPressTarget("ConsentAgree", pos)) << "the fresh form is not shown";
}


// A placement ends with its component: an answer or an event that arrives afterwards reaches
// nothing (under the sanitizers this is also the use-after-free check).
TEST_F(PlacementTest, NothingReachesAPlacementAfterItsComponentIsGone) {
  LogCapture log;
  auto* loading = GameObject::Create("Loading")->AddComponent<Interstitial>();
  Frames(1);  // its load is in flight
  // The answer to this load falls due during the one-second run inside LoadedAppOpen, when the
  // component is already gone.
  Destroy(loading->gameObject());
  AppOpen* shown = LoadedAppOpen();
  shown->ShowAd();
  Frames(2);
  Destroy(shown->gameObject());
  Frames(1);
  log.Clear();
  ASSERT_TRUE(Press("AdClose"));  // the SDK keeps a shown ad on screen
  RunFor(1.f);
  // The streamed message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(log.texts().empty()) << log.texts().front();
}

// When a new ad replaces the held one, the old ad's events no longer reach the placement.
TEST_F(PlacementTest, AReplacedAdNoLongerReachesThePlacement) {
  auto* i = GameObject::Create("TavelinAds")->AddComponent<Interstitial>();
  RunFor(1.f);
  // This extra reference keeps the first ad alive after the placement drops it, so its events can
  // be fired by hand below.
  std::shared_ptr<ads::InterstitialAd> first = i->_interstitialAd;
  ASSERT_NE(first, nullptr);
  i->LoadAd();  // destroys the first and loads another
  RunFor(1.f);
  ASSERT_NE(i->_interstitialAd, nullptr);
  ASSERT_NE(i->_interstitialAd, first);
  LogCapture log;
  first->OnAdFullScreenContentClosed.Invoke();
  first->OnAdFullScreenContentFailed.Invoke(std::nullopt);
  RunFor(1.f);
  EXPECT_TRUE(log.texts().empty());
  EXPECT_TRUE(i->_interstitialAd->CanShowAd()) << "no reload replaced the held ad";
}

}  // namespace
}  // namespace pelangi
