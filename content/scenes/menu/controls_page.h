// The menu's controls page (steering: wheel, arrows or tilt) and the home button that opens it.
#pragma once

namespace pelangi {
class Transform;
}

namespace pelangi::content {

// Adds TombolControls to home and the page (controlsPanel) to the canvas.
void BuildControlsPage(Transform* home, Transform* canvas);

}  // namespace pelangi::content
