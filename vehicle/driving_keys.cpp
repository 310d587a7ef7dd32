/*
 * Turns held keys into the driving targets of GameInput and into the gear and handbrake calls of
 * Transmission. Each frame DrivingKeys first lets go of a pedal whose key is up, then may take a
 * new one, so one pedal at most is held. Targets are written on changes only, which leaves them to
 * the on-screen controls in between.
 */
#include "vehicle/driving_keys.h"

#include "camera_hud/button_manager.h"
#include "platform/engine.h"
#include "platform/vehicle_physics.h"
#include "vehicle/game_input.h"
#include "vehicle/vehicle_sounds.h"

namespace pelangi {
namespace {

bool Pressable(const Ref<GameObject>& go) { return go && go->activeInHierarchy(); }

void Press(const Ref<GameObject>& go) {
  if (!Pressable(go)) return;
  if (auto* b = go->GetComponent<Button>()) b->Press();
}

}  // namespace

GameObject* DrivenVehicle(const ButtonManager* buttons) {
  CharacterManager* cm = buttons ? buttons->characterManager.get() : nullptr;
  return cm && cm->Driving ? cm->Car.get() : nullptr;
}

void FlipUpright(GameObject* vehicle) {
  if (!vehicle) return;
  Transform* t = vehicle->transform();
  // Heading from the forward axis, or from the up axis when it points straight up or down.
  glm::vec3 f = t->forward();
  // With the nose straight up, the up axis points backward, so its negative gives the heading:
  // forward (0, 1, 0) with up (0, 0, -1) yields (0, 0, 1), yaw 0.
  if (glm::length(glm::vec2(f.x, f.z)) < 0.1f) f = f.y > 0.f ? -t->up() : t->up();
  const float yaw = glm::degrees(std::atan2(f.x, f.z));
  t->SetPositionAndRotation(t->position() + glm::vec3(0.f, 1.2f, 0.f),
                            EulerToQuat({0.f, yaw, 0.f}));
  if (auto* body = vehicle->GetComponent<Rigidbody>()) {
    body->SetVelocity(glm::vec3(0.f));
    body->SetAngularVelocityRadians(glm::vec3(0.f));
  }
}

void SoundHorn(const ButtonManager* buttons) {
  if (GameObject* v = DrivenVehicle(buttons))
    if (auto* sounds = v->GetComponent<VehicleSounds>()) sounds->PlayHorn();
}

void DrivingKeys::Release(Pedal p) {
  GameInput* in = input.get();
  if (!in) return;
  // Throttle and reverse share one signed target, so a single zero ends either.
  if (p == Pedal::Throttle || p == Pedal::Reverse) in->VehicleAccel(0.f);
  if (p == Pedal::Brake) in->VehicleBrake(0.f);
}

void DrivingKeys::OnFrame() {
  GameInput* in = input.get();
  if (!in) return;
  const bool fwd = Input::GetKey(Key::W) || Input::GetKey(Key::Up);
  const bool back = Input::GetKey(Key::S) || Input::GetKey(Key::Down);

  // Releasing before pressing lets S take over in the same frame that W comes up.
  if (held_ == Pedal::Throttle && !fwd) Release(held_), held_ = Pedal::None;
  if ((held_ == Pedal::Brake || held_ == Pedal::Reverse) && !back)
    Release(held_), held_ = Pedal::None;

  if (held_ == Pedal::None && fwd) {
    if (transmission) transmission->buttonD();
    in->VehicleAccel(1.f);
    if (transmission) transmission->tombolWarningHandbrake();
    held_ = Pedal::Throttle;
  } else if (held_ == Pedal::None && back) {
    GameObject* v = DrivenVehicle(buttons.get());
    VehiclePhysics* vp = v ? v->GetComponent<VehiclePhysics>() : nullptr;
    // Chosen once per press: at 3 m/s S brakes and stays the brake down to standstill, while at
    // 0.5 m/s or less, or rolling backward, it reverses.
    const bool rolling = vp && vp->forwardSpeedMs() > kStoppedSpeed;
    if (rolling) {
      in->VehicleBrake(1.f);
      held_ = Pedal::Brake;
    } else {
      if (transmission) transmission->buttonR();
      in->VehicleAccel(-1.f);
      held_ = Pedal::Reverse;
    }
  }

  const bool space = Input::GetKey(Key::Space);
  if (space != handbrake_) {
    handbrake_ = space;
    in->VehicleHandbrake(space ? 1.f : 0.f);
    if (transmission) {
      if (space)
        transmission->tombolHandbrakeOn();
      else
        transmission->tombolHandbrakeOff();
    }
  }
  if (Input::GetKeyDown(Key::F)) FlipUpright(DrivenVehicle(buttons.get()));
  if (Input::GetKeyDown(Key::Q)) SoundHorn(buttons.get());
}

// The targets are static and would outlast this component, so a key still down here must not leave
// its pedal or handbrake applied.
void DrivingKeys::OnDisable() {
  Release(held_);
  held_ = Pedal::None;
  if (handbrake_ && input) input->VehicleHandbrake(0.f);
  if (handbrake_ && transmission) transmission->tombolHandbrakeOff();
  handbrake_ = false;
}

void EnterLeaveKey::OnFrame() {
  if (!Input::GetKeyDown(Key::E)) return;
  if (Pressable(leaveButton))
    Press(leaveButton);
  else
    Press(enterButton);
}

}  // namespace pelangi
