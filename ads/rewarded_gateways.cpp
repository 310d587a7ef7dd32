#include "ads/rewarded_gateways.h"

#include <utility>

#include "ads/config.h"
#include "shell/unlock_celebration.h"

namespace pelangi {

// Load errors are not logged and not retried: a gateway whose load failed keeps answering with
// its modal until the next run. The closed event of a shown ad always loads the next one.
RewardedGateway::RewardedGateway(const char* adUnitId)
    : placement_(_rewardedAd, adUnitId, {.reload = [this] { LoadRewardedAd(); }}) {}

void RewardedGateway::Claim(Ref<RewardedGateway>& instance) {
  if (instance && instance.get() != this) {
    Destroy(gameObject());
    return;
  }
  instance = this;
  SurviveSceneLoads(gameObject());
  LoadRewardedAd();
}

// The held ad stays held while the next one loads: a used ad answers "cannot show" until then.
void RewardedGateway::LoadRewardedAd() { placement_.Load(); }

void RewardedGateway::ShowAd(std::function<void()> onRewarded) {
  if (placement_.ready()) {
    _onRewarded = std::move(onRewarded);
    placement_.Show([this](ads::Reward) {
      // Taken out before it runs, so an action that asks again is not cleared by this one.
      std::function<void()> action = std::move(_onRewarded);
      _onRewarded = nullptr;
      if (action) {
        action();
        UnlockCelebration::Celebrate();  // every gateway's action is an unlock
      }
    });
    return;
  }
  Log::Message("Ad not ready!");
  if (ModalAdsNotReady) ModalAdsNotReady->SetActive(true);
}

RewardedAdLivery::RewardedAdLivery() : RewardedGatewayOf(Config::Rewarded) {}
RewardedAdManager::RewardedAdManager() : RewardedGatewayOf(Config::Rewarded) {}
RewardedAnimation::RewardedAnimation() : RewardedGatewayOf(Config::RewardedAnimation) {}
RewardedCard::RewardedCard() : RewardedGatewayOf(Config::RewardedCard) {}

}  // namespace pelangi
