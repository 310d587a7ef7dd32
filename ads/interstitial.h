// The interstitial placement: shown when play ends and the menu loads again.
#pragma once
#include <memory>

#include "ads/ad_placement.h"
#include "platform/ads.h"
#include "platform/engine.h"

namespace pelangi {

class Interstitial : public Behaviour {
 public:
  std::shared_ptr<ads::InterstitialAd> _interstitialAd;

  Interstitial();
  void OnStart() override;
  void LoadAd();
  void ShowAd();
  void DestroyAd();

 private:
  // Its closed (log, reload) and failed-to-open (log) handlers are the ad's event handlers.
  AdPlacement<ads::InterstitialAd> placement_;
};

}  // namespace pelangi
