// The driving controls on a keyboard. They press the same on-screen controls a finger would,
// so GameInput and the HUD (gear, handbrake sign) follow exactly as they do for touch:
//
//   W / Up      throttle while held (drive gear)
//   S / Down    brake while held, so the vehicle stops and stays stopped; a new press once
//               stopped reverses while held (reverse gear)
//   Space       handbrake while held
//   F           puts a rolled-over vehicle back on its wheels
//   Q           the horn (as the HUD's horn button; H is the developer's wipe key)
// A/D and Left/Right steer through SteeringFeed; E boards and leaves (EnterLeaveKey).
#pragma once

#include "platform/engine.h"
#include "vehicle/transmission.h"

namespace pelangi {

class ButtonManager;
class GameInput;

// The vehicle the player's student is driving now, or null.
GameObject* DrivenVehicle(const ButtonManager* buttons);

// Back on its wheels: upright at its heading, a little above where it lay, at rest.
void FlipUpright(GameObject* vehicle);

// The horn of the vehicle the player's student drives (nothing on foot).
void SoundHorn(const ButtonManager* buttons);

class DrivingKeys : public Behaviour {
 public:
  Ref<GameInput> input;
  Ref<Transmission> transmission;
  Ref<ButtonManager> buttons;
  static constexpr float kStoppedSpeed = 0.5f;  // m/s: slower than this counts as stopped

  void OnFrame() override;
  void OnDisable() override;

 private:
  enum class Pedal { None, Throttle, Brake, Reverse };
  void Release(Pedal p);
  Pedal held_ = Pedal::None;
  bool handbrake_ = false;
};

// E at a door boards (the enter button is shown), E while driving leaves.
class EnterLeaveKey : public Behaviour {
 public:
  Ref<GameObject> enterButton;
  Ref<GameObject> leaveButton;
  void OnFrame() override;
};

}  // namespace pelangi
