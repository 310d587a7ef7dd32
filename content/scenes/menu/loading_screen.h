// The loading screen (its root object is named LoadingManager), built into the menu scene.
#pragma once

namespace pelangi::content {

void BuildLoadingScreen(bool setupAds = false);

}  // namespace pelangi::content
