// pelangi-load: simulated players against a running room service.
//
//   pelangi-load --server HOST:PORT[,HOST:PORT...] --clients N --seconds S
//                [--server-pid PID[,PID...]] [--threads T] [--room-size 16] [--rate 10]
//                [--chat-seconds 10] [--warmup 3] [--per-address 32] [--fuzzers F] [--flood N]
//                [--greedy G] [--prop-abusers P] [--call-abusers C] [--mix landed|game]
//                [--vehicle-rate 5.3] [--room-prefix P] [--check-lists]
//   pelangi-load --merge FILE...
//
// Past one machine: several pelangi-load processes (on several hosts) against the same lobbies,
// each with its own --room-prefix so that they fill rooms of their own, each writing its JSON
// line to a file; --merge then gives one line for all of them: counts added, per-client rates
// weighted by players, latency percentiles from the added histograms (every run carries
// "latencyHistogram", 2 % buckets, and one per worker). --check-lists reads every lobby's room
// list after the measurement, while the players are still in, and says whether each lobby lists
// exactly this process's rooms with their players ("lists", "listsMatch").
//
// Several servers (lobbies) share the clients in turn. A lobby that sends a client to a room
// worker (Redirect) is followed, and the figures come per worker as well as in total; with
// --server-pid the CPU of every process given is measured, and of each room thread in it.
//
// Every client joins a room of room-size players (the first one in creates it), instantiates
// one object and streams a 6-value record (steer, accell, jump, grounded, position, rotation)
// at `rate` per second, and sends a buffered chat call every chat-seconds (--mix landed, the
// default). --mix game sends what the game's players send instead, at the rates pelangi-bot
// measured in a full room with about half of them driving: per player a student record (steer,
// accell, jump, position, rotation) at `rate` (default 5.9 a second: ten while it moves, one at
// rest, none while seated), a vehicle record (steer, accell, handbrake, brake, position,
// rotation) of its own vehicle at vehicle-rate (5.3), both in one datagram per tick of 10 Hz,
// and a small buffered call (a chat line, a dance, a part variant in turn) every chat-seconds
// (default 3.2). Measured after the
// warm-up: the relay latency from a stream write to its arrival at each other client of the
// room, the bytes each client receives (ENet level: everything but UDP/IP headers), and, with
// --server-pid, the server's CPU time. Progress goes to stderr; the last line on stdout is one
// JSON object with the figures.
//
// Against a server on 127.0.0.0/8 the clients come from many source addresses in that range,
// per-address of them each, as players behind many routers do (the server caps connections per
// address). Hostile scenarios run beside the players while they are measured:
//   --fuzzers F  F clients that connect, say hello and send malformed messages until dropped,
//                then connect again at once
//   --flood N    N connections made at once when the measurement starts (spread over source
//                addresses) that never say hello; the server drops them at its hello deadline
//   --greedy G   G players, each in a room of its own, that send buffered calls of 1 KB at
//                500/s, with two more players joining and leaving that room over and over (each
//                join replays what the room kept). With --server-pid the server's resident
//                memory is given at the start, at its peak and 3 s after those rooms are gone.
// Hostile modes against the server's limits; with any of them a bystander comes every half
// second (a new player: connect, hello, the whole room list, a room of its own) and its visits'
// times and failures are given, with the server's memory (--after-seconds S after the attack):
//   --ghosts G        G addresses making ghost rooms (closed or open, hidden, 2,000,000,000 ms
//                     time-to-live, left as an inactive player) as fast as the server answers
//   --cross-buffer B  B addresses filling room after room with 1 MB of buffered calls each
//   --list-flood L    L addresses, 60 listed rooms each with the largest listed property taken
//   --chat-flood C    C attackers in the players' rooms sending 60 KB chat lines at 30 a second
//   --guessers P      P addresses guessing a protected room's 6-digit password, 500 a second
//                     (the bystander joins it with the right one)
//   --reconnectors R  R addresses of per-address silent connections that reconnect at once
//   --prop-abusers P  P players who join the players' rooms (one each, in turn) and try 50 times
//                a second to steer them as only the master may: send everyone to the menu
//                ("curScn"), close the room, hide it
//   --call-abusers C  C players who join the players' rooms and call 50 times a second on the
//                other players' objects (seat them in the abuser's car, change their student,
//                repaint, speak in their bubble), connecting again whenever they are dropped
//   --sealed     the players come in on connect tokens made with the server's key (from
//                PELANGI_CONNECT_KEY or PELANGI_CONNECT_KEY_FILE, as the server reads it), so that
//                their traffic goes sealed both ways
//   What reached the players of either is counted (foreignCalls, steeringReceived: 0 when the
//   server holds), beside the attempts, refusals and dropped sessions.
#include <enet/enet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/load/load_common.h"
#include "bench/load/merge.h"
#include "protocol/enet_start.h"

