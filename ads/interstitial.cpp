/*
 * Keeps one interstitial ad loaded from start-up on and shows it on request. Closing it triggers
 * LoadAd again through the placement's reload handler; a failed load or a failure to open is only
 * logged.
 */
#include "ads/interstitial.h"

#include "ads/config.h"

namespace pelangi {

Interstitial::Interstitial()
    : placement_(_interstitialAd, Config::Interstitial,
                 {.loadFailed =
                      [](const ads::LoadAdError& error) {
                        Log::Error("Interstitial ad failed to load an ad with error : " + error.GetMessage());
                      },
                  .loadedNothing = [] { Log::Error("Interstitial load event fired with null ad and null error."); },
                  .closed = [] { Log::Message("Interstitial ad full screen content closed."); },
                  .failedToOpen = [](const std::optional<ads::AdError>&) { Log::Error("Interstitial ad failed to open"); },
                  .reload = [this] { LoadAd(); }}) {}

void Interstitial::OnStart() { LoadAd(); }

void Interstitial::LoadAd() {
  // Load() leaves a held ad alone, so the old one is destroyed first.
  if (_interstitialAd) DestroyAd();
  placement_.Load();
}

void Interstitial::ShowAd() {
  // ready() covers both no ad held and an ad the SDK can't show.
  if (placement_.ready()) {
    Log::Message("Showing interstitial ad.");
    placement_.Show();
    return;
  }
  Log::Error("Interstitial ad is not ready yet.");
}

void Interstitial::DestroyAd() {
  // Makes a call without a held ad do nothing, not even log.
  if (!_interstitialAd) return;
  Log::Message("Destroying interstitial ad.");
  placement_.Destroy();
}

}  // namespace pelangi
