/*
 * Drives the loading screen with routines that span many frames, one of which OnFrame finishes. At
 * start-up a timer fills the ring, then the app-open ad is shown and the panel goes away. For
 * Play, PlayLoad reports the true progress and raises prossesLoading; OnFrame eases the ring
 * toward that number and takes the panel down at 100. Menu gets no ring, only fades and an
 * interstitial. ScreenClear sums up this shared state for other screens, and SceneLoading falls
 * back to a plain load when there is no instance.
 */
#include "shell/loading_manager.h"

#include <algorithm>

#include "ads/app_open.h"
#include "ads/interstitial.h"
#include "platform/ads.h"

namespace pelangi {

void LoadingManager::OnCreate() {
  if (instance_ && instance_.get() != this) {
    Destroy(gameObject());
    return;
  }
  instance_ = this;
  SurviveSceneLoads(gameObject());
}

void LoadingManager::OnDestroy() {
  // A duplicate removed by OnCreate also comes through here; the check keeps it from clearing the
  // reference to the survivor.
  if (instance_.get() == this) instance_.reset();
}

void LoadingManager::OnStart() {
  if (TavelinAds) {
    appOpen = TavelinAds->GetComponent<AppOpen>();
    interstitial = TavelinAds->GetComponent<Interstitial>();
  }
  if (setupAds) {
    if (TavelinAds) TavelinAds->SetActive(false);
    if (LoadingPanel) LoadingPanel->SetActive(false);
    StartRoutine(ScreenFadeOut(1.f));
    // No ring runs in this branch, so the flag is set here; otherwise ScreenClear would stay
    // false.
    startupOver_ = true;
    return;
  }
  if (TavelinAds) TavelinAds->SetActive(true);
  StartRoutine(StartupRing());
}

const char* LoadingManager::PhraseFor(int p) {
  if (p <= 0) return "";
  if (p <= 33) return "Loading...";
  if (p <= 67) return "Preparing...";
  if (p <= 97) return "Please wait...";
  return "Complete";
}

Routine LoadingManager::StartupRing() {
  float elapsed = 0.f;
  const float start = circle ? circle->fillAmount : 0.f;
  const float target = 1.f;
  StartRoutine(ScreenFadeOut(1.f));
  if (LoadingPanel) LoadingPanel->SetActive(true);
  for (;;) {
    if (!(elapsed < fillDuration)) {
      if (circle) circle->fillAmount = target;
      Log::Message("Komplit");
      if (appOpen) appOpen->ShowAd();
      if (LoadingPanel) LoadingPanel->SetActive(false);
      StartRoutine(ScreenFadeOut(0.5f));
      co_await Seconds{0.5f};
      Log::Message("Komplit 2");
      startupOver_ = true;  // the app-open ad, if there was one, is up by now
      co_return;
    }
    // Time maps onto what is left of the ring: from a start of 0.5, 4 of 8 seconds give t 0.5,
    // fill 0.75 and "Please wait..." over 75%.
    float t = fillDuration > 0.f ? std::clamp(elapsed / fillDuration, 0.f, 1.f) : 1.f;
    float fill = start + t * (target - start);
    if (circle) circle->fillAmount = fill;
    elapsed += Time::deltaTime;
    int p = int(fill * 100.f);
    if (p > 0 && loadingInfo) loadingInfo->text = PhraseFor(p);
    if (percent) percent->text = Format("{0}%", p);
    co_await NextFrame{};
  }
}

bool LoadingManager::ScreenClear() {
  if (ads::MobileAds::IsFullScreenUp()) return false;
  LoadingManager* lm = Instance();
  if (!lm) return true;
  return lm->startupOver_ && !lm->prossesLoading && !(lm->LoadingPanel && lm->LoadingPanel->activeSelf());
}

void LoadingManager::LoadPlay() { StartRoutine(PlayLoad()); }
void LoadingManager::LoadMenu() { StartRoutine(MenuLoad()); }

Routine LoadingManager::PlayLoad() {
  ActualLoadPercentage = 0.f;
  CurrentLerpPercentage = 0.f;
  m_Time = 0.f;
  auto op = SceneManager::LoadSceneAsync("Play");
  if (!op) co_return;
  op->allowSceneActivation = true;
  // Raised only once the load exists: OnFrame lowers it at 100, which would never come without a
  // load to report progress.
  prossesLoading = true;
  if (LoadingPanel) LoadingPanel->SetActive(true);
  for (;;) {
    if (op->isDone()) {
      ActualLoadPercentage = 100.f;
      co_return;
    }
    ActualLoadPercentage = op->progress() * 100.f;
    co_await NextFrame{};
  }
}

void LoadingManager::OnFrame() {
  if (!prossesLoading) return;
  if (percent) percent->text = Format("{0}%", int((circle ? circle->fillAmount : 0.f) * 100.f));
  if (loadingInfo) loadingInfo->text = "";
  m_Time += ProgressLerpSpeed * Time::deltaTime;
  // The time factor holds the ring back even when loading is instant: at speed 0.3 it needs about
  // 3.3 seconds to reach 1. With 50 loaded after one second the ring shows 15.
  CurrentLerpPercentage = ActualLoadPercentage * std::clamp(m_Time, 0.f, 1.f);
  if (circle) circle->fillAmount = CurrentLerpPercentage / 100.f;
  // The exact comparison works because PlayLoad stores 100 itself once the load is done and the
  // clamp tops out at 1.
  if (CurrentLerpPercentage == 100.f) {
    if (circle) circle->fillAmount = 0.f;
    if (percent) percent->text = "0%";
    prossesLoading = false;
    if (LoadingPanel) LoadingPanel->SetActive(false);
    StartRoutine(ScreenFadeOut(1.f));
  }
}

Routine LoadingManager::MenuLoad() {
  auto op = SceneManager::LoadSceneAsync("Menu");
  if (!setupAds && interstitial) interstitial->ShowAd();
  StartRoutine(ScreenFadeIn(1.f));
  if (!op) co_return;
  for (;;) {
    if (op->isDone()) {
      StartRoutine(ScreenFadeOut(1.f));
      co_return;
    }
    co_await NextFrame{};
  }
}

void LoadingManager::SetFadeAlpha(float a) {
  if (!screenFade) return;
  Color c = screenFade->color;
  c.a = a;
  screenFade->color = c;
}

// Fading out clears the overlay, from opaque to see-through, and so reveals the scene. The speed
// is alpha per second: 1 takes about a second, 0.5 about two.
Routine LoadingManager::ScreenFadeOut(float speed) {
  float alpha = 1.f;
  SetFadeAlpha(alpha);
  while (alpha > 0.f) {
    alpha -= speed * Time::deltaTime;
    SetFadeAlpha(alpha);
    co_await NextFrame{};
  }
}

Routine LoadingManager::ScreenFadeIn(float speed) {
  float alpha = 0.f;
  SetFadeAlpha(alpha);
  while (alpha < 1.f) {
    alpha += speed * Time::deltaTime;
    SetFadeAlpha(alpha);
    co_await NextFrame{};
  }
}

void SceneLoading::LoadPlay() {
  if (auto* lm = LoadingManager::Instance()) {
    lm->LoadPlay();
    return;
  }
  Log::Warning("SceneLoading: no loading screen; loading \"Play\" without one");
  SceneManager::LoadSceneAsync("Play");
}

void SceneLoading::LoadMenu() {
  if (auto* lm = LoadingManager::Instance()) {
    lm->LoadMenu();
    return;
  }
  Log::Warning("SceneLoading: no loading screen; loading \"Menu\" without one");
  SceneManager::LoadSceneAsync("Menu");
}

}  // namespace pelangi
