// Kept seats: a player whose connection drops (a phone changing networks) comes back on a new
// connection and claims its seat again, as the same actor with its objects, before the room's
// time-to-live runs out.
//
// Every player is issued a seat key when it enters (Seat, right after Joined). The claim
// (RejoinRoom) names the room, the actor and that key, and is granted only to the same identity:
// a player admitted on a connect token must come back on a token of the same account, a guest
// only as a guest; the key then tells this seat from any other of that identity. A claim for a
// seat whose old connection the server still thinks alive takes the seat over from it without a
// word to the others (that connection is dead: its player is here again). Otherwise the seat was
// inactive and the others hear PlayerBack. Either way the returning player gets the room as it
// is now (Rejoined, with the live objects and their owners, and how many messages of its old
// connection arrived, so that it sends the ones lost with the link again), the objects it does
// not know, the stream layouts, and only the others' buffered calls numbered after the last it
// had.
#include <sodium.h>

#include <algorithm>

#include "server/rooms/room_server_internal.h"

namespace pelangi::rooms {

void RoomServer::Impl::IssueSeat(Client& c, Actor& a) {
  randombytes_buf(a.seatKey.data(), a.seatKey.size());
  Writer w(Msg::Seat);
  w.Raw(a.seatKey.data(), a.seatKey.size());
  Send(c, w);
}

bool RoomServer::Impl::OnRejoinRoom(Client& c, Reader& r) {
  std::string name = r.Str(1 << 16);
  int nr = int(r.Count(INT32_MAX));
  std::array<uint8_t, wire::kSeatKeyBytes> key{};
  for (uint8_t& b : key) b = r.U8();
  uint64_t lastCall = r.VarU();
  uint64_t delivered = r.VarU();  // reliable messages the old connection brought it
  if (r.failed()) return false;
  if (!c.room) c.inLobby = false;
  if (c.room)
    return OpFailed(c, Op::Rejoin, ErrorCode::InvalidOperation, "already in a room"), true;
  auto it = rooms.find(name);
  if (it == rooms.end())
    return OpFailed(c, Op::Rejoin, ErrorCode::GameDoesNotExist,
                    "room '" + name + "' is not here any more"),
           true;
  Room& room = *it->second;
  auto at = room.actors.find(nr);
  // One answer for a seat that is gone and a claim that is not the seat's own: a stranger
  // learns nothing about who sits where.
  const bool own = at != room.actors.end() && at->second.guest == c.guest &&
                   at->second.playerId == c.playerId &&
                   sodium_memcmp(at->second.seatKey.data(), key.data(), key.size()) == 0;
  if (!own)
    return OpFailed(c, Op::Rejoin, ErrorCode::GameDoesNotExist,
                    "no seat of yours in room '" + name + "'"),
           true;
  Actor& a = at->second;
  const bool wasInactive = a.inactive;
  if (a.client) {
    a.heardOnLink = a.client->heard;
    a.callsOut = std::move(a.client->callsOut);
    TakeSeatFrom(*a.client);
  }  // may not remove the room: this seat stays
  if (a.inactive) {
    CountInactive(a, -1);
    a.inactive = false;
  }
  c.room = &room;
  c.actor = nr;
  room.members.push_back(&c);
  a.client = &c;
  a.serial = c.serial;
  a.addressHost = c.addressHost;
  a.nick = c.nick;
  room.idleSince = 0;
  Log::Message("[rooms] " + Who(c) + " is back in its seat" +
               (wasInactive ? "" : " (its old connection was still open)"));
  if (room.master == 0) {  // everybody was away: the first one back steers the room
    room.master = nr;
    Writer m(Msg::MasterChanged);
    m.VarU(uint32_t(nr));
    Broadcast(room, m.bytes());
  }

  std::vector<const NetObject*> objs;
  for (auto& [id, o] : room.objects) objs.push_back(&o);
  std::sort(objs.begin(), objs.end(), [](auto* x, auto* y) { return x->seq < y->seq; });
  Writer w(Msg::Rejoined);
  WriteRoomState(w, room, c, false);
  w.VarU(objs.size());  // every live object and its owner now; the rest went meanwhile
  for (auto* o : objs) {
    w.VarU(uint32_t(o->viewId));
    w.VarU(uint32_t(o->owner));
  }
  w.VarU(a.heardOnLink);  // what came of the old connection: the player sends the rest again
  Send(c, w);
  if (wasInactive) {
    Writer b(Msg::PlayerBack);
    b.VarU(uint32_t(nr));
    Broadcast(room, b.bytes(), nr);
  }
  // The objects it already has are skipped on arrival; new ones are made.
  for (auto* o : objs) SendRaw(c, InstantiateRelay(*o));
  for (auto* o : objs)
    if (o->layout.set) SendRaw(c, LayoutRelay(o->viewId, o->layout));
  for (auto& [id, l] : room.sceneLayouts) SendRaw(c, LayoutRelay(id, l));
  uint64_t sent = 0;
  // Its own calls it has: they were never sent back to it, and are not now.
  for (auto& b : room.buffer)
    if (b.id > lastCall && b.sender != nr) {
      SendShared(c, wire::kChannelReliable, b.packet.get());
      ++sent;
    }
  // Then the unbuffered calls the old connection never delivered, and those made while away.
  for (auto& [nr0, p] : a.callsOut)
    if (nr0 == 0 || nr0 > delivered) {
      SendShared(c, wire::kChannelReliable, p.get());
      ++sent;
    }
  a.callsOut.clear();
  CountOut(sent);
  lobbyDirty.insert(room.name);
  return true;
}

void RoomServer::Impl::RelayCall(Room& room, const std::vector<uint8_t>& bytes, int except,
                                 int only) {
  constexpr size_t kKeptCalls = 256;  // a few seconds of a busy room's unbuffered calls
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  auto keep = [&](std::deque<std::pair<uint64_t, SharedPacket>>& calls, uint64_t nr) {
    calls.emplace_back(nr, SharedPacket(p));
    if (calls.size() > kKeptCalls) calls.pop_front();
  };
  uint64_t n = 0;
  const bool seats = room.ttlMs > 0;  // nobody comes back to a room that keeps no seats
  for (Client* m : room.members)
    if (m->actor != except && !m->closing && (only == 0 || m->actor == only)) {
      if (SendShared(*m, wire::kChannelReliable, p) >= 0 && seats) keep(m->callsOut, m->sent);
      ++n;
    }
  if (seats)
    for (auto& [nr, a] : room.actors)
      if (a.inactive && nr != except && (only == 0 || nr == only)) keep(a.callsOut, 0);
  CountOut(n);
  if (p->referenceCount == 0) enet_packet_destroy(p);
}

void RoomServer::Impl::TakeSeatFrom(Client& old) {
  DetachFromRoom(old);
  Log::Message("[rooms] " + Who(old) + " is replaced by a new connection of its player");
  // Gone without a disconnect message (nobody would hear it) and without an event: it is
  // forgotten here and now.
  ENetPeer* peer = old.peer;
  old.closing = true;
  OnDisconnect(peer);
  enet_peer_reset(peer);
}

}  // namespace pelangi::rooms
