// The stream relay: records from owners gathered per receiving client and sent as few unsequenced
// datagrams.
#include "server/rooms/room_server_internal.h"

namespace pelangi::rooms {

bool RoomServer::Impl::OnStream(Client& c, Reader& r) {
  uint32_t n = r.Count(kMaxStreamUpdates);
  Room* room = c.room;
  for (uint32_t i = 0; i < n && !r.failed(); ++i) {
    int viewId = int(r.Count(INT32_MAX));
    uint8_t seq = r.U8();
    const uint8_t* valuesStart = r.cursor();
    uint32_t nv = r.Count(kMaxValues);
    for (uint32_t k = 0; k < nv && !r.failed(); ++k) r.SkipValue(s.maxMessageBytes);
    if (r.failed() || !room) continue;
    NetObject* o = FindObject(*room, viewId);
    bool sceneView = viewId > 0 && viewId < kFirstDynamicViewId;
    if (!o && !sceneView) continue;  // destroyed moments ago: nothing to refuse
    if (!Controls(*room, c.actor, viewId, o)) {
      LogRefusal(c, "stream of view " + std::to_string(viewId) + " it does not own", true);
      continue;
    }
    size_t valuesLen = size_t(r.cursor() - valuesStart);
    uint8_t head[16];
    size_t headLen = PutVarU(head, uint32_t(c.actor));
    headLen += PutVarU(head + headLen, uint32_t(viewId));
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
  if (enet_peer_send(to.peer, wire::kChannelStream, p) < 0) enet_packet_destroy(p);
  to.streamOut.clear();
  to.streamOutCount = 0;
  CountOut(1);
}

void RoomServer::Impl::FlushStreams() {
  for (Client* c : streamDirty) FlushStream(*c);
  streamDirty.clear();
}

}  // namespace pelangi::rooms
