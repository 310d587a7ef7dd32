// The menu's account pieces: the account panel, the name and rename panels with their
// messages, the remote services, and the house-ad billboard; plus their resources.
#pragma once
#include "platform/engine.h"

namespace pelangi::content {

// home and modes are the menu's home and play-mode pages; online is the play-mode page's
// ONLINE button, which becomes the account's way into online play.
void BuildAccountPanels(Transform* canvas, GameObject* home, GameObject* modes, Button* online);
// The update panel template "canvasUpdate" and the house-ad material and texture "ads".
void RegisterAccountAssets();

}  // namespace pelangi::content
