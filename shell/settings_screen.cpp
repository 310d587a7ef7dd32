#include "shell/settings_screen.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine.h"
#include "shell/controls_page.h"
#include "shell/menu_manager.h"
#include "shell/settings_keys.h"
#include "shell/sound_manager.h"

namespace pelangi {
namespace {

using Setting = SettingsScreen::Setting;

constexpr int kShadowMapPixels = 1024;  // the renderer's own default

// A row's choices: numbers stored as floats (or the shadow switch as an int), or the control
// schemes as strings. The view distance's first choice is "Auto": no key, the camera's own.
struct Row {
  const char* name;
  const char* label;
  const char* key;
  std::vector<float> numbers;
  float fallback;  // when absent
  bool wraps;      // switches go round; amounts stop at their ends
};
const std::vector<float> kVolumes = {0.f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.f};
const std::vector<float> kViewDistances = {0.f, 150.f, 250.f, 400.f, 700.f, 1000.f};  // 0: Auto
const std::vector<float> kRenderScales = {0.5f, 0.67f, 0.75f, 0.85f, 1.f};
// The control scheme is chosen on the controls page; this screen shows it and opens the page.
const char* const kControllers[] = {"Steer", "Arrow", "Tilt"};
const char* const kControllerLabels[] = {"Steering wheel", "Arrow buttons", "Tilt"};
// Edge smoothing, stored by the renderer's own names; multisampling is the dearer choice on a
// software renderer.
const AntiAliasing kSmoothings[] = {AntiAliasing::Off, AntiAliasing::Filter, AntiAliasing::Msaa2x, AntiAliasing::Msaa4x};
const char* const kSmoothingLabels[] = {"Off", "Smooth", "MSAA 2x", "MSAA 4x"};

const Row& RowOf(Setting s) {
  static const Row rows[] = {
      {"SoundVolume", "Sound volume", keys::kSoundVolume, kVolumes, 1.f, false},
      {"MusicVolume", "Music volume", keys::kMusicVolume, kVolumes, 1.f, false},
      {"ViewDistance", "View distance", keys::kFarClip, kViewDistances, 0.f, false},
      {"RenderScale", "Render scale", keys::kRenderScale, kRenderScales, Renderer::kDefaultRenderScale, false},
      {"Shadows", "Shadows", keys::kShadows, {0.f, 1.f}, 1.f, true},
      {"AntiAliasing", "Edge smoothing", keys::kAntiAliasing, {0.f, 1.f, 2.f, 3.f}, 1.f, true},
      {"Controller", "Driving controls", keys::kController, {}, 0.f, true},
  };
  return rows[int(s)];
}

int ChoiceCount(Setting s) {
  return s == Setting::Controller ? 3 : int(RowOf(s).numbers.size());
}

// The stored value as an index into the row's choices; a value set from outside the screen
// counts as the nearest choice.
int StoredChoice(Setting s) {
  const Row& row = RowOf(s);
  if (s == Setting::Controller) {
    const std::string v = ControlsPage::CurrentMode();
    for (int i = 0; i < 3; ++i)
      if (v == kControllers[i]) return i;
    return 0;
  }
  if (s == Setting::AntiAliasing) {
    AntiAliasing mode = Renderer::kDefaultAntiAliasing;
    AntiAliasingFromName(StoredSettings::GetString(row.key), mode);  // unknown or absent: the default
    for (int i = 0; i < 4; ++i)
      if (kSmoothings[i] == mode) return i;
    return 0;
  }
  float v = row.fallback;
  if (s == Setting::Shadows)
    v = float(StoredSettings::GetInt(row.key, int(row.fallback)) != 0);
  else if (StoredSettings::HasKey(row.key))
    v = StoredSettings::GetFloat(row.key, row.fallback);
  int best = 0;
  for (int i = 1; i < int(row.numbers.size()); ++i)
    if (std::fabs(row.numbers[size_t(i)] - v) < std::fabs(row.numbers[size_t(best)] - v)) best = i;
  return best;
}

float StoredNumber(Setting s) { return RowOf(s).numbers[size_t(StoredChoice(s))]; }

bool Store(Setting s, int choice) {
  const Row& row = RowOf(s);
  switch (s) {
    case Setting::Controller: return false;  // the controls page stores it
    case Setting::Shadows: return StoredSettings::SetInt(row.key, choice);
    case Setting::AntiAliasing: return StoredSettings::SetString(row.key, AntiAliasingName(kSmoothings[choice]));
    case Setting::ViewDistance:
      if (choice == 0) return StoredSettings::DeleteKey(row.key);
      [[fallthrough]];
    default: return StoredSettings::SetFloat(row.key, row.numbers[size_t(choice)]);
  }
}

std::string Percent(float v) { return std::to_string(int(std::lround(v * 100.f))) + "%"; }

// Puts one stored value into effect where it acts now; the play scene reads the view
// distance and the control scheme when it is built.
void Apply(Setting s) {
  switch (s) {
    case Setting::SoundVolume: Audio::masterVolume = StoredNumber(s); break;
    case Setting::MusicVolume: SoundManager::SetMusicVolume(StoredNumber(s)); break;
    case Setting::Shadows:
      Renderer::SetShadowMapSize(StoredChoice(s) ? kShadowMapPixels : 0);
      break;
    default: break;
  }
}

}  // namespace

const char* SettingsScreen::RowName(Setting s) { return RowOf(s).name; }
const char* SettingsScreen::RowLabel(Setting s) { return RowOf(s).label; }

std::string SettingsScreen::ValueText(Setting s) {
  const int i = StoredChoice(s);
  switch (s) {
    case Setting::SoundVolume:
    case Setting::MusicVolume:
    case Setting::RenderScale: return Percent(StoredNumber(s));
    case Setting::ViewDistance:
      return i == 0 ? "Auto" : std::to_string(int(StoredNumber(s))) + " m";
    case Setting::Shadows: return i ? "On" : "Off";
    case Setting::AntiAliasing: return kSmoothingLabels[i];
    case Setting::Controller: return kControllerLabels[i];
    case Setting::Count: break;
  }
  return "";
}

void SettingsScreen::ApplyStored() {
  for (int i = 0; i < int(Setting::Count); ++i) Apply(Setting(i));
}

void SettingsScreen::OnCreate() {
  ApplyStored();
  Refresh();
}

void SettingsScreen::TombolSettings() {
  if (panel) panel->SetActive(true);
  if (confirmReset) confirmReset->SetActive(false);
  Refresh();
  SoundManager::playClick();
}

void SettingsScreen::TombolCloseSettings() {
  if (confirmReset) confirmReset->SetActive(false);
  if (controlsPage) controlsPage->SetActive(false);
  if (panel) panel->SetActive(false);
  SoundManager::playClick();
}

void SettingsScreen::TombolControls() {
  if (!controlsPage) return;
  controlsPage->SetActive(true);
  SoundManager::playClick();
}

void SettingsScreen::OnFrame() {
  // The controls page closes itself; show its choice when it does.
  const bool open = controlsPage && controlsPage->activeSelf();
  if (controlsWereOpen_ && !open) Refresh();
  controlsWereOpen_ = open;
}

void SettingsScreen::TombolDown(Setting s) { Step(s, -1); }
void SettingsScreen::TombolUp(Setting s) { Step(s, +1); }

void SettingsScreen::Step(Setting s, int delta) {
  if (s == Setting::Controller) return TombolControls();
  const int n = ChoiceCount(s);
  int choice = StoredChoice(s) + delta;
  choice = RowOf(s).wraps ? (choice % n + n) % n : std::clamp(choice, 0, n - 1);
  SoundManager::playClick();
  if (choice == StoredChoice(s)) return;
  Store(s, choice);  // kept in memory even when the disk refuses it; Refresh says so
  Apply(s);
  // Only a change from here: at start-up the stored scale (or --render-scale) is already in use.
  if (s == Setting::RenderScale) Renderer::SetRenderScale(StoredNumber(s));
  if (s == Setting::AntiAliasing) Renderer::SetAntiAliasing(kSmoothings[choice]);
  if (s == Setting::ViewDistance)
    if (Camera* cam = Camera::main()) {
      // The menu's camera shows the new distance too; "Auto" gives it back its own.
      if (!ownFarCamera_ || ownFarCamera_.get() != cam) {
        ownFarCamera_ = cam;
        ownFar_ = cam->farClipPlane;
      }
      cam->farClipPlane = choice == 0 ? ownFar_ : StoredNumber(s);
    }
  Refresh();
}

void SettingsScreen::TombolResetProgress() {
  if (confirmReset) confirmReset->SetActive(true);
  SoundManager::playClick();
}

void SettingsScreen::TombolResetCancel() {
  if (confirmReset) confirmReset->SetActive(false);
  SoundManager::playClick();
}

void SettingsScreen::TombolResetConfirm() {
  const bool deleted = StoredSettings::DeleteAll();
  Log::Message(deleted ? "Settings: the player reset all progress; every stored setting deleted"
                       : "Settings: the player reset all progress; the deletion waits until the "
                         "stored settings can be saved");
  // The first student is everyone's own, as on the first menu visit of a run.
  StoredSettings::SetInt(keys::kCharacterID, 0);
  StoredSettings::SetInt(keys::Character(0), keys::kUnlocked);
  ApplyStored();
  if (ownFarCamera_) ownFarCamera_->farClipPlane = ownFar_;
  if (menu) menu->TombolMyStudent();
  if (confirmReset) confirmReset->SetActive(false);
  Refresh();
}

void SettingsScreen::Refresh() {
  for (int i = 0; i < int(Setting::Count); ++i)
    if (values[i]) values[i]->text = ValueText(Setting(i));
  if (!statusText) return;
  const bool saving = StoredSettings::CurrentStatus() == StoredSettings::Status::Writable &&
                      StoredSettings::UnsavedChanges() == 0;
  statusText->gameObject()->SetActive(!saving);
  if (!saving)
    statusText->text = "Changes cannot be saved right now (" + StoredSettings::Problem() +
                       "). They last until the game closes.";
}

}  // namespace pelangi
