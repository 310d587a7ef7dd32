/*
 * Switches the play scene between walking and driving, and passes button presses on to the
 * student's components. OnEnable finds those components through the object tagged Player, and the
 * button handlers then use the stored references without searching again. ToggleModal holds the
 * one-open-panel rule for both classes, each of which passes in its own currentActiveModal.
 */
#include "camera_hud/button_manager.h"

#include "character/expression_panels.h"
#include "shell/settings_keys.h"

namespace pelangi {
namespace {

bool Online() { return StoredSettings::GetString(keys::kGameType) == keys::kOnline; }

void Show(const Ref<GameObject>& go, bool on) {
  if (go) go->SetActive(on);
}

}  // namespace

// The reference is input and output: it must name the open panel or be null. With A open, passing
// B hides A, shows B and stores B; passing B again hides it and stores null. A null modal just
// closes whatever is open.
void ToggleModal(Ref<GameObject>& currentActiveModal, GameObject* modalToToggle) {
  if (modalToToggle == currentActiveModal.get()) {
    if (modalToToggle) modalToToggle->SetActive(false);
    currentActiveModal = nullptr;
    return;
  }
  if (currentActiveModal) currentActiveModal->SetActive(false);
  if (modalToToggle) modalToToggle->SetActive(true);
  currentActiveModal = modalToToggle;
}

// Each lookup falls back to null, and the handlers test for that, so a scene without a tagged
// student still runs.
void ButtonManager::OnEnable() {
  Player = GameObject::FindWithTag("Player");
  characterSensor = Player ? Player->GetComponent<CharacterSensor>() : nullptr;
  characterManager = Player ? Player->GetComponent<CharacterManager>() : nullptr;
  communicator = Player ? Player->GetComponent<Communicator>() : nullptr;
  if (characterCamera) characterCamera->target = Player ? Player->transform() : nullptr;
  if (animationPlayPanel) animationPlayPanel->characterManager = characterManager;
  if (cardPlayPanel) cardPlayPanel->characterManager = characterManager;
  Show(ControlCharacter, true);
  Show(ControlVehicle, false);
}

void ButtonManager::OnFrame() {
  SensorButtonDriving = characterSensor && characterSensor->BikeTrigger;
  // Comparing first means SetActive is called only when the button's state differs from the
  // sensor's.
  if (tombolNaikMotor && tombolNaikMotor->activeSelf() != SensorButtonDriving)
    tombolNaikMotor->SetActive(SensorButtonDriving);
}

void ButtonManager::TombolRide() {
  if (cameraController) {
    cameraController->SetEnabled(true);
    // May follow the enabling: the controller's late frame compares Player with its previous
    // target and adopts a new one.
    cameraController->Player = Player ? Player->transform() : nullptr;
  }
  if (characterCamera) characterCamera->SetEnabled(false);
  if (Online()) Show(ChatOnline, false);
  Show(ControlCharacter, false);
  if (characterManager) characterManager->naikKendaraan();
  Show(ControlVehicle, true);
}

// Reverses TombolRide. The chase camera goes off before the walking one comes on, so the two do
// not both run.
void ButtonManager::TombolWalk() {
  Show(MainCamera, true);
  if (Online()) Show(ChatOnline, true);
  if (cameraController) cameraController->SetEnabled(false);
  if (characterCamera) characterCamera->SetEnabled(true);
  Show(ControlCharacter, true);
  Show(ControlVehicle, false);
  if (characterManager) characterManager->turunKendaraan();
}

void ButtonManager::TombolVehicles(int CarID) {
  Show(VehiclePanel, false);
  if (characterManager) characterManager->SpawnVehicle(CarID);
}

void ButtonManager::TombolDancing(int gerakan) {
  if (characterManager) characterManager->PlayDancing(gerakan);
}

void ButtonManager::TombolKirimChat() {
  if (communicator) communicator->KirimChat();
}

void ButtonManager::TombolToggleVehicles() { ToggleModal(currentActiveModal, vehiclePanel); }
void ButtonManager::TombolToggleAnimation() { ToggleModal(currentActiveModal, animationPanel); }
void ButtonManager::TombolToggleCard() { ToggleModal(currentActiveModal, cardPanel); }

void ModalToggleController::OnStart() {
  // Buttons and modals must be assigned before OnStart; a button that is missing then gets no
  // handler.
  auto bind = [this](const Ref<Button>& button, const Ref<GameObject>& modal) {
    if (button) Bind(button->onClick, this, &ModalToggleController::Toggle, modal);
  };
  bind(vehicleButton, vehicleModal);
  bind(animationButton, animationModal);
  bind(cardButton, cardModal);
}

void ModalToggleController::Toggle(const Ref<GameObject>& modal) { ToggleModal(currentActiveModal, modal); }

}  // namespace pelangi
