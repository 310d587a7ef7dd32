// The play scene's control panel: walking and driving interfaces and cameras, the enter-vehicle
// button at a vehicle's door, the vehicle picker, and three pop-up panels opened one at a time.
#pragma once

#include "camera_hud/camera_controller.h"
#include "camera_hud/character_camera.h"
#include "character/character_manager.h"
#include "character/character_sensor.h"
#include "online/communicator.h"
#include "platform/engine.h"

namespace pelangi {

class AnimationPlayPanel;
class CardPlayPanel;

// Opens modalToToggle, or closes it when it is the open one; at most one stays open.
void ToggleModal(Ref<GameObject>& currentActiveModal, GameObject* modalToToggle);

class ButtonManager : public Behaviour {
 public:
  Ref<GameObject> MainCamera;
  Ref<GameObject> ChatOnline;
  Ref<CameraController> cameraController;
  Ref<CharacterCamera> characterCamera;
  Ref<AnimationPlayPanel> animationPlayPanel;
  Ref<CardPlayPanel> cardPlayPanel;
  Ref<GameObject> Player;
  Ref<CharacterSensor> characterSensor;
  Ref<CharacterManager> characterManager;
  Ref<GameObject> ControlCharacter;
  Ref<GameObject> ControlVehicle;
  Ref<GameObject> tombolNaikMotor;
  Ref<GameObject> tombolTurunMotor;
  bool SensorButtonDriving = false;
  Ref<GameObject> VehiclePanel;
  Ref<GameObject> vehiclePanel;
  Ref<GameObject> animationPanel;
  Ref<GameObject> cardPanel;
  Ref<GameObject> currentActiveModal;
  Ref<Communicator> communicator;  // the student's chat, online

  void TombolRide();
  void TombolWalk();
  void TombolVehicles(int CarID);
  void TombolToggleVehicles();
  void TombolToggleAnimation();
  void TombolToggleCard();
  void TombolDancing(int gerakan);  // a dance button with its own dance number
  void TombolKirimChat();  // sends the typed chat line

  void OnEnable() override;
  void OnFrame() override;
};

// The same one-panel-at-a-time rule, wiring its three buttons itself.
class ModalToggleController : public Behaviour {
 public:
  Ref<Button> vehicleButton;
  Ref<Button> animationButton;
  Ref<Button> cardButton;
  Ref<GameObject> vehicleModal;
  Ref<GameObject> animationModal;
  Ref<GameObject> cardModal;
  Ref<GameObject> currentActiveModal;

  void OnStart() override;

 private:
  void Toggle(const Ref<GameObject>& modal);
};

}  // namespace pelangi
