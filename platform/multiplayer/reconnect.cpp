// A kept seat: when the link to the room's server dies (the watchdog in transport.cpp, or ENet's
// own time-out) while the room keeps seats (its player time-to-live), the client does not tell
// the game. It keeps the room, the players and every object as they are, holds what the game
// sends, and dials the same server again: a fresh attempt every second (each sends ENet's connect
// twice), so that the first one after the link returns gets through within half a second. Once
// welcomed it claims its seat (RejoinRoom: the room, its actor, the seat key the server issued
// and the number of the last buffered call it had); the server answers with the room as it is
// now (Rejoined) and sends what was missed. The client then squares its copies with that, sends
// what it held and carries on. Past the time-to-live, or when the server will not give the seat
// back, the connection ends for the game exactly as a lost connection always did.
#include <enet/enet.h>

#include "platform/engine/main_thread.h"
#include "platform/multiplayer/client_internal.h"

namespace pelangi {

using namespace std::chrono;
using wire::Msg;
using wire::Reader;
using wire::Writer;

namespace {
constexpr auto kAttempt = milliseconds(1000);  // an attempt's life before the next starts
constexpr auto kAnswered = seconds(5);         // a connected attempt's bound to get the seat back

double SecondsSince(steady_clock::time_point t) {
  return duration<double>(steady_clock::now() - t).count();
}
}  // namespace

bool NetworkClient::KeepSeat(DisconnectCause cause) {
  if (reconnecting || cause != DisconnectCause::ServerTimeout || byeReceived || switching)
    return false;
  if (!room || state != ClientState::Joined || !haveSeat || room->playerTtl_ <= 0 || !peer)
    return false;
  // The server counts the time-to-live from when it notices the silence; we count it from the
  // last word we had, so that we never claim a seat the server has let go already.
  seatDeadline = lastHeard + milliseconds(room->playerTtl_);
  auto now = steady_clock::now();
  if (seatDeadline <= now) return false;
  seatHost = peer->address.host;
  seatPort = peer->address.port;
  lostRing = std::move(sentRing);
  sentOnLost = sentOnLink;
  heardOnLost = heardOnLink;
  sentRing.clear();
  enet_peer_reset(peer);  // nothing said: the server must not take this for a leave
  CloseLink();
  reconnecting = true;
  rejoinAsked = false;
  lostCause = cause;
  lostAt = now;
  attemptDeadline = now;  // the first attempt at once
  Log::Warning(
      "[Network] The connection to the room service dropped; reconnecting to keep our "
      "seat in room '" +
      LogText(room->name_) + "' (kept for " +
      std::to_string(duration_cast<milliseconds>(seatDeadline - now).count() / 1000.0)
          .substr(0, 4) +
      " s more)");
  return true;
}

void NetworkClient::ReconnectFrame() {
  auto now = steady_clock::now();
  if (now >= seatDeadline) {
    Log::Warning("[Network] The room's time-to-live for our seat ran out while reconnecting");
    return GiveUpSeat(lostCause);
  }
  if (!host || now >= attemptDeadline) {
    CloseLink();
    ++seatGeneration;
    pass = {};
    rejoinAsked = false;
    host = enet_host_create(nullptr, 1, wire::kChannelCount, 0, 0);
    ENetAddress addr{};
    addr.host = seatHost;
    addr.port = seatPort;
    if (host) peer = enet_host_connect(host, &addr, wire::kChannelCount, 0);
    if (!host || !peer) {
      Log::Error("[Network] Cannot open a socket for the room service");
      return GiveUpSeat(lostCause);
    }
    enet_peer_timeout(peer, 0, 4000, 15000);
    attemptDeadline = now + kAttempt;
  }
  ENetEvent ev;
  while (host && enet_host_service(host, &ev, 0) > 0) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        attemptDeadline = now + kAnswered;
        if (passSource) {
          // Every connection says hello with a pass of its own; asked for now that the link
          // is back (asked earlier, the account service would not have been reachable either).
          uint64_t gen = seatGeneration;
          passSource(Network::ServerAddress(), [this, gen](Network::ConnectPass got) {
            ClientScope scope(this);
            if (!reconnecting || gen != seatGeneration || !peer) return;
            pass = std::move(got);
            SendHello();
          });
        } else {
          SendHello();
        }
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        OnPacket(ev.packet, ev.channelID);
        if (byeReceived) {  // the server will not have us back
          enet_peer_reset(peer);
          DisconnectCause cause = byeCause <= DisconnectCause::NotAdmitted
                                      ? byeCause
                                      : DisconnectCause::DisconnectByServerLogic;
          return GiveUpSeat(cause);
        }
        if (!reconnecting) return;  // back in the seat, or given up
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        CloseLink();
        attemptDeadline = now;  // the next attempt straight away
        return;
      default:
        break;
    }
  }
}

void NetworkClient::AskForSeat() {
  if (!room) return GiveUpSeat(lostCause);
  Writer w(Msg::RejoinRoom);
  w.Str(room->name_);
  w.VarU(uint32_t(localActor));
  w.Raw(seatKey.data(), seatKey.size());
  w.VarU(lastBufferedCall);
  w.VarU(heardOnLost);
  SendReliable(w);
  rejoinAsked = true;
}

