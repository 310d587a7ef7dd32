// The app-open placement: shown when the first loading ring completes and whenever the app
// comes back to the foreground; a loaded ad is good for four hours.
#pragma once
#include <chrono>
#include <memory>

#include "platform/ads.h"
#include "platform/engine.h"

namespace pelangi {

class AppOpen : public Behaviour {
 public:
  std::chrono::seconds TIMEOUT = std::chrono::hours(4);
  ads::Clock::TimePoint _expireTime{};
  std::shared_ptr<ads::AppOpenAd> _appOpenAd;

  void OnStart() override;
  void OnDestroy() override;
  void LoadAd();
  void ShowAd();
  void DestroyAd();
  void LogResponseInfo();
  void OnAppStateChanged(ads::AppState state);
  void RegisterEventHandlers(const std::shared_ptr<ads::AppOpenAd>& ad);

 private:
  int appStateSubscription_ = 0;
};

}  // namespace pelangi
