// A headless student that plays in an online room by itself, for keeping a quiet room lively and
// for measuring a full one (pelangi-bot). It is the game's own student and vehicles, made over
// the room service and played through the same operations as the controls: it walks the town's
// streets, now and then spawns a vehicle, boards it, drives a few blocks and gets out, dances or
// shows a card, and sends a chat line.
//
// Each student has its own room client and its own stored settings, kept in memory: what it
// plays, its name and its vehicles' customization are its own. Everything it does runs with that
// client and those settings current (BotCrew arranges it).
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "character/street_route.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "platform/multiplayer_clients.h"
#include "app/bots/bot_audit.h"

namespace pelangi {

class CharacterManager;
class CharacterInput;
class CharacterController;
class VehicleInput;

struct BotOptions {
  std::string rooms;  // HOST:PORT of the room service
  std::string room;   // joined, or created when nobody has made it yet
  std::string password;
  std::string namePrefix = "Bot";
  double chatEverySeconds = 45;        // on average, per student
  double expressionEverySeconds = 60;  // a dance or a card, in turn
  double driveShare = 0.5;             // of its time in a vehicle
  uint32_t seed = 1;
  // The audit of the calls that must arrive (bot_audit.h): from 1, each student sends numbered
  // calls only once the room holds this many players, until EndAudit. 0: no audit.
  int auditPlayers = 0;
};

// The town's streets, for walking and driving from one crossing to the next.
struct BotRoutes {
  StreetGrid grid;
  float walkOffset = 4.f;   // walkers keep to the edge of the street
  float driveOffset = -2.f;  // drivers to one lane
};

class BotStudent {
 public:
  enum class Phase { Waiting, Connecting, Joining, InRoom, Failed, Left };
  enum class Failure { None, Unreachable, RoomFull, WrongPassword, Refused, Lost };

  BotStudent(int index, const BotOptions& options, const BotRoutes& routes);
  ~BotStudent();
  BotStudent(const BotStudent&) = delete;
  BotStudent& operator=(const BotStudent&) = delete;

  NetworkClients::Id client() const { return client_; }
  int store() const { return store_; }
  const std::string& name() const { return name_; }
  Phase phase() const { return phase_; }
  Failure failure() const { return failure_; }
  const std::string& failureText() const { return failureText_; }
  int actor() const { return actor_; }
  bool driving() const;
  std::string Describe() const;  // what it is doing and where, for a status line

  // The rest runs with this student's client and settings current.
  void Start();  // connects; the room is joined (or made) as soon as the service answers
  // One frame of the student's own decisions. `mayCreate`: whether it may make objects this
  // frame; returns true when it did (their first start must run in this student's context).
  bool Update(float dt, bool mayCreate);
  void Leave();  // disconnects: the service takes the student and its vehicle out of the room

  // The audit (BotOptions::auditPlayers): the end line goes out, and nothing numbered after it.
  void EndAudit();
  const CallAudit& audit() const { return audit_; }
  // Seen since the audit began: players who left for good, whose connection dropped (their seat
  // kept), and who came in.
  int playersLeft() const { return playersLeft_; }
  int playersAway() const { return playersAway_; }
  int playersEntered() const { return playersEntered_; }
  // Received while in the room (since it joined, or since RestartCounting), and for how long
  // (seconds of game time).
  void RestartCounting();
  Network::Traffic roomTraffic() const;
  double roomSeconds() const;

 private:
  enum class Activity { Walking, Pausing, Spawning, Boarding, Driving, Stopping };
  void Fail(Failure f, const std::string& text);
  void OnJoined();
  void ApplyRoomRule();
  bool SpawnStudent();
  void Walk(float dt);
  void Drive(float dt);
  void Expressions(float dt);
  void Chat(float dt);
  glm::vec3 Target(float offset) const { return route_.Target(routes_.grid, offset); }
  CharacterManager* manager() const;
  VehicleInput* vehicleInput() const;
  void GetOut();
  double Jitter(double mean);

  int index_;
  BotOptions options_;
  const BotRoutes& routes_;
  std::mt19937 rng_;
  NetworkClients::Id client_ = 0;
  int store_ = 0;
  std::string name_;
  int characterId_ = 0;
  Phase phase_ = Phase::Waiting;
  Failure failure_ = Failure::None;
  std::string failureText_;
  bool createTried_ = false;
  int actor_ = 0;
  std::vector<Subscription> subscriptions_;
  Ref<GameObject> student_;
  Ref<CharacterInput> input_;
  Ref<CharacterController> controller_;

  Activity activity_ = Activity::Walking;
  double activityLeft_ = 0;  // seconds until the next change of activity
  StreetRoute route_;
  glm::vec3 lastPos_{0.f};
  double stuckFor_ = 0;
  double jumpLeft_ = 0, nextJump_ = 0;
  double nextChat_ = 0, nextExpression_ = 0;
  bool cardNext_ = false;
  int chatLine_ = 0;

  Network::Traffic joinTraffic_;
  double joinTime_ = -1, leaveTime_ = -1;
  Network::Traffic leaveTraffic_;

  bool Auditing() const { return options_.auditPlayers > 0; }
  // An audit walks and drives in shorter spells, for more of every kind of call in its window.
  double Pace() const { return Auditing() ? 0.25 : 1.0; }
  bool AuditGate();  // false while an audit waits for its players or has ended
  CallAudit audit_;
  bool auditOpen_ = false, auditEnded_ = false;
  int playersLeft_ = 0, playersAway_ = 0, playersEntered_ = 0;
};

}  // namespace pelangi
