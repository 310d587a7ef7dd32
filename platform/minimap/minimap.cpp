/*
 * Draws the round map as a textured triangle fan and runs the icon that each tracked object shows
 * on it. Every late frame a marker looks up the coordinator, creates its icon once a marker group
 * is available, and checks in; the coordinator can then use the marker's position and place, show
 * or hide the icon. Map and markers share no state here, so icon positions match the picture only
 * if the coordinator uses the same centre, range and radius.
 */
#include "platform/minimap.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/ui/ui_internal.h"

namespace pelangi {

// ---- inner map --------------------------------------------------------------------------------

float InnerMap::getMapRadius() const {
  const RectTransform* rt = rectTransform();
  if (!rt) return 0.f;
  const glm::vec2 s = rt->size();
  return 0.5f * std::min(s.x, s.y);
}

glm::vec2 InnerMap::PictureUv(glm::vec2 worldXZ) const {
  // The floor prevents division by zero for an empty picture area. With the default -100..100
  // bounds, world (50, 50) gives u = 0.75 and v = 0.25, as v runs down from the far edge.
  const glm::vec2 span = glm::max(pictureMax - pictureMin, glm::vec2(1e-3f));
  return {(worldXZ.x - pictureMin.x) / span.x, (pictureMax.y - worldXZ.y) / span.y};
}

void InnerMap::Populate(UiMesh& mesh, const Color& modulate) const {
  const RectTransform* rt = rectTransform();
  if (!rt) return;
  const Rect r = rt->rect();
  const float radius = 0.5f * std::min(r.width, r.height);
  if (radius <= 0.f) return;
  mesh.texture = picture.get();
  const Color c = color * modulate;
  // A fan around the centre: each rim point shows the world point `range` away in its direction.
  const glm::vec2 mid = r.center();
  const float worldPerUnit = range / radius;
  auto vertexAt = [&](glm::vec2 local) {
    const glm::vec2 uv = picture ? PictureUv(centre + local * worldPerUnit) : glm::vec2(0.f);
    return mesh.Vertex(mid + local, uv, c);
  };
  const uint32_t hub = vertexAt(glm::vec2(0.f));
  const int n = std::max(8, segments);
  // Taken after the hub is added, so it is the index of the first rim vertex.
  const uint32_t first = uint32_t(mesh.vertices.size());
  for (int i = 0; i < n; ++i) {
    const float a = 6.28318530718f * float(i) / float(n);
    vertexAt(glm::vec2(std::cos(a), std::sin(a)) * radius);
  }
  // The modulo closes the disc: with 72 segments the last triangle joins rim points 71 and 0.
  for (int i = 0; i < n; ++i)
    mesh.Triangle(hub, first + uint32_t(i), first + uint32_t((i + 1) % n));
}

// ---- map arrow --------------------------------------------------------------------------------

void MapArrow::rotate(const glm::quat& rotation) { transform()->SetRotation(rotation); }

// ---- markers ------------------------------------------------------------------------------------

bool MapMarker::EnsureIcon(MarkerCoordinator& coordinator) {
  if (icon_) return true;
  MarkerGroup* group = coordinator.markerGroupForMarkers();
  if (!group) return false;
  Image* image = Widgets::CreateImage(gameObject()->name + "Marker", group->transform(), markerColor,
                                      markerSprite);
  image->raycastTarget = false;  // the map never takes touches from the controls around it
  image->rectTransform()->sizeDelta = glm::vec2(markerSize);
  // Starts hidden, so nothing shows at an unplaced position before show() is called.
  image->gameObject()->SetActive(false);
  icon_ = image->gameObject();
  return true;
}

void MapMarker::show() {
  if (icon_ && !icon_->activeSelf()) icon_->SetActive(true);
}

void MapMarker::hide() {
  if (icon_ && icon_->activeSelf()) icon_->SetActive(false);
}

glm::vec3 MapMarker::getPosition() const { return transform()->position(); }

void MapMarker::setLocalPos(const glm::vec3& local) {
  if (!icon_) return;
  if (auto* rt = icon_->GetComponent<RectTransform>()) {
    // Centred in the group, so the layout writes this as the icon's local position.
    rt->anchorMin = rt->anchorMax = glm::vec2(0.5f);
    rt->anchoredPosition = glm::vec2(local);
  }
  icon_->transform()->SetLocalPosition(local);
}

void MapMarker::OnLateFrame() {
  MarkerCoordinator* coordinator = findCoordinator ? findCoordinator() : nullptr;
  if (!coordinator) {
    hide();
    return;
  }
  // Without a group the marker simply tries again next frame.
  if (!EnsureIcon(*coordinator)) return;
  // Size is reapplied each frame, whereas sprite and colour are read only when the icon is
  // created.
  if (auto* rt = icon_->GetComponent<RectTransform>()) rt->sizeDelta = glm::vec2(markerSize);
  coordinator->checkIn(*this);
  icon_->transform()->SetRotation(glm::quat(1.f, 0.f, 0.f, 0.f));  // upright however the map turns
}

// The icon sits under the marker group, not under this object, so it has to be hidden, and later
// destroyed, explicitly.
void MapMarker::OnDisable() { hide(); }

void MapMarker::OnDestroy() {
  if (icon_) Destroy(icon_.get());
  icon_.reset();
}

}  // namespace pelangi
