// The three small components that prepare the play scene when it loads: the mode switch, the
// offline start (character at the spawn point, control panel, way back to the menu) and the
// stored camera far distance.
#pragma once
#include <vector>

#include "platform/engine.h"

namespace pelangi {

// Wakes the object set and the interface of the mode the menu stored under "GameType".
class GameType : public Behaviour {
 public:
  Ref<GameObject> Offline;
  Ref<GameObject> Online;
  Ref<GameObject> CanvasOffline;
  Ref<GameObject> CanvasOnline;

  void OnCreate() override;
};

// Offline play: places the chosen character and owns the control panel.
class GameManager : public Behaviour {
 public:
  std::vector<Template> Character;  // the same characters, in the same order, as the menu's list
  Ref<Transform> Spawnpoint;
  Ref<GameObject> PanelKontrol;     // carries a CanvasGroup
  Ref<GameObject> Player;           // the character created here
  bool isKontrol = false;

  void OnCreate() override;
  void ButtonHideControl();  // hides or shows the control panel (its opacity only)
  void TombolMenu();         // back to the menu, with the interstitial
};

// Applies the stored far distance to the main camera.
class SceneSetup : public Behaviour {
 public:
  Ref<Camera> m_MainCamera;
  float currentFarClip = 0.f;

  void OnCreate() override;
};

}  // namespace pelangi
