// Network objects and buffered calls: view ids, instantiation, destruction, remote calls and
// ownership.
#include "protocol/call_rules.h"
#include "server/rooms/room_server_internal.h"

namespace pelangi::rooms {

// Hands the actor the next run of kViewBlock consecutive ids. The room's counter only moves
// forward here, so two grants cannot overlap: if nextViewId were 1000 and a block 100 ids, this
// actor would get 1000 to 1099 and the next grant would start at 1100.
void RoomServer::Impl::GrantBlock(Room& room, Actor& a) {
  a.blocks.push_back({room.nextViewId, kViewBlock});
  room.nextViewId += kViewBlock;
  a.viewsGranted += kViewBlock;
}

bool RoomServer::Impl::OnRequestViewIds(Client& c) {
  if (!c.room) return true;
  Room& room = *c.room;
  Actor& a = room.actors[c.actor];
  // The whole next block has to fit under the limit; a remainder smaller than a block is not
  // handed out.
  if (a.viewsGranted + kViewBlock > s.maxViewsPerActor) {
    LogRefusal(c, "more view ids: " + std::to_string(a.viewsGranted) + " granted already");
    Refuse(c, Op::Instantiate, 0, "no more view ids for this player");
    return true;
  }
  GrantBlock(room, a);
  Writer w(Msg::ViewIds);
  w.VarU(uint32_t(a.blocks.back().first));
  w.VarU(uint32_t(a.blocks.back().second));
  Send(c, w);
  return true;
}

// Decides who may act on a view. Without an object, only ids from 1 up to just below
// kFirstDynamicViewId pass, and only for the master. With one, its owner controls it, and owner 0
// means whoever is master at the moment, so control follows a change of master without touching
// the object.
bool RoomServer::Impl::Controls(const Room& room, int actor, int viewId, const NetObject* o) const {
  if (!o) return viewId > 0 && viewId < kFirstDynamicViewId && actor == room.master;
  return o->owner == actor || (o->owner == 0 && actor == room.master);
}

// The pointer leads into the room's own map: it goes stale once DropObject erases the entry. Null
// when the room keeps no object under that id.
NetObject* RoomServer::Impl::FindObject(Room& room, int viewId) {
  auto it = room.objects.find(viewId);
  return it == room.objects.end() ? nullptr : &it->second;
}

// Asks the limits in turn, from the room's item count and bytes through the sender's bytes to the
// budget over all rooms, and stops at the first that refuses. `why` goes to the log and `told` to
// the client. Nothing is counted yet: the caller must follow a true with Hold for the same number
// of bytes.
bool RoomServer::Impl::MayBuffer(Client& c, Room& room, size_t bytes, Op op, int viewId,
                                 const std::string& what) {
  std::string why, told;
  // Looks before indexing, so that a refused sender leaves no empty entry behind.
  size_t mine = room.bufferedBySender.count(c.actor) ? room.bufferedBySender[c.actor] : 0;
  // Objects and buffered calls share one item limit. It is tested with >= because one more is
  // about to be added, while the byte limits below may be reached exactly: 900 kept plus 100
  // passes a limit of 1000.
  if (room.objects.size() + room.buffer.size() >= s.maxBufferedPerRoom) {
    why = "the room keeps " + std::to_string(s.maxBufferedPerRoom) + " buffered items already";
    told = "the room's buffer is full";
  } else if (room.bufferedBytes + bytes > s.maxBufferedBytesPerRoom) {
    why = "the room's buffer holds " + std::to_string(room.bufferedBytes) + " bytes (limit " +
          std::to_string(s.maxBufferedBytesPerRoom) + ")";
    told = "the room's buffer is full (" + std::to_string(s.maxBufferedBytesPerRoom) + " bytes)";
  } else if (mine + bytes > s.maxBufferedBytesPerSender) {
    why = "its buffered calls hold " + std::to_string(mine) + " bytes (limit " +
          std::to_string(s.maxBufferedBytesPerSender) + " per player)";
    told = "your buffered calls are over " + std::to_string(s.maxBufferedBytesPerSender) +
           " bytes in this room";
  } else if (why = BudgetRefusal(c, bytes); !why.empty()) {
    told = "the server has no memory left for kept calls and objects";
  } else {
    // Hold and Release find the address to charge through this entry, so it has to be set before
    // Hold runs.
    room.senderAddress[c.actor] = c.addressHost;
    return true;
  }
  LogRefusal(c, what + ": " + why, true);
  Refuse(c, op, viewId, told);
  return false;
}

// Adds the bytes to four running totals: the room's, the sender's in that room, the sending
// address's and the one over all rooms. Release takes them off again and must be given the same
// size for the same sender, as keptBytes is unsigned and would wrap below zero.
void RoomServer::Impl::Hold(Room& room, int sender, size_t bytes) {
  room.bufferedBytes += bytes;
  room.bufferedBySender[sender] += bytes;
  ledger.address(room.senderAddress[sender]).keptBytes += bytes;
  bufferedBytes += bytes;
  // The lock covers only the copy in `st`; the totals themselves are changed outside it.
  std::lock_guard<std::mutex> l(statsMu);
  st.bufferedBytes = bufferedBytes;
}

void RoomServer::Impl::Release(Room& room, int sender, size_t bytes) {
  room.bufferedBytes -= bytes;
  // A sender whose share reaches zero loses its entry: with 300 and 200 bytes held, releasing 300
  // leaves 200, and releasing those removes it.
  if (auto it = room.bufferedBySender.find(sender); it != room.bufferedBySender.end())
    if ((it->second -= bytes) == 0) room.bufferedBySender.erase(it);
  if (auto a = room.senderAddress.find(sender); a != room.senderAddress.end()) {
    ledger.address(a->second).keptBytes -= bytes;
    ledger.Tidy(0, a->second);
  }
  bufferedBytes -= bytes;
  TrimFreed(bytes);
  std::lock_guard<std::mutex> l(statsMu);
  st.bufferedBytes = bufferedBytes;
}

// Gives back everything a room keeps in one pass over the per-sender totals, rather than item by
// item as DropObject does.
void RoomServer::Impl::ReleaseRoom(Room& room) {
  for (auto& [sender, bytes] : room.bufferedBySender)
    if (auto a = room.senderAddress.find(sender); a != room.senderAddress.end()) {
      ledger.address(a->second).keptBytes -= bytes;
      ledger.Tidy(0, a->second);
    }
  // Has to come before the room's own total is zeroed below, or nothing would be taken off the
  // overall count.
  bufferedBytes -= room.bufferedBytes;
  TrimFreed(room.bufferedBytes);
  room.bufferedBytes = 0;
  room.bufferedBySender.clear();
  room.buffer.clear();
  room.bufferedChat = 0;
  room.objects.clear();
  std::lock_guard<std::mutex> l(statsMu);
  st.bufferedBytes = bufferedBytes;
}

// Puts the creator and the present owner in front of the body exactly as the creator's client sent
// it, so the template, position and values are not encoded again.
std::vector<uint8_t> RoomServer::Impl::InstantiateRelay(const NetObject& o) {
  Writer w(Msg::Instantiate);
  w.VarU(uint32_t(o.creator));
  w.VarU(uint32_t(o.owner));
  w.Raw(o.body.data(), o.body.size());
  return std::move(w.bytes());
}

void RoomServer::Impl::DropObject(Room& room, int viewId) {
  if (auto it = room.objects.find(viewId); it != room.objects.end()) {
    // The bytes go back to the creator, whom OnInstantiate charged, even if the object has changed
    // owner since. This reads the object, so it comes before the erase.
    Release(room, it->second.creator, it->second.body.size());
    room.objects.erase(it);
  }
  // Calls kept for the view go with it, each credited to its own sender. The id may be
  // instantiated again afterwards, and calls left behind would then belong to the wrong object.
  std::erase_if(room.buffer, [&](const BufferedCall& b) {
    if (b.viewId != viewId) return false;
    Release(room, b.sender, b.packet.size());
    room.bufferedChat -= b.chat;
    return true;
  });
}

// Reads the message to its end before judging it: false means it could not be read, while a
// request that is understood but refused returns true. The values read and thrown away only move
// the cursor, so that the body can be kept as raw bytes.
bool RoomServer::Impl::OnInstantiate(Client& c, Reader& r) {
  const uint8_t* start = r.cursor();
  int viewId = int(r.Count(INT32_MAX));
  std::string tpl = r.Str(kMaxTemplateName);
  r.Vec3();
  r.Quat();
  r.Count(255);
  uint8_t flags = r.U8();
  uint32_t n = r.Count(kMaxValues);
  for (uint32_t i = 0; i < n && !r.failed(); ++i) r.SkipValue(s.maxMessageBytes);
  if (r.failed()) return false;
  if (!c.room) {
    LogRefusal(c, "instantiation outside a room");
    return true;
  }
  Room& room = *c.room;
  Actor& a = room.actors[c.actor];
  bool granted = false;
  // Each block covers first up to, but not including, first + count. A granted id must also be
  // free, which is why the live objects are checked next.
  for (auto& [first, count] : a.blocks) granted |= viewId >= first && viewId < first + count;
  if (!granted || room.objects.count(viewId)) {
    LogRefusal(c, "instantiation of '" + LogText(tpl) + "' with view id " + std::to_string(viewId) +
                      (granted ? " already in use" : " not granted to it"));
    Refuse(c, Op::Instantiate, viewId, "view id not available");
    return true;
  }
  bool roomObject = flags & wire::kInstRoomObject;
  if (roomObject && c.actor != room.master) {
    LogRefusal(c,
               "room object '" + LogText(tpl) + "': only the master client creates room objects");
    Refuse(c, Op::Instantiate, viewId, "only the master client creates room objects");
    return true;
  }
  size_t bodyBytes = size_t(r.cursor() - start);
  if (!MayBuffer(c, room, bodyBytes, Op::Instantiate, viewId,
                 "instantiation of '" + LogText(tpl) + "'"))
    return true;
  NetObject o;
  o.viewId = viewId;
  o.creator = c.actor;
  // A room object has owner 0 and so answers to the current master, but its bytes still count
  // against the actor that created it.
  o.owner = roomObject ? 0 : c.actor;
  o.roomObject = roomObject;
  // Bits 4 and 5 of the flags carry the option. Two bits can also hold 3, which is no option and
  // becomes Fixed: flags 0x20 give 2, flags 0x30 give 3 and end up Fixed.
  o.option = OwnershipOption((flags >> 4) & 3);
  if (int(o.option) > 2) o.option = OwnershipOption::Fixed;
  o.seq = room.seq++;
  o.body.assign(start, r.cursor());
  // The relay and the size for Hold are taken from `o` before it is moved into the map, which
  // would leave its body unusable.
  auto relay = InstantiateRelay(o);
  Hold(room, c.actor, o.body.size());
  room.objects[viewId] = std::move(o);
  Broadcast(room, relay, c.actor);
  return true;
}

bool RoomServer::Impl::OnDestroy(Client& c, Reader& r) {
  int viewId = int(r.Count(INT32_MAX));
  if (r.failed()) return false;
  if (!c.room) return true;
  Room& room = *c.room;
  NetObject* o = FindObject(room, viewId);
  if (!o) {
    LogRefusal(c, "destroy of unknown view " + std::to_string(viewId), true);
    Refuse(c, Op::Destroy, viewId, "no such network object");
    return true;
  }
  if (!Controls(room, c.actor, viewId, o)) {
    LogRefusal(c, "destroy of view " + std::to_string(viewId) + " owned by actor " +
                      std::to_string(o->owner));
    Refuse(c, Op::Destroy, viewId, "not the owner");
    return true;
  }
  // `o` dangles from here on; the message below uses only the ids.
  DropObject(room, viewId);
  Writer w(Msg::Destroy);
  w.VarU(uint32_t(c.actor));
  w.VarU(uint32_t(viewId));
  Broadcast(room, w.bytes(), c.actor);
  return true;
}

bool RoomServer::Impl::OnRpc(Client& c, Reader& r) {
  int viewId = int(r.Count(INT32_MAX));
  uint8_t target = r.U8();
  // The name and arguments are passed on as the bytes between this mark and the end of the read,
  // without being rebuilt.
  const uint8_t* nameStart = r.cursor();
  std::string method = r.Str(kMaxMethodName);
  const uint8_t* argsStart = r.cursor();
  uint32_t n = r.Count(kMaxValues);
  for (uint32_t i = 0; i < n && !r.failed(); ++i) r.SkipValue(s.maxMessageBytes);
  if (r.failed() || target > uint8_t(RpcTarget::OthersBuffered) || method.empty()) return false;
  if (!c.room) {
    LogRefusal(c, "remote call " + LogText(method) + " outside a room");
    return true;
  }
  Room& room = *c.room;
  // Scene views have no NetObject, so they skip the lookup and fall to the master as controller
  // below.
  bool sceneView = viewId > 0 && viewId < kFirstDynamicViewId;
  NetObject* o = sceneView ? nullptr : FindObject(room, viewId);
  if (!sceneView && !o) {
    LogRefusal(c, "remote call " + LogText(method) + " on unknown view " + std::to_string(viewId),
               true);
    Refuse(c, Op::Rpc, viewId, "no such network object");
    return true;
  }
  // Who may send it (protocol/call_rules.cpp): a player acts on its own objects only.
  wire::CallSender rule = wire::CallSenderOf(method);
  // With owner 5 the controller is actor 5; with owner 0, or on a scene view, it is the master.
  int controller = o && o->owner ? o->owner : room.master;
  if (!wire::MaySend(rule, c.actor, controller, room.master)) {
    LogRefusal(c,
               "remote call " + LogText(method) + " on view " + std::to_string(viewId) +
                   " controlled by actor " + std::to_string(controller) + ": only the " +
                   wire::ToString(rule) + " may send it",
               true);
    if (CountRefusedCall(c)) return true;
    Refuse(c, Op::Rpc, viewId, "not yours to call");
    return true;
  }
  // Comes after the sender check, so a call refused there does not reach the chat rules.
  if (!MayChat(c, method, viewId, argsStart, size_t(r.cursor() - argsStart))) return true;
  RpcTarget t = RpcTarget(target);
  bool buffered = t == RpcTarget::AllBuffered || t == RpcTarget::OthersBuffered;
  Writer w(Msg::Rpc);
  w.VarU(uint32_t(c.actor));
  w.VarU(uint32_t(viewId));
  w.Raw(nameStart, size_t(r.cursor() - nameStart));
  // A call to the master is not buffered, and one the master addresses to itself is not sent back.
  if (t == RpcTarget::MasterClient) {
    if (room.master != c.actor) RelayCall(room, w.bytes(), c.actor, room.master);
    return true;
  }
  if (!buffered) {
    RelayCall(room, w.bytes(), c.actor);
    return true;
  }
  // Its number in the room ends it, so that a player back from a dropped connection is sent
  // only the ones it missed (seats.cpp); a refused call leaves a gap, which nothing minds.
  const uint64_t id = room.nextCallId++;
  // Written before MayBuffer, so that the size judged includes the number.
  w.VarU(id);
  if (!MayBuffer(c, room, w.size(), Op::Rpc, viewId, "buffered remote call " + LogText(method)))
    return true;
  // Kept as the very packet the room receives now; every later joiner gets that same copy.
  SharedPacket kept(enet_packet_create(w.bytes().data(), w.size(), ENET_PACKET_FLAG_RELIABLE));
  BroadcastPacket(room, kept.get(), c.actor);
  // Charges the packet's size, the same figure DropObject releases later, and reads it before
  // `kept` is moved away.
  Hold(room, c.actor, kept.size());
  room.buffer.push_back({viewId, c.actor, std::move(kept)});
  room.buffer.back().id = id;
  if (IsChatCall(method)) KeepChatLine(room);
  return true;
}

bool RoomServer::Impl::OnOwnership(Client& c, Msg type, Reader& r) {
  int viewId = int(r.Count(INT32_MAX));
  uint32_t arg = 0;
  // A request carries no argument. An option must be 0 to 2, so the cast further down yields a
  // known value; a transfer carries an actor number.
  if (type != Msg::RequestOwnership) arg = r.Count(type == Msg::SetOwnershipOption ? 2 : INT32_MAX);
  if (r.failed()) return false;
  if (!c.room) return true;
  Room& room = *c.room;
  NetObject* o = FindObject(room, viewId);
  if (!o) {
    LogRefusal(c, "ownership change of unknown view " + std::to_string(viewId));
    Refuse(c, Op::Ownership, viewId, "no such network object");
    return true;
  }
  // Sends the new owner and the previous one, so the old owner has to be saved before it is
  // overwritten.
  auto changeOwner = [&](int to) {
    int prev = o->owner;
    o->owner = to;
    Writer w(Msg::OwnerChanged);
    w.VarU(uint32_t(viewId));
    w.VarU(uint32_t(to));
    w.VarU(uint32_t(prev));
    Broadcast(room, w.bytes());
  };
  switch (type) {
    case Msg::SetOwnershipOption:
      if (!Controls(room, c.actor, viewId, o)) {
        LogRefusal(c, "ownership option of view " + std::to_string(viewId) + " it does not own");
        Refuse(c, Op::Ownership, viewId, "not the owner");
      } else {
        o->option = OwnershipOption(arg);
      }
      return true;
    case Msg::RequestOwnership:
      if (o->owner == c.actor) return true;
      if (o->option == OwnershipOption::Takeover) {
        changeOwner(c.actor);
      } else if (o->option == OwnershipOption::Request) {
        // Ownership does not change here: the controller is only asked, and can agree by sending
        // TransferOwnership. If it has no connected client, the request lapses without a reply.
        int controller = o->owner ? o->owner : room.master;
        auto it = room.actors.find(controller);
        if (it != room.actors.end() && it->second.client) {
          Writer w(Msg::OwnershipRequest);
          w.VarU(uint32_t(viewId));
          w.VarU(uint32_t(c.actor));
          Send(*it->second.client, w);
        }
      } else {
        LogRefusal(c, "ownership of view " + std::to_string(viewId) + ": its ownership is fixed");
        Refuse(c, Op::Ownership, viewId, "the object's ownership is fixed");
      }
      return true;
    case Msg::TransferOwnership: {
      int to = int(arg);
      auto it = room.actors.find(to);
      // The target must be an actor present and active in the room. 0 skips that test because it
      // names no actor.
      if (!Controls(room, c.actor, viewId, o) ||
          (to != 0 && (it == room.actors.end() || it->second.inactive))) {
        LogRefusal(
            c, "transfer of view " + std::to_string(viewId) + " to actor " + std::to_string(to));
        Refuse(c, Op::Ownership, viewId, "transfer not allowed");
        return true;
      }
      // Only a room object may end up with owner 0. For an ordinary one, 0 means back to its
      // creator: if actor 3 made it and actor 5 now owns it, a transfer to 0 by actor 5 makes 3
      // the owner again.
      if (to == 0 && !o->roomObject) to = o->creator;
      changeOwner(to);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace pelangi::rooms
