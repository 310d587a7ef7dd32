// The minimap set: a round map area that shows a top-down picture of the world around a centre
// point, the centre arrow, the group that holds the marker icons, and the marker component a
// tracked world object carries.
//
// How the pieces meet
//   - The game's coordinator (a `MarkerCoordinator`, one per scene) turns the map and places
//     the markers. Markers find it every frame through `MapMarker::findCoordinator`, which the
//     game sets; with none set, or none in the scene, markers stay hidden.
//   - Map units are the interface's units of the map's rectangle: x right, y up, the map's
//     centre at 0,0. A marker's icon is a child of the marker group, placed by local position.
//   - `InnerMap` draws its picture as a disc (no square corners when the map turns); what it
//     shows is set each frame by whoever follows the centre object (`centre`, `range`).
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>

#include "platform/engine.h"

namespace pelangi {

class MapMarker;

// The round map area. Its radius is half the smaller side of its rectangle.
class InnerMap : public Graphic {
 public:
  std::shared_ptr<Texture2D> picture;  // top-down, row 0 at the far (+z) edge; null: plain colour
  glm::vec2 pictureMin{-100.f}, pictureMax{100.f};  // world x,z the picture's edges stand for
  glm::vec2 centre{0.f};   // world x,z shown at the map's centre
  float range = 10.f;      // world distance shown at the rim
  int segments = 72;       // of the disc's edge

  float getMapRadius() const;  // map units
  // Texture coordinates (v from the top) of a world x,z point.
  glm::vec2 PictureUv(glm::vec2 worldXZ) const;
  void Populate(UiMesh& mesh, const Color& modulate) const override;
};

// The centre symbol.
class MapArrow : public Behaviour {
 public:
  void rotate(const glm::quat& rotation);  // its world rotation (identity: pointing up the screen)
};

// The parent of the marker icons.
class MarkerGroup : public Behaviour {};

// What a marker checks in with every frame.
class MarkerCoordinator {
 public:
  virtual ~MarkerCoordinator() = default;
  virtual void checkIn(MapMarker& marker) = 0;
  virtual InnerMap* innerMapForMarkers() const = 0;
  virtual MarkerGroup* markerGroupForMarkers() const = 0;
};

// On a tracked world object: owns one icon under the coordinator's marker group. Each late frame
// (after the map has turned) it checks in with the coordinator and keeps its icon upright.
class MapMarker : public Behaviour {
 public:
  // Set once by the game: the scene's coordinator, or null when it has none (or cannot tell).
  static inline MarkerCoordinator* (*findCoordinator)() = nullptr;

  std::shared_ptr<Sprite> markerSprite;  // null: a plain square
  Color markerColor{1.f};
  float markerSize = 24.f;  // map units

  void show();                                 // makes the icon visible
  void hide();
  glm::vec3 getPosition() const;               // world position of the tracked object
  void setLocalPos(const glm::vec3& local);    // places the icon inside the marker group
  GameObject* icon() const { return icon_.get(); }  // null until the first check-in

  // After the cameras and the coordinator's turn of the map, which it reads.
  int executionOrder() const override { return ExecutionOrder::kAfterCamera + 1; }
  void OnLateFrame() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  bool EnsureIcon(MarkerCoordinator& coordinator);
  Ref<GameObject> icon_;
};

}  // namespace pelangi
