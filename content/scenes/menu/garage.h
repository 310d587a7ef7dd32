// The menu's vehicle garage: the showroom vehicle on its turntable beside the student's spot,
// and its screen (vehicle picker, tabs, part panels with their rows, livery grid and dialog,
// rims, frames).
#pragma once
#include "platform/engine.h"

namespace pelangi::content {

// Builds the showroom and the garage screen under the menu canvas; the garage opens from a
// button on the character page.
void BuildGarage(Transform* menuCanvas, GameObject* characterPage);

}  // namespace pelangi::content
