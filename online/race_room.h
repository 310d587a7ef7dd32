// The checkpoint race in a room: the master starts it for everyone who opts in.
//
// The master stops in the start box and presses START: everybody sees an invitation with JOIN
// for a few seconds (the master may press GO NOW once someone has joined). Whoever joins is put
// on the starting grid, and at the end of the entries the master names a moment on the room's
// clock for GO, so that every copy counts 3-2-1 down together. Everyone drives their own race
// (TownRace) and reports their own progress in their player properties; every copy ranks the
// field from them (rings passed, then the distance to the next ring), and the master, when all
// are through or out (or some time after the first finish), posts the results to every copy and
// in the room's chat.
//
// Who may do what, checked by the room service through the call table and again here:
//   RPC_RaceInvite, RPC_RaceStart, RPC_RaceEnd   the master only, to everyone, not buffered
//   RPC_RaceClock                                anyone, to the master (the clock's question)
//   RPC_RaceClockAnswer                          the master only, to everyone
//   room properties "RaceId", "RaceState", "RaceGoAt", "RaceEntriesEnd"   the master's alone (the room service
//       refuses the rest): what a late joiner and a new master read
//   player properties "RaceIn", "RaceRings", "RaceMs", "RaceOut"   each player's own alone
// A player who leaves the room is out of the race; when the master leaves, the new master
// carries the race on and can end it.
//
// The room's clock: the first master's own, carried on by every master after it. A player asks
// the master the time a few times on joining (and after a master switch) and keeps the answer
// that came back soonest, half its round trip added.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "character/town_race.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace pelangi {

class RaceRoom : public NetworkBehaviourCallbacks, public RaceRoomLink {
 public:
  Ref<TownRace> race;            // this player's race
  Ref<NetworkView> networkView;  // own object, on creation (a view placed with the scene)
  Ref<Text> positionText;        // "2nd of 3"

  // Tuning.
  float entrySeconds = 12.f;      // the invitation stays open this long
  float countdownSeconds = 4.f;   // from the start call to GO: time to arrive, then 3-2-1
  float afterFirstSeconds = 45.f;  // the master ends the race this long after the first finish
  float longestSeconds = 300.f;   // ...and in any case this long after GO

  // State, read by tests.
  int raceId = 0;      // the race of the room now (0: none yet)
  int state = 0;       // 0 none or over, 1 taking entries, 2 on
  int64_t goAtMs = 0;  // GO on the room's clock
  int64_t entriesEndMs = 0;
  int64_t clockOffsetMs = 0;  // room clock minus this game's clock
  bool clockKnown = false;
  std::string lastResults;

  int64_t RoomNowMs() const;
  // The entrants of the race now, ranked: finished first by time, then by rings and distance.
  struct Standing {
    int actor = 0;
    std::string name;
    int rings = 0;
    int ms = 0;  // finish time, 0 while racing
    bool out = false;
    float metres = 0.f;  // to the next ring
  };
  std::vector<Standing> Standings() const;
  static std::string Ordinal(int place);  // "1st", "2nd", ...

  // RaceRoomLink: what the local race asks of the room.
  void RequestStart() override;
  void RequestJoin() override;
  void RequestCancel() override;
  void RingPassed(int ring, float seconds) override;
  void Finished(float seconds) override;
  void DroppedOut() override;

  // Remote calls.
  void RPC_RaceInvite(int32_t id, int64_t entriesEndMs, const NetworkMessageInfo& info);
  void RPC_RaceStart(int32_t id, int64_t goAtMs, const NetworkMessageInfo& info);
  void RPC_RaceEnd(int32_t id, std::string results, const NetworkMessageInfo& info);
  void RPC_RaceClock(int64_t askedAtMs, const NetworkMessageInfo& info);
  void RPC_RaceClockAnswer(int32_t actor, int64_t askedAtMs, int64_t roomMs,
                           const NetworkMessageInfo& info);
  static void RegisterRemoteCalls();

  void OnCreate() override;
  void OnFrame() override;
  void OnJoinedRoom() override;
  void OnLeftRoom() override;
  void OnMasterClientSwitched(NetworkPlayer* newMaster) override;
  void OnRoomPropertiesUpdate(const NetProperties& changed) override;
  void OnPlayerLeftRoom(NetworkPlayer* player) override;

 private:
  void AskTheTime();
  void SetMine(const NetProperties& p);
  void ReadRoom();  // the race's state from the room properties
  void MasterTick();
  void EndRace(const std::string& why);
  std::string Results() const;
  void PlaceOnGrid();
  bool Entered(const NetworkPlayer& p) const;
  GameObject* VehicleOf(int actor) const;

  int clockAsks_ = 0;
  float clockAskIn_ = 0.f;
  int64_t bestRoundTripMs_ = -1;
  float firstFinishAt_ = -1.f;  // master: seconds since GO of the first finish
  float standingsIn_ = 0.f;
  std::map<int, double> lastAsk_;  // master: when each player last asked the time
  int invitedRace_ = 0;  // the race whose invitation this copy shows or showed
  bool goSeen_ = true;  // this copy's GO of the race on has been logged
};

}  // namespace pelangi
