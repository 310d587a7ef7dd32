// The menu's settings screen and the gear button that opens it.
#pragma once
#include "platform/engine.h"

namespace pelangi {
class MenuManager;
class SettingsScreen;
}  // namespace pelangi

namespace pelangi::content {

// Builds the (hidden) screen on canvas and returns its component.
SettingsScreen* BuildSettingsScreen(Transform* canvas, MenuManager* menu);
// A round gear button named TombolSettings at the top-right corner of parent.
void BuildSettingsButton(Transform* parent, SettingsScreen* screen);

}  // namespace pelangi::content
