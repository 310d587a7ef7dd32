// The town's pause dialog and the question before leaving for the menu.
//
// Escape, the Android back key and the pause button open the dialog: resume, settings, the
// controls help and back to the menu. Offline the world stops while it is open (time scale 0,
// the town's sounds held); online the room goes on without the player, and the dialog says so.
// MENU, in the town or in the dialog, asks first; only the answer "MENU" leaves, through the
// mode's own way back (which shows the interstitial on the way, as before).
//
// Escape and the back key close what is on top, one layer a press: the question, the controls
// help or the settings, then the dialog itself. They leave alone a text field being typed in
// (Escape ends the typing there) and do nothing while the student is not in the town yet (the
// online lobby) or while the loading screen or an advertisement covers it.
#pragma once
#include <functional>
#include <vector>

#include "platform/engine.h"

namespace pelangi {

class SettingsScreen;

class PauseMenu : public Behaviour {
 public:
  enum class Layer { None, Dialog, Settings, ControlsHelp, ConfirmMenu };

  bool online = false;             // set with the scene: the online canvas's dialog
  Ref<GameObject> controlPanel;    // the town's controls; keys answer only while it is active
  Ref<GameObject> pausePanel;      // the dialog
  Ref<GameObject> onlineNote;      // "the room goes on" line, shown online only
  Ref<GameObject> controlsHelp;    // the controls help page
  Ref<GameObject> confirmMenu;     // "Back to the menu?"
  Ref<SettingsScreen> settings;    // the settings screen (its own panel)
  std::function<void()> leave;     // the mode's way back to the menu (TombolMenu of its manager)

  void OnEnable() override;
  void OnFrame() override;
  void OnLateFrame() override;
  void OnDisable() override;
  void OnDestroy() override;

  void TombolPause();              // the pause button, Escape, the back key
  void TombolResume();
  void TombolPauseSettings();
  void TombolControlsHelp();
  void TombolCloseControlsHelp();  // back to the dialog
  void TombolAskMenu();            // MENU: asks first
  void TombolStay();               // the question's "no": back where the player was
  void TombolConfirmMenu();        // the question's "yes": leaves for the menu

  bool isOpen() const { return layer_ != Layer::None; }
  Layer layer() const { return layer_; }
  bool worldStopped() const { return stopped_; }

 private:
  void Show(Layer layer);
  void Back();         // Escape / back key: closes the top layer
  void StopWorld();    // offline only
  void StartWorld();
  Layer layer_ = Layer::None;
  Layer beforeQuestion_ = Layer::None;  // where the question returns to
  bool stopped_ = false;
  bool typing_ = false;  // a text field had the keys at the end of the last frame
  std::vector<Ref<AudioSource>> held_;  // the town's sounds held while stopped
  Subscription appState_;
};

}  // namespace pelangi
