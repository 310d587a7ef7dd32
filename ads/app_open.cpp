/*
 * Keeps one app-open ad loaded and offers it each time the app returns to the foreground. OnStart
 * subscribes to app state changes and starts the SDK, whose completion leads to the first LoadAd;
 * closing a shown ad leads to the next. The placement writes the loaded ad into _appOpenAd, which
 * the methods here read, and _expireTime is renewed with each ad that arrives.
 */
#include "ads/app_open.h"

#include "ads/config.h"

namespace pelangi {

// The placement keeps a reference to _appOpenAd, not a copy, so both always see the same held ad.
AppOpen::AppOpen()
    : placement_(_appOpenAd, Config::AppOpen,
                 {.loadFailed =
                      [](const ads::LoadAdError& error) {
                        Log::Error("App open ad failed to load an ad with error : " + error.GetMessage());
                      },
                  .loadedNothing =
                      [] { Log::Error("Unexpected error: App open ad load event fired with  null ad and null error."); },
                  .loaded =
                      [this](const std::shared_ptr<ads::AppOpenAd>& ad) {
                        auto info = ad->GetResponseInfo();
                        Log::Message("App open ad loaded with response : " + (info ? info->ToString() : ""));
                        // Counted from the ad's arrival, not from the request: an ad that arrives
                        // at 10:00 can be shown until just before 14:00.
                        _expireTime = ads::Clock::Now() + TIMEOUT;
                        RegisterEventHandlers(ad);
                      },
                  .closed = [] { Log::Message("App open ad full screen content closed."); },
                  .failedToOpen =
                      [](const std::optional<ads::AdError>& error) {
                        Log::Error("App open ad failed to open full screen content with error : " +
                                   (error ? error->GetMessage() : std::string()));
                      },
                  .reload = [this] { LoadAd(); }}) {}

void AppOpen::OnStart() {
  appState_ = ads::AppStateEventNotifier::Subscribe([this](ads::AppState state) { OnAppStateChanged(state); });
  placement_.LoadAfterInitialization();  // LoadAd() once the SDK has started, whatever the outcome
}

// Ends the app state subscription, whose handler captures this component.
void AppOpen::OnDestroy() { appState_.Reset(); }

void AppOpen::LoadAd() {
  // The placement's Load() doesn't release the held ad. After a close, the ad just shown is still
  // held and is destroyed here before its successor is requested.
  if (_appOpenAd) DestroyAd();
  Log::Message("Loading app open ad.");
  placement_.Load();
}

// Closed and failed-to-open are the placement's (see the constructor); the other four only log.
void AppOpen::RegisterEventHandlers(const std::shared_ptr<ads::AppOpenAd>& ad) {
  // Own() ties these subscriptions to the held ad: they end when it is destroyed or replaced, so
  // handlers don't pile up over reloads.
  placement_.Own(ad->OnAdPaid.Subscribe(
      [](ads::AdValue v) { Log::Message(Format("App open ad paid {0} {1}.", v.value, v.currencyCode)); }));
  placement_.Own(ad->OnAdImpressionRecorded.Subscribe([] { Log::Message("App open ad recorded an impression."); }));
  placement_.Own(ad->OnAdClicked.Subscribe([] { Log::Message("App open ad was clicked."); }));
  placement_.Own(ad->OnAdFullScreenContentOpened.Subscribe(
      [] { Log::Message("App open ad full screen content opened."); }));
}

void AppOpen::ShowAd() {
  // Both tests are needed: the SDK must say the ad can be shown, and it must be younger than
  // TIMEOUT. The comparison is strict, so at the exact expiry time the ad is refused.
  if (placement_.ready() && ads::Clock::Now() < _expireTime) {
    Log::Message("Showing app open ad.");
    placement_.Show();
    return;
  }
  Log::Error("App open ad is not ready yet.");
}

void AppOpen::DestroyAd() {
  if (!_appOpenAd) return;
  Log::Message("Destroying app open ad.");
  placement_.Destroy();
}

void AppOpen::LogResponseInfo() {
  if (!_appOpenAd) return;
  auto info = _appOpenAd->GetResponseInfo();
  Log::Message(info ? info->ToString() : "");
}

void AppOpen::OnAppStateChanged(ads::AppState state) {
  Log::Message(std::string("App State changed to : ") + ads::AppStateName(state));
  // Other states are only logged.
  if (state == ads::AppState::Foreground) ShowAd();
}

}  // namespace pelangi
