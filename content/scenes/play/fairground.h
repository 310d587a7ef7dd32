// The fairground of the park beside the school (its Ferris wheel, stalls and lights are built
// with the town; see town_kit.h) and the writing field of its message board, which the play
// screen shows while the student stands at the board.
//
//   Town/Fairground/FerrisWheel            turns (FerrisWheelRotator)
//   Town/Fairground/FerrisWheel/Cabin_0..11  hang level (CabinBalancer)
//   Town/Fairground/MessageBoard           the board's sign
//   MessageBoardPanel > MessageBoardField  on each mode's control panel, shown at the board
#pragma once

namespace pelangi::content {

// Adds the message board's field to the play scene's HUD builders; once per process.
void RegisterMessageBoard();

}  // namespace pelangi::content
