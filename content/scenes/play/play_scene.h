// The "Play" scene: the school town, the camera rig, the offline and online sets (saved
// inactive; GameType wakes the stored mode's set) and the control panel.
#pragma once
#include <functional>
#include <glm/glm.hpp>

namespace pelangi {
class ButtonManager;
class GameObject;
class PauseMenu;
class Transform;
}  // namespace pelangi

namespace pelangi::content {

// Where other parts of the game hang their pieces of the play interface.
struct PlayHud {
  ButtonManager* buttons = nullptr;       // on PanelKontrol
  GameObject* panelKontrol = nullptr;     // the control panel (a CanvasGroup)
  Transform* controlCharacter = nullptr;  // on-foot controls
  Transform* controlVehicle = nullptr;    // driving controls (shown while driving)
  Transform* vehiclePanelContent = nullptr;    // the vehicle panel's list
  Transform* animationPanelContent = nullptr;  // the dance panel's list
  Transform* cardPanelContent = nullptr;       // the card panel's list
  GameObject* offlineSet = nullptr;
  GameObject* onlineSet = nullptr;
  GameObject* canvasOffline = nullptr;
  GameObject* canvasOnline = nullptr;
  glm::vec2 mapMin{0.f}, mapMax{0.f};  // the town's land and beach, metres (x, z)
  bool online = false;  // this is the online canvas's control panel
  PauseMenu* pause = nullptr;  // the canvas's pause dialog (on the canvas, outside the panel)
};

// Adds a builder that runs on every play scene build, after the panel is made, in the order
// added (register them once, at start-up). It runs twice per build, once for each mode's control
// panel (`online` tells which); a builder that adds something outside the panel does it once.
void AddPlayHudBuilder(std::function<void(PlayHud&)> builder);

void BuildPlayScene();

}  // namespace pelangi::content
