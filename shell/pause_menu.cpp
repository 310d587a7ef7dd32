#include "shell/pause_menu.h"

#include "platform/ads.h"
#include "shell/loading_manager.h"
#include "shell/settings_screen.h"
#include "shell/sound_manager.h"

namespace pelangi {
namespace {

void SetShown(const Ref<GameObject>& go, bool shown) {
  if (go) go->SetActive(shown);
}

}  // namespace

void PauseMenu::OnEnable() {
  // A game sent to the background offline comes back paused, as players expect of a phone game.
  appState_ = AppState::Subscribe([this](bool foreground) {
    if (!foreground && !online && !isOpen() && controlPanel && controlPanel->activeInHierarchy() &&
        LoadingManager::ScreenClear())
      TombolPause();
  });
}

void PauseMenu::OnDisable() {
  appState_ = {};
  StartWorld();
}

void PauseMenu::OnDestroy() { StartWorld(); }

void PauseMenu::OnLateFrame() { typing_ = TouchKeyboard::visible(); }

void PauseMenu::OnFrame() {
  // The settings screen closes itself (its X and DONE): the dialog comes back under the player's
  // finger rather than the town.
  if (layer_ == Layer::Settings && !(settings && settings->panel && settings->panel->activeSelf()))
    Show(Layer::Dialog);

  const bool back = Input::GetKeyDown(Key::Escape) || Input::GetKeyDown(Key::Back);
  if (!back || typing_ || TouchKeyboard::visible() || ads::MobileAds::IsFullScreenUp()) return;
  if (!(controlPanel && controlPanel->activeInHierarchy())) return;
  if (isOpen()) Back();
  // Not under the loading screen (its ring would wait for the hidden dialog) or an ad.
  else if (LoadingManager::ScreenClear()) TombolPause();
}

void PauseMenu::Back() {
  switch (layer_) {
    case Layer::ConfirmMenu: TombolStay(); break;
    case Layer::ControlsHelp: TombolCloseControlsHelp(); break;
    case Layer::Settings:
      if (settings) settings->TombolCloseSettings();  // plays the click
      Show(Layer::Dialog);
      break;
    case Layer::Dialog: TombolResume(); break;
    case Layer::None: break;
  }
}

void PauseMenu::Show(Layer layer) {
  layer_ = layer;
  SetShown(pausePanel, layer == Layer::Dialog);
  SetShown(onlineNote, online);
  SetShown(controlsHelp, layer == Layer::ControlsHelp);
  SetShown(confirmMenu, layer == Layer::ConfirmMenu);
  if (layer != Layer::Settings && settings && settings->panel && settings->panel->activeSelf())
    settings->panel->SetActive(false);
  if (layer == Layer::None) StartWorld();
  else StopWorld();
}

void PauseMenu::StopWorld() {
  if (online || stopped_) return;
  stopped_ = true;
  Time::timeScale = 0.f;
  // The town's own sounds (engines, steps) hold where they are; the music and the clicks of the
  // menu's sound player go on.
  held_.clear();
  for (AudioSource* s : FindObjectsOfType<AudioSource>()) {
    if (!s->isPlaying() || s->GetComponent<SoundManager>()) continue;
    s->Pause();
    held_.emplace_back(s);
  }
  Log::Message("[PauseMenu] Paused");
}

void PauseMenu::StartWorld() {
  if (!stopped_) return;
  stopped_ = false;
  Time::timeScale = 1.f;
  for (auto& s : held_)
    if (s) s->UnPause();
  held_.clear();
  Log::Message("[PauseMenu] Resumed");
}

void PauseMenu::TombolPause() {
  if (isOpen()) return;
  beforeQuestion_ = Layer::None;
  SoundManager::playClick();
  Show(Layer::Dialog);
}

void PauseMenu::TombolResume() {
  SoundManager::playClick();
  Show(Layer::None);
}

void PauseMenu::TombolPauseSettings() {
  if (!settings) return;
  settings->TombolSettings();  // opens its panel and plays the click
  Show(Layer::Settings);
}

void PauseMenu::TombolControlsHelp() {
  SoundManager::playClick();
  Show(Layer::ControlsHelp);
}

void PauseMenu::TombolCloseControlsHelp() {
  SoundManager::playClick();
  Show(Layer::Dialog);
}

void PauseMenu::TombolAskMenu() {
  // From the town the question stops the world offline as the dialog does; "stay" goes back to
  // where the player was (the town or the dialog).
  beforeQuestion_ = layer_;
  SoundManager::playClick();
  Show(Layer::ConfirmMenu);
}

void PauseMenu::TombolStay() {
  SoundManager::playClick();
  const Layer back = beforeQuestion_;
  beforeQuestion_ = Layer::None;
  Show(back);
}

void PauseMenu::TombolConfirmMenu() {
  SoundManager::playClick();
  // The way back runs its fades and the interstitial on the normal clock.
  Show(Layer::None);
  beforeQuestion_ = Layer::None;
  Log::Message("[PauseMenu] Back to the menu");
  if (leave) leave();
}

}  // namespace pelangi
