// The menu's controls page (steering: wheel, arrows or tilt), opened from the settings screen.
#pragma once

namespace pelangi {
class GameObject;
class Transform;
}

namespace pelangi::content {

// Adds the (hidden) page, controlsPanel, to the canvas and returns it.
GameObject* BuildControlsPage(Transform* canvas);

}  // namespace pelangi::content
