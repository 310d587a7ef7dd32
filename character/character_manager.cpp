/*
 * Sets a character up for its mode, switches it between walking and driving, and spawns its
 * vehicle. The local player's naikKendaraan and turunKendaraan apply the change at once and then
 * send a buffered call; the matching RPC_ handlers repeat it on the other clients and return early
 * on the owner's. Car has to be set before boarding, because the seat, the driving components, the
 * label and the door sound are all looked up through it. While Driving is true, OnFrame holds the
 * student on the seat and OnAnimatorIK places the limbs.
 */
#include "character/character_manager.h"

#include "character/character_controller.h"
#include "online/character_network.h"
#include "shell/settings_keys.h"
#include "vehicle/player_manager.h"
#include "vehicle/vehicle_audio.h"
#include "vehicle/vehicle_input.h"
#include "vehicle/vehicle_sounds.h"

namespace pelangi {
namespace {

constexpr const char* kDriveBike = "DriveBike";

void SetEnabledIf(Behaviour* b, bool on) {
  if (b) b->SetEnabled(on);
}

}  // namespace

// Tells the chosen game mode, not the state of the connection; SpawnVehicle asks Network::InRoom
// separately where that matters.
bool CharacterManager::Online() const {
  return StoredSettings::GetString(keys::kGameType) == keys::kOnline;
}

bool CharacterManager::OwnsCharacter() const { return photonView && photonView->IsMine(); }

// The strings have to match the names passed to photonView->RPC, including the dance and card
// calls sent from the expressions code.
void CharacterManager::RegisterRemoteCalls() {
  NetworkRpc::Register("RPC_Character", &CharacterManager::RPC_Character);
  NetworkRpc::Register("RPC_NaikKendaraan", &CharacterManager::RPC_NaikKendaraan);
  NetworkRpc::Register("RPC_TurunKendaraan", &CharacterManager::RPC_TurunKendaraan);
  NetworkRpc::Register("RPC_Dancing", &CharacterManager::RPC_Dancing);
  NetworkRpc::Register("RPC_Card", &CharacterManager::RPC_Card);
}

void CharacterManager::OnCreate() {
  RegisterRemoteCalls();
  allCards = Resources::LoadAll<Sprite>("Card");
  photonView = GetComponent<NetworkView>();
  scene = SceneManager::ActiveSceneName();
  // Read from this client's own settings, even on another player's character; there the owner's
  // RPC_Character call replaces it.
  CharacterID = StoredSettings::GetInt(keys::kCharacterID);

  // Only the names are kept: the panel's buttons pass indices into this list.
  vehicleNames.clear();
  for (const auto& t : Resources::LoadAll<Template>("Vehicles/"))
    if (t) vehicleNames.push_back(t->name);

  animator = GetComponentInChildren<Animator>(true);
  characterNetwork = GetComponent<CharacterNetwork>();
  characterRigidbody = GetComponent<Rigidbody>();
  characterCollider = GetComponent<Collider>();
  characterController = GetComponent<CharacterController>();
  characterInput = GetComponent<CharacterInput>();
  myPosition = transform()->localPosition();
  myRotation = transform()->localRotation();

  const std::string mode = StoredSettings::GetString(keys::kGameType);
  // The scene is tested as well as the mode, since the stored mode may still say online while the
  // menu shows its character.
  if (scene == "Menu" || mode == keys::kOffline) {
    SetEnabledIf(photonView.get(), false);
    SetEnabledIf(characterNetwork.get(), false);
    if (Communicator) Communicator->SetActive(false);
    return;
  }
  if (mode == keys::kOnline) {
    SetEnabledIf(characterNetwork.get(), true);
    // Buffered so that players who join later receive the number too.
    if (OwnsCharacter()) photonView->RPC("RPC_Character", RpcTarget::OthersBuffered, CharacterID);
    if (namePlayer && photonView)
      if (NetworkPlayer* owner = photonView->Owner()) namePlayer->text = owner->DisplayName();
  }
}

void CharacterManager::OnStart() {
  CharacterComponent(true);
  // A buffered boarding call may have arrived before this first frame.
  if (Online() && Driving) {
    // The line above has just switched walking back on, so the boarding is applied again in full.
    CharacterComponent(false);
    if (animator) animator->SetBool(kDriveBike, true);
    ActivitasNaik();
  }
  // Set last: the replayed boarding above runs while this is still false, which keeps DoorSound
  // silent for it.
  started_ = true;
}

void CharacterManager::DoorSound(bool boarding) {
  if (!started_ || scene == "Menu") return;
  GameObject* car = Car.get();
  VehicleSounds* sounds = car ? car->GetComponent<VehicleSounds>() : nullptr;
  if (!sounds) return;
  if (boarding)
    sounds->Boarded();
  else
    sounds->Left();
}

void CharacterManager::CharacterComponent(bool active) {
  SetEnabledIf(characterController.get(), active);
  // Kinematic is the opposite of active: a seated student must not be pulled by gravity or pushed
  // by contacts while the vehicle carries it.
  if (characterRigidbody) characterRigidbody->SetKinematic(!active);
  SetEnabledIf(characterCollider.get(), active);
  SetEnabledIf(characterInput.get(), active);
}

void CharacterManager::CarComponent(bool active) {
  GameObject* car = Car.get();
  if (!car) return;
  SetEnabledIf(car->GetComponent<VehiclePhysics>(), active);
  SetEnabledIf(car->GetComponent<VehicleAudio>(), active);
  SetEnabledIf(car->GetComponent<VehicleInput>(), active);
}

void CharacterManager::ShowCarLabel(bool shown) {
  if (GameObject* car = Car.get())
    if (Transform* label = car->transform()->Find(kCarLabel)) label->gameObject()->SetActive(shown);
}

void CharacterManager::SetSeatFromCar(GameObject* carObj) {
  PlayerManager* pm = carObj ? carObj->GetComponent<PlayerManager>() : nullptr;
  // Without a PlayerManager the earlier seat, drop point and limb targets stay as they were.
  if (!pm) return;
  SitPoint = pm->SitPoint;
  DropPoint = pm->DropPoint;
  rightHand = pm->rightHand;
  leftHand = pm->leftHand;
  rightFoot = pm->rightFoot;
  leftFoot = pm->leftFoot;
}

void CharacterManager::ActivitasNaik() {
  // Code looking for the "Player" tag does not match a student who is driving; ActivitasTurun puts
  // the tag back.
  gameObject()->tag = "Untagged";
  Driving = true;
  CharacterComponent(false);
  CarComponent(true);
  ShowCarLabel(false);
  if (animator) animator->SetBool(kDriveBike, true);
  if (GameObject* car = Car.get()) {
    SetSeatFromCar(car);
    transform()->SetParent(car->transform(), true);
    if (Transform* seat = SitPoint.get())
      transform()->SetPositionAndRotation(seat->position(), seat->rotation());
  }
  DoorSound(true);
}

void CharacterManager::naikKendaraan() {
  // A vehicle anyone may take over (the room's shared one) becomes ours to drive.
  if (Online() && OwnsCharacter())
    if (GameObject* car = Car.get())
      if (NetworkView* view = car->GetComponent<NetworkView>())
        if (!view->IsMine() && view->ownershipTransfer() == OwnershipOption::Takeover)
          view->RequestOwnership();
  ActivitasNaik();
  // The vehicle is named by its view id, which the other clients can look up, unlike a local
  // object reference. A vehicle without a NetworkView is boarded here only, with no call sent.
  if (Online() && OwnsCharacter())
    if (GameObject* car = Car.get())
      if (NetworkView* view = car->GetComponent<NetworkView>())
        photonView->RPC("RPC_NaikKendaraan", RpcTarget::OthersBuffered, int32_t(view->viewId()));
}

void CharacterManager::ActivitasTurun() {
  Driving = false;
  gameObject()->tag = "Player";
  CharacterComponent(true);
  ShowCarLabel(true);
  CarComponent(false);
  DoorSound(false);
  if (animator) animator->SetBool(kDriveBike, false);
  transform()->SetParent(nullptr, true);
  if (Transform* drop = DropPoint.get())
    transform()->SetPositionAndRotation(drop->position(), drop->rotation());
  // Keeps the heading and drops pitch and roll, so a vehicle left on a slope does not leave the
  // student leaning: a drop rotation of (12, 90, 0) becomes (0, 90, 0).
  transform()->SetEulerAngles({0.f, transform()->eulerAngles().y, 0.f});
  if (Online() && Communicator) Communicator->SetActive(true);
}

void CharacterManager::turunKendaraan() {
  ActivitasTurun();
  if (Online() && photonView) photonView->RPC("RPC_TurunKendaraan", RpcTarget::OthersBuffered);
}

void CharacterManager::RPC_Character(int32_t id) { CharacterID = id; }

void CharacterManager::RPC_NaikKendaraan(int32_t carViewID) {
  // The owner has already boarded through ActivitasNaik.
  if (OwnsCharacter()) return;
  NetworkView* view = NetworkView::Find(carViewID);
  // If the vehicle is not known on this client the call is dropped and the character stays on
  // foot.
  if (!view) return;
  Car = view->gameObject();
  SetSeatFromCar(Car.get());
  transform()->SetParent(Car->transform(), true);
  // OnFrame moves the student onto the seat from the next frame on. If the call comes before
  // OnStart, this flag is what tells OnStart to board again.
  Driving = true;
  CharacterComponent(false);
  CarComponent(true);
  if (animator) animator->SetBool(kDriveBike, true);
  DoorSound(true);
}

void CharacterManager::RPC_TurunKendaraan() {
  if (OwnsCharacter()) return;
  Driving = false;
  CharacterComponent(true);
  CarComponent(false);
  DoorSound(false);
  if (animator) animator->SetBool(kDriveBike, false);
  // Unparented where it is; only ActivitasTurun, on the leaving player's side, uses DropPoint.
  transform()->SetParent(nullptr, true);
}

void CharacterManager::OnFrame() {
  if (!Driving) return;
  // The seat's world pose is read afresh every frame, so anything else that shifted the student
  // since the last one is overridden. Without a seat the student just rides along as a child of
  // the vehicle.
  if (Transform* seat = SitPoint.get())
    transform()->SetPositionAndRotation(seat->position(), seat->rotation());
}

void CharacterManager::OnAnimatorIK(int) {
  if (!Driving || !animator) return;
  const std::pair<AvatarIKGoal, Transform*> goals[] = {
      {AvatarIKGoal::RightHand, rightHand.get()},
      {AvatarIKGoal::LeftHand, leftHand.get()},
      {AvatarIKGoal::RightFoot, rightFoot.get()},
      {AvatarIKGoal::LeftFoot, leftFoot.get()},
  };
  for (const auto& [goal, target] : goals) {
    // Weight 1 puts a limb fully on its target instead of blending with the animated pose. The
    // targets are read again on each pass, so hands and feet follow moving parts.
    animator->SetIKPositionWeight(goal, 1.f);
    animator->SetIKRotationWeight(goal, 1.f);
  }
  for (const auto& [goal, target] : goals) {
    if (!target) continue;  // a goal without a target is left alone
    animator->SetIKPosition(goal, target->position());
    animator->SetIKRotation(goal, target->rotation());
  }
}

void CharacterManager::SpawnVehicle(int CarID) {
  // The old vehicle goes before CarID is checked, so an invalid number still removes it and leaves
  // Vehicle null.
  if (GameObject* old = Vehicle.get()) {
    NetworkView* view = old->GetComponent<NetworkView>();
    // A network destroy is used only for a live view this client owns inside a room; otherwise the
    // object is removed locally.
    if (view && view->isActiveAndEnabled() && Network::InRoom() && view->IsMine())
      Network::Destroy(old);
    else
      Destroy(old);
    Vehicle = nullptr;
  }
  if (CarID < 0 || CarID >= int(vehicleNames.size())) {
    Log::Warning(kInvalidCarWarning);
    return;
  }
  Transform* t = transform();
  // Five metres ahead and slightly raised, to clear the student and the ground: from (10, 0, 20)
  // facing along +z this gives (10, 0.2, 25). Only the yaw is taken over below, so the vehicle
  // starts upright.
  const glm::vec3 pos = t->position() + 5.f * t->forward() + 0.2f * glm::vec3(0, 1, 0);
  const glm::quat rot = EulerToQuat({0.f, t->eulerAngles().y, 0.f});
  const std::string path = "Vehicles/" + vehicleNames[size_t(CarID)];
  GameObject* made = nullptr;
  if (Online()) {
    made = Network::Instantiate(path, pos, rot, 0);
    if (made)
      if (NetworkView* view = made->GetComponent<NetworkView>())
        if (!view->IsMine()) view->RequestOwnership();
  } else if (auto tmpl = Resources::Load<Template>(path)) {
    made = Instantiate(*tmpl, pos, rot);
  }
  Vehicle = made;
  // Also made the vehicle to board, so naikKendaraan can use it without a door zone having set
  // Car. If creation failed, both become null.
  Car = made;
}

}  // namespace pelangi
