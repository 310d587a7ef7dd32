// What the others in a room see of a job: the passenger sitting beside the driver.
//
// On every vehicle. The job itself stays the player's own (character/town_jobs.h); only the
// seated passenger is told, by the vehicle's owner, as "RPC_JobPassenger" with the student's
// index (-1: nobody), to the others and not buffered: a player who joins mid-ride sees the next
// passenger. A copy seats a student of the roster in its own copy of the vehicle, the same way
// the driver's game does, and takes it away with -1 or with the vehicle. Parcels are not shown.
#pragma once
#include <functional>

#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace pelangi {

class JobRide : public Behaviour {
 public:
  static constexpr const char* kRideCall = "RPC_JobPassenger";
  // The roster the passengers come from (set by the play scene's content; none: nothing shown).
  static inline std::function<Template(int)> studentTemplate;
  static inline int studentCount = 0;

  int shownStudent = -1;  // the passenger this copy shows, -1 for none

  void Announce(int student);  // the owner tells the room who sits beside it (-1: nobody)
  void RPC_JobPassenger(int32_t student, const NetworkMessageInfo& info);

  void OnCreate() override;
  void OnDestroy() override;

 private:
  void Clear();
  Ref<NetworkView> view_;
  Ref<GameObject> rider_, rig_;
  int announced_ = -1;
};

}  // namespace pelangi
