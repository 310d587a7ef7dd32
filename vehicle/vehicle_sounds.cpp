#include "vehicle/vehicle_sounds.h"

#include <algorithm>
#include <cmath>

#include "camera_hud/camera_shake.h"

namespace pelangi {
namespace {

constexpr float kImpactRepeatSeconds = 0.2f;  // one crash rattles several contacts: one sound
// Squeal: sideways sliding from 2 m/s reaches full at 6 m/s; braking hard (half the pedal or the
// handbrake) from 6 m/s forward.
constexpr float kSlideFrom = 2.f, kSlideFull = 6.f;
constexpr float kBrakeFromSpeed = 6.f;
constexpr float kSquealRise = 6.f, kSquealFall = 3.f;  // per second
constexpr float kSquealVolume = 0.7f;

float Toward(float v, float target, float step) {
  return v < target ? std::min(v + step, target) : std::max(v - step, target);
}

}  // namespace

void VehicleSounds::RegisterRemoteCalls() {
  NetworkRpc::Register(kHornCall, &VehicleSounds::RPC_Horn);
}

void VehicleSounds::OnCreate() {
  RegisterRemoteCalls();
  vehiclePhysics = GetComponent<VehiclePhysics>();
  networkView = GetComponent<NetworkView>();
}

bool VehicleSounds::DrivenHere() const {
  VehiclePhysics* vp = vehiclePhysics.get();
  if (!vp || !vp->enabled()) return false;
  NetworkView* v = networkView.get();
  return !v || !v->enabled() || !Network::InRoom() || v->IsMine();
}

float VehicleSounds::ImpactVolume(float speedChange) {
  if (!(speedChange >= kMinImpactSpeed)) return 0.f;
  const float t = (speedChange - kMinImpactSpeed) / (kFullImpactSpeed - kMinImpactSpeed);
  return std::clamp(0.2f + 0.8f * t, 0.2f, 1.f);
}

void VehicleSounds::OneShot(const std::shared_ptr<AudioClip>& clip, float volume) {
  if (!clip) return;
  lastPlayed = clip->name;
  if (Effects) Effects->PlayOneShot(clip, volume);
}

void VehicleSounds::SoundHorn() {
  ++horns;
  lastHornAt_ = Time::time;
  OneShot(hornClip, 1.f);
}

void VehicleSounds::PlayHorn() {
  if (lastHornAt_ >= 0.0 && Time::time - lastHornAt_ < kHornRepeatSeconds) return;
  SoundHorn();
  NetworkView* v = networkView.get();
  if (v && v->enabled() && Network::InRoom() && v->IsMine()) v->RPC(kHornCall, RpcTarget::Others);
}

void VehicleSounds::RPC_Horn(const NetworkMessageInfo& info) {
  NetworkView* v = networkView.get();
  // Only the vehicle's owner sounds its horn; anyone else's call about it is ignored.
  if (!v || v->IsMine() || info.senderActor == 0 || info.senderActor != v->ownerActorNr()) return;
  SoundHorn();
}

Routine VehicleSounds::DoorThenClose(float delaySeconds) {
  co_await Seconds{delaySeconds};
  OneShot(closeClip, 0.9f);
}

void VehicleSounds::Boarded() {
  OneShot(boardClip, 0.8f);
  if (!motorbike && closeClip) StartRoutine(DoorThenClose(0.45f));  // in, and the door shuts
}

void VehicleSounds::Left() {
  OneShot(leaveClip, 0.8f);
  if (!motorbike && closeClip) StartRoutine(DoorThenClose(0.6f));  // out, and shut behind
}

void VehicleSounds::OnPhysicsStep() {
  VehiclePhysics* vp = vehiclePhysics.get();
  Rigidbody* body = vp ? vp->body() : nullptr;
  if (!body) return;
  // The velocity before this step's collisions: a crash is the change from it.
  lastVelocity_ = body->velocity();

  float target = 0.f;
  if (vp->enabled() && vp->isGrounded()) {
    const Transform* t = transform();
    const float sideways = std::fabs(glm::dot(lastVelocity_, t->right()));
    const float forward = std::fabs(glm::dot(lastVelocity_, t->forward()));
    target = std::clamp((sideways - kSlideFrom) / (kSlideFull - kSlideFrom), 0.f, 1.f);
    const bool hardBrake = vp->brakeInput >= 0.5f || vp->handbrakeInput >= 0.5f;
    if (hardBrake && forward > kBrakeFromSpeed)
      target = std::max(target, std::clamp(0.5f + (forward - kBrakeFromSpeed) / 16.f, 0.f, 1.f));
  }
  const float dt = Time::fixedDeltaTime;
  squeal_ = Toward(squeal_, target, (target > squeal_ ? kSquealRise : kSquealFall) * dt);
  if (AudioSource* s = Squeal.get()) {
    s->volume = squeal_ * kSquealVolume;
    s->pitch = 0.9f + 0.2f * squeal_;
    if (squeal_ > 0.01f && !s->isPlaying() && s->clip && s->isActiveAndEnabled()) {
      s->loop = true;
      s->Play();
    } else if (squeal_ <= 0.01f && s->isPlaying()) {
      s->Stop();
    }
  }
}

void VehicleSounds::OnCollisionEnter(Collision&) {
  VehiclePhysics* vp = vehiclePhysics.get();
  Rigidbody* body = vp ? vp->body() : GetComponent<Rigidbody>();
  if (!body) return;
  // How suddenly this vehicle's speed changed: a wall or another vehicle stops it hard, a student
  // walking into it hardly moves it.
  const float speed = glm::length(lastVelocity_ - body->velocity());
  const float volume = ImpactVolume(speed);
  if (volume <= 0.f) return;
  if (lastImpactAt_ >= 0.0 && Time::time - lastImpactAt_ < kImpactRepeatSeconds &&
      volume <= lastImpactVolume)
    return;
  lastImpactAt_ = Time::time;
  lastImpactSpeed = speed;
  lastImpactVolume = volume;
  ++impacts;
  OneShot(impactClip, volume);
  if (DrivenHere()) CameraShake::Shake(volume);
}

}  // namespace pelangi
