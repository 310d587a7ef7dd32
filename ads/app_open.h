// The app-open placement: shown when the first loading ring completes and whenever the app
// comes back to the foreground; a loaded ad is good for four hours.
#pragma once
#include <chrono>
#include <memory>

#include "ads/ad_placement.h"
#include "platform/ads.h"
#include "platform/engine.h"

namespace pelangi {

class AppOpen : public Behaviour {
 public:
  std::chrono::seconds TIMEOUT = std::chrono::hours(4);
  ads::Clock::TimePoint _expireTime{};
  std::shared_ptr<ads::AppOpenAd> _appOpenAd;

  AppOpen();
  void OnStart() override;
  void OnDestroy() override;
  void LoadAd();
  void ShowAd();
  void DestroyAd();
  void LogResponseInfo();
  void OnAppStateChanged(ads::AppState state);
  void RegisterEventHandlers(const std::shared_ptr<ads::AppOpenAd>& ad);

 private:
  AdPlacement<ads::AppOpenAd> placement_;
  Subscription appState_;
};

}  // namespace pelangi
