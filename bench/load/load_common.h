// The load tool's shared parts: its options, the client sockets over many source addresses, the
// flags and counters its threads share, and the scenarios each thread runs.
#pragma once
#include <enet/enet.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <optional>

#include "protocol/connect_token.h"
#include "protocol/defaults.h"
#include "protocol/wire.h"

namespace pelangi::load {

using Clock = std::chrono::steady_clock;
inline int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

struct Options {
  std::string host = "127.0.0.1";
  uint16_t port = build::kRoomsDefaultPort;
  std::vector<ENetAddress> servers;  // client i starts at servers[i % size]
  std::vector<int> serverPids;
  int clients = 100;
  double seconds = 20;
  double warmup = 3;
  int threads = 0;
  int roomSize = 16;
  double rate = 10;
  double chatSeconds = 10;
  int serverPid = 0;
  int perAddress = 32;
  int fuzzers = 0;
  int flood = 0;
  int greedy = 0;
  // The hostile modes against the server's limits (limits_abuse.cpp), with a bystander beside them.
  int ghosts = 0, crossBuffer = 0, listFlood = 0, chatFlood = 0, guessers = 0, reconnectors = 0;
  double afterSeconds = 3;  // how long after the attack the server's memory is read again
  int propAbusers = 0, callAbusers = 0;  // hostile players inside the players' rooms (abuse.cpp)
  // --sealed: the players come in on connect tokens made with this key (the server's, from
  // PELANGI_CONNECT_KEY), so that their traffic goes sealed.
  std::optional<connect::Key> sealKey;
  bool loopback = false;  // the server is on 127.0.0.0/8: spread over source addresses
  bool gameMix = false;   // the game's records and calls instead of the one 6-value record
  double vehicleRate = 5.3;
  // Several load processes against one service name their rooms apart: PREFIXload-N.
  std::string roomPrefix;
  bool checkLists = false;  // read every lobby's room list after the measurement
};

// The n-th source address of the spread: 127.1.0.1 and up (the load tool's players), or 127.2...
// for the hostile clients. Anywhere else the system picks.
// The Hello of a guest (no connect token): the load tool's hostile clients, on a server that
// admits guests.
inline wire::Writer GuestHello(const std::string& nick) {
  wire::Writer w(wire::Msg::Hello);
  w.U16(wire::kProtocolVersion);
  w.Str(build::kRoomsAppId);
  w.Str(build::kRoomsAppVersion);
  w.Str(nick);
  w.VarU(0);  // no token
  return w;
}

// Reads a Joined message, from after its type byte, up to the first view id of the block it hands
// out, and gives that id.
inline int JoinedFirstViewId(wire::Reader& r) {
  r.Str(1 << 16), r.VarU(), r.U8(), r.VarU();
  NetProperties props;
  r.Props(props, 1024, 1 << 16);
  for (uint32_t i = 0, n = r.Count(1024); i < n; ++i) r.Str(1 << 16);
  r.VarU(), r.VarU(), r.U8();
  return int(r.VarU());
}

// An Instantiate of `templateName` as view `view` at `at`, upright, with no group, flags or data.
inline wire::Writer InstantiateMsg(int view, const char* templateName, glm::vec3 at = {0, 0, 0}) {
  wire::Writer w(wire::Msg::Instantiate);
  w.VarU(uint32_t(view));
  w.Str(templateName);
  w.Vec3(at);
  w.Quat(glm::quat(1, 0, 0, 0));
  w.VarU(0);
  w.U8(0);
  w.Values({});
  return w;
}

ENetAddress SourceAddress(const Options& o, int n, int range = 1);
ENetHost* MakeHost(const Options& o, int addressIndex, size_t peers, int range = 1);
// Waits up to ms for any of the hosts' sockets to become readable.
void WaitAny(const std::vector<ENetHost*>& hosts, int ms);
void Send(ENetPeer* peer, wire::Writer& w, bool stream = false);

// Send times of every client's last 256 records, by client index and sequence number.
extern std::vector<std::array<std::atomic<int64_t>, 256>>* g_sent;
extern std::atomic<bool> g_measuring, g_stop;
extern std::atomic<int> g_inRoom;
// Players in each of this process's rooms now (by room number), for what the lobbies must list.
extern std::vector<std::atomic<int>>* g_roomPlayers;
extern std::atomic<uint64_t> g_fuzzSessions, g_fuzzMessages, g_floodHandshakes;
extern std::atomic<uint64_t> g_greedyCalls, g_greedyRefused, g_greedyReplays;
extern std::atomic<uint64_t> g_abuseSent, g_abuseRefused, g_abuseSessions;

// What one thread of players saw.
struct ThreadResult {
  std::vector<float> latencyUs;
  std::map<std::string, std::vector<float>> latencyByWorker;
  std::map<std::string, int> clientsByWorker;
  // By worker: records lost, players whose connection ended in their room, and players still in
  // their room that heard nothing in the last 3 s (nobody told them their worker is gone).
  std::map<std::string, uint64_t> lostByWorker;
  std::map<std::string, int> disconnectedByWorker, silentByWorker;
  uint64_t receivedBytesStart = 0, receivedBytesEnd = 0;
  uint64_t receivedDatagramsStart = 0, receivedDatagramsEnd = 0;
  uint64_t streamsReceived = 0, chatsReceived = 0, errors = 0;
  // Records that never came: gaps in each sending view's sequence numbers as a receiver saw them.
  uint64_t recordsLost = 0;
  // What reached the players from others that they should never get: calls on their own
  // objects, and changes of their room's properties or flags (nobody but abusers sends them).
  uint64_t foreignCalls = 0, steering = 0;
  int inRoom = 0, connected = 0;
  std::vector<std::string> errorSamples;
};

// Players (players.cpp): clients first..first+count-1 join their rooms and play until g_stop.
void RunThread(const Options& o, int first, int count, ThreadResult& out);
// Hostile clients (hostile.cpp), beside the players.
void RunFuzzer(const Options& o, int index);
void RunFlood(const Options& o, int count);
void RunGreedy(const Options& o, int index);
// The property and call abusers, all in one thread (abuse.cpp).
void RunAbusers(const Options& o);

// What the hostile modes of limits_abuse.cpp did: attempts the server took, ones it refused or made
// wait, and room passwords found.
struct AbuseCounters {
  std::atomic<uint64_t> accepted{0}, refused{0}, cracked{0};
};
extern AbuseCounters g_abuse;
// What the bystander got: the time of each whole visit (connect, hello, full room list, into a
// room), the rooms each list held, and what failed.
struct ProbeResult {
  std::vector<float> visitMs, listedRooms;
  std::vector<std::string> errors;
};
void RunGhosts(const Options& o, int index);
void RunCrossBuffer(const Options& o, int index);
void RunListFlood(const Options& o, int index);
void RunChatFlood(const Options& o, int index);
void RunGuesser(const Options& o, int index);
void RunReconnectors(const Options& o, int addresses);
void RunBystander(const Options& o, ProbeResult& out);

// The servers' processes as /proc shows them (process_stats.cpp).
long ProcessRssKb(int pid);         // resident memory in KiB; -1 when it cannot be read
double ProcessCpuSeconds(int pid);  // user + system
double ProcessSystemSeconds(int pid);  // system only: the kernel's share
double SelfCpuSeconds();
// CPU seconds of each room-service thread of a process (the server names them "rooms PORT").
std::map<std::string, double> RoomThreadCpuSeconds(int pid);

}  // namespace pelangi::load
