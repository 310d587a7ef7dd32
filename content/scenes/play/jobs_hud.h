// The town's jobs in the play scene: the TownJobs component (character/town_jobs.h) with its
// destinations, passengers and parcel, the target marker in the world and on the minimap, and
// the job card of the play interface, on both control panels: offline top left beside the
// pause button, online under the chat strip (the room panel has the top left there).
//
//   JobCard > jobTitle, jobDetail, jobTimer     what to do, where, and the time left
//           > CoinsPill > coinsText             the stored coins
//           > FuelGauge > FuelFill, fuelText    the tank
//           > TombolCancelJob                   SKIP an offer / CANCEL the job in hand
//   RefuelPanel > RefuelFill, RefuelDrop        the refuel animation at the "POM" zone
//   JobMarker                                   the ring at the pickup, then the destination
#pragma once

namespace pelangi::content {

struct PlayHud;

void BuildJobsHud(PlayHud& hud);
// Adds BuildJobsHud to the play scene's HUD builders; once per process.
void RegisterJobsHud();

}  // namespace pelangi::content
