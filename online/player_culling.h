// Distance culling in online play and the room's shared vehicle.
//
// PlayerCulling hides an object farther than `hideDistance` from the local player's student
// (the local player's tag object, which OnlineManager fills when it spawns the student): its
// renderers go off and its body neither moves nor collides. It switches only when the side of
// the line changes, and a shown body gets back the kinematic setting it had, so it does not
// fight the stream that draws other players' copies.
//
// VehicleSpawner checks its set-up once when it starts; on the master client it then places one
// randomly chosen vehicle, owned by the room, 10 units in front of the player, which anyone may
// take over. OnlineManager starts one when the room is joined.
#pragma once
#include <vector>

#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace pelangi {

class PlayerCulling : public Behaviour {
 public:
  float hideDistance = 400.f;
  std::vector<Ref<MeshRenderer>> renderers;  // this object and its children, at start
  std::vector<Ref<Canvas>> labels;           // world-space name and chat labels, likewise
  std::vector<Ref<Collider>> colliders;      // gathered, not switched
  Ref<Rigidbody> rb;
  Ref<NetworkView> networkView;
  Ref<Transform> localPlayer;

  void SetActiveState(bool state);
  bool shown() const { return shown_; }

  void OnStart() override;
  void OnFrame() override;

 private:
  void TakeLocalPlayer();
  bool shown_ = true;
  bool bodyWasKinematic_ = false;
};

class VehicleSpawner : public NetworkBehaviourCallbacks {
 public:
  std::vector<Template> vehiclePrefabs;
  Ref<Transform> playerTransform;
  Ref<Transform> parentFolder;
  Ref<GameObject> spawned;  // the vehicle this client placed, if any

  void SpawnVehicleInFrontOfPlayer();
  void OnStart() override;
};

}  // namespace pelangi
