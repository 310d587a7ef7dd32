// The first-time tip cards of the town's control panel: Tip_Walk beside the stick, Tip_Turn on
// the right half, Tip_Vehicles beside the car button, Tip_Ride over RIDE. A tap on a card puts
// it away. Placed clear of the other controls at 1280x720 and on wide phone screens.
#pragma once

namespace pelangi::content {

struct PlayHud;

void BuildFirstTips(PlayHud& hud);

}  // namespace pelangi::content
