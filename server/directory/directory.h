// Where rooms and room workers are listed, so that a lobby can list and place rooms that other
// workers host, in this process or on other machines. Two engines stand behind one interface:
// in-process (several workers of one pelangi-server) and Redis (lobby and workers as separate
// processes, with room-list changes carried over pub/sub).
//
// A Hub is the shared place; every room server opens its own Directory on it (its own
// connection and its own queue of changes) and uses it from its service thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelangi::rooms {

struct DirectoryRoom {
  std::string name;
  std::string worker;   // id of the worker that hosts it
  std::string address;  // where players connect for it, "HOST:PORT"
  uint32_t players = 0, maxPlayers = 0;
  uint8_t flags = 0;            // the room list's flag bits (open, visible, protected)
  std::vector<uint8_t> listed;  // the properties shown in the lobby, wire-encoded
};

struct DirectoryWorker {
  std::string id;       // unique per running worker
  std::string address;  // where players connect to it, "HOST:PORT"
  uint32_t players = 0, rooms = 0;
};

class Directory {
 public:
  virtual ~Directory() = default;
  // A worker says it is alive; one not heard of for expirySeconds is gone, with its rooms.
  virtual bool Heartbeat(const DirectoryWorker& w, double expirySeconds) = 0;
  virtual void RemoveWorker(const std::string& id) = 0;  // a worker that stops in order
  virtual std::vector<DirectoryWorker> Workers() = 0;    // the live ones
  // A room name belongs to one worker at a time: false when another holds it.
  virtual bool ClaimRoom(const DirectoryRoom& r) = 0;
  virtual void UpdateRoom(const DirectoryRoom& r) = 0;  // by its worker: counts, flags, listing
  virtual void RemoveRoom(const std::string& name, const std::string& worker) = 0;
  virtual std::optional<DirectoryRoom> FindRoom(const std::string& name) = 0;
  // The room list as this directory last heard it (no round trip): for the lobby's list.
  virtual std::optional<DirectoryRoom> ListedRoom(const std::string& name) = 0;
  virtual std::vector<DirectoryRoom> Rooms() = 0;
  // Removes the workers whose heartbeat has expired and their rooms (any node may do it).
  virtual void Sweep() = 0;
  // Names of the rooms that changed (added, updated, removed) anywhere since the last call.
  virtual std::vector<std::string> TakeChanges() = 0;
  // True once after the directory forgot this worker although it kept beating (Redis restarted
  // without its data, or expired it across a network cut): the worker lists its rooms again.
  virtual bool TakeForgotten() = 0;
  // False once the engine cannot be reached; the reason is in error().
  virtual bool healthy() const = 0;
  virtual std::string error() const = 0;
};

class DirectoryHub {
 public:
  virtual ~DirectoryHub() = default;
  virtual std::unique_ptr<Directory> Open(std::string* error) = 0;
  virtual std::string describe() const = 0;  // for the log: "in-process", "redis://..."
};

// In-process: every directory opened on it sees the same rooms and workers. The clock (seconds,
// steady) decides heartbeat expiry; empty: the machine's steady clock.
std::shared_ptr<DirectoryHub> MakeInProcessDirectory(std::function<double()> clock = {});
// "redis://HOST:PORT" (an optional "/DB" is refused: keys carry their own prefix); null with the
// reason for anything else. Nothing is connected until Open.
std::shared_ptr<DirectoryHub> MakeRedisDirectory(const std::string& url, std::string* error);

// Puts a directory's engine calls on a thread of their own (the Redis directory comes wrapped):
// writes are queued, reads answer from a kept copy, and only a claim on a room name waits, briefly,
// for the engine, so a stalled engine never holds up the service thread for long.
std::unique_ptr<Directory> MakeAsyncDirectory(std::unique_ptr<Directory> inner);

}  // namespace pelangi::rooms