void NetworkClient::OnRejoined(Reader& r) {
  RoomState got;
  bool ok = ReadRoomState(r, got);
  std::map<int, int> live;  // view id -> owner, of every object the room has now
  uint32_t n = ok ? r.Count(1u << 20) : 0;
  for (uint32_t i = 0; i < n && !r.failed(); ++i) {
    int id = int(r.VarU());
    live[id] = int(r.VarU());
  }
  const uint64_t arrived = r.VarU();  // of the messages we sent on the connection that died
  if (!reconnecting || !room) return;
  if (!ok || r.failed() || got.you != localActor || got.room->name_ != room->name_) {
    Log::Warning("[Network] The room service gave back a seat that is not ours");
    return GiveUpSeat(lostCause);
  }
  // Players: who went for good and who came while we were away; the rest just take the room's
  // word on their state.
  std::vector<std::unique_ptr<NetworkPlayer>> gone;
  for (auto it = room->players_.begin(); it != room->players_.end();) {
    if (!got.room->players_.count(it->first)) {
      gone.push_back(std::move(it->second));
      it = room->players_.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<NetworkPlayer*> came;
  for (auto& [nr, p] : got.room->players_) {
    auto it = room->players_.find(nr);
    if (it == room->players_.end()) {
      came.push_back(p.get());
      room->players_[nr] = std::move(p);
    } else {
      it->second->inactive_ = p->inactive_;
      it->second->nick_ = p->nick_;
      it->second->props_ = std::move(p->props_);
    }
  }
  room->maxPlayers_ = got.room->maxPlayers_;
  room->open_ = got.room->open_;
  room->visible_ = got.room->visible_;
  room->playerTtl_ = got.room->playerTtl_;
  room->props_ = got.room->props_;
  const int oldMaster = room->master_;
  room->master_ = got.room->master_;
  bool knownBlock = false;
  for (auto& [first, count] : blocks) knownBlock |= first == got.firstViewId;
  if (!knownBlock) blocks.push_back({got.firstViewId, got.viewIdCount});

  // Objects: the ones that went meanwhile go here too (not ours that wait in what we held);
  // the others take their owner now. Stream numbers moved on while we were away.
  std::vector<int> stale;
  std::vector<std::pair<NetworkView*, int>> newOwners;  // view, previous owner
  for (auto& [id, v] : views) {
    v->seenSeq_ = false;
    if (id < kFirstDynamicViewId) continue;
    auto l = live.find(id);
    if (l == live.end()) {
      if (v->creator_ != localActor) stale.push_back(id);
      continue;
    }
    if (v->owner_ != l->second) {
      newOwners.push_back({v, v->owner_});
      v->owner_ = l->second;
      sentLayouts.erase(id);
    }
  }
  std::erase_if(unmirrored, [&](int id) { return !live.count(id); });
  for (int id : stale) viewTemplates.erase(id), DestroyView(id);
  if (oldMaster != room->master_) sentLayouts.clear();

  reconnecting = false;
  rejoinAsked = false;
  serializeClock = 0;
  ++traffic.seatsKept;
  Log::Message("[Network] Back in room '" + LogText(room->name_) + "' as actor " +
               std::to_string(localActor) + ", " +
               std::to_string(SecondsSince(lostAt)).substr(0, 4) +
               " s after the connection dropped");
  // What the dead connection was carrying when it died goes again, then what we held since.
  std::vector<std::vector<uint8_t>> out;
  const uint64_t firstKept = sentOnLost - lostRing.size() + 1;  // the ring's first, counted from 1
  if (arrived + 1 < firstKept)
    Log::Warning("[Network] " + std::to_string(firstKept - arrived - 1) +
                 " messages sent just before the connection dropped are lost");
  for (uint64_t i = std::max(arrived + 1, firstKept); i <= sentOnLost; ++i)
    out.push_back(std::move(lostRing[size_t(i - firstKept)]));
  lostRing.clear();
  sentOnLost = 0;
  for (auto& bytes : held) out.push_back(std::move(bytes));
  held.clear();
  for (auto& bytes : out) {
    Writer w;
    w.Raw(bytes.data(), bytes.size());
    SendReliable(w);
  }
  for (auto& p : gone) events.PlayerLeftRoom.Invoke(p.get());
  for (NetworkPlayer* p : came) events.PlayerEnteredRoom.Invoke(p);
  if (oldMaster != room->master_)
    events.MasterClientSwitched.Invoke(room->GetPlayer(room->master_));
  for (auto& [v, prev] : newOwners) events.OwnershipTransfered.Invoke(v, room->GetPlayer(prev));
}

void NetworkClient::GiveUpSeat(DisconnectCause cause) {
  if (room) Log::Warning("[Network] Our seat in room '" + LogText(room->name_) + "' is lost");
  if (peer && peer->state == ENET_PEER_STATE_CONNECTED) {
    enet_peer_disconnect_now(peer, 0);
    enet_host_flush(host);
  }
  EndConnection(cause);
}

bool Network::IsReconnecting() {
  return C().reconnecting;
}

}  // namespace pelangi
