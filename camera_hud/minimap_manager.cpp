/*
 * Turns the radar map with the centre object and works out where each marker sits on it. Markers
 * reach the manager through the finder set in OnCreate and are placed by checkIn in the map's
 * unturned axes, so the map's rotation alone brings them to the right bearing. The north icon
 * undoes that rotation for its image.
 */
#include "camera_hud/minimap_manager.h"

#include <algorithm>
#include <cmath>

namespace pelangi {

MinimapManager* MinimapManager::Instance() {
  if (!_instance) {
    const std::vector<MinimapManager*> all = FindObjectsOfType<MinimapManager>();
    if (all.size() == 1) {
      _instance = all.front();
    } else {
      if (all.size() > 1) Log::Error("You have more than one MinimapManager in the scene.");
      _instance.reset();
    }
  }
  return _instance.get();
}

// The finder calls Instance instead of holding this object, so it can find another manager once
// this one is gone.
void MinimapManager::OnCreate() {
  // Markers ask for the scene's manager through the minimap set.
  MapMarker::findCoordinator = []() -> MarkerCoordinator* { return MinimapManager::Instance(); };
  mapRect = GetComponent<RectTransform>();
  innerMap = GetComponentInChildren<InnerMap>(true);
  mapArrow = GetComponentInChildren<MapArrow>(true);
  markerGroup = GetComponentInChildren<MarkerGroup>(true);
  innerMapRadius = innerMap ? innerMap->getMapRadius() : 0.f;
}

void MinimapManager::OnLateFrame() {
  if (Player && mapRect) {
    // A positive turn about z is counter-clockwise: at yaw 90 a marker on the map's +x side comes
    // to the top.
    const float yaw = Player->transform()->eulerAngles().y;
    mapRect->transform()->SetRotation(glm::angleAxis(glm::radians(yaw), glm::vec3(0.f, 0.f, 1.f)));
  }
  if (mapArrow) mapArrow->rotate(glm::quat(1.f, 0.f, 0.f, 0.f));
}

void MinimapManager::checkIn(MapMarker& marker) {
  if (!Player) return;
  const float range = radarDistance * scale;
  const glm::vec3 at = marker.getPosition();
  const glm::vec3 centre = Player->transform()->position();
  // Height is left out, so an object straight above the centre sits in the middle.
  const glm::vec2 offset(at.x - centre.x, at.z - centre.z);
  const float distance = glm::length(offset);
  marker.show();
  // Avoids dividing by a zero distance or range.
  if (distance <= 0.00001f || range <= 0.f) {
    marker.setLocalPos(glm::vec3(0.f));
    return;
  }
  const float fraction = std::min(distance, range) / range;  // 1 at or beyond the range
  // Half the marker's size is taken off so it stays inside the rim. With radius 60, size 10 and
  // range 10, an object 5 away sits at 27.5 and one 30 away at 55.
  const glm::vec2 local = offset / distance * fraction * (innerMapRadius - 0.5f * marker.markerSize);
  marker.setLocalPos(glm::vec3(local, 0.f));
}

void NorthIcon::OnStart() {
  if (!imageRectTransform) imageRectTransform = GetComponent<RectTransform>();
  if (imageRectTransform) originalSizeDelta = imageRectTransform->sizeDelta;
  originalRotation = transform()->rotation();
}

void NorthIcon::OnLateFrame() {
  if (!imageRectTransform) return;
  // The inverse of the turn since the start: an object turned by 30 degrees gives its image -30.
  imageRectTransform->transform()->SetLocalRotation(
      glm::inverse(glm::inverse(originalRotation) * transform()->rotation()));
  imageRectTransform->sizeDelta = originalSizeDelta;
}

}  // namespace pelangi
