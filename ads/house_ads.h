// Three small advertising pieces: a plain rewarded placement that only logs its reward, the
// development aid that logs this device's id for the ad test configuration, and the house-ad
// banner downloaded once per run onto the shared "ads" material.
#pragma once
#include <memory>
#include <string>

#include "ads/ad_placement.h"
#include "platform/ads.h"
#include "platform/engine.h"

namespace pelangi {

class Rewarded : public Behaviour {
 public:
  std::shared_ptr<ads::RewardedAd> _rewardedAd;

  Rewarded();
  void OnStart() override;
  void LoadRewardedAd();
  void ShowRewardedAd();
  void DestroyRewardedAd();

 private:
  // Its closed handler (log, reload) is the ad's event handler.
  AdPlacement<ads::RewardedAd> placement_;
};

class TestAds : public Behaviour {
 public:
  void OnStart() override;
  static std::string GetDeviceID();
  // The 32 lowercase hexadecimal digits of a digest, as the test configuration lists ids.
  static std::string HexOfDigest(const uint8_t* bytes, size_t count);
};

class AdsManager : public Behaviour {
 public:
  static inline bool isInitialized = false;

  void OnStart() override;
  void InitializedAds();
  Routine LoadAds();

  // Where the banner comes from: the account service's host, path "/ads.png".
  static std::string BannerUrl();
};

}  // namespace pelangi
