/*
 * Switches objects off when they are far from the local student, and places the room's shared
 * vehicle. PlayerCulling gathers its renderers, labels and body at start, then compares its
 * distance with hideDistance each frame and acts only when the result flips. VehicleSpawner checks
 * and registers its templates on every client that runs it, but only the master client goes on to
 * spawn. Both depend on OnlineManager, which sets the local player's tag object and fills the
 * spawner's fields.
 */
#include "online/player_culling.h"

#include <random>

namespace pelangi {

// ---- PlayerCulling ---------------------------------------------------------------------------

void PlayerCulling::TakeLocalPlayer() {
  // The tag is used only if it holds a Transform; until then localPlayer stays null and OnFrame
  // asks again.
  if (NetworkPlayer* me = Network::LocalPlayer())
    if (auto* t = dynamic_cast<Transform*>(me->tagObject.get())) localPlayer = t;
}

void PlayerCulling::OnStart() {
  networkView = GetComponent<NetworkView>();
  renderers.clear();
  for (MeshRenderer* r : GetComponentsInChildren<MeshRenderer>(true)) renderers.push_back(r);
  labels.clear();
  // Only canvases that stand in the world are culled; other canvases under this object are left
  // alone.
  for (Canvas* c : GetComponentsInChildren<Canvas>(true))
    if (c->renderMode == RenderMode::WorldSpace) labels.push_back(c);
  colliders.clear();
  for (Collider* c : GetComponentsInChildren<Collider>(true)) colliders.push_back(c);
  rb = GetComponent<Rigidbody>();
  TakeLocalPlayer();
}

void PlayerCulling::OnFrame() {
  // Copies can be made before the local student exists (a room's objects arrive first): look
  // again until it does.
  if (!localPlayer) TakeLocalPlayer();
  if (!localPlayer) return;
  const float d = glm::distance(transform()->position(), localPlayer->position());
  // The limit itself still counts as near: at the default, 400 is shown and 400.5 is hidden.
  const bool state = d <= hideDistance;
  // Calling only on a change matters for the body: hiding it twice in a row would store the forced
  // kinematic setting as the one to restore, and a moving body would stay frozen once shown.
  if (state != shown_) SetActiveState(state);
}

void PlayerCulling::SetActiveState(bool state) {
  shown_ = state;
  for (auto& r : renderers)
    if (r) r->SetEnabled(state);
  for (auto& c : labels)
    if (c) c->SetEnabled(state);
  if (!rb) return;
  if (!state) {
    // Saved before it is overwritten, because showing the body again puts this value back.
    bodyWasKinematic_ = rb->isKinematic();
    rb->SetKinematic(true);
    rb->SetDetectCollisions(false);
  } else {
    rb->SetKinematic(bodyWasKinematic_);
    rb->SetDetectCollisions(true);
  }
}

// ---- VehicleSpawner --------------------------------------------------------------------------

void VehicleSpawner::OnStart() {
  if (vehiclePrefabs.empty()) {
    Log::Error("Prefab kendaraan belum di-assign di Inspector!");
    return;
  }
  if (!playerTransform) {
    Log::Error("Transform pemain belum di-assign!");
    return;
  }
  // One template that fails the check ends the whole start, so nothing is spawned even if the
  // others are fine.
  for (const Template& t : vehiclePrefabs) {
    // Built under an inactive holder, so nothing of it wakes, only to look for its view.
    GameObject* holder = GameObject::Create("VehicleSpawnerProbe");
    holder->SetActive(false);
    GameObject* probe = t.build ? Instantiate(t, holder->transform()) : nullptr;
    const bool networked = probe && probe->GetComponent<NetworkView>();
    // Destroying the holder takes the probe under it along, so the result is read first.
    Destroy(holder);
    if (!networked) {
      Log::Error("Prefab " + t.name + " harus memiliki Linkward!");
      return;
    }
    // Done on every client and before the master check, since the others must be able to build the
    // vehicle by name when the master places it.
    Network::RegisterTemplate(t);
  }
  if (Network::IsMasterClient()) {
    Log::Message("MasterClient: Spawn satu kendaraan di depan pemain.");
    SpawnVehicleInFrontOfPlayer();
  } else {
    Log::Message("Bukan MasterClient, tidak melakukan spawn kendaraan.");
  }
}

void VehicleSpawner::SpawnVehicleInFrontOfPlayer() {
  if (vehiclePrefabs.empty() || !playerTransform) return;
  // Static, so the generator is seeded once and later picks continue the same sequence.
  static std::mt19937 rng{std::random_device{}()};
  // Both bounds are inclusive, hence the minus one; the empty check above keeps it from wrapping
  // round to a huge index.
  const size_t pick = std::uniform_int_distribution<size_t>(0, vehiclePrefabs.size() - 1)(rng);
  const Template& t = vehiclePrefabs[pick];
  Transform* p = playerTransform.get();
  const glm::vec3 pos = p->position() + p->forward() * 10.f;
  GameObject* vehicle = Network::InstantiateRoomObject(t.name, pos, p->rotation(), 0, {true});
  if (!vehicle) return;
  spawned = vehicle;
  if (parentFolder)
    vehicle->transform()->SetParent(parentFolder.get(), true);
  else
    Log::Warning("Parent folder belum di-assign, kendaraan tidak memiliki parent.");
  if (NetworkView* view = vehicle->GetComponent<NetworkView>())
    view->SetOwnershipTransfer(OwnershipOption::Takeover);
}

}  // namespace pelangi
