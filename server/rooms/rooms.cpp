// Rooms: creation and joins, entering with the replay, leaving, inactive players, the master,
// properties and flags.
#include <malloc.h>

#include <algorithm>

#include "server/rooms/room_server_internal.h"

namespace pelangi::rooms {

namespace {
// Runs over the longer of the two strings and gathers the differences in diff without an early
// exit, so the time taken does not tell how many leading characters matched.
bool EqualConstantTime(const std::string& a, const std::string& b) {
  size_t n = std::max(a.size(), b.size());
  // Starts at 1 when the lengths differ. The loop pads the shorter string with zeros, so "a" and
  // "a" followed by a zero byte would otherwise compare equal.
  unsigned diff = a.size() != b.size();
  for (size_t i = 0; i < n; ++i)
    diff |= uint8_t(i < a.size() ? a[i] : 0) ^ uint8_t(i < b.size() ? b[i] : 0);
  return diff == 0;
}
}  // namespace

// Returns false only when the message cannot be read; every refusal is answered through OpFailed
// and returns true. The whole message is read before anything is checked, and no room is made
// until all checks have passed.
bool RoomServer::Impl::OnCreateRoom(Client& c, Reader& r) {
  std::string name = r.Str(1 << 16);
  uint32_t maxPlayers = r.Count(1 << 16);
  uint8_t flags = r.U8();
  uint32_t ttl = r.Count(1u << 31);
  std::string password = r.Str(1 << 16);
  NetProperties props;
  r.Props(props, kMaxPropCount, s.maxMessageBytes);
  uint32_t nk = r.Count(kMaxLobbyKeys);
  std::vector<std::string> keys;
  // The failure test ends the loop early, so a truncated message does not fill the list with keys
  // that were never sent.
  for (uint32_t i = 0; i < nk && !r.failed(); ++i) keys.push_back(r.Str(256));
  if (r.failed()) return false;
  if (!c.room) c.inLobby = false;  // as on the client: an attempt leaves the lobby
  if (c.room)
    return OpFailed(c, Op::CreateRoom, ErrorCode::InvalidOperation, "already in a room"), true;
  if (name.empty() || name.size() > s.maxRoomNameLength)
    return OpFailed(c, Op::CreateRoom, ErrorCode::InvalidArgument,
                    "room name must have 1 to " + std::to_string(s.maxRoomNameLength) + " bytes"),
           true;
  if (password.size() > kMaxPassword)
    return OpFailed(c, Op::CreateRoom, ErrorCode::InvalidArgument,
                    "password longer than " + std::to_string(kMaxPassword)),
           true;
  if (wire::EncodedSize(props) > s.maxPropertiesBytes)
    return OpFailed(c, Op::CreateRoom, ErrorCode::InvalidArgument,
                    "room properties over " + std::to_string(s.maxPropertiesBytes) + " bytes"),
           true;
  {
    Room shown;  // what the lobby would list
    shown.props = props;
    shown.lobbyKeys = keys;
    // Measured on a throwaway Room holding just the properties and the lobby keys, because the
    // real room does not exist yet. OnSetProps applies the same limit to later changes.
    if (size_t n = ListedBytes(shown); n > s.maxListedPropertiesBytes)
      return OpFailed(c, Op::CreateRoom, ErrorCode::InvalidArgument,
                      "properties shown in the lobby take " + std::to_string(n) +
                          " bytes (limit " + std::to_string(s.maxListedPropertiesBytes) + ")"),
             true;
  }
  if (rooms.count(name))
    return OpFailed(c, Op::CreateRoom, ErrorCode::GameIdAlreadyExists,
                    "a room with that name exists"),
           true;
  // True means the request has been dealt with there, so no local room is made.
  if (PlaceCreate(c, name)) return true;
  if (!MayCreateRoom(c)) return true;
  if (std::string why = BudgetRefusal(c, wire::EncodedSize(props)); !why.empty())
    return OpFailed(c, Op::CreateRoom, ErrorCode::MaxRoomsReached,
                    "the server has no memory left for rooms: " + why),
           true;
  // Rooms nobody is connected to never keep a connected player out.
  if (rooms.size() >= s.maxRooms && !MakePlaceForRoom())
    return OpFailed(c, Op::CreateRoom, ErrorCode::MaxRoomsReached,
                    "the server holds " + std::to_string(s.maxRooms) + " rooms already"),
           true;
  auto room = std::make_unique<Room>();
  room->name = name;
  // Zero asks for the server's own limit, and larger wishes are cut to it: with a limit of 50,
  // both 0 and 200 give 50.
  room->maxPlayers =
      maxPlayers == 0 ? s.maxPlayersPerRoom : std::min<int>(int(maxPlayers), s.maxPlayersPerRoom);
  room->open = flags & wire::kFlagOpen;
  room->visible = flags & wire::kFlagVisible;
  // The minimum is taken unsigned, before the cast, because a ttl of 2^31 would not fit an int. A
  // negative server limit counts as 0, which keeps no seats.
  room->ttlMs = int(std::min<uint32_t>(ttl, uint32_t(std::max(0, s.maxPlayerTtlMs))));
  room->password = password;
  // Index 0 is the empty value, which in OnSetProps removes a key, so such entries are not stored.
  for (auto& [k, v] : props)
    if (v.index() != 0) room->props[k] = v;
  room->lobbyKeys = keys;
  // Another worker may be creating the same name at this moment: the directory decides.
  if (dir && !dir->ClaimRoom(EntryOf(*room))) {
    if (!dir->healthy())  // not a taken name: the directory could not be asked
      return OpFailed(c, Op::CreateRoom, ErrorCode::InvalidOperation,
                      "the room directory cannot be reached; try again shortly"),
             true;
    return OpFailed(c, Op::CreateRoom, ErrorCode::GameIdAlreadyExists,
                    "a room with that name exists"),
           true;
  }
  // The reference stays valid after the move into the map: only the pointer changes hands, while
  // the Room keeps its address.
  Room& ref = *room;
  rooms[name] = std::move(room);
  CountRoom(ref, c);
  // The name belongs to a live room again, so the record that RemoveActor may have left of an
  // earlier room with this name must go.
  removedRooms.erase(name);
  UpdateCounts();
  Log::Message("[rooms] room '" + LogText(name) + "' created by " + Who(c) + " (max " +
               std::to_string(ref.maxPlayers) + (password.empty() ? "" : ", protected") + ")");
  Enter(c, ref, true);
  return true;
}

// The room must be open and have a free place before the password is looked at, so an attempt on a
// closed or full room never reaches the password accounting.
bool RoomServer::Impl::OnJoinRoom(Client& c, Reader& r) {
  std::string name = r.Str(1 << 16);
  std::string password = r.Str(1 << 16);
  if (r.failed()) return false;
  if (!c.room) c.inLobby = false;
  if (c.room)
    return OpFailed(c, Op::JoinRoom, ErrorCode::InvalidOperation, "already in a room"), true;
  auto it = rooms.find(name);
  if (it == rooms.end()) {
    if (PlaceJoin(c, name)) return true;  // it lives on another worker
    return OpFailed(c, Op::JoinRoom, ErrorCode::GameDoesNotExist, "no room named '" + name + "'"),
           true;
  }
  Room& room = *it->second;
  if (!room.open)
    return OpFailed(c, Op::JoinRoom, ErrorCode::GameClosed, "the room is closed"), true;
  if (int(room.actors.size()) >= room.maxPlayers)  // inactive players keep their places
    return OpFailed(c, Op::JoinRoom, ErrorCode::GameFull, "the room is full"), true;
  if (!room.password.empty()) {
    if (PasswordWait(c, room)) return true;  // too many wrong ones lately: not even checked
    if (!EqualConstantTime(password, room.password)) return WrongPassword(c, room, !password.empty()), true;
    passwords.Right(c.serial, room.name);
  }
  Enter(c, room, false);
  return true;
}

// Seats the client under a new actor number and brings it up to date. The order of messages
// matters: Joined with the state, the seat key, then the objects, their layouts and the buffered
// calls that may refer to them. The client must not be in a room already.
void RoomServer::Impl::Enter(Client& c, Room& room, bool created) {
  c.inLobby = false;
  c.room = &room;
  // Numbers only count up, so a player who enters after actor 3 has gone does not become a second
  // actor 3.
  c.actor = room.nextActor++;
  room.members.push_back(&c);
  Actor& a = room.actors[c.actor];
  a.nr = c.actor;
  a.client = &c;
  a.nick = c.nick;
  a.serial = c.serial;
  a.addressHost = c.addressHost;
  room.idleSince = 0;
  a.guest = c.guest;
  // Must come before WriteRoomState, which reads the actor's last block and would fail on an empty
  // list.
  GrantBlock(room, a);
  // Master 0 means nobody steers the room. That holds for a new room and for one where only
  // inactive players are left.
  if (room.master == 0) room.master = c.actor;

  // Kept with the seat because OnRejoinRoom compares it, together with guest and the seat key,
  // before it gives the seat back.
  a.playerId = c.playerId;
  Writer w(Msg::Joined);
  WriteRoomState(w, room, c, created);
  Send(c, w);
  IssueSeat(c, a);

  Writer j(Msg::PlayerJoined);
  j.VarU(uint32_t(c.actor));
  j.Str(c.nick);
  // Bit 2 marks a guest, as in WriteRoomState; bit 1, for inactive, cannot apply to somebody who
  // has just entered.
  j.U8(c.guest ? 2 : 0);
  j.Props(a.props);
  Broadcast(room, j.bytes(), c.actor);

  // Replay: live objects in creation order, then buffered calls in send order.
  std::vector<const NetObject*> objs;
  for (auto& [id, o] : room.objects) objs.push_back(&o);
  std::sort(objs.begin(), objs.end(), [](auto* a, auto* b) { return a->seq < b->seq; });
  for (auto* o : objs) SendRaw(c, InstantiateRelay(*o));
  // The layouts of the streams, so that the joiner can read the records that follow.
  for (auto* o : objs)
    if (o->layout.set) SendRaw(c, LayoutRelay(o->viewId, o->layout));
  for (auto& [id, l] : room.sceneLayouts) SendRaw(c, LayoutRelay(id, l));
  for (auto& b : room.buffer) SendShared(c, wire::kChannelReliable, b.packet.get());
  CountOut(room.buffer.size());
  lobbyDirty.insert(room.name);
}

// Shared by Joined and Rejoined, so a change in the order of fields changes both messages. The
// client's actor must already be in room.actors, because the lookup below would otherwise add an
// empty one.
void RoomServer::Impl::WriteRoomState(Writer& w, Room& room, Client& c, bool created) {
  const Actor& me = room.actors[c.actor];
  w.Str(room.name);
  w.VarU(uint32_t(room.maxPlayers));
  w.U8((room.open ? wire::kFlagOpen : 0) | (room.visible ? wire::kFlagVisible : 0) |
       (room.password.empty() ? 0 : wire::kFlagProtected));
  w.VarU(uint32_t(room.ttlMs));
  w.Props(room.props);
  w.VarU(room.lobbyKeys.size());
  for (auto& k : room.lobbyKeys) w.Str(k);
  w.VarU(uint32_t(room.master));
  w.VarU(uint32_t(c.actor));
  w.U8(created ? 1 : 0);
  w.VarU(uint32_t(me.blocks.back().first));
  w.VarU(uint32_t(me.blocks.back().second));
  w.VarU(room.actors.size());
  for (auto& [nr, other] : room.actors) {
    w.VarU(uint32_t(nr));
    w.Str(other.nick);
    // Two separate bits: 1 for inactive, 2 for guest, so an inactive guest is sent as 3.
    w.U8((other.inactive ? 1 : 0) | (other.guest ? 2 : 0));
    w.Props(other.props);
  }
}

// Cuts the link from the client's side only. The Actor entry stays, and the caller decides its
// fate: Leave keeps or removes it, TakeSeatFrom passes it to the new connection. The client must
// be in a room.
void RoomServer::Impl::DetachFromRoom(Client& c) {
  std::erase(c.room->members, &c);
  c.room = nullptr;
  c.actor = 0;
  c.streamOut.clear();
  c.streamOutCount = 0;
  // The queued stream data was dropped just above, so the client must not stay listed as having
  // some to send.
  std::erase(streamDirty, &c);
}

// Ends a client's stay in one of two ways: the actor stays as an inactive seat when that is asked
// for, the room has a time-to-live and MayKeepInactive agrees; otherwise RemoveActor deletes it
// with its objects.
void RoomServer::Impl::Leave(Client& c, bool inactive, bool tellClient) {
  Room& room = *c.room;
  // Copied first, because DetachFromRoom sets c.actor to 0.
  int nr = c.actor;
  DetachFromRoom(c);
  if (tellClient) {
    Writer w(Msg::LeftRoom);
    Send(c, w);
  }
  Actor& a = room.actors[nr];
  // A copy, since RemoveActor may destroy the room and its name with it, and the check at the end
  // still needs the name.
  const std::string name = room.name;
  if (inactive && room.ttlMs > 0 && MayKeepInactive(c, room)) {
    // The count of messages heard and the calls sent move from the connection to the seat.
    // OnRejoinRoom uses them to tell the player what arrived and to send again what did not.
    a.heardOnLink = c.heard;
    a.callsOut = std::move(c.callsOut);
    a.inactive = true;
    a.client = nullptr;
    // The time-to-live is in milliseconds and the clock in seconds: 30000 gives a deadline 30
    // seconds from now.
    a.inactiveUntil = Now() + room.ttlMs / 1000.0;
    CountInactive(a, 1);
    Writer w(Msg::PlayerLeft);
    w.VarU(uint32_t(nr));
    // 1 says that the seat is kept; RemoveActor sends 0 when the player is gone for good.
    w.U8(1);
    Broadcast(room, w.bytes());
    // Comes after a.inactive is set, so the search for a new master passes over the one leaving.
    HandOverMaster(room, nr);
    lobbyDirty.insert(room.name);
  } else {
    RemoveActor(room, nr);  // may remove the room
  }
  // The room may be gone by now. The lookup by name and the comparison of addresses come first,
  // and only when both hold are the room's fields read.
  if (auto it = rooms.find(name); it != rooms.end() && it->second.get() == &room &&
                                  room.members.empty() && room.idleSince == 0)
    RoomLeftByEverybody(room);
}

// Deletes an actor for good, whether it leaves or its seat expires: first its own objects, then
// its hold on others' objects, then the entry itself, the master role and, if no actor is left,
// the room. The caller must not use the room afterwards without checking that it still exists.
void RoomServer::Impl::RemoveActor(Room& room, int nr) {
  // The ids are gathered first because dropping objects while walking room.objects would disturb
  // the loop.
  std::vector<int> gone;
  for (auto& [id, o] : room.objects)
    if (o.creator == nr && !o.roomObject) gone.push_back(id);
  for (int id : gone) {
    DropObject(room, id);
    Writer w(Msg::Destroy);
    w.VarU(0);
    w.VarU(uint32_t(id));
    Broadcast(room, w.bytes(), nr);
  }
  for (auto& [id, o] : room.objects)
    if (o.owner == nr) {
      // Room objects go back to 0, others to their creator: if actor 3 leaves while holding an
      // object made by actor 2, its owner becomes 2. Objects that actor 3 made itself were dropped
      // above.
      int back = o.roomObject ? 0 : o.creator;
      Writer w(Msg::OwnerChanged);
      w.VarU(uint32_t(id));
      w.VarU(uint32_t(back));
      w.VarU(uint32_t(nr));
      o.owner = back;
      Broadcast(room, w.bytes(), nr);
    }
  if (auto a = room.actors.find(nr); a != room.actors.end()) {
    // The inactive count and the property bytes are taken back while the entry still exists to be
    // measured.
    if (a->second.inactive) CountInactive(a->second, -1);
    CountProps(room, -long(wire::EncodedSize(a->second.props)));
  }
  room.actors.erase(nr);
  Writer w(Msg::PlayerLeft);
  w.VarU(uint32_t(nr));
  w.U8(0);
  Broadcast(room, w.bytes());
  HandOverMaster(room, nr);
  lobbyDirty.insert(room.name);
  // Inactive players count as actors, so a room with only kept seats lives on until the last of
  // them expires.
  if (room.actors.empty()) {
    std::string name = room.name;
    if (!quietRemoval) Log::Message("[rooms] room '" + LogText(name) + "' removed: nobody left");
    // A room that was listed leaves a record of its removal; one that was not only loses its
    // pending lobby update.
    if (room.listedLast)
      removedRooms[name] = room.maxPlayers;
    else
      lobbyDirty.erase(name);
    // Read now because the room is destroyed before the value is used. The mark is 1 MiB of
    // buffered data.
    bool large = room.bufferedBytes >= (1u << 20);
    Unpublish(name);
    UncountRoom(room);
    ReleaseRoom(room);
    rooms.erase(name);
    if (large) malloc_trim(0);  // hand the freed replay memory back to the system now
    UpdateCounts();
  }
}

// Does nothing unless the one leaving was the master. The first active actor in the map's order
// takes over. With none, master stays 0 without a message, and the next player in Enter or
// OnRejoinRoom takes the role. The leaving actor must already be erased or marked inactive.
void RoomServer::Impl::HandOverMaster(Room& room, int leaving) {
  if (room.master != leaving) return;
  room.master = 0;
  for (auto& [nr, a] : room.actors)
    if (!a.inactive) {
      room.master = nr;
      break;
    }
  if (room.master == 0) return;
  Writer w(Msg::MasterChanged);
  w.VarU(uint32_t(room.master));
  Broadcast(room, w.bytes());
}

void RoomServer::Impl::ExpireInactive() {
  double now = Now();
  // Collected first, since RemoveActor changes both maps walked here. A room with several expired
  // seats stays valid until its last one: if 4 and 7 expire together, actor 7 still holds the room
  // while 4 is removed.
  std::vector<std::pair<Room*, int>> expired;
  for (auto& [name, r] : rooms)
    for (auto& [nr, a] : r->actors)
      if (a.inactive && a.inactiveUntil <= now) expired.push_back({r.get(), nr});
  for (auto& [r, nr] : expired) {
    Log::Message("[rooms] inactive actor " + std::to_string(nr) + " of room '" + LogText(r->name) +
                 "' expired");
    RemoveActor(*r, nr);  // may remove the room; nothing touches r afterwards
  }
}

// The message holds changes, not the full set. They are merged into a copy, the copy is checked
// against the limits, and only then does it replace the original, so a refused change leaves
// nothing half applied.
bool RoomServer::Impl::OnSetProps(Client& c, Reader& r, bool player) {
  NetProperties changes;
  if (!r.Props(changes, kMaxPropCount, s.maxMessageBytes)) return false;
  if (!c.room) {
    LogRefusal(c, "properties outside a room");
    Refuse(c, Op::Properties, 0, "not in a room");
    return true;
  }
  Room& room = *c.room;
  // The room's properties steer every player in it (the scene they play, the password the list
  // shows): they are the master's to set.
  if (!player && c.actor != room.master) {
    LogRefusal(c, "room properties: only the master client sets them", true);
    Refuse(c, Op::Properties, 0, "only the master client sets the room's properties");
    return true;
  }
  NetProperties& target = player ? room.actors[c.actor].props : room.props;
  NetProperties merged = target;
  for (auto& [k, v] : changes) {
    // An empty value deletes its key: changing {a:1, b:2} by {a:empty, c:3} gives {b:2, c:3}.
    if (v.index() == 0)
      merged.erase(k);
    else
      merged[k] = v;
  }
  size_t before = wire::EncodedSize(target), after = wire::EncodedSize(merged);
  if (after > s.maxPropertiesBytes) {
    LogRefusal(c, std::string(player ? "player" : "room") + " properties over " +
                      std::to_string(s.maxPropertiesBytes) + " bytes");
    Refuse(c, Op::Properties, 0, "properties over the server's limit");
    return true;
  }
  if (!player) {
    Room shown;
    shown.props = merged;
    shown.lobbyKeys = room.lobbyKeys;
    if (size_t n = ListedBytes(shown); n > s.maxListedPropertiesBytes) {
      LogRefusal(c, "room properties shown in the lobby: " + std::to_string(n) + " bytes (limit " +
                        std::to_string(s.maxListedPropertiesBytes) + ")");
      Refuse(c, Op::Properties, 0, "properties shown in the lobby over the server's limit");
      return true;
    }
  }
  // Only growth is held against the memory budget, so properties can still be shrunk when memory
  // is short.
  if (after > before)
    if (std::string why = BudgetRefusal(c, after - before); !why.empty()) {
      LogRefusal(c, std::string(player ? "player" : "room") + " properties: " + why);
      Refuse(c, Op::Properties, 0, "the server has no memory left for properties");
      return true;
    }
  // Signed on purpose: going from 900 to 700 bytes counts as -200.
  CountProps(room, long(after) - long(before));
  target = std::move(merged);
  Writer w(player ? Msg::PlayerProps : Msg::RoomProps);
  w.VarU(uint32_t(c.actor));
  if (player) w.VarU(uint32_t(c.actor));
  // Sends the changes rather than the merged set, empty values included, so that receivers learn
  // which keys to remove.
  w.Props(changes);
  Broadcast(room, w.bytes());
  // The lobby entry is refreshed only if a key it shows was touched; other room properties do not
  // alter the list.
  if (!player)
    for (auto& [k, v] : changes)
      if (std::find(room.lobbyKeys.begin(), room.lobbyKeys.end(), k) != room.lobbyKeys.end())
        lobbyDirty.insert(room.name);
  return true;
}

// The mask says which flags to change and values gives their new state, so a message with only the
// open bit in its mask leaves visibility as it was.
bool RoomServer::Impl::OnSetFlags(Client& c, Reader& r) {
  uint8_t mask = r.U8(), values = r.U8();
  if (r.failed()) return false;
  if (!c.room) return true;
  Room& room = *c.room;
  if (c.actor != room.master) {  // closing or hiding the room is the master's call
    LogRefusal(c, "room flags: only the master client opens, closes, shows or hides the room",
               true);
    Refuse(c, Op::Properties, 0, "only the master client opens, closes, shows or hides the room");
    return true;
  }
  if (mask & wire::kFlagOpen) room.open = values & wire::kFlagOpen;
  if (mask & wire::kFlagVisible) room.visible = values & wire::kFlagVisible;
  Writer w(Msg::RoomFlags);
  w.VarU(uint32_t(c.actor));
  // Both flags are sent as they now stand, not just the changed one, so receivers need no mask.
  w.U8((room.open ? wire::kFlagOpen : 0) | (room.visible ? wire::kFlagVisible : 0));
  Broadcast(room, w.bytes());
  lobbyDirty.insert(room.name);
  return true;
}

}  // namespace pelangi::rooms
