#include "ads/interstitial.h"

#include "ads/config.h"

namespace pelangi {

void Interstitial::OnStart() { LoadAd(); }

void Interstitial::LoadAd() {
  if (_interstitialAd) DestroyAd();
  Ref<Interstitial> self = this;
  ads::InterstitialAd::Load(
      Config::Interstitial, ads::AdRequest{},
      [self](std::shared_ptr<ads::InterstitialAd> ad, std::optional<ads::LoadAdError> error) {
        if (!self) return;
        if (error) {
          Log::Error("Interstitial ad failed to load an ad with error : " + error->GetMessage());
          return;
        }
        if (!ad) {
          Log::Error("Interstitial load event fired with null ad and null error.");
          return;
        }
        self->_interstitialAd = ad;
        self->RegisterEventHandlers(ad);
      });
}

void Interstitial::RegisterEventHandlers(const std::shared_ptr<ads::InterstitialAd>& ad) {
  Ref<Interstitial> self = this;
  ad->OnAdFullScreenContentClosed.Add([self] {
    Log::Message("Interstitial ad full screen content closed.");
    if (self) self->LoadAd();
  });
  ad->OnAdFullScreenContentFailed.Add(
      [](std::optional<ads::AdError>) { Log::Error("Interstitial ad failed to open"); });
}

void Interstitial::ShowAd() {
  if (_interstitialAd && _interstitialAd->CanShowAd()) {
    Log::Message("Showing interstitial ad.");
    _interstitialAd->Show();
    return;
  }
  Log::Error("Interstitial ad is not ready yet.");
}

void Interstitial::DestroyAd() {
  if (!_interstitialAd) return;
  Log::Message("Destroying interstitial ad.");
  _interstitialAd->Destroy();
  _interstitialAd.reset();
}

}  // namespace pelangi
