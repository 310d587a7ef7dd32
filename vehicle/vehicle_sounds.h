// A vehicle's sounds beside its engine: crashes, the horn, the doors (a motorbike's side stand),
// and the tyres squealing when they slide or brake hard. All are world sounds placed on the
// vehicle, so a crash down the street sounds far away; the mixer applies the stored sound volume.
//
// The component stays enabled for the vehicle's whole life (unlike the engine sound, which runs
// only while someone drives):
//   - a crash plays the impact, louder the harder the jolt, on every client whose physics saw
//     it; the player driving the vehicle also feels it as a camera shake;
//   - PlayHorn() is the local driver's horn (the HUD button and Q): it sounds here and, online,
//     the vehicle's owner sends "RPC_Horn" to the other clients (not buffered: a horn is of the
//     moment), whose copies sound it only when it comes from the vehicle's owner;
//   - Boarded() and Left(), called by the character on boarding and leaving, play the door (a
//     car) or the side stand (a motorbike);
//   - the squeal follows, every physics step, how fast the tyres slide sideways and how hard a
//     moving vehicle brakes, while someone drives it.
#pragma once

#include <memory>
#include <string>

#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "platform/vehicle_physics.h"

namespace pelangi {

class VehicleSounds : public Behaviour {
 public:
  static constexpr const char* kHornCall = "RPC_Horn";
  static constexpr float kMinImpactSpeed = 2.5f;   // m/s of sudden speed change: quieter is a nudge
  static constexpr float kFullImpactSpeed = 16.f;  // m/s: the impact at full volume
  static constexpr float kHornRepeatSeconds = 0.15f;  // presses closer than this are one press

  Ref<AudioSource> Effects;  // one-shots: impacts, horn, doors (set with the vehicle)
  Ref<AudioSource> Squeal;   // the tyre squeal loop (set with the vehicle)
  std::shared_ptr<AudioClip> impactClip, hornClip, boardClip, leaveClip, closeClip;
  bool motorbike = false;

  Ref<VehiclePhysics> vehiclePhysics;  // taken at creation
  Ref<NetworkView> networkView;        // taken at creation

  // Read-outs of the last impact and the squeal level.
  float lastImpactSpeed = 0.f;   // m/s
  float lastImpactVolume = 0.f;  // 0..1
  int impacts = 0, horns = 0;
  std::string lastPlayed;  // the clip of the last one-shot ("Impact", "Horn", "DoorOpen", ...)
  float squealLevel() const { return squeal_; }

  static void RegisterRemoteCalls();

  void PlayHorn();
  void Boarded();
  void Left();
  // The volume of an impact of the given speed change: 0 below kMinImpactSpeed, then rising
  // from 0.2 to 1 at kFullImpactSpeed.
  static float ImpactVolume(float speedChange);
  // Whether the local player is the one driving this vehicle (its physics on, and online its
  // view is this client's).
  bool DrivenHere() const;

  void RPC_Horn(const NetworkMessageInfo& info);

  void OnCreate() override;
  void OnPhysicsStep() override;
  void OnCollisionEnter(Collision& collision) override;

 private:
  void SoundHorn();
  void OneShot(const std::shared_ptr<AudioClip>& clip, float volume);
  Routine DoorThenClose(float delaySeconds);
  glm::vec3 lastVelocity_{0.f};
  float squeal_ = 0.f;
  double lastImpactAt_ = -1.0, lastHornAt_ = -1.0;
};

}  // namespace pelangi
