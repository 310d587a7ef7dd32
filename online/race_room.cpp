/*
 * Runs races for the players of a room: the master client decides, and room properties, player
 * properties and remote calls carry the news. `state` goes from 0 (no race) to 1 (entries open) to
 * 2 (started) and back to 0. The master both stores each step in the room's properties and
 * announces it by a call, so a client may hear of it either way first. Players write their own
 * entry and progress into their own properties, and each client works out the standings from
 * those. `clockOffsetMs` turns the local clock into the room's, so one start time means the same
 * moment for everybody. `OnFrame` has to run each frame, as it sends the clock questions and
 * drives the master's decisions.
 */
#include "online/race_room.h"

#include <algorithm>
#include <cmath>

#include "character/character_manager.h"
#include "online/chat_limits.h"
#include "online/chat_manager.h"
#include "online/rich_text.h"

namespace pelangi {
namespace {

// The first four keys are the room's, the last four each player's own. `RaceIn` and `RaceOut` hold
// a race id, not a flag, so they lapse by themselves when the next race takes a new id.
constexpr const char* kRaceId = "RaceId";
constexpr const char* kRaceState = "RaceState";
constexpr const char* kRaceGoAt = "RaceGoAt";
constexpr const char* kRaceEntriesEnd = "RaceEntriesEnd";
constexpr const char* kRaceIn = "RaceIn";
constexpr const char* kRaceRings = "RaceRings";
constexpr const char* kRaceMs = "RaceMs";
constexpr const char* kRaceOut = "RaceOut";

bool FromMaster(const NetworkMessageInfo& info) { return info.Sender && info.Sender->isMasterClient(); }

int64_t LocalMs() { return int64_t(std::llround(Time::unscaledTime * 1000.0)); }

// Takes either integer width, since ids and counts are stored in 32 bits and times in 64. A
// missing key or another type reads as 0, the value that stands for "none" throughout.
int64_t IntOf(const NetProperties& p, const char* key) {
  auto it = p.find(key);
  if (it == p.end()) return 0;
  if (auto* v = std::get_if<int32_t>(&it->second)) return *v;
  if (auto* v = std::get_if<int64_t>(&it->second)) return *v;
  return 0;
}

// Yaw 0 points along +z and yaw 90 along +x.
glm::vec3 Along(float yawDegrees) {
  const float r = glm::radians(yawDegrees);
  return {std::sin(r), 0.f, std::cos(r)};
}

}  // namespace

// The teens are tested first because they break the last-digit rule: 21 gives "21st", but 11 gives
// "11th" and 112 (remainder 12) gives "112th".
std::string RaceRoom::Ordinal(int place) {
  const int tens = place % 100, ones = place % 10;
  const char* suffix = (tens >= 11 && tens <= 13) ? "th" : ones == 1 ? "st" : ones == 2 ? "nd" : ones == 3 ? "rd" : "th";
  return std::to_string(place) + suffix;
}

void RaceRoom::RegisterRemoteCalls() {
  NetworkRpc::Register("RPC_RaceInvite", &RaceRoom::RPC_RaceInvite);
  NetworkRpc::Register("RPC_RaceStart", &RaceRoom::RPC_RaceStart);
  NetworkRpc::Register("RPC_RaceEnd", &RaceRoom::RPC_RaceEnd);
  NetworkRpc::Register("RPC_RaceClock", &RaceRoom::RPC_RaceClock);
  NetworkRpc::Register("RPC_RaceClockAnswer", &RaceRoom::RPC_RaceClockAnswer);
}

void RaceRoom::OnCreate() {
  RegisterRemoteCalls();
  networkView = GetComponent<NetworkView>();
}

int64_t RaceRoom::RoomNowMs() const { return LocalMs() + clockOffsetMs; }

// ---- the room's clock ------------------------------------------------------------------------

void RaceRoom::AskTheTime() {
  // Three questions, the first on the next frame and the others spaced by `OnFrame`. Forgetting
  // the best round trip lets the new master's first answer in, even if it is slower than one from
  // the master before.
  clockAsks_ = 3;
  clockAskIn_ = 0.f;
  bestRoundTripMs_ = -1;
}

void RaceRoom::RPC_RaceClock(int64_t askedAtMs, const NetworkMessageInfo& info) {
  if (!Network::IsMasterClient() || !networkView || info.senderActor <= 0) return;
  // Each answer goes to the whole room: a player asking over and over gets one answer in a while.
  double& last = lastAsk_[info.senderActor];
  // A player not heard from before has 0 here and is answered at once. The 0.25 s limit is below
  // the 0.4 s between the questions `OnFrame` sends.
  if (last > 0.0 && Time::unscaledTime - last < 0.25) return;
  last = Time::unscaledTime;
  networkView->RPC("RPC_RaceClockAnswer", RpcTarget::Others, int32_t(info.senderActor), askedAtMs, RoomNowMs());
}

void RaceRoom::RPC_RaceClockAnswer(int32_t actor, int64_t askedAtMs, int64_t roomMs,
                                   const NetworkMessageInfo& info) {
  NetworkPlayer* me = Network::LocalPlayer();
  // The answer reaches everybody but the master, and `askedAtMs` is on the asker's own clock, so
  // it means nothing to the others.
  if (!FromMaster(info) || !me || actor != me->actorNumber()) return;
  const int64_t now = LocalMs(), roundTrip = now - askedAtMs;
  // The offset can be wrong by up to half the round trip, so only a quicker answer than the best
  // so far replaces it.
  if (roundTrip < 0 || (bestRoundTripMs_ >= 0 && roundTrip >= bestRoundTripMs_)) return;
  bestRoundTripMs_ = roundTrip;
  // Assumes the answer took half the round trip. Asked at 1000, answered with room time 5060 and
  // received at 1100, the trip is 100 and the offset 5060 + 50 - 1100 = 4010, so the room's clock
  // now reads 5110.
  clockOffsetMs = roomMs + roundTrip / 2 - now;
  clockKnown = true;
}

// ---- the room's state ------------------------------------------------------------------------

void RaceRoom::OnJoinedRoom() {
  if (Network::IsMasterClient()) {
    clockOffsetMs = 0;  // a new room runs on its first master's clock
    clockKnown = true;
  } else {
    AskTheTime();
  }
  ReadRoom();
}

void RaceRoom::OnLeftRoom() {
  state = 0;
  raceId = invitedRace_ = 0;  // another room counts its races afresh
  lastAsk_.clear();
  if (TownRace* r = race.get()) {
    r->invitation.clear();
    r->invitedIn = false;
    r->canGoNow = false;
    r->Abandon("You left the room");
  }
}

void RaceRoom::ReadRoom() {
  NetworkRoom* room = Network::CurrentRoom();
  if (!room) return;
  const NetProperties& p = room->customProperties();
  // The id can only rise here, so properties that lag behind an invitation call do not bring an
  // older race back. This is why `OnLeftRoom` has to reset it.
  raceId = std::max<int>(raceId, int(IntOf(p, kRaceId)));
  state = int(IntOf(p, kRaceState));
  goAtMs = IntOf(p, kRaceGoAt);
  entriesEndMs = IntOf(p, kRaceEntriesEnd);
  // Come in while the entries are open: the invitation shows here too.
  TownRace* r = race.get();
  NetworkPlayer* master = Network::MasterClient();
  // `invitedRace_` lets each race's invitation be set up once, so later property updates do not
  // undo `invitedIn`. While the master or the local race is not there yet it stays unset, and the
  // next read tries again.
  if (state == 1 && r && invitedRace_ != raceId && master) {
    invitedRace_ = raceId;
    r->invitedIn = false;
    r->invitation = "Race! Join now";
    r->invitedBy = EscapeRichText(master->DisplayName());
  }
}

void RaceRoom::OnRoomPropertiesUpdate(const NetProperties& changed) {
  if (changed.count(kRaceId) || changed.count(kRaceState) || changed.count(kRaceGoAt) ||
      changed.count(kRaceEntriesEnd))
    ReadRoom();
}

void RaceRoom::OnMasterClientSwitched(NetworkPlayer*) {
  // The new master keeps the room's clock going from its own reading of it; the others ask it.
  if (!Network::IsMasterClient()) AskTheTime();
  // Below zero means no finish seen yet. A new master counts the wait after the first finish from
  // when it notices one itself, not from the old master's reading.
  firstFinishAt_ = -1.f;
  ReadRoom();
  if (Network::IsMasterClient() && state != 0)
    Log::Message(Format("[RaceRoom] Race {0} carried on by the new master", raceId));
}

// Only logs, because the standings and entry counts are made afresh from `Network::PlayerList()`.
void RaceRoom::OnPlayerLeftRoom(NetworkPlayer* player) {
  if (player) Log::Message(Format("[RaceRoom] {0} left the room: out of the race", player->DisplayName()));
}

void RaceRoom::SetMine(const NetProperties& p) {
  if (NetworkPlayer* me = Network::LocalPlayer()) me->SetCustomProperties(p);
}

// The test for `raceId > 0` matters: before any race both the id and a missing `RaceIn` read 0,
// and everybody would count as entered.
bool RaceRoom::Entered(const NetworkPlayer& p) const {
  return raceId > 0 && IntOf(p.customProperties(), kRaceIn) == raceId;
}

// Gives the object holding the `CharacterManager` whose view this actor owns. On null, `Standings`
// measures from the start point instead.
GameObject* RaceRoom::VehicleOf(int actor) const {
  for (CharacterManager* cm : FindObjectsOfType<CharacterManager>()) {
    NetworkView* v = cm->photonView.get();
    if (v && v->ownerActorNr() == actor) return cm->gameObject();
  }
  return nullptr;
}

std::vector<RaceRoom::Standing> RaceRoom::Standings() const {
  std::vector<Standing> field;
  const TownRace* r = race.get();
  for (NetworkPlayer* p : Network::PlayerList()) {
    if (!p || !Entered(*p)) continue;
    const NetProperties& props = p->customProperties();
    Standing s;
    s.actor = p->actorNumber();
    s.name = p->DisplayName();
    s.rings = int(IntOf(props, kRaceRings));
    s.ms = int(IntOf(props, kRaceMs));
    s.out = IntOf(props, kRaceOut) == raceId;
    if (p->isLocal() && r) {
      s.metres = r->MetresToNext();
    } else if (r && s.rings < int(r->route.size())) {
      // The number of rings passed is also the index of the next one: after 2 rings the target is
      // `route[2]`. Distance is taken on the ground plane, so height does not count.
      GameObject* who = VehicleOf(s.actor);
      const glm::vec3 d = r->route[size_t(s.rings)].at - (who ? who->transform()->position() : r->startAt);
      s.metres = glm::length(glm::vec2(d.x, d.z));
    }
    field.push_back(s);
  }
  // Those who are out go last, whatever else they have; finishers (`ms` above 0) lead by time; the
  // rest go by rings, then by nearness to the next ring. So 5 rings with 40 to go beats 5 with
  // 120, which beats 4 with 10. Ties keep the player list's order.
  std::stable_sort(field.begin(), field.end(), [](const Standing& a, const Standing& b) {
    if (a.out != b.out) return !a.out;
    if ((a.ms > 0) != (b.ms > 0)) return a.ms > 0;
    if (a.ms > 0) return a.ms < b.ms;
    if (a.rings != b.rings) return a.rings > b.rings;
    return a.metres < b.metres;
  });
  return field;
}

// Numbers only those still in the race. Since the sort puts the others last, places run without a
// gap, as in 1st, 2nd, then a name with "out".
std::string RaceRoom::Results() const {
  std::string line = "Race results:";
  int place = 0;
  int listed = 0;
  for (const Standing& s : Standings()) {
    line += listed++ == 0 ? " " : ", ";
    if (s.out) {
      line += s.name + " out";
      continue;
    }
    line += Ordinal(++place) + " " + s.name + " ";
    line += s.ms > 0 ? RaceClock(float(s.ms) / 1000.f) : Format("{0} ring{1}", s.rings, s.rings == 1 ? "" : "s");
  }
  if (listed == 0) line += " nobody raced";
  return ClampChatText(line);
}

// ---- what the local race asks ----------------------------------------------------------------

void RaceRoom::RequestStart() {
  TownRace* r = race.get();
  if (!r || !Network::InRoom() || !networkView) return;
  if (!Network::IsMasterClient()) {
    r->ShowRoomLine("The master starts races");
    return;
  }
  // One method serves two steps: from state 0 it opens the entries, from state 1 it closes them
  // and sets the start. `MasterTick` relies on the second when the entry time runs out.
  if (state == 2) {
    r->ShowRoomLine("A race is on already");
    return;
  }
  const int64_t now = RoomNowMs();
  if (state == 1) {  // GO NOW: the entries close at once
    // The start lies in the future so that the call can reach everyone first. With a 3 s countdown
    // at room time 50000, GO is at 53000. Setting `state` here at once keeps `MasterTick` from
    // starting the race again.
    goAtMs = now + int64_t(countdownSeconds * 1000.f);
    state = 2;
    firstFinishAt_ = -1.f;
    Network::CurrentRoom()->SetCustomProperties({{kRaceState, int32_t(2)}, {kRaceGoAt, goAtMs}});
    networkView->RPC("RPC_RaceStart", RpcTarget::All, int32_t(raceId), goAtMs);
    return;
  }
  ++raceId;
  state = 1;
  entriesEndMs = now + int64_t(entrySeconds * 1000.f);
  Network::CurrentRoom()->SetCustomProperties({{kRaceId, int32_t(raceId)},
                                               {kRaceState, int32_t(1)},
                                               {kRaceGoAt, int64_t(0)},
                                               {kRaceEntriesEnd, entriesEndMs}});
  networkView->RPC("RPC_RaceInvite", RpcTarget::All, int32_t(raceId), entriesEndMs);
}

void RaceRoom::RequestJoin() {
  TownRace* r = race.get();
  if (!r || state != 1) return;
  if (!r->Vehicle()) {
    r->ShowRoomLine("Get in a vehicle first");
    return;
  }
  // The old rings, time and out mark are cleared together with the entry, or the last race's
  // progress would show in this one's standings.
  SetMine({{kRaceIn, int32_t(raceId)}, {kRaceRings, int32_t(0)}, {kRaceMs, int32_t(0)}, {kRaceOut, int32_t(0)}});
  r->invitedIn = true;
  Log::Message(Format("[RaceRoom] Joined race {0}", raceId));
  if (!Network::IsMasterClient()) PlaceOnGrid();
}

void RaceRoom::PlaceOnGrid() {
  TownRace* r = race.get();
  GameObject* v = r ? r->Vehicle() : nullptr;
  if (!v) return;
  // Behind the master, in pairs, by who joined: the grid's first place is the master's own.
  int slot = 1;
  NetworkPlayer* me = Network::LocalPlayer();
  for (NetworkPlayer* p : Network::PlayerList())
    if (p && p != me && !p->isMasterClient() && Entered(*p)) ++slot;
  const glm::vec3 f = Along(r->startYaw), side(f.z, 0.f, -f.x);
  const glm::vec3 at = r->startAt + f * (2.f - 6.f * float((slot + 1) / 2)) + side * (slot % 2 ? 2.5f : -2.5f);
  Log::Message(Format("[RaceRoom] On the grid, place {0}", slot + 1));
  Transform* t = v->transform();
  t->SetPosition(at + glm::vec3(0.f, 0.3f, 0.f));
  t->SetRotation(glm::angleAxis(glm::radians(r->startYaw), glm::vec3(0, 1, 0)));
  // The new position is given to physics before the speeds are zeroed, so the vehicle does not
  // carry its old motion off the grid.
  if (auto* body = v->GetComponent<Rigidbody>()) {
    Physics::SyncTransforms();
    body->SetVelocity(glm::vec3(0.f));
    body->SetAngularVelocityRadians(glm::vec3(0.f));
  }
}

// Cancelling means three things: the master ends the race for all, an entrant withdraws before the
// start and vanishes from the standings, and a racer after the start is listed as out.
void RaceRoom::RequestCancel() {
  TownRace* r = race.get();
  if (Network::IsMasterClient() && state != 0) {
    EndRace("the master ended it");
    return;
  }
  if (state == 1 && r && r->invitedIn) {  // changed one's mind before the start
    SetMine({{kRaceIn, int32_t(0)}});
    r->invitedIn = false;
    return;
  }
  DroppedOut();
}

void RaceRoom::RingPassed(int ring, float) { SetMine({{kRaceRings, int32_t(ring)}}); }

void RaceRoom::Finished(float seconds) {
  TownRace* r = race.get();
  // 0 means "not finished", so a time that rounds to 0 is stored as 1.
  SetMine({{kRaceRings, int32_t(r ? r->route.size() : 0)},
           {kRaceMs, int32_t(std::max(1L, std::lround(seconds * 1000.f)))}});
}

void RaceRoom::DroppedOut() {
  NetworkPlayer* me = Network::LocalPlayer();
  if (me && Entered(*me)) SetMine({{kRaceOut, int32_t(raceId)}});
}

// ---- the calls -------------------------------------------------------------------------------

void RaceRoom::RPC_RaceInvite(int32_t id, int64_t endMs, const NetworkMessageInfo& info) {
  TownRace* r = race.get();
  if (!FromMaster(info) || !r || id <= 0) return;
  raceId = id;
  state = 1;
  entriesEndMs = endMs;
  if (invitedRace_ != id) r->invitedIn = false;  // the room's properties may have shown it first
  invitedRace_ = id;
  r->invitedBy = EscapeRichText(info.Sender->DisplayName());  // a name opens no colour on the card
  r->invitation = "Race! Join now";
  Log::Message(Format("[RaceRoom] Race {0} invitation from {1}", id, info.Sender->DisplayName()));
  // Has to come last, as `RequestJoin` checks `state` and enters under the `raceId` set above. A
  // master without a vehicle is turned down there like anyone else.
  if (info.Sender->isLocal()) RequestJoin();  // the master races in its own race
}

void RaceRoom::RPC_RaceStart(int32_t id, int64_t goAt, const NetworkMessageInfo& info) {
  TownRace* r = race.get();
  if (!FromMaster(info) || !r || id != raceId) return;
  state = 2;
  goAtMs = goAt;
  r->invitation.clear();
  r->canGoNow = false;
  NetworkPlayer* me = Network::LocalPlayer();
  // Players who did not enter still follow the room's state, but get no countdown.
  if (!me || !Entered(*me)) return;
  r->invitedIn = false;
  Log::Message(Format("[RaceRoom] Race {0} GO at {1} on the room clock", id, goAt));
  if (!r->Vehicle()) {
    DroppedOut();
    r->ShowRoomLine("Not in a vehicle at GO");
    return;
  }
  // Counted from the room's clock, not from the call's arrival: with GO at 53000 and the room at
  // 50120 here, 2.88 s remain. A call that took longer gives a shorter countdown and the same GO.
  r->BeginCountdown(float(goAt - RoomNowMs()) / 1000.f);
  goSeen_ = false;
}

void RaceRoom::RPC_RaceEnd(int32_t id, std::string results, const NetworkMessageInfo& info) {
  TownRace* r = race.get();
  if (!FromMaster(info) || !r || id != raceId) return;
  // Read before `Abandon` is called on the local race, whose distance to the next ring goes into
  // the sort.
  const std::vector<Standing> field = Standings();
  state = 0;
  lastResults = ClampChatText(results);
  r->invitation.clear();
  r->invitedIn = false;
  r->canGoNow = false;
  Log::Message("[RaceRoom] " + lastResults);
  NetworkPlayer* me = Network::LocalPlayer();
  if (!me || !Entered(*me)) return;
  r->Abandon("Race over");
  std::string head = "Race over";
  // Finishers sort to the front, so the index gives the place: index 1 in a field of 4 is "You're
  // 2nd of 4". Without a time the heading stays "Race over".
  for (size_t i = 0; i < field.size(); ++i)
    if (field[i].actor == me->actorNumber() && field[i].ms > 0)
      head = "You're " + Ordinal(int(i) + 1) + " of " + std::to_string(field.size());
  std::string winner = field.empty() || field[0].ms <= 0
                           ? std::string("Nobody finished")
                           : "Winner " + EscapeRichText(field[0].name) + " " + RaceClock(float(field[0].ms) / 1000.f);
  r->ShowOutcome(head, winner);
  if (positionText) positionText->text = "";
}

// ---- every frame -----------------------------------------------------------------------------

void RaceRoom::EndRace(const std::string& why) {
  if (!Network::IsMasterClient() || !networkView || state == 0) return;
  const std::string results = Results();
  Log::Message(Format("[RaceRoom] Race {0} ends: {1}", raceId, why));
  // Cleared right away so the next `MasterTick` does not end the race twice. `RPC_RaceEnd` checks
  // the id and not the state, so it still works on the master.
  state = 0;
  Network::CurrentRoom()->SetCustomProperties({{kRaceState, int32_t(0)}});
  networkView->RPC("RPC_RaceEnd", RpcTarget::All, int32_t(raceId), results);
  // The results in the room's chat too, through the master's relay.
  if (auto* chat = FindObjectOfType<ChatManager>())
    if (NetworkView* view = chat->networkView.get())
      view->RPC("SendMsg", RpcTarget::All, true, results, std::string("Race"));
}

void RaceRoom::MasterTick() {
  const int64_t now = RoomNowMs();
  if (state == 1) {
    // An end time of 0 counts as already past, so entries without a deadline close at once.
    if (now < entriesEndMs && entriesEndMs > 0) return;
    int in = 0;
    for (NetworkPlayer* p : Network::PlayerList())
      if (p && Entered(*p)) ++in;
    if (in == 0) {
      EndRace("nobody joined");
      return;
    }
    RequestStart();  // the entries close: GO in a moment
    return;
  }
  if (state != 2 || now < goAtMs) return;
  const float sinceGo = float(now - goAtMs) / 1000.f;
  // Stays true for an empty field, so a race whose entrants have all left ends here too.
  bool allDone = true;
  bool anyFinished = false;
  for (const Standing& s : Standings()) {
    if (s.ms > 0) anyFinished = true;
    if (s.ms <= 0 && !s.out) allDone = false;
  }
  // Kept in seconds since GO. If the first finish is seen at 80 and `afterFirstSeconds` is 60, the
  // race ends once 140 is passed.
  if (anyFinished && firstFinishAt_ < 0.f) firstFinishAt_ = sinceGo;
  if (allDone)
    EndRace("everyone is through");
  else if (firstFinishAt_ >= 0.f && sinceGo - firstFinishAt_ > afterFirstSeconds)
    EndRace("time is up after the first finish");
  else if (sinceGo > longestSeconds)
    EndRace("time is up");
}

void RaceRoom::OnFrame() {
  TownRace* r = race.get();
  if (!r || !Network::InRoom()) return;
  const float dt = Time::deltaTime;
  if (clockAsks_ > 0 && (clockAskIn_ -= dt) <= 0.f && networkView) {
    --clockAsks_;
    clockAskIn_ = 0.4f;
    networkView->RPC("RPC_RaceClock", RpcTarget::MasterClient, LocalMs());
  }
  if (Network::IsMasterClient()) MasterTick();
  // `RPC_RaceStart` clears `goSeen_`, so this logs once per race, letting the moment of GO be
  // compared between clients.
  if (!goSeen_ && r->stage == TownRace::Stage::Racing) {
    goSeen_ = true;
    Log::Message(Format("[RaceRoom] GO here at {0} on the room clock", RoomNowMs()));
  }

  // The invitation's time left, and the master's GO NOW once somebody else is in.
  if (state == 1 && !r->invitation.empty()) {
    // Rounded up, so 4200 ms shows 5, and 0 appears only when the time is really over.
    const int left = int(std::max<int64_t>(0, (entriesEndMs - RoomNowMs() + 999) / 1000));
    r->invitation = Format("Race! {0} s to join", left);
    int in = 0;
    for (NetworkPlayer* p : Network::PlayerList())
      if (p && Entered(*p)) ++in;
    r->canGoNow = Network::IsMasterClient() && in >= 2;
  }
  // Where this player stands, twice a second.
  if (state == 2 && (standingsIn_ -= dt) <= 0.f) {
    standingsIn_ = 0.5f;
    NetworkPlayer* me = Network::LocalPlayer();
    const std::vector<Standing> field = Standings();
    std::string shown;
    // A racer who is out, or alone in the field, gets an empty text.
    for (size_t i = 0; i < field.size() && me; ++i)
      if (field[i].actor == me->actorNumber() && !field[i].out && field.size() > 1)
        shown = Ordinal(int(i) + 1) + " of " + std::to_string(field.size());
    if (positionText) positionText->text = shown;
  }
  if (state != 2 && positionText && !positionText->text.empty()) positionText->text.clear();
}

}  // namespace pelangi
