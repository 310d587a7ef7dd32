// The four rewarded unlock gateways: the one door between the customization panels and the
// rewarded ads. Each lives for the whole run (it survives scene loads), keeps one ad of its own
// unit preloaded, and runs a panel's unlock action only once the player has earned the reward.
//
//   RewardedAnimation::Instance->ShowAd([this] { UnlockVariant(); });
//
// The action runs at most once per request, on the main thread, after the reward; an ad closed
// early runs nothing (the action waits until the next ShowAd replaces it). With no ad ready the
// gateway logs "Ad not ready!", opens its own not-ready modal and drops the action.
//
// A gateway created while another of its class lives (a menu scene built again) destroys its
// own object at once, so the first one keeps serving. The four share this code and differ only
// in their ad unit.
#pragma once
#include <functional>
#include <memory>

#include "ads/ad_placement.h"
#include "platform/ads.h"
#include "platform/engine.h"

namespace pelangi {

class RewardedGateway : public Behaviour {
 public:
  std::shared_ptr<ads::RewardedAd> _rewardedAd;  // the last ad that loaded
  std::function<void()> _onRewarded;              // the pending request's unlock
  Ref<GameObject> ModalAdsNotReady;               // the not-ready modal, on the gateway's own object

  void ShowAd(std::function<void()> onRewarded);

 protected:
  explicit RewardedGateway(const char* adUnitId);
  // Creation: claims the class's Instance or, when one lives, destroys this object.
  void Claim(Ref<RewardedGateway>& instance);

 private:
  void LoadRewardedAd();
  AdPlacement<ads::RewardedAd> placement_;
};

// A gateway class: its own Instance and ad unit.
template <class Self>
class RewardedGatewayOf : public RewardedGateway {
 public:
  static Self* Instance() { return static_cast<Self*>(instance_.get()); }
  void OnCreate() override { Claim(instance_); }

 protected:
  using RewardedGateway::RewardedGateway;

 private:
  static inline Ref<RewardedGateway> instance_;
};

// A ready-made livery (unit Rewarded).
class RewardedAdLivery : public RewardedGatewayOf<RewardedAdLivery> {
 public:
  RewardedAdLivery();
};
// An image-frame variant (unit Rewarded).
class RewardedAdManager : public RewardedGatewayOf<RewardedAdManager> {
 public:
  RewardedAdManager();
};
// A vehicle-part variant or a dance variant (unit RewardedAnimation).
class RewardedAnimation : public RewardedGatewayOf<RewardedAnimation> {
 public:
  RewardedAnimation();
};
// A greeting card (unit RewardedCard).
class RewardedCard : public RewardedGatewayOf<RewardedCard> {
 public:
  RewardedCard();
};

}  // namespace pelangi
