// The one loading screen of the app run: the start-up ring, the play-load ring, the menu-load
// fade, and the two advertisement moments. It survives scene loads with its panel, its fade
// overlay and its ads object (all children of its object); a copy in a reloaded menu removes
// itself.
#pragma once
#include "platform/engine.h"

namespace pelangi {

class AppOpen;
class Interstitial;

class LoadingManager : public Behaviour {
 public:
  static LoadingManager* Instance() { return instance_.get(); }

  bool setupAds = false;
  Ref<GameObject> TavelinAds;
  Ref<AppOpen> appOpen;
  Ref<Interstitial> interstitial;
  Ref<GameObject> LoadingPanel;
  Ref<Image> circle;
  Ref<Text> percent;
  Ref<Text> loadingInfo;
  float fillDuration = 8.f;
  float ProgressLerpSpeed = 0.3f;
  float ActualLoadPercentage = 0.f;
  float CurrentLerpPercentage = 0.f;
  float m_Time = 0.f;
  bool prossesLoading = false;
  Ref<Image> screenFade;

  void LoadPlay();
  void LoadMenu();
  Routine ScreenFadeIn(float speed);
  Routine ScreenFadeOut(float speed);

  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
  void OnDestroy() override;

  // The phrase under the ring for a whole percentage; empty when it stays unchanged (p <= 0).
  static const char* PhraseFor(int p);

  // Nothing of the loading screen covers the game: its start-up (ring and app-open ad) is over,
  // no load is showing its panel and no full-screen advertisement is up. True without a loading
  // screen. Questions and dialogs of the first start wait for it rather than open under it.
  static bool ScreenClear();

 private:
  Routine StartupRing();
  Routine PlayLoad();
  Routine MenuLoad();
  void SetFadeAlpha(float a);
  bool startupOver_ = false;
  static inline Ref<LoadingManager> instance_;
};

// The only way the game changes scene.
class SceneLoading {
 public:
  static void LoadPlay();
  static void LoadMenu();
};

}  // namespace pelangi
