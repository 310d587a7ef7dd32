// The picture frame chosen in the garage: four corner images over every screen of the menu and
// of the town, on their own canvas. The frame shows from the moment the scene is built.
#pragma once

namespace pelangi::content {

void BuildFrameCorners();

}  // namespace pelangi::content
