// The play scene's driving interface and the vehicle panel's buttons, added to the control
// panel through the play scene's HUD builders.
//
// Driving controls (under ControlVehicle, shown while driving):
//   SteeringWheel > Setir          the wheel (ControllerManager shows it or the arrows)
//   Arrows > SteerLeft, SteerRight -1 / +1 while held
//   Accelerator, Reverse           the forward and reverse pedals (one shown, by the gear)
//   Brake                          the brake pedal
//   ButtonD, ButtonR               the gears (Transmission)
//   HandBrakeOn, HandBrakeOff      engage / release; warningBrake shows while driving with it on
//   TombolFlip                     puts a rolled-over vehicle back on its wheels
//   TombolHorn                     the horn, as the finger lands (Q on a keyboard)
//   Speedometer                    the speed in km/h
// Vehicle panel: TombolVehicles_0 .. TombolVehicles_5, one per template, with its thumbnail.
#pragma once

namespace pelangi::content {

struct PlayHud;

void BuildDrivingHud(PlayHud& hud);
// Adds BuildDrivingHud to the play scene's HUD builders; once per process.
void RegisterDrivingHud();

}  // namespace pelangi::content