using namespace pelangi;
using namespace pelangi::load;

namespace {

bool ParseNumber(const std::string& s, double& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

const char* kUsage =
    "usage: pelangi-load --server HOST:PORT[,HOST:PORT...] --clients N --seconds S\n"
    "                    [--server-pid PID[,PID...]] [--threads T] [--room-size 16] [--rate 10]\n"
    "                    [--chat-seconds 10] [--warmup 3] [--per-address 32] [--fuzzers F]\n"
    "                    [--flood N] [--greedy G] [--prop-abusers P] [--call-abusers C] [--sealed]\n"
    "                    [--ghosts G] [--cross-buffer B] [--list-flood L] [--chat-flood C]\n"
    "                    [--guessers P] [--reconnectors R] [--after-seconds 3]\n"
    "                    [--mix landed|game] [--vehicle-rate 5.3] [--room-prefix P]\n"
    "                    [--check-lists]\n"
    "       pelangi-load --merge FILE...\n";

std::vector<std::string> SplitCommas(const std::string& v) {
  std::vector<std::string> out;
  std::string cur;
  for (char ch : v) {
    if (ch == ',') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += ch;
    }
  }
  out.push_back(cur);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--merge")
      return MergeMain(std::vector<std::string>(args.begin() + long(i) + 1, args.end()));
    if (a == "--check-lists") {
      o.checkLists = true;
      continue;
    }
    if (a == "--sealed") {
      std::string why;
      o.sealKey = connect::LoadSharedKey("PELANGI_CONNECT_KEY", "PELANGI_CONNECT_KEY_FILE", &why);
      if (!o.sealKey) {
        std::fprintf(stderr, "pelangi-load: --sealed needs the server's key in PELANGI_CONNECT_KEY or PELANGI_CONNECT_KEY_FILE%s%s\n",
                     why.empty() ? "" : ": ", why.c_str());
        return 2;
      }
      continue;
    }
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "pelangi-load: %s needs a value\n%s", a.c_str(), kUsage);
      return 2;
    }
    const std::string& v = args[++i];
    if (a == "--room-prefix") {
      const bool plain = v.size() <= 16 && std::all_of(v.begin(), v.end(), [](char ch) {
        return std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_';
      });
      if (!plain) {
        std::fprintf(stderr, "pelangi-load: --room-prefix takes up to 16 letters, digits, - or _, not '%s'\n",
                     v.c_str());
        return 2;
      }
      o.roomPrefix = v;
      continue;
    }
    if (a == "--mix") {
      if (v != "landed" && v != "game") {
        std::fprintf(stderr, "pelangi-load: --mix is landed or game, not '%s'\n%s", v.c_str(), kUsage);
        return 2;
      }
      o.gameMix = v == "game";
      if (o.gameMix) {  // the game's rates unless given (options after --mix override them)
        o.rate = 5.9;
        o.chatSeconds = 3.2;
      }
      continue;
    }
    double n = 0;
    bool numeric = ParseNumber(v, n) && n >= 0;
    if (a == "--server") {
      o.servers.clear();
      for (auto& one : SplitCommas(v)) {
        std::string h;
        uint16_t port = 0;
        ENetAddress addr{};
        if (!wire::ParseHostPort(one, h, port) || enet_address_set_host_ip(&addr, h.c_str()) != 0) {
          std::fprintf(stderr, "pelangi-load: --server needs HOST:PORT (an IP address), not '%s'\n",
                       one.c_str());
          return 2;
        }
        addr.port = port;
        if (o.servers.empty()) o.host = h, o.port = port;
        o.servers.push_back(addr);
      }
      continue;
    }
    if (a == "--server-pid") {
      for (auto& one : SplitCommas(v)) {
        double pid = 0;
        if (!ParseNumber(one, pid) || pid < 1) {
          std::fprintf(stderr, "pelangi-load: --server-pid needs process ids, not '%s'\n",
                       v.c_str());
          return 2;
        }
        o.serverPids.push_back(int(pid));
      }
      o.serverPid = o.serverPids.front();
      continue;
    }
    if (!numeric) {
      std::fprintf(stderr, "pelangi-load: %s needs a number, not '%s'\n%s", a.c_str(), v.c_str(),
                   kUsage);
      return 2;
    }
    if (a == "--clients")
      o.clients = int(n);
    else if (a == "--seconds")
      o.seconds = n;
    else if (a == "--warmup")
      o.warmup = n;
    else if (a == "--threads")
      o.threads = int(n);
    else if (a == "--room-size")
      o.roomSize = std::max(1, int(n));
    else if (a == "--rate")
      o.rate = std::max(0.1, n);
    else if (a == "--chat-seconds")
      o.chatSeconds = std::max(0.1, n);
    else if (a == "--per-address")
      o.perAddress = std::max(1, int(n));
    else if (a == "--fuzzers")
      o.fuzzers = int(n);
    else if (a == "--flood")
      o.flood = int(n);
    else if (a == "--greedy")
      o.greedy = int(n);
    else if (a == "--prop-abusers")
      o.propAbusers = int(n);
    else if (a == "--call-abusers")
      o.callAbusers = int(n);
    else if (a == "--vehicle-rate")
      o.vehicleRate = n;
    else if (a == "--ghosts")
      o.ghosts = int(n);
    else if (a == "--cross-buffer")
      o.crossBuffer = int(n);
    else if (a == "--list-flood")
      o.listFlood = int(n);
    else if (a == "--chat-flood")
      o.chatFlood = int(n);
    else if (a == "--guessers")
      o.guessers = int(n);
    else if (a == "--reconnectors")
      o.reconnectors = int(n);
    else if (a == "--after-seconds")
      o.afterSeconds = n;
    else {
      std::fprintf(stderr, "pelangi-load: unknown option '%s'\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  if (o.servers.empty()) {
    ENetAddress a{};
    enet_address_set_host_ip(&a, o.host.c_str());
    a.port = o.port;
    o.servers.push_back(a);
  }
  o.loopback = o.host.rfind("127.", 0) == 0;
  if (o.clients < 1 || o.seconds <= 0) {
    std::fprintf(stderr, "pelangi-load: --clients and --seconds must be positive\n");
    return 2;
  }
  if (!wire::StartEnet()) {
    std::fprintf(stderr, "pelangi-load: the network library could not start\n");
    return 1;
  }
  int threads = o.threads > 0 ? o.threads : std::clamp((o.clients + 249) / 250, 1, 8);
  std::vector<std::array<std::atomic<int64_t>, 256>> sent(static_cast<size_t>(o.clients));
  for (auto& row : sent)
    for (auto& slot : row) slot.store(0);
  g_sent = &sent;
  std::vector<std::atomic<int>> roomPlayers(size_t(o.clients / std::max(1, o.roomSize) + 1));
  for (auto& n : roomPlayers) n.store(0);
  g_roomPlayers = &roomPlayers;

  std::vector<ThreadResult> results(static_cast<size_t>(threads));
  std::vector<std::thread> pool;
  int per = (o.clients + threads - 1) / threads;
  for (int t = 0, first = 0; t < threads && first < o.clients; ++t, first += per)
    pool.emplace_back(RunThread, std::cref(o), first, std::min(per, o.clients - first),
                      std::ref(results[size_t(t)]));

  for (int f = 0; f < o.fuzzers; ++f) pool.emplace_back(RunFuzzer, std::cref(o), f);
  if (o.flood > 0) pool.emplace_back(RunFlood, std::cref(o), o.flood);
  const long rssStart = o.serverPid ? ProcessRssKb(o.serverPid) : -1;
  std::atomic<long> rssPeak{rssStart};
  std::atomic<bool> sampling{o.serverPid > 0};
  std::thread sampler([&] {
    while (sampling.load()) {
      rssPeak.store(std::max(rssPeak.load(), ProcessRssKb(o.serverPid)));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  for (int g = 0; g < o.greedy; ++g) pool.emplace_back(RunGreedy, std::cref(o), g);
  const bool limitsAbuse = o.ghosts + o.crossBuffer + o.listFlood + o.chatFlood + o.guessers +
                         o.reconnectors > 0;
  ProbeResult probe;
  for (int g = 0; g < o.ghosts; ++g) pool.emplace_back(RunGhosts, std::cref(o), g);
  for (int g = 0; g < o.crossBuffer; ++g) pool.emplace_back(RunCrossBuffer, std::cref(o), g);
  for (int g = 0; g < o.listFlood; ++g) pool.emplace_back(RunListFlood, std::cref(o), g);
  for (int g = 0; g < o.chatFlood; ++g) pool.emplace_back(RunChatFlood, std::cref(o), g);
  for (int g = 0; g < o.guessers; ++g) pool.emplace_back(RunGuesser, std::cref(o), g);
  if (o.reconnectors > 0) pool.emplace_back(RunReconnectors, std::cref(o), o.reconnectors);
  if (limitsAbuse) pool.emplace_back(RunBystander, std::cref(o), std::ref(probe));
  if (o.propAbusers + o.callAbusers > 0) pool.emplace_back(RunAbusers, std::cref(o));
  std::fprintf(stderr, "pelangi-load: %d clients on %d threads against %s:%u%s\n", o.clients,
               threads, o.host.c_str(), unsigned(o.port),
               o.loopback ? " from many 127.x addresses" : "");
  // Measure once everybody is in a room (or 60 s have passed), after the warm-up on top.
  auto joinStart = Clock::now();
  int lastShown = -1;
  while (g_inRoom.load() < o.clients && Clock::now() - joinStart < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int now = g_inRoom.load();
    if (now / 250 != lastShown / 250)
      std::fprintf(stderr, "pelangi-load: %d of %d in rooms\n", now, o.clients);
    lastShown = now;
  }
  std::fprintf(stderr, "pelangi-load: %d in rooms after %.1f s; warm-up %.0f s\n", g_inRoom.load(),
               std::chrono::duration<double>(Clock::now() - joinStart).count(), o.warmup);
  std::this_thread::sleep_for(std::chrono::duration<double>(o.warmup));
  double serverCpu0 = o.serverPid ? ProcessCpuSeconds(o.serverPid) : -1;
  double serverSys0 = o.serverPid ? ProcessSystemSeconds(o.serverPid) : -1;
  std::vector<double> pidCpu0;
  std::map<std::string, double> threadCpu0;
  for (int pid : o.serverPids) {
    pidCpu0.push_back(ProcessCpuSeconds(pid));
    for (auto& [k, v] : RoomThreadCpuSeconds(pid)) threadCpu0[k] = v;
  }
  double selfCpu0 = SelfCpuSeconds();
  auto t0 = Clock::now();
  g_measuring = true;
  for (double left = o.seconds; left > 0; left -= 5) {
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(5.0, left)));
    std::fprintf(stderr, "pelangi-load: %.0f s of %.0f measured\n",
                 std::min(o.seconds, o.seconds - left + 5), o.seconds);
  }
  g_measuring = false;
  double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  double serverCpu1 = o.serverPid ? ProcessCpuSeconds(o.serverPid) : -1;
  double serverSys1 = o.serverPid ? ProcessSystemSeconds(o.serverPid) : -1;
  // Per process and per room thread, as JSON members.
  std::string perProcess, perThread;
  double totalCpu = 0;
  for (size_t k = 0; k < o.serverPids.size(); ++k) {
    double pct = 100.0 * (ProcessCpuSeconds(o.serverPids[k]) - pidCpu0[k]) / std::max(1e-9, 
        std::chrono::duration<double>(Clock::now() - t0).count());
    totalCpu += pct;
    char one[96];
    std::snprintf(one, sizeof one, "%s\"%d\":%.1f", perProcess.empty() ? "" : ",",
                  o.serverPids[k], pct);
    perProcess += one;
    for (auto& [name, v] : RoomThreadCpuSeconds(o.serverPids[k])) {
      auto was = threadCpu0.find(name);
      if (was == threadCpu0.end()) continue;
      double tp = 100.0 * (v - was->second) /
                  std::chrono::duration<double>(Clock::now() - t0).count();
      std::snprintf(one, sizeof one, "%s\"%s\":%.1f", perThread.empty() ? "" : ",",
                    name.c_str(), tp);
      perThread += one;
    }
  }
  double selfCpu1 = SelfCpuSeconds();
  // The lobbies' lists, while everybody is still in (give the lists' gathering a moment first).
  std::string listsJson;
  bool listsMatch = true;
  if (o.checkLists) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int expectedRooms = 0, expectedPlayers = 0;
    for (auto& n : roomPlayers) expectedRooms += n.load() > 0, expectedPlayers += std::max(0, n.load());
    for (auto& [lobby, l] : ReadLobbyLists(o)) {
      listsMatch = listsMatch && l.rooms == expectedRooms && l.players == expectedPlayers;
      char one[200];
      std::snprintf(one, sizeof one,
                    "%s\"%s\":{\"rooms\":%d,\"players\":%d,\"expectedRooms\":%d,\"expectedPlayers\":%d}",
                    listsJson.empty() ? "" : ",", lobby.c_str(), l.rooms, l.players, expectedRooms,
                    expectedPlayers);
      listsJson += one;
      if (l.rooms != expectedRooms || l.players != expectedPlayers)
        std::fprintf(stderr, "pelangi-load: lobby %s lists %d rooms with %d players, not %d with %d\n",
                     lobby.c_str(), l.rooms, l.players, expectedRooms, expectedPlayers);
    }
  }
  g_stop = true;
  for (auto& th : pool) th.join();
  sampling = false;
  sampler.join();
  long rssAfter = -1;
  if (o.serverPid && (o.greedy > 0 || limitsAbuse)) {
    // The rooms go when their players leave (or their inactive seats run out).
    std::this_thread::sleep_for(std::chrono::duration<double>(limitsAbuse ? o.afterSeconds : 3.0));
    rssAfter = ProcessRssKb(o.serverPid);
  }
  std::sort(probe.visitMs.begin(), probe.visitMs.end());
  std::sort(probe.listedRooms.begin(), probe.listedRooms.end());
  auto probeAt = [](const std::vector<float>& v, double p) {
    return v.empty() ? -1.0 : double(v[std::min(v.size() - 1, size_t(p * double(v.size())))]);
  };
  for (size_t k = 0; k < probe.errors.size() && k < 5; ++k)
    std::fprintf(stderr, "pelangi-load: bystander: %s\n", probe.errors[k].c_str());

  std::vector<float> lat;
  uint64_t bytes = 0, datagrams = 0, streams = 0, chats = 0, errors = 0, lost = 0;
  uint64_t foreignCalls = 0, steering = 0;
  int inRoom = 0, connected = 0;
  for (auto& r : results) {
    lat.insert(lat.end(), r.latencyUs.begin(), r.latencyUs.end());
    bytes += r.receivedBytesEnd - r.receivedBytesStart;
    datagrams += r.receivedDatagramsEnd - r.receivedDatagramsStart;
    streams += r.streamsReceived;
    lost += r.recordsLost;
    chats += r.chatsReceived;
    errors += r.errors;
    foreignCalls += r.foreignCalls;
    steering += r.steering;
    inRoom += r.inRoom;
    connected += r.connected;
    for (auto& e : r.errorSamples) std::fprintf(stderr, "pelangi-load: error: %s\n", e.c_str());
  }
  // Per worker: the clients that ended there and their relay latency.
  std::map<std::string, std::vector<float>> byWorker;
  std::map<std::string, int> clientsByWorker, disconnectedByWorker, silentByWorker;
  std::map<std::string, uint64_t> lostByWorker;
  for (auto& r : results) {
    for (auto& [w, v] : r.latencyByWorker) byWorker[w].insert(byWorker[w].end(), v.begin(), v.end());
    for (auto& [w, n] : r.clientsByWorker) clientsByWorker[w] += n;
    for (auto& [w, n] : r.disconnectedByWorker) disconnectedByWorker[w] += n, clientsByWorker[w] += 0;
    for (auto& [w, n] : r.silentByWorker) silentByWorker[w] += n;
    for (auto& [w, n] : r.lostByWorker) lostByWorker[w] += n;
  }
  std::string perWorker;
  if (!(clientsByWorker.size() == 1 && clientsByWorker.begin()->first.empty())) {
    for (auto& [w, n] : clientsByWorker) {
      auto& v = byWorker[w];
      std::sort(v.begin(), v.end());
      auto at = [&](double p) {
        return v.empty() ? -1.0 : double(v[std::min(v.size() - 1, size_t(p * double(v.size())))]) / 1000.0;
      };
      Histogram h;
      for (float us : v) h.Add(us);
      char one[320];
      std::snprintf(one, sizeof one,
                    "%s\"%s\":{\"clients\":%d,\"disconnected\":%d,\"silent\":%d,"
                    "\"recordsLost\":%llu,\"latencyMsP50\":%.3f,\"latencyMsP99\":%.3f,"
                    "\"latencyHistogram\":",
                    perWorker.empty() ? "" : ",", w.empty() ? "lobby" : w.c_str(), n,
                    disconnectedByWorker[w], silentByWorker[w],
                    (unsigned long long)lostByWorker[w], at(0.5), at(0.99));
      perWorker += one + h.Json() + "}";
    }
  }
  char abuse[320];
  std::snprintf(abuse, sizeof abuse,
                "\"propAbusers\":%d,\"callAbusers\":%d,\"abuseSent\":%llu,\"abuseRefused\":%llu,"
                "\"abuseSessionsDropped\":%llu,\"foreignCalls\":%llu,\"steeringReceived\":%llu",
                o.propAbusers, o.callAbusers, (unsigned long long)g_abuseSent.load(),
                (unsigned long long)g_abuseRefused.load(), (unsigned long long)g_abuseSessions.load(),
                (unsigned long long)foreignCalls, (unsigned long long)steering);
  std::sort(lat.begin(), lat.end());
  Histogram latencyHistogram;
  for (float us : lat) latencyHistogram.Add(us);
  auto pct = [&](double p) {
    return lat.empty()
               ? -1.0
               : double(lat[std::min(lat.size() - 1, size_t(p * double(lat.size())))]) / 1000.0;
  };
  double serverCpuPct =
      serverCpu0 >= 0 && serverCpu1 >= 0 ? 100.0 * (serverCpu1 - serverCpu0) / elapsed : -1;
  std::printf(
      "{\"mix\":\"%s\",\"clients\":%d,\"connected\":%d,\"inRoom\":%d,\"roomSize\":%d,\"rate\":%.1f,\"seconds\":%."
      "1f,"
      "\"serverCpuPercentOfOneCore\":%.1f,\"serverSystemPercentOfOneCore\":%.1f,"
      "\"recordsLost\":%llu,\"recordsLostPercent\":%.3f,\"loadToolCpuPercent\":%.1f,\"latencyMsP50\":%.3f,"
      "\"latencyMsP99\":%.3f,"
      "\"latencyMsMax\":%.3f,\"latencySamples\":%zu,\"bytesPerSecondReceivedPerClient\":%.0f,"
      "\"datagramsPerSecondReceivedPerClient\":%.1f,"
      "\"streamsPerSecondReceivedPerClient\":%.1f,\"chatCallsReceived\":%llu,\"errors\":%llu,"
      "\"fuzzers\":%d,\"fuzzSessions\":%llu,\"fuzzMessages\":%llu,\"floodHandshakes\":%llu,"
      "\"serverCpuPercentTotal\":%.1f,\"serverCpuPercentByProcess\":{%s},"
      "\"roomThreadCpuPercent\":{%s},\"workers\":{%s},"
      "\"greedy\":%d,\"greedyCalls\":%llu,\"greedyRefused\":%llu,\"greedyReplays\":%llu,"
      "\"serverRssKbStart\":%ld,\"serverRssKbPeak\":%ld,\"serverRssKbAfter\":%ld,%s,"
      "\"limits\":{\"ghosts\":%d,\"crossBuffer\":%d,\"listFlood\":%d,\"chatFlood\":%d,"
      "\"guessers\":%d,\"reconnectors\":%d,\"accepted\":%llu,\"refused\":%llu,"
      "\"cracked\":%llu,\"bystanderVisits\":%zu,\"bystanderErrors\":%zu,"
      "\"bystanderVisitMsP50\":%.1f,\"bystanderVisitMsP99\":%.1f,"
      "\"bystanderListedRoomsP50\":%.0f},\"roomPrefix\":\"%s\",\"lists\":{%s},\"listsMatch\":%s,"
      "\"latencyHistogram\":%s}\n",
      o.gameMix ? "game" : "landed", o.clients, connected, inRoom, o.roomSize, o.rate, elapsed,
      serverCpuPct,
      serverSys0 >= 0 && serverSys1 >= 0 ? 100.0 * (serverSys1 - serverSys0) / elapsed : -1,
      (unsigned long long)lost, 100.0 * double(lost) / double(std::max<uint64_t>(1, lost + streams)),
      100.0 * (selfCpu1 - selfCpu0) / elapsed, pct(0.5), pct(0.99),
      lat.empty() ? -1.0 : double(lat.back()) / 1000.0, lat.size(),
      double(bytes) / elapsed / std::max(1, inRoom),
      double(datagrams) / elapsed / std::max(1, inRoom),
      double(streams) / elapsed / std::max(1, inRoom), (unsigned long long)chats,
      (unsigned long long)errors, o.fuzzers, (unsigned long long)g_fuzzSessions.load(),
      (unsigned long long)g_fuzzMessages.load(), (unsigned long long)g_floodHandshakes.load(),
      totalCpu, perProcess.c_str(), perThread.c_str(), perWorker.c_str(), o.greedy,
      (unsigned long long)g_greedyCalls.load(), (unsigned long long)g_greedyRefused.load(),
      (unsigned long long)g_greedyReplays.load(), rssStart, rssPeak.load(), rssAfter,
      abuse, o.ghosts, o.crossBuffer, o.listFlood, o.chatFlood, o.guessers, o.reconnectors,
      (unsigned long long)g_abuse.accepted.load(), (unsigned long long)g_abuse.refused.load(),
      (unsigned long long)g_abuse.cracked.load(), probe.visitMs.size(), probe.errors.size(),
      probeAt(probe.visitMs, 0.5), probeAt(probe.visitMs, 0.99), probeAt(probe.listedRooms, 0.5),
      o.roomPrefix.c_str(), listsJson.c_str(), listsMatch ? "true" : "false",
      latencyHistogram.Json().c_str());
  return errors > 0 || !probe.errors.empty() ? 1 : 0;
}
