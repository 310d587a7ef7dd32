// The checkpoint race in the play scene: the TownRace component (character/town_race.h) with
// its route of rings through the streets, the start box in front of the school, the badge on
// the minimap, and the race card; online also the room's side of it (online/race_room.h) on a
// view placed with the scene.
//
//   TownRace > RaceStartMarker                   the start box's ring on the street
//            > RaceRing_<i> > Next, Later        the rings: gold when next, faint after that
//            > RaceBadge                         the minimap's badge, on the next ring
//   RaceCard > raceTitle, raceDetail, raceTimer  what to do, the last split or a hint, the time
//            > racePosition                      online: "2nd of 3"
//            > TombolRaceStart, TombolRaceJoin, TombolRaceCancel
//   RaceCountdown                                3, 2, 1, GO! in the middle of the screen
//
// Offline the card takes the job card's place (the job card steps aside while it shows); on the
// room screen it sits below the chat field, right of the room panel.
#pragma once

#include "platform/engine.h"

namespace pelangi::content {

struct PlayHud;

// The view id of the race's room object (a view placed with the scene; the master controls it).
inline constexpr int kRaceViewId = 8;

void BuildRaceHud(PlayHud& hud);
// Adds BuildRaceHud to the play scene's HUD builders; once per process.
void RegisterRaceHud();

}  // namespace pelangi::content
