// The interstitial placement: shown when play ends and the menu loads again.
#pragma once
#include <memory>

#include "platform/ads.h"
#include "platform/engine.h"

namespace pelangi {

class Interstitial : public Behaviour {
 public:
  std::shared_ptr<ads::InterstitialAd> _interstitialAd;

  void OnStart() override;
  void LoadAd();
  void ShowAd();
  void DestroyAd();
  void RegisterEventHandlers(const std::shared_ptr<ads::InterstitialAd>& ad);
};

}  // namespace pelangi
