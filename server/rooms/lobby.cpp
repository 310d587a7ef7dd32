// The lobby: the room list for clients outside rooms, its gathered changes, and the service counts.
#include "server/rooms/room_server_internal.h"

namespace pelangi::rooms {

// The field order is the wire format. Only properties named in lobbyKeys and actually set on the
// room are sent; a key without a value is skipped.
void RoomServer::Impl::WriteEntry(Writer& w, const Room& r, bool removed) {
  w.Str(r.name);
  w.VarU(uint32_t(r.activeCount()));
  w.VarU(uint32_t(r.maxPlayers));
  uint8_t f = (r.open ? wire::kFlagOpen : 0) | (r.visible ? wire::kFlagVisible : 0) |
              (removed ? wire::kFlagRemoved : 0) | (r.password.empty() ? 0 : wire::kFlagProtected);
  w.U8(f);
  NetProperties listed;
  for (auto& k : r.lobbyKeys)
    if (auto it = r.props.find(k); it != r.props.end()) listed[k] = it->second;
  w.Props(listed);
}

namespace {
bool Listed(const DirectoryRoom& r) {
  return (r.flags & wire::kFlagOpen) && (r.flags & wire::kFlagVisible);
}
}  // namespace

// The count goes out before the entries, so the rooms counted and the rooms written must pass the
// same test: 3 listed here and 2 elsewhere give 5.
void RoomServer::Impl::SendFullList(Client& c) {
  Writer w(Msg::RoomList);
  w.U8(1);
  uint32_t n = 0;
  for (auto& [name, r] : rooms) n += r->listed();
  std::vector<DirectoryRoom> remote;  // the rooms of the other workers
  if (dir)
    for (auto& r : dir->Rooms())
      if (r.worker != workerId && !rooms.count(r.name) && Listed(r)) remote.push_back(r);
  w.VarU(n + uint32_t(remote.size()));
  for (auto& [name, r] : rooms)
    if (r->listed()) WriteEntry(w, *r, false);
  for (auto& r : remote) {
    WriteRemoteEntry(w, r, false);
    // Remembered so that FlushLobby can announce the removal when the room later closes, hides or
    // disappears.
    remoteListed.insert(r.name);
  }
  Send(c, w);
}

// Sends one packet with what changed since the last flush. Each dirty name is looked up among this
// worker's rooms first, then among the removed ones, then in the directory, so a room removed and
// created again between two flushes goes out as a live room.
void RoomServer::Impl::FlushLobby() {
  if (lobbyDirty.empty()) return;
  Writer w(Msg::RoomList);
  w.U8(0);
  std::vector<std::pair<const Room*, bool>> entries;
  std::vector<std::pair<DirectoryRoom, bool>> remote;  // rooms of other workers
  std::deque<Room> gone;  // stand-ins for removed rooms (stable addresses)
  for (auto& name : lobbyDirty) {
    auto it = rooms.find(name);
    if (it != rooms.end()) {
      Room& r = *it->second;
      bool now = r.listed();
      // A room that was listed and no longer is goes out once as removed; one that was hidden
      // before and still is goes unmentioned, though it is still published below.
      if (now || r.listedLast) entries.push_back({&r, !now});
      r.listedLast = now;
      Publish(r);  // the directory hears a room's changes at the lobby's pace
    } else if (auto rm = removedRooms.find(name); rm != removedRooms.end()) {
      Room& g = gone.emplace_back();
      g.name = name;
      g.maxPlayers = rm->second;
    } else if (dir) {
      auto e = dir->ListedRoom(name);
      bool now = e && e->worker != workerId && Listed(*e);
      bool was = remoteListed.count(name) > 0;
      if (now) {
        remote.push_back({*e, false});
        remoteListed.insert(name);
      } else if (was) {
        // Once the directory has no entry left, the name is all there is to send, with the other
        // fields at their defaults.
        DirectoryRoom stub;
        stub.name = name;
        remote.push_back({e ? *e : stub, true});
        remoteListed.erase(name);
      }
    }
  }
  for (auto& g : gone) entries.push_back({&g, true});
  // Cleared before the early return, so changes that concern only hidden rooms are not examined
  // again at the next flush.
  lobbyDirty.clear();
  removedRooms.clear();
  if (entries.empty() && remote.empty()) return;
  w.VarU(uint32_t(entries.size() + remote.size()));
  for (auto& [r, removed] : entries) WriteEntry(w, *r, removed);
  for (auto& [r, removed] : remote) WriteRemoteEntry(w, r, removed);
  ENetPacket* p = enet_packet_create(w.bytes().data(), w.size(), ENET_PACKET_FLAG_RELIABLE);
  for (auto& [peer, c] : clients)
    if (c->inLobby && !c->closing) enet_peer_send(peer, wire::kChannelReliable, p);
  // One packet is shared by all receivers and ENet frees it after the last of them is done. If no
  // send took a reference, nobody else would free it.
  if (p->referenceCount == 0) enet_packet_destroy(p);
}

void RoomServer::Impl::SendStats() {
  Writer w(Msg::AppStats);
  w.VarU(PlayersOnService());
  w.VarU(RoomsOnService());
  ENetPacket* p = enet_packet_create(w.bytes().data(), w.size(), ENET_PACKET_FLAG_RELIABLE);
  // Reaches welcomed clients outside rooms, whether or not they are in the lobby, unlike the room
  // list.
  for (auto& [peer, c] : clients)
    if (c->welcomed && !c->room && !c->closing) enet_peer_send(peer, wire::kChannelReliable, p);
  if (p->referenceCount == 0) enet_packet_destroy(p);
}

}  // namespace pelangi::rooms
