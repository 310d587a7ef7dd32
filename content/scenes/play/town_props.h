// The town's small life: flocks of birds and the students who sit and chat about the town.
// Both are decoration: nothing of the game finds them (no tag, no physics body, no networking).
#pragma once
#include <memory>
#include <string>

#include "platform/engine.h"

namespace pelangi::content {

// A flock drawn as one mesh. Circling (`degreesPerSecond` not 0): the flock turns round its
// object's place, rising and sinking a little, wings beating by swapping the two poses every
// `flapSeconds`. On the ground (0): it stays put and swaps poses now and then, heads down to
// peck and up again, some hopping.
class BirdFlock : public Behaviour {
 public:
  float degreesPerSecond = 24.f;
  float flapSeconds = 0.14f;
  float bobHeight = 0.8f;
  std::shared_ptr<Mesh> poses[2];
  Ref<MeshRenderer> flock;

  void OnStart() override;
  void OnFrame() override;
  int pose() const { return pose_; }

 private:
  float baseY_ = 0.f, clock_ = 0.f, nextSwap_ = 0.f;
  int pose_ = 0;
};

// Puts the student's animator into `state` (at `phase` of its clip) once it has started.
class TownPasserby : public Behaviour {
 public:
  std::string state = "Idle";
  float phase = 0.f;
  void OnStart() override;
};

// The passers-by of the town, under "TownLife": students playing "Idle", "Talk" or "Sit" with
// the students' own animator. Returns the holder.
GameObject* TownStudents(Transform* parent);
// The flocks, under "TownLife/Birds".
GameObject* TownBirds(Transform* parent);

}  // namespace pelangi::content
