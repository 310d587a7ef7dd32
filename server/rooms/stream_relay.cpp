// The stream relay: layouts announced by controllers and kept for joiners, and compact records
// from owners gathered per receiving client and sent as few unsequenced datagrams.
#include "server/rooms/room_server_internal.h"

namespace pelangi::rooms {

// A live object's own layout wins. Otherwise ids from 1 up to kFirstDynamicViewId - 1 use the
// room's sceneLayouts map, so create only adds an entry for a scene view. Null means the id has no
// object and is outside that range, or nothing was stored for it.
ViewLayout* RoomServer::Impl::LayoutOf(Room& room, int viewId, bool create) {
  if (NetObject* o = FindObject(room, viewId)) return &o->layout;
  if (viewId <= 0 || viewId >= kFirstDynamicViewId) return nullptr;
  if (create) return &room.sceneLayouts[viewId];
  auto it = room.sceneLayouts.find(viewId);
  return it == room.sceneLayouts.end() ? nullptr : &it->second;
}

std::vector<uint8_t> RoomServer::Impl::LayoutRelay(int viewId, const ViewLayout& l) {
  Writer w(Msg::StreamLayout);
  w.VarU(uint32_t(l.by));
  w.VarU(uint32_t(viewId));
  w.U8(l.nr);
  wire::WriteLayout(w, l.tags);
  return std::move(w.bytes());
}

// False means a malformed message. A missing room, a vanished view or a refused sender gives true,
// because those can happen to a well-formed announcement.
bool RoomServer::Impl::OnStreamLayout(Client& c, Reader& r) {
  int viewId = int(r.Count(INT32_MAX));
  uint8_t nr = r.U8();
  wire::Layout tags;
  if (!wire::ReadLayout(r, tags) || nr > 3) return false;
  Room* room = c.room;
  if (!room) return true;
  NetObject* o = FindObject(*room, viewId);
  bool sceneView = viewId > 0 && viewId < kFirstDynamicViewId;
  if (!o && !sceneView) return true;  // destroyed moments ago
  if (!Controls(*room, c.actor, viewId, o)) {
    LogRefusal(c, "stream of view " + std::to_string(viewId) + " it does not own", true);
    return true;
  }
  // The dereference holds because the checks above leave either an object or a scene id, and with
  // create set LayoutOf returns a layout for both.
  ViewLayout& l = *LayoutOf(*room, viewId, true);
  l.set = true;
  l.nr = nr;
  l.by = c.actor;
  l.tags = std::move(tags);
  Broadcast(*room, LayoutRelay(viewId, l), c.actor);
  return true;
}

bool RoomServer::Impl::OnStream(Client& c, Reader& r) {
  uint32_t n = r.Count(kMaxStreamUpdates);
  Room* room = c.room;
  for (uint32_t i = 0; i < n && !r.failed(); ++i) {
    int viewId = int(r.Count(INT32_MAX));
    uint8_t seq = r.U8();
    if (r.failed()) break;
    // A record is only as long as its layout says. Without one that matches (the view is gone,
    // or its announcement has not come yet) the rest of the message cannot be read: it is
    // stale, not malformed.
    ViewLayout* l = room ? LayoutOf(*room, viewId, false) : nullptr;
    if (!l || !l->set || l->nr != wire::LayoutNrOf(seq)) {
      r.SkipRest();
      break;
    }
    const uint8_t* valuesStart = r.cursor();
    if (!wire::SkipRecord(r, l->tags, s.maxMessageBytes)) break;
    NetObject* o = FindObject(*room, viewId);
    if (!Controls(*room, c.actor, viewId, o)) {
      LogRefusal(c, "stream of view " + std::to_string(viewId) + " it does not own", true);
      continue;
    }
    // Receivers take a record's sender from the layout's announcement, so only the announcer's
    // records go on: a new controller's come once it has announced (it does before its first).
    if (l->by != c.actor) continue;
    size_t valuesLen = size_t(r.cursor() - valuesStart);
    uint8_t head[16];
    size_t headLen = PutVarU(head, uint32_t(viewId));
    head[headLen++] = seq;
    for (Client* to : room->members) {
      if (to == &c || to->closing) continue;
      if (to->streamOut.size() + headLen + valuesLen > kStreamFlushBytes) FlushStream(*to);
      if (to->streamOutCount == 0) streamDirty.push_back(to);
      to->streamOut.insert(to->streamOut.end(), head, head + headLen);
      to->streamOut.insert(to->streamOut.end(), valuesStart, valuesStart + valuesLen);
      ++to->streamOutCount;
    }
  }
  return !r.failed();
}

// Writes seven bits per byte, lowest first, with the top bit set on all but the last: 300 becomes
// 0xAC 0x02. The caller provides up to 5 bytes.
size_t RoomServer::Impl::PutVarU(uint8_t* out, uint32_t v) {
  size_t n = 0;
  while (v >= 0x80) {
    out[n++] = uint8_t(v) | 0x80;
    v >>= 7;
  }
  out[n++] = uint8_t(v);
  return n;
}

void RoomServer::Impl::FlushStream(Client& to) {
  if (to.streamOutCount == 0) return;
  Writer w(Msg::Stream);
  w.VarU(to.streamOutCount);
  ENetPacket* p =
      enet_packet_create(nullptr, w.size() + to.streamOut.size(), ENET_PACKET_FLAG_UNSEQUENCED);
  std::memcpy(p->data, w.bytes().data(), w.size());
  std::memcpy(p->data + w.size(), to.streamOut.data(), to.streamOut.size());
  if (to.link) {  // sealed: the gathered message in one piece
    ENetPacket* sealed =
        MakePacket(to, wire::kChannelStream, p->data, p->dataLength, ENET_PACKET_FLAG_UNSEQUENCED);
    enet_packet_destroy(p);
    p = sealed;
  }
  if (enet_peer_send(to.peer, wire::kChannelStream, p) < 0) enet_packet_destroy(p);
  to.streamOut.clear();
  to.streamOutCount = 0;
  CountOut(1);
}

// The list holds plain pointers, so a client in it must stay alive until this has run.
void RoomServer::Impl::FlushStreams() {
  for (Client* c : streamDirty) FlushStream(*c);
  streamDirty.clear();
}

}  // namespace pelangi::rooms
