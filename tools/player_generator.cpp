/*
 * Runs three passes over a vehicle's object tree: lifting named parts to the root, setting shadow
 * flags and stamping a layer. Each pass does nothing when given a null object. The part search and
 * the layer pass walk the tree by recursion, while the other two log a line per part or mesh.
 * UnPrefab starts none of them and only logs.
 */
#include "tools/player_generator.h"

namespace pelangi {

namespace {
// Handled in this order: front left, front right, rear left, rear right.
constexpr const char* kCallipers[] = {"CalliperFL", "CalliperFR", "CalliperRL", "CalliperRR"};
}  // namespace

void PlayerGenerator::UnPrefab() {
  if (!PlayerModel) {
    Log::Message("Target object belum di-assign!");
    return;
  }
  // The work itself needs the scene editor; the running game only says so.
  Log::Error("UnPrefab hanya bisa dijalankan di Editor.");
}

// Depth-first: a child is tested before its descendants, and its whole branch before the next
// sibling, so the first match in that order wins. The parent's own name is not tested.
Transform* PlayerGenerator::FindChildByName(Transform* parent, const std::string& childName) {
  if (!parent) return nullptr;
  for (Transform* child : parent->children()) {
    if (child->gameObject()->name == childName) return child;
    if (Transform* found = FindChildByName(child, childName)) return found;
  }
  return nullptr;
}

void PlayerGenerator::ReparentCallipers(GameObject* newPlayerModel) {
  if (!newPlayerModel) return;
  Transform* root = newPlayerModel->transform();
  for (const char* name : kCallipers) {
    if (Transform* calliper = FindChildByName(root, name)) {
      // The search has already returned, so no loop over children() is running while the tree
      // changes.
      calliper->SetParent(root, true);
      Log::Message(std::string("Calliper ") + name + " berhasil dipindahkan ke " + newPlayerModel->name);
    } else {
      Log::Warning(std::string("Calliper ") + name + " tidak ditemukan dalam " + newPlayerModel->name + ".");
    }
  }
}

void PlayerGenerator::UpdateShadowSettings(GameObject* rootObject) {
  if (!rootObject) return;
  for (MeshRenderer* renderer : rootObject->GetComponentsInChildren<MeshRenderer>(true)) {
    const std::string& name = renderer->gameObject()->name;
    // No mesh casts shadows, Body and Dashboard included; those two exact names alone receive
    // them.
    renderer->castShadows = false;
    if (name == "Body" || name == "Dashboard") {
      renderer->receiveShadows = true;
      Log::Message(name + " -> Receive Shadows: ON");
    } else {
      renderer->receiveShadows = false;
      Log::Message(name + " -> Cast Shadows: OFF, Receive Shadows: OFF");
    }
  }
}

void PlayerGenerator::ChangeLayerRecursive(GameObject* obj, int layer) {
  if (!obj) return;
  obj->layer = layer;
  for (Transform* child : obj->transform()->children()) ChangeLayerRecursive(child->gameObject(), layer);
}

}  // namespace pelangi
