// The checkpoint race: a route of rings through the town's streets, from a start in front of
// the school and back.
//
// Stop a vehicle in the start box and the race card offers START (with the best time so far);
// a 3-2-1-GO countdown follows, with the vehicle held on its brakes, then the rings count only
// in order: a ring passed out of turn does nothing but say which one is next. The time runs
// on screen, each ring shows its split, and the last ring gives the result. Alone it is a time
// trial: the best time is stored under "RaceBest" (milliseconds) and a finish pays a few coins
// into "Coins", the jobs' purse. Leaving the vehicle, or CANCEL, ends the race.
//
// A race and a job never run together: START while a job is on offers to drop the job (press it
// again to do so), and no job picks up while a race is on.
//
// In a room the same component runs the player's own race, and RaceRoom (online/race_room.h)
// decides when it starts and collects everybody's progress: it sets `room`, and START, CANCEL and
// the progress go through it.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace pelangi {

class ButtonManager;
class TownJobs;

// What the room needs from the local race (RaceRoom implements it).
class RaceRoomLink {
 public:
  virtual ~RaceRoomLink() = default;
  virtual void RequestStart() = 0;                    // START pressed in the start box
  virtual void RequestJoin() = 0;                     // JOIN pressed on an invitation
  virtual void RequestCancel() = 0;                   // CANCEL pressed
  virtual void RingPassed(int ring, float seconds) = 0;  // in order, from 1
  virtual void Finished(float seconds) = 0;
  virtual void DroppedOut() = 0;  // left the vehicle or cancelled
};

class TownRace : public Behaviour {
 public:
  enum class Stage { Idle, Countdown, Racing, Finished };
  struct Ring {
    glm::vec3 at{0.f};  // on the street, the ring's lowest point
    float yaw = 0.f;    // the way to drive through it, degrees about the vertical
  };

  // Scene values.
  Ref<ButtonManager> buttons;  // its characterManager is the player
  Ref<TownJobs> jobs;          // the jobs of the same mode
  bool findJobs = false;       // take jobs (and its card) from the scene at start
  std::vector<Ring> route;     // the rings in order; the last is the finish
  glm::vec3 startAt{0.f};      // the start box's centre, on the street
  float startYaw = 90.f;       // the way the race leaves
  glm::vec2 startHalf{6.f, 5.f};  // the box's half length (along startYaw) and half width
  std::vector<Ref<GameObject>> rings;  // one object per ring, shown as the race needs them
  Ref<GameObject> startMarker;         // the start box's ring on the street
  Ref<GameObject> mapBadge;            // the minimap's badge, on the next ring
  Ref<GameObject> card;                // the race card
  Ref<Text> title, detail, timer;
  Ref<Text> outcomeText;  // online: the winner, under the outcome (shown only then)
  Ref<GameObject> startButton, joinButton, cancelButton;  // START (or AGAIN), JOIN, CANCEL
  Ref<Text> countdownText;  // 3, 2, 1, GO! in the middle of the screen
  Ref<GameObject> jobCard;  // hidden while the race card shows
  Ref<AudioSource> sound;

  // Tuning.
  float ringRadius = 5.f;      // a vehicle within this of the ring's centre passes through it
  float stopSpeedMs = 1.5f;    // slower than this counts as stopped in the start box
  float countdownSeconds = 3.f;
  float resultSeconds = 6.f;   // the result stays this long
  int finishCoins = 5;         // paid for a finish...
  int bestCoins = 5;           // ...and this more for a new best time

  // State, read by the interface, the room and tests.
  Stage stage = Stage::Idle;
  int nextRing = 0;        // index into route
  float raceSeconds = 0.f;
  float countdownLeft = 0.f;
  float lastSplit = 0.f;
  bool newBest = false;
  int lastPay = 0;
  RaceRoomLink* room = nullptr;  // set by RaceRoom online
  std::string invitation;        // online: the invitation shown while idle ("" none)
  std::string invitedBy;         // online: who started it
  bool invitedIn = false;        // online: this player has joined the invitation
  bool canGoNow = false;         // online: the master may close the entries now (GO NOW)

  static bool Running();  // a race of this game is counting down or on
  static int BestMs();    // the stored best time, 0 when none

  void TombolRaceStart();   // START (offline: the time trial; online: asks the room)
  void TombolRaceCancel();  // CANCEL
  void TombolRaceJoin();    // JOIN an invitation (online)

  // Starts the countdown now, to end `seconds` from now (the room gives its own).
  void BeginCountdown(float seconds);
  // Ends the race without a result (the room ended it, or the player left it).
  void Abandon(const std::string& why);
  // The room's word shown on the card (a position, the results).
  void ShowRoomLine(const std::string& line);
  // The room's outcome on the card for a while: a head ("You're 1st of 3") and the winner.
  void ShowOutcome(const std::string& head, const std::string& line);
  bool InStartBox() const;     // the player's vehicle stands in the start box
  GameObject* Vehicle() const;  // the vehicle the player drives, or null
  // Where this player stands in the race: rings passed, and metres to the next ring.
  float MetresToNext() const;

  int executionOrder() const override { return ExecutionOrder::kInputRelay + 1; }
  void OnStart() override;
  void OnPhysicsStep() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  void Go();
  void PassRing();
  void Finish();
  void Refresh();
  void ShowRings();
  void Beep(float pitch);
  bool JobBusy() const;

  static inline int running_ = 0;
  bool counted_ = false;  // this component counts in running_
  void SetRunning(bool on);
  glm::vec3 lastPos_{0.f};
  bool haveLastPos_ = false;
  float resultLeft_ = 0.f;
  int lastBeep_ = -1;
  bool dropArmed_ = false;  // START pressed once with a job on: the next press drops the job
  std::string hint_;
  float hintLeft_ = 0.f;
  std::string result_, resultDetail_, outcome_;
  Ref<GameObject> racedVehicle_;
};

// "1:23.45"
std::string RaceClock(float seconds);

}  // namespace pelangi
