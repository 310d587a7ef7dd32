// The lobby: the room list for clients outside rooms, its gathered changes, and the service counts.
#include <algorithm>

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

size_t RoomServer::Impl::ListedBytes(const Room& r) const {
  NetProperties listed;
  for (auto& k : r.lobbyKeys)
    if (auto it = r.props.find(k); it != r.props.end()) listed[k] = it->second;
  return wire::EncodedSize(listed);
}

// A list can hold thousands of rooms, far more than one message may carry: it goes in pages. The
// first byte of each says what it is: bit 0, a full list starts here (the client forgets the
// rooms it listed before); bit 1, more pages of this list follow. Every page adds its rooms to
// what the client lists, so a client that reads each page as it comes (as the game does) sees
// the whole list once the last page is in.
std::vector<std::vector<uint8_t>> RoomServer::Impl::ListPages(
    bool full, const std::vector<std::vector<uint8_t>>& entries) {
  const size_t limit =
      std::max<size_t>(1024, std::min<size_t>(s.listPageBytes, host->maximumPacketSize / 2));
  std::vector<std::vector<uint8_t>> pages;
  size_t i = 0;
  do {
    size_t bytes = 0, j = i;
    while (j < entries.size() && (j == i || bytes + entries[j].size() <= limit))
      bytes += entries[j++].size();
    Writer w(Msg::RoomList);
    w.U8(uint8_t((full && i == 0 ? 1 : 0) | (j < entries.size() ? 2 : 0)));
    w.VarU(uint32_t(j - i));
    for (size_t k = i; k < j; ++k) w.Raw(entries[k].data(), entries[k].size());
    pages.push_back(std::move(w.bytes()));
    i = j;
  } while (i < entries.size());
  return pages;
}

namespace {
bool Listed(const DirectoryRoom& r) {
  return (r.flags & wire::kFlagOpen) && (r.flags & wire::kFlagVisible);
}
}  // namespace

void RoomServer::Impl::SendFullList(Client& c) {
  std::vector<std::vector<uint8_t>> entries;
  for (auto& [name, r] : rooms)
    if (r->listed()) {
      Writer e;
      WriteEntry(e, *r, false);
      entries.push_back(std::move(e.bytes()));
    }
  if (dir)  // the rooms of the other workers
    for (auto& r : dir->Rooms())
      if (r.worker != workerId && !rooms.count(r.name) && Listed(r)) {
        Writer e;
        WriteRemoteEntry(e, r, false);
        entries.push_back(std::move(e.bytes()));
        remoteListed.insert(r.name);
      }
  for (auto& page : ListPages(true, entries)) SendRaw(c, page);
}

void RoomServer::Impl::FlushLobby() {
  if (lobbyDirty.empty()) return;
  std::vector<std::pair<const Room*, bool>> entries;
  std::vector<std::pair<DirectoryRoom, bool>> remote;  // rooms of other workers
  std::deque<Room> gone;  // stand-ins for removed rooms (stable addresses)
  for (auto& name : lobbyDirty) {
    auto it = rooms.find(name);
    if (it != rooms.end()) {
      Room& r = *it->second;
      bool now = r.listed();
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
        DirectoryRoom stub;
        stub.name = name;
        remote.push_back({e ? *e : stub, true});
        remoteListed.erase(name);
      }
    }
  }
  for (auto& g : gone) entries.push_back({&g, true});
  lobbyDirty.clear();
  removedRooms.clear();
  if (entries.empty() && remote.empty()) return;
  std::vector<std::vector<uint8_t>> encoded;
  for (auto& [r, removed] : entries) {
    Writer e;
    WriteEntry(e, *r, removed);
    encoded.push_back(std::move(e.bytes()));
  }
  for (auto& [r, removed] : remote) {
    Writer e;
    WriteRemoteEntry(e, r, removed);
    encoded.push_back(std::move(e.bytes()));
  }
  for (auto& page : ListPages(false, encoded)) {
    ENetPacket* p = enet_packet_create(page.data(), page.size(), ENET_PACKET_FLAG_RELIABLE);
    for (auto& [peer, c] : clients)
      if (c->inLobby && !c->closing && SendShared(*c, wire::kChannelReliable, p) < 0)
        LogSendFailure(*c, page.size());
    if (p->referenceCount == 0) enet_packet_destroy(p);
  }
}

void RoomServer::Impl::SendStats() {
  Writer w(Msg::AppStats);
  w.VarU(PlayersOnService());
  w.VarU(RoomsOnService());
  ENetPacket* p = enet_packet_create(w.bytes().data(), w.size(), ENET_PACKET_FLAG_RELIABLE);
  for (auto& [peer, c] : clients)
    if (c->welcomed && !c->room && !c->closing) SendShared(*c, wire::kChannelReliable, p);
  if (p->referenceCount == 0) enet_packet_destroy(p);
}

}  // namespace pelangi::rooms
