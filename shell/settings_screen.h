// The menu's settings screen, opened with the gear button: sound and music volume, view
// distance, render scale, shadows, edge smoothing and the driving controls, each stored and put into effect the
// moment it changes; and "reset progress", which asks before it deletes every stored setting.
#pragma once
#include <string>

#include "platform/engine.h"

namespace pelangi {

class MenuManager;

class SettingsScreen : public Behaviour {
 public:
  enum class Setting { SoundVolume, MusicVolume, ViewDistance, RenderScale, Shadows, AntiAliasing, Controller, Count };

  Ref<GameObject> panel;         // the screen
  Ref<GameObject> confirmReset;  // "Reset progress?" with cancel and delete
  Ref<Text> values[int(Setting::Count)];  // the value shown in each row
  Ref<Text> statusText;          // shown while changes cannot be saved
  Ref<MenuManager> menu;         // shows the first student again after a reset
  Ref<GameObject> controlsPage;  // where the control scheme is chosen

  void OnCreate() override;
  void OnFrame() override;

  void TombolSettings();       // the gear: opens the screen
  void TombolCloseSettings();
  void TombolControls();       // opens the controls page over the screen
  void TombolDown(Setting s);  // the previous choice of the row (no wrap for numbers)
  void TombolUp(Setting s);
  void TombolResetProgress();  // asks first
  void TombolResetCancel();
  void TombolResetConfirm();   // deletes every stored setting

  // Puts every stored value into effect: at start-up and after a reset.
  static void ApplyStored();
  static const char* RowName(Setting s);    // "SoundVolume", ...: the rows' object names
  static const char* RowLabel(Setting s);   // "Sound volume", ...
  static std::string ValueText(Setting s);  // the stored value as the row shows it

 private:
  void Step(Setting s, int delta);
  void Refresh();
  Ref<Camera> ownFarCamera_;  // the camera whose own far distance "Auto" gives back
  float ownFar_ = 0.f;
  bool controlsWereOpen_ = false;
};

}  // namespace pelangi
