#include "shell/scene_props.h"

#include <glm/gtc/quaternion.hpp>

namespace pelangi {

void ThumbnailLoader::OnStart() {
  if (!thumbnailPrefab || !container) return;
  for (const auto& sprite : Resources::LoadAll<Sprite>("Vehicles")) {
    GameObject* copy = Instantiate(*thumbnailPrefab, container.get());
    if (Image* image = copy->GetComponent<Image>()) image->sprite = sprite;
  }
}

void FerrisWheelRotator::OnFrame() {
  transform()->Rotate(glm::vec3(1.f, 0.f, 0.f), rotationSpeed * Time::deltaTime);
}

void CabinBalancer::OnLateFrame() {
  if (!ferrisWheel) return;
  const glm::vec3 along = ferrisWheel->right();
  const glm::vec3 up(0.f, 1.f, 0.f);
  // The axle lies level; a wheel tipped onto its side has no level way to hang: stay as it is.
  if (glm::length(glm::cross(along, up)) < 1e-4f) return;
  transform()->SetRotation(glm::quatLookAt(-glm::normalize(along), up));  // +Z along the axle
}

void Example_FilterAnInputField::OnFrame() {
  if (!textToFilter || !censor || !Input::GetKey(Key::Return)) return;
  textToFilter->text = censor->CensorText(textToFilter->text);
}

}  // namespace pelangi
