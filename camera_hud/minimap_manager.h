// The round radar map of the play screen: the map turns with the centre object's heading, each
// tracked object's marker sits at its direction and scaled distance from the centre (on the rim
// when it is out of range), and the north icon stays upright while the map turns.
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine.h"
#include "platform/minimap.h"

namespace pelangi {

// On the map's root interface element (the one that turns).
class MinimapManager : public Behaviour, public MarkerCoordinator {
 public:
  static inline Ref<MinimapManager> _instance;
  // The scene's one manager, looked up again while none is remembered; none when there are
  // several (an error each time) or none.
  static MinimapManager* Instance();

  Ref<GameObject> Player;     // the centre object
  float radarDistance = 10.f; // world units, before scaling
  float scale = 1.f;          // multiplies radarDistance
  // Declared for the scene but not consulted: markers beyond the range always sit on the rim.
  bool hideOutOfRadius = true;
  float maxRadarDistance = 10.f;

  Ref<RectTransform> mapRect;
  Ref<InnerMap> innerMap;
  Ref<MapArrow> mapArrow;
  Ref<MarkerGroup> markerGroup;
  float innerMapRadius = 0.f;

  InnerMap* InnerMapPart() const { return innerMap.get(); }
  MarkerGroup* MarkerGroupPart() const { return markerGroup.get(); }

  void checkIn(MapMarker& marker) override;
  InnerMap* innerMapForMarkers() const override { return InnerMapPart(); }
  MarkerGroup* markerGroupForMarkers() const override { return MarkerGroupPart(); }

  // The map turns in the late frame, once the cameras have moved (the play scene's centre
  // object is the camera rig), and before the markers and the north icon read its rotation.
  int executionOrder() const override { return ExecutionOrder::kAfterCamera; }
  void OnCreate() override;
  void OnLateFrame() override;
};

// Keeps an image upright (at its starting world rotation) while its object turns with the map.
class NorthIcon : public Behaviour {
 public:
  Ref<RectTransform> imageRectTransform;  // else its own rectangle
  glm::vec2 originalSizeDelta{0.f};
  glm::quat originalRotation{1.f, 0.f, 0.f, 0.f};

  int executionOrder() const override { return ExecutionOrder::kAfterCamera + 1; }  // after the map turned
  void OnStart() override;
  void OnLateFrame() override;
};

}  // namespace pelangi
