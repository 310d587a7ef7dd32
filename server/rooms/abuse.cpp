// The limits of limits.h as the service applies them: connections waiting for their hello, rooms
// and inactive seats per player and address, rooms nobody is connected to, the memory budget,
// chat lines and wrong room passwords.
#include <malloc.h>

#include <algorithm>
#include <cmath>

#include "server/rooms/room_server_internal.h"

namespace pelangi::rooms {

namespace {
std::string Seconds(double s) {
  return std::to_string(int(std::ceil(s))) + " s";
}
std::string AddressText(uint32_t host) {
  ENetAddress a{};
  a.host = host;
  char ip[64] = "?";
  enet_address_get_host_ip(&a, ip, sizeof ip);
  return ip;
}
}  // namespace

// ---- connections before their hello --------------------------------------------------------

void RoomServer::Impl::CloseNow(Client& c, DisconnectCause cause) {
  ENetPeer* peer = c.peer;
  {
    std::lock_guard<std::mutex> l(statsMu);
    ++st.dropped;
  }
  uint32_t from = c.addressHost;
  OnDisconnect(peer);  // forgets the client (and its waiting slot); c is gone from here on
  // Queued, not sent at once: sending now would flush every peer's queue, which under a flood of
  // connections costs more than the flood. The slot is free once the client has heard it.
  enet_peer_disconnect(peer, uint32_t(cause));
  Churn& ch = churn[from];
  double now = Now();
  if (now - ch.since >= 1.0) ch = Churn{now, 0};
  ++ch.closed;
}

bool RoomServer::Impl::EvictOldestWaiting(uint32_t host, const Client& keep) {
  auto a = waitingByAddress.find(host);
  if (a == waitingByAddress.end()) return false;
  for (uint64_t serial : a->second) {
    if (serial == keep.serial) continue;
    auto w = waitingPeers.find(serial);
    if (w == waitingPeers.end() || !w->second->data) continue;
    Client& old = *static_cast<Client*>(w->second->data);
    CountRefusal();
    CloseNow(old, DisconnectCause::ServerFull);
    return true;
  }
  return false;
}

bool RoomServer::Impl::AdmitWaiting(Client& c) {
  // An address whose connections keep being closed before their hello (a loop of silent ones)
  // has the rest of that second's connections dropped without a word: its side then waits for
  // its own time-out instead of coming straight back, which is what makes such a loop cheap to
  // stand. A player's hello comes long before any of that.
  if (auto ch = churn.find(c.addressHost); ch != churn.end() && Now() - ch->second.since < 1.0 &&
                                           ch->second.closed >= s.maxWaitingPerAddress) {
    CountRefusal();
    ENetPeer* peer = c.peer;
    OnDisconnect(peer);
    enet_peer_reset(peer);
    if (++quietDrops == 1 || Now() - lastEvictionLog >= 1.0) {
      Log::Warning("[rooms] dropping connections from " + AddressText(ch->first) +
                   " without a word for a second: " + std::to_string(ch->second.closed) +
                   " of its connections were closed before their hello in the last second");
      lastEvictionLog = Now();
    }
    if (churn.size() > 4096)
      std::erase_if(churn, [&](auto& e) { return Now() - e.second.since >= 1.0; });
    return false;
  }
  waitingPeers[c.serial] = c.peer;
  waitingByAddress[c.addressHost].insert(c.serial);
  int evicted = 0;
  // A connection from an address at its cap takes the place of that address's oldest silent one;
  // only when the address's connections have all said hello is the newcomer refused.
  while (perAddress[c.addressHost] > s.maxClientsPerAddress ||
         waitingByAddress[c.addressHost].size() > s.maxWaitingPerAddress) {
    if (!EvictOldestWaiting(c.addressHost, c)) break;
    ++evicted;
  }
  if (perAddress[c.addressHost] > s.maxClientsPerAddress) {
    Log::Warning("[rooms] refused connection from " + c.who + ": " +
                 std::to_string(s.maxClientsPerAddress) + " connections from " +
                 AddressText(c.addressHost) + " already");
    CountRefusal();
    CloseNow(c, DisconnectCause::ServerFull);
    return false;
  }
  // The waiting slots are full (or the network layer's): the address holding the most of them
  // gives up its oldest.
  while (waitingPeers.size() > s.maxWaitingClients || host->connectedPeers + 8 > host->peerCount) {
    uint32_t heaviest = c.addressHost;
    size_t most = 0;
    for (auto& [host, serials] : waitingByAddress)
      if (serials.size() > most || (serials.size() == most && host != c.addressHost))
        heaviest = host, most = serials.size();
    if (!EvictOldestWaiting(heaviest, c) &&
        !(heaviest != c.addressHost && EvictOldestWaiting(c.addressHost, c))) {
      CountRefusal();
      CloseNow(c, DisconnectCause::ServerFull);  // alone and still too many: cannot happen
      return false;
    }
    ++evicted;
  }
  if (evicted) {
    evictedUnlogged += evicted;
    double now = Now();
    if (now - lastEvictionLog >= 1.0) {
      Log::Warning("[rooms] dropped " + std::to_string(evictedUnlogged) +
                   " connection(s) that had not said hello, to let newer ones in (latest from " +
                   c.who + ")");
      evictedUnlogged = 0;
      lastEvictionLog = now;
    }
  }
  return true;
}

void RoomServer::Impl::StopWaiting(Client& c) {
  if (!waitingPeers.erase(c.serial)) return;
  if (auto a = waitingByAddress.find(c.addressHost); a != waitingByAddress.end()) {
    a->second.erase(c.serial);
    if (a->second.empty()) waitingByAddress.erase(a);
  }
}

// ---- rooms and inactive seats -----------------------------------------------------------------

bool RoomServer::Impl::MayCreateRoom(Client& c) {
  size_t mine = ledger.player(c.serial).rooms, there = ledger.address(c.addressHost).rooms;
  std::string why;
  if (mine >= s.maxRoomsPerPlayer)
    why = "rooms made by this player: " + std::to_string(mine) + " still exist (limit " +
          std::to_string(s.maxRoomsPerPlayer) + ")";
  else if (there >= s.maxRoomsPerAddress)
    why = "rooms made from this address: " + std::to_string(there) + " still exist (limit " +
          std::to_string(s.maxRoomsPerAddress) + ")";
  ledger.Tidy(c.serial, c.addressHost);
  if (why.empty()) return true;
  LogRefusal(c, "room creation: " + why, true);  // a loop of them is one line a second
  SendOpFailed(c, Op::CreateRoom, ErrorCode::MaxRoomsReached, why);
  return false;
}

bool RoomServer::Impl::MakePlaceForRoom() {
  Room* oldest = nullptr;
  for (auto& [name, r] : rooms)
    if (r->members.empty() && (!oldest || r->idleSince < oldest->idleSince)) oldest = r.get();
  if (!oldest) return false;
  RemoveRoomNow(*oldest, "made place for a new room (nobody connected for " +
                             Seconds(Now() - oldest->idleSince) + ")");
  return true;
}

void RoomServer::Impl::CountRoom(Room& room, Client& creator) {
  room.creatorSerial = creator.serial;
  room.creatorAddress = creator.addressHost;
  ++ledger.player(creator.serial).rooms;
  ++ledger.address(creator.addressHost).rooms;
  CountProps(room, long(wire::EncodedSize(room.props)));
}

void RoomServer::Impl::UncountRoom(Room& room) {
  --ledger.player(room.creatorSerial).rooms;
  --ledger.address(room.creatorAddress).rooms;
  ledger.Tidy(room.creatorSerial, room.creatorAddress);
  CountProps(room, -long(room.propsBytes));
  passwords.ForgetRoom(room.name);
}

bool RoomServer::Impl::MayKeepInactive(Client& c, Room& room) {
  size_t mine = ledger.player(c.serial).inactiveSeats,
         there = ledger.address(c.addressHost).inactiveSeats;
  ledger.Tidy(c.serial, c.addressHost);
  if (mine < s.maxInactiveSeatsPerPlayer && there < s.maxInactiveSeatsPerAddress) return true;
  LogRefusal(c,
             "an inactive seat in room '" + LogText(room.name) + "': " +
                 (mine >= s.maxInactiveSeatsPerPlayer
                      ? "the player keeps " + std::to_string(mine) + " already"
                      : "its address keeps " + std::to_string(there) + " already") +
                 "; it leaves for good",
             true);
  return false;
}

void RoomServer::Impl::CountInactive(Actor& a, int delta) {
  ledger.player(a.serial).inactiveSeats += size_t(delta);
  ledger.address(a.addressHost).inactiveSeats += size_t(delta);
  if (delta < 0) ledger.Tidy(a.serial, a.addressHost);
}

void RoomServer::Impl::RemoveRoomNow(Room& room, const std::string& why) {
  const std::string name = room.name;
  Log::Message("[rooms] room '" + LogText(name) + "' removed: " + why);
  if (room.idleSince == 0) room.idleSince = Now();  // so that its last leaver does not ask again
  for (Client* m : std::vector<Client*>(room.members)) Leave(*m, false, true);
  std::vector<int> nrs;
  if (auto it = rooms.find(name); it != rooms.end() && it->second.get() == &room)
    for (auto& [nr, a] : room.actors) nrs.push_back(nr);
  quietRemoval = true;
  for (int nr : nrs) {
    auto it = rooms.find(name);
    if (it == rooms.end()) break;  // the last one took the room
    if (it->second->actors.count(nr)) RemoveActor(*it->second, nr);
  }
  quietRemoval = false;
}

void RoomServer::Impl::RoomLeftByEverybody(Room& room) {
  room.idleSince = Now();
  // Nobody can ever come into a closed room again (only a player inside may open it): it goes.
  if (!room.open) return RemoveRoomNow(room, "closed and nobody connected");
  // A full one opens again only when an inactive seat runs out: what it keeps for joiners goes
  // now, and with it the objects of the players who are not coming back to it.
  if (int(room.actors.size()) >= room.maxPlayers && (room.bufferedBytes || !room.objects.empty())) {
    size_t freed = room.bufferedBytes;
    ReleaseRoom(room);
    Log::Message("[rooms] room '" + LogText(room.name) + "' is full of inactive players: " +
                 std::to_string(freed) + " bytes kept for joiners freed");
  }
}

// ---- memory ---------------------------------------------------------------------------------

std::string RoomServer::Impl::BudgetRefusal(Client& c, size_t bytes) {
  size_t fromThere = ledger.address(c.addressHost).keptBytes;
  ledger.Tidy(c.serial, c.addressHost);
  return budget.Refusal(bufferedBytes + propsBytes, fromThere, bytes);
}

void RoomServer::Impl::CountProps(Room& room, long delta) {
  room.propsBytes = size_t(long(room.propsBytes) + delta);
  propsBytes = size_t(long(propsBytes) + delta);
  std::lock_guard<std::mutex> l(statsMu);
  st.propertiesBytes = propsBytes;
}

void RoomServer::Impl::TrimFreed(size_t bytes) {
  freedSinceTrim += bytes;
  if (freedSinceTrim < (8u << 20)) return;
  freedSinceTrim = 0;
  malloc_trim(0);  // hand the freed replay memory back to the system
}

// ---- chat -----------------------------------------------------------------------------------

bool RoomServer::Impl::MayChat(Client& c, const std::string& method, int viewId,
                               const uint8_t* args, size_t argsBytes) {
  if (!IsChatCall(method)) return true;
  Reader r(args, argsBytes);
  std::vector<NetValue> values;
  r.Values(values, kMaxValues, s.maxMessageBytes);
  size_t longest = LongestText(values);
  if (longest > s.maxChatBytes) {
    LogRefusal(c,
               "chat line " + LogText(method) + " of " + std::to_string(longest) + " bytes (limit " +
                   std::to_string(s.maxChatBytes) + ")",
               true);
    Refuse(c, Op::Rpc, viewId, "chat line longer than " + std::to_string(s.maxChatBytes) + " bytes");
    return false;
  }
  if (!c.chat.Take(Now(), s.chatLinesPerSecond, s.chatBurst, ChatCost(method))) {
    LogRefusal(c, "chat line " + LogText(method) + ": more than " + ToText(s.chatBurst) +
                      " lines at once or " + ToText(s.chatLinesPerSecond) + " a second",
               true);
    Refuse(c, Op::Rpc, viewId, "too many chat lines; wait a moment");
    return false;
  }
  return true;
}

void RoomServer::Impl::KeepChatLine(Room& room) {
  room.buffer.back().chat = true;
  if (++room.bufferedChat <= s.maxBufferedChatLines) return;
  auto oldest = std::find_if(room.buffer.begin(), room.buffer.end(),
                             [](const BufferedCall& b) { return b.chat; });
  Release(room, oldest->sender, oldest->packet.size());
  room.buffer.erase(oldest);
  --room.bufferedChat;
}

// ---- room passwords -------------------------------------------------------------------------

bool RoomServer::Impl::PasswordWait(Client& c, Room& room) {
  bool locked = false;
  double wait = passwords.Wait(Now(), c.serial, c.addressHost, room.name, &locked);
  if (wait <= 0) return false;
  CountRefusal();
  SendOpFailed(c, Op::JoinRoom, ErrorCode::TooManyAttempts,
               locked ? "too many wrong passwords from your address: locked out of this room for " +
                            Seconds(wait)
                      : "too many wrong passwords: try again in " + Seconds(wait));
  return true;
}

void RoomServer::Impl::WrongPassword(Client& c, Room& room, bool given) {
  auto ev = passwords.Wrong(Now(), c.serial, c.addressHost, room.name);
  CountRefusal();
  if (ev == PasswordGuard::Event::BurstStarts)
    Log::Warning("[rooms] wrong password for room '" + LogText(room.name) + "' from " + Who(c) +
                 "; more from " + AddressText(c.addressHost) +
                 " are slowed down and counted, not logged");
  else if (ev == PasswordGuard::Event::LockedOut)
    Log::Warning("[rooms] " + AddressText(c.addressHost) + " locked out of room '" +
                 LogText(room.name) + "' for " + Seconds(passwords.rules.lockSeconds) + " after " +
                 std::to_string(passwords.rules.lockAfter) + " wrong passwords");
  SendOpFailed(c, Op::JoinRoom, ErrorCode::WrongPassword,
               given ? "wrong password" : "the room needs a password");
}

}  // namespace pelangi::rooms
