// Placement over the shared directory: a worker's heartbeat and its rooms' entries, the rooms of
// other workers in this lobby's list, and sending a player to the worker that hosts (or will
// host) the room it asks for.
#include <random>

#include "server/rooms/room_server_internal.h"

namespace pelangi::rooms {

bool RoomServer::Impl::OpenDirectory(std::string* error) {
  if (!s.directory) return true;
  std::string why;
  dir = s.directory->Open(&why);
  if (!dir) {
    if (error) *error = "the directory " + s.directory->describe() + " cannot be used: " + why;
    return false;
  }
  std::random_device rd;
  char nonce[17];
  std::snprintf(nonce, sizeof nonce, "%08x%08x", rd(), rd());
  workerId = publicAddress + "#" + nonce;  // a restarted worker is a new one
  for (auto& r : dir->Rooms())
    if ((r.flags & wire::kFlagOpen) && (r.flags & wire::kFlagVisible)) remoteListed.insert(r.name);
  Log::Message("[rooms] " +
               std::string(s.role == RoomRole::LobbyOnly   ? "lobby"
                           : s.role == RoomRole::RoomsOnly ? "room worker"
                                                           : "lobby and room worker") +
               " " + publicAddress + " listed in the " + s.directory->describe() + " directory");
  DirectoryPeriodic(SteadySeconds());
  return true;
}

void RoomServer::Impl::DirectoryPeriodic(double now) {
  if (!dir) return;
  if (hostsRooms() && now >= nextHeartbeat) {
    DirectoryWorker w;
    w.id = workerId;
    w.address = publicAddress;
    w.players = uint32_t(WelcomedCount());
    w.rooms = uint32_t(rooms.size());
    if (!dir->Heartbeat(w, s.heartbeatExpirySeconds) && now >= nextSweep)
      Log::Warning("[rooms] the directory did not take this worker's heartbeat: " + dir->error());
    nextHeartbeat = now + s.heartbeatSeconds;
    if (dir->TakeForgotten()) {
      Log::Warning("[rooms] the directory had lost this worker; listing its " +
                   std::to_string(rooms.size()) + " rooms again");
      for (auto& [name, r] : rooms)
        if (!dir->ClaimRoom(EntryOf(*r)))
          Log::Warning("[rooms] room '" + LogText(name) + "' is claimed by another worker now");
    }
  }
  if (now >= nextSweep) {
    dir->Sweep();
    nextSweep = now + 1.0;
  }
  if (now >= nextWorkerList) {
    workerList = dir->Workers();
    placedSince.clear();
    servicePlayers = 0;
    for (auto& w : workerList) servicePlayers += w.players;
    serviceRooms = dir->Rooms().size();
    nextWorkerList = now + s.heartbeatSeconds;
  }
  // Our own rooms' changes come back too; those the lobby knows already.
  for (auto& name : dir->TakeChanges())
    if (!rooms.count(name)) lobbyDirty.insert(name);
}

void RoomServer::Impl::CloseDirectory() {
  if (!dir) return;
  if (!abandon && hostsRooms()) dir->RemoveWorker(workerId);  // and with it its rooms
  dir.reset();
}

DirectoryRoom RoomServer::Impl::EntryOf(const Room& r) const {
  DirectoryRoom e;
  e.name = r.name;
  e.worker = workerId;
  e.address = publicAddress;
  e.players = uint32_t(r.activeCount());
  e.maxPlayers = uint32_t(r.maxPlayers);
  e.flags = uint8_t((r.open ? wire::kFlagOpen : 0) | (r.visible ? wire::kFlagVisible : 0) |
                    (r.password.empty() ? 0 : wire::kFlagProtected));
  NetProperties listed;
  for (auto& k : r.lobbyKeys)
    if (auto it = r.props.find(k); it != r.props.end()) listed[k] = it->second;
  Writer w;
  w.Props(listed);
  e.listed = std::move(w.bytes());
  return e;
}

void RoomServer::Impl::Publish(const Room& r) {
  if (dir) dir->UpdateRoom(EntryOf(r));
}

void RoomServer::Impl::Unpublish(const std::string& name) {
  if (dir) dir->RemoveRoom(name, workerId);
}

void RoomServer::Impl::Redirect(Client& c, Op op, const std::string& address,
                                const std::string& room) {
  Writer w(Msg::Redirect);
  w.U8(uint8_t(op));
  w.Str(address);
  w.Str(room);
  Send(c, w);
}

bool RoomServer::Impl::PlaceCreate(Client& c, const std::string& name) {
  if (!dir) return false;
  if (auto there = dir->FindRoom(name); there && there->worker != workerId)
    return OpFailed(c, Op::CreateRoom, ErrorCode::GameIdAlreadyExists,
                    "a room with that name exists"),
           true;
  if (hostsRooms()) return false;  // hosted here: the claim comes with the creation
  // A lobby alone sends the room to the worker with the fewest rooms, counting the ones it
  // placed since it last read the list, so that a burst of creations spreads.
  if (workerList.empty()) workerList = dir->Workers();  // one may have come since the last read
  const DirectoryWorker* best = nullptr;
  int bestScore = 0;
  for (auto& w : workerList) {
    int score = int(w.rooms) + placedSince[w.id];
    if (!best || score < bestScore) best = &w, bestScore = score;
  }
  if (!best)
    return OpFailed(c, Op::CreateRoom, ErrorCode::InvalidOperation,
                    "no room worker is available; try again shortly"),
           true;
  ++placedSince[best->id];
  Redirect(c, Op::CreateRoom, best->address, name);
  return true;
}

bool RoomServer::Impl::PlaceJoin(Client& c, const std::string& name) {
  if (!dir) return false;
  auto there = dir->FindRoom(name);
  if (!there || there->worker == workerId) return false;
  Redirect(c, Op::JoinRoom, there->address, name);
  return true;
}

void RoomServer::Impl::WriteRemoteEntry(Writer& w, const DirectoryRoom& r, bool removed) {
  w.Str(r.name);
  w.VarU(removed && r.players == 0 ? 0 : r.players);
  w.VarU(r.maxPlayers);
  w.U8(uint8_t((r.flags & ~wire::kFlagRemoved) | (removed ? wire::kFlagRemoved : 0)));
  if (r.listed.empty())
    w.VarU(0);
  else
    w.Raw(r.listed.data(), r.listed.size());
}

uint64_t RoomServer::Impl::PlayersOnService() const {
  return dir ? std::max<uint64_t>(servicePlayers, WelcomedCount()) : WelcomedCount();
}

uint64_t RoomServer::Impl::RoomsOnService() const {
  return dir ? std::max<uint64_t>(serviceRooms, rooms.size()) : rooms.size();
}

}  // namespace pelangi::rooms
