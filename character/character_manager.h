// The per-character coordinator: set-up by mode, boarding a vehicle and leaving it, the seat and
// the limb placement while driving, and spawning a vehicle in front of the student.
//
// Boarding is the same for every vehicle: the vehicle's PlayerManager supplies a seat, a drop
// point and four limb targets; the student's own body and input switch off and the vehicle's
// driving components on; the student is parented to the vehicle, pinned to the seat every frame
// and shown in the driving pose ("DriveBike") with both hands and feet on their targets. The
// trigger sensor writes the vehicle of the door zone the student stands in into `Car`.
#pragma once

#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace pelangi {

class CharacterController;
class CharacterInput;
class CharacterNetwork;

class CharacterManager : public NetworkBehaviour {
 public:
  Ref<NetworkView> photonView;  // the character's network view, taken at creation
  int CharacterID = 0;
  std::vector<std::string> vehicleNames;  // "Vehicles/" templates, in the resource order
  Ref<GameObject> Vehicle;  // the vehicle this character spawned last
  bool Driving = false;
  Ref<Text> namePlayer;
  Ref<Animator> animator;
  Ref<CharacterNetwork> characterNetwork;
  Ref<Rigidbody> characterRigidbody;
  Ref<Collider> characterCollider;
  Ref<CharacterController> characterController;
  Ref<CharacterInput> characterInput;
  Ref<Text> chatPlayer;
  Ref<GameObject> Communicator;  // the online display object; hidden offline and in the menu
  Ref<Image> Card;
  std::vector<std::shared_ptr<Sprite>> allCards;
  glm::vec3 myPosition{0.f};
  glm::quat myRotation{1.f, 0.f, 0.f, 0.f};
  std::string scene;
  Ref<GameObject> Car;  // the vehicle to board, or the one being driven
  Ref<Transform> DropPoint, SitPoint;
  Ref<Transform> rightHand, leftHand, rightFoot, leftFoot;
  Ref<GameObject> Character;

  static constexpr const char* kInvalidCarWarning = "Car ID tidak valid";
  // The vehicle's floating name, hidden on this screen while this player drives it.
  static constexpr const char* kCarLabel = "NameLabel";

  void naikKendaraan();          // board Car, then tell the other clients
  void turunKendaraan();         // leave the vehicle, then tell the other clients
  void SpawnVehicle(int CarID);  // replace the spawned vehicle by one of "Vehicles/"
  void CharacterComponent(bool active);  // the student's own body and input
  void CarComponent(bool active);        // Car's vehicle physics, engine sound and input relay
  void SetSeatFromCar(GameObject* carObj);
  void ShowCarLabel(bool shown);  // Car's floating name (for the local player's own view only)

  // Expressions (character_expressions.cpp): a dance starts at once and replaces any other; a
  // card stays shown until another is chosen. Online in the play scene the other clients follow.
  void PlayDancing(int gerakan);
  void StopDancing();  // back to "Idle", on this client only
  void PlayCard(int index);

  // Remote calls (registered once with the multiplayer service).
  void RPC_Character(int32_t id);
  void RPC_NaikKendaraan(int32_t carViewID);
  void RPC_TurunKendaraan();
  void RPC_Dancing(int32_t gerakan, const NetworkMessageInfo& info);
  void RPC_Card(int32_t index, const NetworkMessageInfo& info);
  static void RegisterRemoteCalls();

  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
  void OnAnimatorIK(int layer) override;

 private:
  void ActivitasNaik();
  void ActivitasTurun();
  // The door (a motorbike's stand) as the student gets in or out; not for a boarding replayed
  // to a player who just joined, before this character's first frame.
  void DoorSound(bool boarding);
  bool started_ = false;
  bool Online() const;
  bool OwnsCharacter() const;
  bool SharesExpressions() const;  // online, in the play scene
  bool SentByOwner(const NetworkMessageInfo& info) const;
};

}  // namespace pelangi
