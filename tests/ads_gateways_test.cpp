#include <gtest/gtest.h>

#include "ads/rewarded_gateways.h"
#include "content/scenes/menu/rewarded_gateways.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

class GatewayTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ads::MobileAds::Reset();
    ads::MobileAds::Configure("latency=0.2");
  }
  void TearDown() override {
    EngineTest::TearDown();
    ads::MobileAds::Reset();
  }
  // Builds the four gateways and lets their first loads finish.
  static RewardedAnimation* Ready() {
    content::BuildRewardedGateways();
    RunFor(1.f);
    return RewardedAnimation::Instance();
  }
  static bool ModalOpen(RewardedGateway* g) { return g->ModalAdsNotReady && g->ModalAdsNotReady->activeSelf(); }
};

// Watching to the end runs the action once, after the reward and not before; the ad that closes
// is replaced by a fresh one, which serves the next request.
TEST_F(GatewayTest, RewardRunsTheActionOnceAndOnlyAfterTheReward) {
  RewardedAnimation* g = Ready();
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->_rewardedAd, nullptr);
  int runs = 0;
  g->ShowAd([&] { ++runs; });
  RunFor(ads::kRewardDelay - 1.f);
  EXPECT_EQ(runs, 0) << "ran before the reward";
  RunFor(2.f);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(g->_onRewarded) << "the request is cleared once it ran";
  auto used = g->_rewardedAd;
  ASSERT_TRUE(Press("AdClose"));
  RunFor(1.f);
  EXPECT_EQ(runs, 1);
  ASSERT_NE(g->_rewardedAd, used) << "a new ad loads once the shown one closes";
  int second = 0;
  g->ShowAd([&] { ++second; });
  RunFor(ads::kRewardDelay + 1.f);
  ASSERT_TRUE(Press("AdClose"));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(second, 1);
  EXPECT_FALSE(ModalOpen(g));
}

// Closed before the reward: nothing runs, then or later; the action waits only until the next
// request replaces it, and that request runs its own action alone.
TEST_F(GatewayTest, AnAdClosedEarlyRunsNothing) {
  RewardedAnimation* g = Ready();
  int early = 0, later = 0;
  g->ShowAd([&] { ++early; });
  RunFor(3.f);
  ASSERT_TRUE(Press("AdClose"));
  RunFor(ads::kRewardDelay + 1.f);
  EXPECT_EQ(early, 0);
  ASSERT_NE(g->_rewardedAd, nullptr);
  ASSERT_TRUE(g->_rewardedAd->CanShowAd()) << "a new ad is loaded at once";
  g->ShowAd([&] { ++later; });
  RunFor(ads::kRewardDelay + 1.f);
  EXPECT_EQ(early, 0);
  EXPECT_EQ(later, 1);
}

// Not ready (before the first load, a used ad, or a load that failed): the modal opens, the log
// says so, and the action is dropped for good, even when an ad arrives a moment later.
TEST_F(GatewayTest, NotReadyOpensTheModalAndDropsTheAction) {
  LogCapture log;
  content::BuildRewardedGateways();
  Frames(1);
  RewardedCard* g = RewardedCard::Instance();
  ASSERT_NE(g, nullptr);
  int runs = 0;
  g->ShowAd([&] { ++runs; });
  EXPECT_TRUE(log.Contains("Ad not ready!"));
  EXPECT_TRUE(ModalOpen(g));
  ASSERT_TRUE(Press("ModalAdsNotReadyClose"));
  EXPECT_FALSE(ModalOpen(g));
  RunFor(1.f);
  ASSERT_NE(g->_rewardedAd, nullptr) << "the ad loaded meanwhile";
  RunFor(ads::kRewardDelay + 1.f);
  EXPECT_EQ(runs, 0);

  // A gateway whose only load failed keeps answering with its modal.
  Engine::Reset();
  StoredSettings::Open(data_.path());
  ads::MobileAds::Reset();
  ads::MobileAds::Configure("latency=0.2,fill=0");
  content::BuildRewardedGateways();
  RunFor(2.f);
  RewardedAdLivery* failed = RewardedAdLivery::Instance();
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->_rewardedAd, nullptr);
  for (int i = 0; i < 2; ++i) {
    failed->ModalAdsNotReady->SetActive(false);
    failed->ShowAd([&] { ++runs; });
    RunFor(ads::kRewardDelay + 1.f);
    EXPECT_TRUE(ModalOpen(failed));
  }
  EXPECT_EQ(runs, 0);
}

// The gateways outlive scene loads, and a menu built again does not replace them: its copies
// destroy themselves and the first gateways, with their modals, keep serving.
TEST_F(GatewayTest, GatewaysSurviveSceneLoadsAndCopiesDestroyThemselves) {
  SceneManager::Register("GatewayMenu", [] { content::BuildRewardedGateways(); });
  SceneManager::Register("GatewayPlay", [] {});
  ASSERT_TRUE(SceneManager::LoadScene("GatewayMenu"));
  RunFor(1.f);
  RewardedAnimation* first = RewardedAnimation::Instance();
  RewardedAdManager* frames = RewardedAdManager::Instance();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(frames, nullptr);
  EXPECT_NE(static_cast<RewardedGateway*>(first), static_cast<RewardedGateway*>(frames));
  SceneManager::LoadScene("GatewayPlay");
  Frames(2);
  EXPECT_EQ(RewardedAnimation::Instance(), first);
  SceneManager::LoadScene("GatewayMenu");
  RunFor(1.f);
  EXPECT_EQ(RewardedAnimation::Instance(), first);
  EXPECT_EQ(FindObjectsOfType<RewardedAnimation>().size(), 1u);
  EXPECT_EQ(FindObjectsOfType<RewardedGateway>().size(), 4u);
  int runs = 0;
  first->ShowAd([&] { ++runs; });
  RunFor(ads::kRewardDelay + 1.f);
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace pelangi
