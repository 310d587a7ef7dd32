/*
 * Applies stored menu choices once, as the play scene's objects are created: which mode's objects
 * are active, which character is spawned and how far the camera sees. The menu must store its
 * values before the scene loads, since none of them is read again here.
 */
#include "shell/play_setup.h"

#include <algorithm>

#include "shell/loading_manager.h"
#include "shell/settings_keys.h"

namespace pelangi {

void GameType::OnCreate() {
  const std::string mode = StoredSettings::GetString(keys::kGameType);
  auto set = [](const Ref<GameObject>& go, bool on) {
    if (go) go->SetActive(on);
  };
  if (mode == keys::kOffline) {
    set(Offline, true);
    set(CanvasOffline, true);
    set(Online, false);
    set(CanvasOnline, false);
  } else if (mode == keys::kOnline) {
    set(Offline, false);
    set(CanvasOffline, false);
    set(Online, true);
    set(CanvasOnline, true);
  }
  // Any other value: both sets stay as the scene saved them.
}

void GameManager::OnCreate() {
  // An object already tagged "Player" suppresses the spawn, and Player then keeps whatever it
  // held.
  if (!GameObject::FindWithTag("Player")) {
    const int id = StoredSettings::GetInt(keys::kCharacterID);
    // A stored index outside the list is logged and spawns nothing, with no fallback to character
    // 0.
    if (id >= 0 && id < int(Character.size())) {
      glm::vec3 pos = Spawnpoint ? Spawnpoint->position() : glm::vec3(0.f);
      glm::quat rot = Spawnpoint ? Spawnpoint->rotation() : glm::quat(1.f, 0.f, 0.f, 0.f);
      Player = Instantiate(Character[size_t(id)], pos, rot);
    } else {
      Log::Error(Format("[GameManager] No character {0} among {1}", id, int(Character.size())));
    }
  }
  if (PanelKontrol) PanelKontrol->SetActive(true);
}

void GameManager::ButtonHideControl() {
  const bool old = isKontrol;
  isKontrol = !isKontrol;
  if (!PanelKontrol) return;
  auto* group = PanelKontrol->GetComponent<CanvasGroup>();
  if (!group) return;
  // From full opacity, the first press gives 1 - 1 = 0 and the second 0 + 1 = 1. The clamp keeps a
  // partly transparent start in range: 0.6 goes to 0.
  group->alpha = std::clamp(group->alpha + (old ? 1.f : -1.f), 0.f, 1.f);
}

void GameManager::TombolMenu() { SceneLoading::LoadMenu(); }

void SceneSetup::OnCreate() {
  m_MainCamera = Camera::main();
  // Without a stored value the camera keeps the distance set in the scene.
  if (StoredSettings::HasKey(keys::kFarClip)) {
    currentFarClip = StoredSettings::GetFloat(keys::kFarClip);
    if (m_MainCamera) m_MainCamera->farClipPlane = currentFarClip;
  }
}

}  // namespace pelangi
