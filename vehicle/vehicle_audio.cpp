/*
 * Drives one looping source from two callbacks that share its pitch and volume. The physics step
 * measures Speed and eases both values by fixed amounts; the frame callback then overwrites the
 * pitch from Speed and shifts the volume by frame time. What is heard therefore depends on both
 * rates, and changing one callback alone shifts the balance.
 */
#include "vehicle/vehicle_audio.h"

#include <algorithm>
#include <cmath>

#include "vehicle/vehicle_input.h"

namespace pelangi {

void VehicleAudio::OnStart() {
  body = GetComponent<Rigidbody>();
  vehiclePhysics = GetComponent<VehiclePhysics>();
  StartEngine();  // the sound object may have woken after this component's first enable
}

void VehicleAudio::OnEnable() { StartEngine(); }

void VehicleAudio::StartEngine() {
  AudioSource* src = Engine.get();
  // The isPlaying test lets both OnEnable and OnStart call this without restarting a loop that
  // already runs.
  if (src && src->clip && src->isActiveAndEnabled() && !src->isPlaying()) {
    src->loop = true;
    src->Play();
  }
}

void VehicleAudio::OnDisable() {
  if (Engine) Engine->Stop();
}

float VehicleAudio::Throttle() const {
  return vehiclePhysics ? vehiclePhysics->throttleInput : 0.f;
}

void VehicleAudio::OnPhysicsStep() {
  if (body) Speed = glm::length(body->velocity()) * 3.2f;
  AudioSource* src = Engine.get();
  if (!src) return;
  // The magnitude is tested, so negative throttle revs the engine too; 0.1 or less counts as idle.
  if (std::fabs(Throttle()) > 0.1f) {
    src->pitch = VehicleInput::MoveToward(src->pitch, 1.f, 0.02f);
    src->volume = VehicleInput::MoveToward(src->volume, 1.f, 0.01f);
  } else {
    src->pitch = VehicleInput::MoveToward(src->pitch, 0.3f, 0.03f);
    src->volume = VehicleInput::MoveToward(src->volume, 0.6f, 0.02f);
  }
}

void VehicleAudio::PitchControl() {
  AudioSource* src = Engine.get();
  if (!src) return;
  // Exclusive bounds: on 0, 30, 60, 90, 120 or 150 the physics step's pitch stands.
  struct Band {
    float low, high, factor;
  };
  static constexpr Band kBands[] = {{0.f, 30.f, 0.02f},    {30.f, 60.f, 0.015f},
                                    {60.f, 90.f, 0.01f},   {90.f, 120.f, 0.008f},
                                    {120.f, 150.f, 0.007f}, {150.f, INFINITY, 0.006f}};
  for (const Band& b : kBands)
    if (Speed > b.low && Speed < b.high) {
      // Speed 29 gives pitch 0.58, while 31 falls in the next band and gives 0.465.
      src->pitch = Speed * b.factor;
      return;
    }
}

void VehicleAudio::EngineVolume() {
  AudioSource* src = Engine.get();
  if (!src) return;
  if (std::fabs(Throttle()) > 0.1f)
    src->volume += Time::deltaTime;
  else if (src->volume > 0.1f)
    src->volume -= Time::deltaTime;
  // A long frame can overshoot: 0.15 less 0.3 would be -0.15, and becomes 0.
  src->volume = std::clamp(src->volume, 0.f, 1.f);
}

void VehicleAudio::OnFrame() {
  PitchControl();
  EngineVolume();
}

}  // namespace pelangi
