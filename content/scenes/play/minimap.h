// The play screen's round minimap: a top-down picture of the town baked from its own meshes
// when the scene is built, the map pieces in the play interfaces, the marker icons, and the
// markers on the fuel station, the pick-up and finish zones.
#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "platform/engine.h"

namespace pelangi {
class MinimapManager;
class InnerMap;
}  // namespace pelangi

namespace pelangi::content {

inline constexpr float kMinimapRange = 80.f;  // metres from the centre to the rim

// Draws the renderers under root seen from straight above into a picture covering world x,z
// from min to max (row 0 at max z), pixelsPerMetre across. The highest surface wins; walls
// (steep faces) are left out, slopes are shaded by a sun from the north-west. Renderers whose
// object (or a parent up to root) is named in skip are left out, as are unlit ones.
std::shared_ptr<Texture2D> BakeMapPicture(Transform* root, glm::vec2 min, glm::vec2 max,
                                          float pixelsPerMetre, const std::string& skip = "Zones");

// The marker icons, by name: "Vehicle", "Player", "Fuel", "Pickup", "Finish".
std::shared_ptr<Sprite> MinimapIcon(const std::string& name);

inline constexpr int kMinimapBadgePixels = 64;  // a badge's width and height

// A round minimap badge, drawn once and kept as "Minimap/NAME": a dark rim, a white ring and a
// face in accent, with emblem(p, c) painting over it (p runs from -0.5 to 0.5 across the badge,
// y up; c is the colour so far).
std::shared_ptr<Sprite> MinimapBadge(const std::string& name, const Color& accent,
                                     const std::function<Color(glm::vec2 p, Color c)>& emblem);

// Puts a map marker with that icon on go.
void AddMapMarker(GameObject* go, const std::string& icon, float size);

// Keeps the map centred on its manager's Player: once the student stands in the town it takes
// the camera rig ("MainCamera") as Player, so the map turns with the view, and shows the
// picture around it each late frame.
class MinimapCentre : public Behaviour {
 public:
  Ref<MinimapManager> manager;
  Ref<InnerMap> map;
  int executionOrder() const override { return ExecutionOrder::kAfterCamera; }  // where the rig is now
  void OnFrame() override;
  void OnLateFrame() override;
};

// Registers the icons and adds the minimap to every play scene build (call once at start-up).
void RegisterMinimap();

}  // namespace pelangi::content
