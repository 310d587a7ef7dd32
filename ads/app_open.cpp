#include "ads/app_open.h"

#include "ads/config.h"

namespace pelangi {

void AppOpen::OnStart() {
  Ref<AppOpen> self = this;
  appStateSubscription_ = ads::AppStateEventNotifier::Subscribe([self](ads::AppState state) {
    if (self) self->OnAppStateChanged(state);
  });
  ads::MobileAds::Initialize([self](std::shared_ptr<ads::InitializationStatus>) {
    if (self) self->LoadAd();
  });
}

void AppOpen::OnDestroy() {
  if (appStateSubscription_) ads::AppStateEventNotifier::Unsubscribe(appStateSubscription_);
  appStateSubscription_ = 0;
}

void AppOpen::LoadAd() {
  if (_appOpenAd) DestroyAd();
  Log::Message("Loading app open ad.");
  Ref<AppOpen> self = this;
  ads::AppOpenAd::Load(
      Config::AppOpen, ads::AdRequest{},
      [self](std::shared_ptr<ads::AppOpenAd> ad, std::optional<ads::LoadAdError> error) {
        if (!self) return;
        if (error) {
          Log::Error("App open ad failed to load an ad with error : " + error->GetMessage());
          return;
        }
        if (!ad) {
          Log::Error("Unexpected error: App open ad load event fired with  null ad and null error.");
          return;
        }
        auto info = ad->GetResponseInfo();
        Log::Message("App open ad loaded with response : " + (info ? info->ToString() : ""));
        self->_appOpenAd = ad;
        self->_expireTime = ads::Clock::Now() + self->TIMEOUT;
        self->RegisterEventHandlers(ad);
      });
}

void AppOpen::RegisterEventHandlers(const std::shared_ptr<ads::AppOpenAd>& ad) {
  Ref<AppOpen> self = this;
  ad->OnAdPaid.Add([](ads::AdValue v) {
    Log::Message(Format("App open ad paid {0} {1}.", v.value, v.currencyCode));
  });
  ad->OnAdImpressionRecorded.Add([] { Log::Message("App open ad recorded an impression."); });
  ad->OnAdClicked.Add([] { Log::Message("App open ad was clicked."); });
  ad->OnAdFullScreenContentOpened.Add(
      [] { Log::Message("App open ad full screen content opened."); });
  ad->OnAdFullScreenContentClosed.Add([self] {
    Log::Message("App open ad full screen content closed.");
    if (self) self->LoadAd();
  });
  ad->OnAdFullScreenContentFailed.Add([](std::optional<ads::AdError> error) {
    Log::Error("App open ad failed to open full screen content with error : " +
               (error ? error->GetMessage() : std::string()));
  });
}

void AppOpen::ShowAd() {
  if (_appOpenAd && _appOpenAd->CanShowAd() && ads::Clock::Now() < _expireTime) {
    Log::Message("Showing app open ad.");
    _appOpenAd->Show();
    return;
  }
  Log::Error("App open ad is not ready yet.");
}

void AppOpen::DestroyAd() {
  if (!_appOpenAd) return;
  Log::Message("Destroying app open ad.");
  _appOpenAd->Destroy();
  _appOpenAd.reset();
}

void AppOpen::LogResponseInfo() {
  if (!_appOpenAd) return;
  auto info = _appOpenAd->GetResponseInfo();
  Log::Message(info ? info->ToString() : "");
}

void AppOpen::OnAppStateChanged(ads::AppState state) {
  Log::Message(std::string("App State changed to : ") + ads::AppStateName(state));
  if (state == ads::AppState::Foreground) ShowAd();
}

}  // namespace pelangi
