// The room service: lobby, rooms, network objects, remote calls with buffering, ownership and
// state streams, over ENet (UDP). One thread runs the whole service; Start/Stop run it inside
// any process (pelangi-server, the tests, the game when no server is configured).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "protocol/connect_token.h"

namespace pelangi::rooms {

class DirectoryHub;

// What a room server does. The lobby connects players, lists rooms and places them; a room
// worker hosts rooms (the relay). One server may do both (the default), or lobby and workers
// run apart and meet in a shared directory: a lobby sends a player who creates or joins a room
// to the worker that hosts it (Redirect), and a worker serves the lobby's list too.
enum class RoomRole { LobbyAndRooms, LobbyOnly, RoomsOnly };

struct RoomServerSettings {
  std::string host = "127.0.0.1";
  uint16_t port = 27700;   // 0: any free port (see RoomServer::port())
  RoomRole role = RoomRole::LobbyAndRooms;
  // Where rooms and workers are listed. Null: this server alone (needs nothing else); a lobby
  // without rooms needs one.
  std::shared_ptr<DirectoryHub> directory;
  // The host players are told to connect to for this server's rooms (with its bound port);
  // empty: host.
  std::string publicHost;
  // A worker tells the directory it is alive this often; one silent for the expiry is removed
  // with its rooms (its players lose the connection and learn it from their client).
  double heartbeatSeconds = 1, heartbeatExpirySeconds = 3;
  std::string appId;       // empty: the build's application id
  std::string appVersion;  // empty: the build's version
  // Limits. Each refusal is logged with its reason; a malformed or oversized message drops the
  // client that sent it, nobody else.
  size_t maxClients = 4000;
  // Connections from one source address at once: players behind one home router share one.
  size_t maxClientsPerAddress = 64;
  // A connection that has not said hello by then is dropped, so that silent connections cannot
  // hold the server's slots.
  double helloDeadlineSeconds = 5;
  size_t maxMessageBytes = 64 * 1024;
  size_t maxNicknameLength = 32;
  size_t maxRoomNameLength = 64;
  size_t maxPropertiesBytes = 16 * 1024;  // encoded room or player properties, each
  size_t maxRooms = 10000;
  size_t maxBufferedPerRoom = 10000;  // buffered calls and live instantiations of a room
  // Bytes those hold, per room and per sending player; past either the call is refused.
  size_t maxBufferedBytesPerRoom = 4 << 20;
  size_t maxBufferedBytesPerSender = 1 << 20;
  int maxPlayersPerRoom = 64;      // also the capacity of a room created with 0
  int maxMessagesPerSecond = 600;  // per client; the excess is refused, not relayed
  int maxViewsPerActor = 100000;   // view ids one player may hold over its stay in a room
  // What one player (a connection) or one source address may hold, so that nobody crowds out
  // the others (limits.h). A room nobody is connected to never keeps a connected player from
  // creating one: at the room cap the one left longest goes to make place.
  int maxPlayerTtlMs = 300000;            // a longer time-to-live asked for is lowered to this
  size_t maxRoomsPerPlayer = 8;           // rooms a connection created that still exist
  size_t maxRoomsPerAddress = 64;         // the same for every connection from one address
  size_t maxInactiveSeatsPerPlayer = 4;   // past these a player who leaves is gone, not inactive
  size_t maxInactiveSeatsPerAddress = 64;
  size_t maxKeptBytes = 256u << 20;       // buffered calls, objects and properties, all rooms
  size_t maxListedPropertiesBytes = 1024;  // a room's properties shown in the lobby, encoded
  size_t listPageBytes = 60 * 1024;       // room lists go in messages of at most this many bytes
  size_t maxChatBytes = 1024;             // each text of a chat line (the game sends 200 characters)
  double chatLinesPerSecond = 1, chatBurst = 10;  // per player: a burst, then a steady rate
  size_t maxBufferedChatLines = 100;      // per room: late joiners get the newest lines
  // Connections that have not said hello wait in slots of their own; past these the oldest one
  // of the address holding the most waiting ones goes, so that a flood never takes a player's
  // place (a player says hello within a round trip).
  // The network layer has at most 4095 slots: past 3823 players the waiting ones get fewer.
  size_t maxWaitingClients = 256;
  size_t maxWaitingPerAddress = 64;
  // Wrong room passwords: after a few free guesses each one doubles the wait before the next,
  // per player and per address; after lockAfter from one address it is locked out of that room.
  int passwordFreeGuesses = 3;
  int passwordLockAfter = 20;
  double passwordLockSeconds = 600;
  // Stream relays gathered for a client go out together. While the service is lightly loaded
  // they go at once; under load the gathering window widens (fewer, fuller datagrams: each one
  // costs a trip through the kernel) only while the relay delay it causes stays under the
  // target: the time from a record's arrival in the socket to its relay leaving, the longest of
  // each tenth of a second. The target is spent in step with the core's pressure (none of it at
  // a fifth of the core, all of it near a full core). A core that is saturated (the service thread busy or waiting for the
  // core nearly all the time, as when several workers share one) widens it regardless, since
  // there fuller datagrams are what gives the time back. Bounded by the max.
  double streamWindowMaxMs = 50;
  double streamDelayTargetMs = 10;
  // A fixed window instead of the adaptive one (0: after every receive pass); negative: adaptive.
  double streamFlushMs = -1;
  // Longest pause between two passes over the socket under load, so that arrivals gather into
  // bursts (every pass walks all of ENet's peer slots). The adaptive window sets it to a quarter
  // of itself up to this, so a lightly loaded service answers at once; with a fixed window it is
  // the pause.
  double servicePacingMs = 4;
  double statsIntervalSeconds = 2.0;  // players/rooms count pushed to clients outside rooms
  double lobbyIntervalSeconds = 0.1;  // room-list changes are gathered this long
  // Who may come in, and what a player may do to the others. A player is admitted on a connect
  // token from the account service, sealed with `connectKey` for `serviceName`, under the name
  // it carries. Without a key only guests can come in, and only when `allowGuests`.
  std::optional<connect::Key> connectKey;
  std::string serviceName;  // what tokens must name; empty: the public "HOST:PORT" of this server
  // A Hello without a token: admitted under its own nickname, marked as a guest in the lists
  // (offline tests, bots on a private server).
  bool allowGuests = false;
  // Refused remote calls (another player's object, a master's call) within 10 s before the
  // sender is dropped.
  int maxRefusedCalls = 20;
  // Unix milliseconds that token expiry is measured in. Empty: the machine's clock (tests).
  std::function<int64_t()> wallClockMs;
  // Seconds on a steady clock for the service's rules (inactive players' time, rate windows,
  // refusal log throttling). Empty: the machine's steady clock. Tests pass their own to step time
  // by hand; it is read on the service thread, so it must be safe to call from there.
  std::function<double()> clock;
};

struct RoomServerStats {
  uint64_t clients = 0, rooms = 0, messagesIn = 0, messagesOut = 0, refused = 0, dropped = 0;
  uint64_t bufferedBytes = 0;  // buffered calls and instantiations held over every room
  uint64_t propertiesBytes = 0;  // room and player properties over every room
  uint64_t callsRefused = 0;   // remote calls a sender had no right to send (counted in refused)
  uint64_t tokensRefused = 0;  // Hellos without a valid connect token, turned away
  uint64_t datagramsRefused = 0;  // sealed messages that did not open (forged, altered, replayed)
  double load = 0;             // busy share of the service thread, smoothed (0 to 1)
  double streamWindowMs = 0;   // the stream gathering window it currently uses
  // The core's pressure on the service thread: its busy share plus the share it waited for the
  // core (smoothed, 0 to 1), and the longest relay delay of the last tenth of a second.
  double pressure = 0, streamDelayMs = 0;
  // Datagrams sent and read per system call (batched beneath ENet; 1 where not batched).
  uint64_t sendCalls = 0, datagramsSent = 0, receiveCalls = 0, datagramsReceived = 0;
};

class RoomServer {
 public:
  RoomServer();
  ~RoomServer();  // stops
  RoomServer(const RoomServer&) = delete;
  RoomServer& operator=(const RoomServer&) = delete;

  // Binds and starts the service thread; false with a reason when the address cannot be used.
  bool Start(const RoomServerSettings& settings, std::string* error = nullptr);
  void Stop();  // closes every connection (clients see DisconnectByServerLogic) and joins
  bool running() const { return running_; }
  uint16_t port() const { return port_; }  // the bound port, also when 0 was asked
  std::string address() const;             // "HOST:PORT"
  // Tests: ends the service as a crash would, without a goodbye to anybody or to the directory.
  void Abandon();
  RoomServerStats stats() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  uint16_t port_ = 0;
  std::string host_;
};

}  // namespace pelangi::rooms
