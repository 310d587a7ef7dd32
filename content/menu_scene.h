// The "Menu" and first "Play" scenes.
#pragma once

namespace pelangi::content {

void BuildMenuScene();
// The loading screen alone (its root object is named LoadingManager).
void BuildLoadingScreen(bool setupAds = false);
void BuildPlayScene();

}  // namespace pelangi::content
