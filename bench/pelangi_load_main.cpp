// pelangi-load: simulated players against a running room service.
//
//   pelangi-load --server HOST:PORT[,HOST:PORT...] --clients N --seconds S
//                [--server-pid PID[,PID...]] [--threads T] [--room-size 16] [--rate 10]
//                [--chat-seconds 10] [--warmup 3] [--per-address 32] [--fuzzers F] [--flood N]
//                [--greedy G] [--mix landed|game] [--vehicle-rate 5.3]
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
#include <dirent.h>
#include <enet/enet.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "protocol/defaults.h"
#include "protocol/enet_start.h"
#include "protocol/stream_record.h"
#include "protocol/wire.h"

using namespace pelangi;
using wire::Msg;
using wire::Reader;
using wire::Writer;

namespace {

using Clock = std::chrono::steady_clock;
int64_t NowNs() {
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
  bool loopback = false;  // the server is on 127.0.0.0/8: spread over source addresses
  bool gameMix = false;   // the game's records and calls instead of the one 6-value record
  double vehicleRate = 5.3;
};

// The n-th source address of the spread: 127.1.0.1 and up (the load tool's players), or 127.2...
// for the hostile clients. Anywhere else the system picks.
ENetAddress SourceAddress(const Options& o, int n, int range = 1) {
  ENetAddress a{};
  a.host = ENET_HOST_ANY;
  a.port = 0;
  if (o.loopback) {
    std::string ip = "127." + std::to_string(range) + "." + std::to_string((n + 1) / 256) + "." +
                     std::to_string((n + 1) % 256);
    enet_address_set_host_ip(&a, ip.c_str());
  }
  return a;
}

ENetHost* MakeHost(const Options& o, int addressIndex, size_t peers, int range = 1) {
  ENetAddress bind = SourceAddress(o, addressIndex, range);
  ENetHost* h = enet_host_create(o.loopback ? &bind : nullptr, peers, wire::kChannelCount, 0, 0);
  if (h) {
    enet_socket_set_option(h->socket, ENET_SOCKOPT_RCVBUF, 1 << 20);
    enet_socket_set_option(h->socket, ENET_SOCKOPT_SNDBUF, 1 << 20);
  }
  return h;
}

// Waits up to ms for any of the hosts' sockets to become readable.
void WaitAny(const std::vector<ENetHost*>& hosts, int ms) {
  std::vector<pollfd> fds;
  for (ENetHost* h : hosts) fds.push_back({h->socket, POLLIN, 0});
  poll(fds.data(), fds.size(), ms);
}

// Send times of every client's last 256 records, by client index and sequence number.
std::vector<std::array<std::atomic<int64_t>, 256>>* g_sent = nullptr;
std::atomic<bool> g_measuring{false};
std::atomic<bool> g_stop{false};
std::atomic<int> g_inRoom{0};

enum class Phase { Connecting, Hello, Joining, Creating, InRoom, Gone };

struct Sim {
  int index = 0;
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  Phase phase = Phase::Connecting;
  std::string room;
  int viewId = 0;
  uint8_t seq = 0, vehicleSeq = 0;
  double studentDue = 0, vehicleDue = 0;  // records owed, for rates under the tick's
  int calls = 0;
  int64_t nextSend = 0, nextChat = 0;
  int64_t retryJoinAt = 0;  // a joiner that came before its room waits and tries again
  int joinAttempts = 0;
  bool creating = false;    // what to ask again after a redirect
  int redirects = 0;
  std::string worker;       // where it ended up ("HOST:PORT"); empty: its first server
  std::unordered_map<int, wire::Layout> layouts;  // of the others' views, as the server relayed
};

// The record every player streams: steer, accell, jump, grounded, position, rotation.
const wire::Layout& PlayerLayout() {
  static const wire::Layout l = wire::LayoutOf(
      {0.f, 0.f, false, false, glm::vec3(0), glm::quat(1, 0, 0, 0)});
  return l;
}

// The game's two records (--mix game).
const wire::Layout& StudentLayout() {
  static const wire::Layout l =
      wire::LayoutOf({0.f, 0.f, false, glm::vec3(0), glm::quat(1, 0, 0, 0)});
  return l;
}
const wire::Layout& VehicleLayout() {
  static const wire::Layout l =
      wire::LayoutOf({0.f, 0.f, 0.f, 0.f, glm::vec3(0), glm::quat(1, 0, 0, 0)});
  return l;
}

struct ThreadResult {
  std::vector<float> latencyUs;
  std::map<std::string, std::vector<float>> latencyByWorker;
  std::map<std::string, int> clientsByWorker;
  uint64_t receivedBytesStart = 0, receivedBytesEnd = 0;
  uint64_t receivedDatagramsStart = 0, receivedDatagramsEnd = 0;
  uint64_t streamsReceived = 0, chatsReceived = 0, errors = 0;
  int inRoom = 0, connected = 0;
  std::vector<std::string> errorSamples;
};

void Send(ENetPeer* peer, Writer& w, bool stream = false) {
  ENetPacket* p =
      enet_packet_create(w.bytes().data(), w.size(),
                         stream ? ENET_PACKET_FLAG_UNSEQUENCED : ENET_PACKET_FLAG_RELIABLE);
  if (enet_peer_send(peer, stream ? wire::kChannelStream : wire::kChannelReliable, p) < 0)
    enet_packet_destroy(p);
}

void Join(Sim& s) {
  Writer w(Msg::JoinRoom);
  w.Str(s.room);
  w.Str("");
  Send(s.peer, w);
  s.phase = Phase::Joining;
  s.creating = false;
}

void Create(Sim& s, const Options& o) {
  Writer w(Msg::CreateRoom);
  w.Str(s.room);
  w.VarU(uint32_t(o.roomSize));
  w.U8(wire::kFlagOpen | wire::kFlagVisible);
  w.VarU(0);
  w.Str("");
  w.Props({});
  w.VarU(0);
  Send(s.peer, w);
  s.phase = Phase::Creating;
  s.creating = true;
}

void RunThread(const Options& o, int first, int count, ThreadResult& out) {
  // One host (socket) per source address: clients first..first+count-1, per-address each.
  // Hosts follow the global blocks of per-address clients, so that two threads sharing a block
  // still keep it within per-address.
  std::vector<ENetHost*> hosts;
  int per = o.loopback ? std::max(1, o.perAddress) : count;
  int firstBlock = first / per;
  for (int b = firstBlock; b <= (first + count - 1) / per; ++b) {
    int from = std::max(first, b * per), to = std::min(first + count, (b + 1) * per);
    ENetHost* h = MakeHost(o, b, size_t(to - from));
    if (!h) {
      out.errors += count;
      out.errorSamples.push_back("cannot create a client host");
      for (ENetHost* made : hosts) enet_host_destroy(made);
      return;
    }
    hosts.push_back(h);
  }
  auto received = [&] {
    uint64_t n = 0;
    for (ENetHost* h : hosts) n += h->totalReceivedData;
    return n;
  };
  auto datagrams = [&] {
    uint64_t n = 0;
    for (ENetHost* h : hosts) n += h->totalReceivedPackets;
    return n;
  };
  std::vector<Sim> sims(static_cast<size_t>(count));
  // The game writes its records at 10 Hz and leaves some out; the landed scenario at `rate`.
  const double tickRate = o.gameMix ? 10.0 : o.rate;
  int64_t period = int64_t(1e9 / tickRate);
  int64_t chatPeriod = int64_t(o.chatSeconds * 1e9);
  int started = 0;
  int64_t nextConnect = NowNs();
  bool wasMeasuring = false;
  ENetEvent ev;
  auto error = [&](const std::string& e) {
    ++out.errors;
    if (out.errorSamples.size() < 5) out.errorSamples.push_back(e);
  };

  while (!g_stop.load(std::memory_order_relaxed)) {
    int64_t now = NowNs();
    // Connect in small batches so that the server's handshakes do not pile up.
    if (started < count && now >= nextConnect) {
      for (int k = 0; k < 25 && started < count; ++k, ++started) {
        Sim& s = sims[size_t(started)];
        s.index = first + started;
        s.room = "load-" + std::to_string(s.index / o.roomSize);
        s.host = hosts[size_t(s.index / per - firstBlock)];
        // A room's players start at the same lobby, so that its creator is there first.
        size_t lobby = size_t(s.index / o.roomSize) % o.servers.size();
        s.peer = enet_host_connect(s.host, &o.servers[lobby], wire::kChannelCount, 0);
        if (!s.peer) {
          s.phase = Phase::Gone;
          error("no peer slot");
          continue;
        }
        s.peer->data = &s;
      }
      nextConnect = now + 20'000'000;
    }
    bool measuring = g_measuring.load(std::memory_order_relaxed);
    if (measuring && !wasMeasuring) {
      out.receivedBytesStart = received();
      out.receivedDatagramsStart = datagrams();
    }
    wasMeasuring = measuring;

    WaitAny(hosts, 1);
    for (ENetHost* host : hosts) {
      int got = enet_host_service(host, &ev, 0);
      while (got > 0) {
        Sim* s = ev.peer ? static_cast<Sim*>(ev.peer->data) : nullptr;
        if (ev.type == ENET_EVENT_TYPE_CONNECT && s) {
          Writer w(Msg::Hello);
          w.U16(wire::kProtocolVersion);
          w.Str(build::kRoomsAppId);
          w.Str(build::kRoomsAppVersion);
          w.Str("bot" + std::to_string(s->index));
          Send(s->peer, w);
          s->phase = Phase::Hello;
        } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT && s) {
          if (s->phase != Phase::Gone) error("disconnected (" + std::to_string(ev.data) + ")");
          s->phase = Phase::Gone;
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE && s) {
          Reader r(ev.packet->data, ev.packet->dataLength);
          Msg type = Msg(r.U8());
          int64_t arrived = NowNs();
          switch (type) {
            case Msg::Welcome:
              if (s->redirects > 0 && s->creating)
                Create(*s, o);  // at the worker the lobby named: ask again
              else
                Join(*s);
              break;
            case Msg::Redirect: {
              r.U8();
              std::string where = r.Str(256), h;
              uint16_t port = 0;
              ENetAddress to{};
              if (!wire::ParseHostPort(where, h, port) ||
                  enet_address_set_host_ip(&to, h.c_str()) != 0 || ++s->redirects > 3) {
                error("bad redirect to '" + where + "'");
                break;
              }
              to.port = port;
              s->worker = where;
              ENetPeer* old = s->peer;
              old->data = nullptr;
              enet_peer_disconnect_now(old, 0);
              s->peer = enet_host_connect(host, &to, wire::kChannelCount, 0);
              if (!s->peer) {
                s->phase = Phase::Gone;
                error("no peer slot for the worker");
                break;
              }
              s->peer->data = s;
              s->phase = Phase::Connecting;
              break;
            }
            case Msg::OpFailed: {
              r.U8();
              int code = int(r.VarI());
              if (++s->joinAttempts > 20) {
                error("cannot enter room " + s->room + " (" + std::to_string(code) + ")");
                break;
              }
              if (code == ErrorCode::GameDoesNotExist)
                Create(*s, o);
              else if (code == ErrorCode::GameIdAlreadyExists)
                Join(*s);
              else
                error("join refused with " + std::to_string(code));
              break;
            }
            case Msg::Joined: {
              r.Str(1 << 16), r.VarU(), r.U8(), r.VarU();
              NetProperties p;
              r.Props(p, 1024, 1 << 16);
              uint32_t nk = r.Count(1024);
              for (uint32_t i = 0; i < nk; ++i) r.Str(1 << 16);
              r.VarU(), r.VarU(), r.U8();
              s->viewId = int(r.VarU());
              Writer w(Msg::Instantiate);
              w.VarU(uint32_t(s->viewId));
              w.Str("Siswa");
              w.Vec3({float(s->index), 0, 0});
              w.Quat(glm::quat(1, 0, 0, 0));
              w.VarU(0);
              w.U8(0);
              w.Values({});
              Send(s->peer, w);
              Writer l(Msg::StreamLayout);
              l.VarU(uint32_t(s->viewId));
              l.U8(0);
              wire::WriteLayout(l, o.gameMix ? StudentLayout() : PlayerLayout());
              Send(s->peer, l);
              if (o.gameMix) {  // and the vehicle it drives, the next id of its block
                Writer v(Msg::Instantiate);
                v.VarU(uint32_t(s->viewId + 1));
                v.Str("Vehicles/Mobil_0");
                v.Vec3({float(s->index), 0, 5});
                v.Quat(glm::quat(1, 0, 0, 0));
                v.VarU(0);
                v.U8(0);
                v.Values({});
                Send(s->peer, v);
                Writer vl(Msg::StreamLayout);
                vl.VarU(uint32_t(s->viewId + 1));
                vl.U8(0);
                wire::WriteLayout(vl, VehicleLayout());
                Send(s->peer, vl);
              }
              s->phase = Phase::InRoom;
              g_inRoom.fetch_add(1, std::memory_order_relaxed);
              s->nextSend = arrived + int64_t(double(s->index % 97) / 97 * double(period));
              s->nextChat = arrived + int64_t(double(s->index % 89) / 89 * double(chatPeriod));
              break;
            }
            case Msg::StreamLayout: {
              r.VarU();
              int viewId = int(r.VarU());
              r.U8();
              wire::Layout l;
              if (wire::ReadLayout(r, l)) s->layouts[viewId] = std::move(l);
              break;
            }
            case Msg::Stream: {
              uint32_t n = r.Count(4096);
              for (uint32_t i = 0; i < n && !r.failed(); ++i) {
                r.VarU();
                int viewId = int(r.VarU());
                uint8_t seq = wire::SeqOf(r.U8());
                auto layout = s->layouts.find(viewId);
                if (layout == s->layouts.end()) break;  // its announcement is still on the way
                std::vector<NetValue> values;
                if (!wire::ReadRecord(r, layout->second, values, 256) || values.size() < 5)
                  break;
                if (measuring) ++out.streamsReceived;
                const glm::vec3* pos = nullptr;
                for (auto& v : values)
                  if ((pos = std::get_if<glm::vec3>(&v))) break;
                // Latency from the student records (the vehicle's have their own numbering).
                if (o.gameMix && values.size() == 6) continue;
                if (!pos || !measuring) continue;
                size_t from = size_t(pos->x);
                if (from >= g_sent->size()) continue;
                int64_t sent = (*g_sent)[from][seq].load(std::memory_order_relaxed);
                if (sent > 0 && arrived >= sent) {
                  float us = float(double(arrived - sent) / 1000.0);
                  out.latencyUs.push_back(us);
                  out.latencyByWorker[s->worker].push_back(us);
                }
              }
              break;
            }
            case Msg::Rpc:
              ++out.chatsReceived;
              break;
            case Msg::Bye: {
              r.U8();
              error("server said: " + r.Str(1024));
              break;
            }
            case Msg::Refused: {
              r.U8(), r.VarU();
              error("refused: " + r.Str(1024));
              break;
            }
            default:
              break;
          }
          enet_packet_destroy(ev.packet);
        }
        got = enet_host_check_events(host, &ev);
      }
    }

    now = NowNs();
    for (Sim& s : sims) {
      if (s.retryJoinAt && now >= s.retryJoinAt && s.phase == Phase::Joining) {
        s.retryJoinAt = 0;
        Join(s);
      }
      if (s.phase != Phase::InRoom) continue;
      if (now >= s.nextSend) {
        s.nextSend += period;
        if (s.nextSend < now) s.nextSend = now + period;  // fell behind: skip, do not burst
        float t = float(double(now) * 1e-9);
        const glm::quat turn(std::cos(t / 2), 0.f, std::sin(t / 2), 0.f);
        if (!o.gameMix) {
          uint8_t seq = ++s.seq & wire::kSeqMask;
          Writer w(Msg::Stream);
          w.VarU(1);
          w.VarU(uint32_t(s.viewId));
          w.U8(wire::SeqByte(seq, 0));
          wire::WriteRecord(w, PlayerLayout(),
                            {std::sin(t),                         // steer
                             0.5f,                                // accell
                             false,                               // jump
                             true,                                // grounded
                             glm::vec3(float(s.index), 0.f, t),  // position (x names the sender)
                             turn});                              // rotation
          (*g_sent)[size_t(s.index)][seq].store(now, std::memory_order_relaxed);
          Send(s.peer, w, true);
        } else {
          // What is owed of each record this tick, in one datagram as the game batches them.
          s.studentDue += o.rate / tickRate;
          s.vehicleDue += o.vehicleRate / tickRate;
          const bool student = s.studentDue >= 1.0, vehicle = s.vehicleDue >= 1.0;
          if (student) s.studentDue -= 1.0;
          if (vehicle) s.vehicleDue -= 1.0;
          if (student || vehicle) {
            Writer w(Msg::Stream);
            w.VarU(uint32_t(student) + uint32_t(vehicle));
            if (student) {
              uint8_t seq = ++s.seq & wire::kSeqMask;
              w.VarU(uint32_t(s.viewId));
              w.U8(wire::SeqByte(seq, 0));
              wire::WriteRecord(w, StudentLayout(),
                                {std::sin(t), 1.f, false, glm::vec3(float(s.index), 0.f, t), turn});
              (*g_sent)[size_t(s.index)][seq].store(now, std::memory_order_relaxed);
            }
            if (vehicle) {
              uint8_t seq = ++s.vehicleSeq & wire::kSeqMask;
              w.VarU(uint32_t(s.viewId + 1));
              w.U8(wire::SeqByte(seq, 0));
              wire::WriteRecord(w, VehicleLayout(),
                                {std::sin(t), 0.7f, 0.f, 0.f,
                                 glm::vec3(float(s.index), 0.f, 5.f + 8.f * t), turn});
            }
            Send(s.peer, w, true);
          }
        }
      }
      if (now >= s.nextChat) {
        s.nextChat += chatPeriod;
        Writer w(Msg::Rpc);
        w.VarU(uint32_t(s.viewId));
        w.U8(uint8_t(o.gameMix ? RpcTarget::OthersBuffered : RpcTarget::AllBuffered));
        // The game's calls are short: a chat line now and then, dances, cards and part variants.
        switch (o.gameMix ? s.calls++ % 3 : 0) {
          case 0:
            w.Str("RPC_ChatPlayer");
            w.Values({std::string("halo dari bot") + std::to_string(s.index),
                      std::string("bot") + std::to_string(s.index)});
            break;
          case 1:
            w.Str("RPC_Dancing");
            w.Values({int32_t(1 + s.calls % 30)});
            break;
          default:
            w.Str("RPC_SetVariantState");
            w.Values({std::string("FrontBumper"), int32_t(s.calls % 3)});
            break;
        }
        Send(s.peer, w);
      }
    }
    for (ENetHost* host : hosts) enet_host_flush(host);
  }
  out.receivedBytesEnd = received();
  out.receivedDatagramsEnd = datagrams();
  for (Sim& s : sims) {
    out.connected += s.phase != Phase::Gone && s.phase != Phase::Connecting;
    out.inRoom += s.phase == Phase::InRoom;
    if (s.phase == Phase::InRoom) ++out.clientsByWorker[s.worker];
    if (s.peer && s.phase != Phase::Gone) enet_peer_disconnect_now(s.peer, 0);
  }
  for (ENetHost* host : hosts) {
    enet_host_flush(host);
    enet_host_destroy(host);
  }
}

// ---- hostile clients ------------------------------------------------------------------------

std::atomic<uint64_t> g_fuzzSessions{0}, g_fuzzMessages{0}, g_floodHandshakes{0};

void SendHello(ENetPeer* peer, const std::string& nick) {
  Writer w(Msg::Hello);
  w.U16(wire::kProtocolVersion);
  w.Str(build::kRoomsAppId);
  w.Str(build::kRoomsAppVersion);
  w.Str(nick);
  Send(peer, w);
}

// Connects, says hello, joins a players' room and sends malformed messages until dropped; then
// again. Each fuzzer uses its own source address.
void RunFuzzer(const Options& o, int index) {
  std::mt19937 rng(uint32_t(1234 + index));
  ENetHost* host = MakeHost(o, index, 1, 2);
  if (!host) return;
  ENetAddress addr{};
  enet_address_set_host_ip(&addr, o.host.c_str());
  addr.port = o.port;
  ENetPeer* peer = nullptr;
  bool inRoom = false;
  ENetEvent ev;
  while (!g_stop.load(std::memory_order_relaxed)) {
    if (!g_measuring.load(std::memory_order_relaxed)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (!peer) {
      peer = enet_host_connect(host, &addr, wire::kChannelCount, 0);
      inRoom = false;
    }
    WaitAny({host}, 1);
    int got = enet_host_service(host, &ev, 0);
    while (got > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) {
        SendHello(ev.peer, "fuzz" + std::to_string(index));
      } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        peer = nullptr;
        g_fuzzSessions.fetch_add(1, std::memory_order_relaxed);
      } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        Msg type = ev.packet->dataLength ? Msg(ev.packet->data[0]) : Msg(0);
        if (type == Msg::Welcome) {
          Writer w(Msg::JoinRoom);
          w.Str("load-0");
          w.Str("");
          Send(ev.peer, w);
        } else if (type == Msg::Joined || type == Msg::OpFailed) {
          inRoom = true;
        }
        enet_packet_destroy(ev.packet);
      }
      got = enet_host_check_events(host, &ev);
    }
    if (peer && inRoom) {
      // Truncated, oversized-count, unknown-type and random messages, a few per millisecond.
      for (int k = 0; k < 4; ++k) {
        std::vector<uint8_t> junk(1 + rng() % 48);
        for (auto& b : junk) b = uint8_t(rng());
        if (rng() % 2) junk[0] = uint8_t(1 + rng() % 23);  // a real type with a bad body
        ENetPacket* p = enet_packet_create(junk.data(), junk.size(), ENET_PACKET_FLAG_RELIABLE);
        if (enet_peer_send(peer, rng() % 2, p) < 0) enet_packet_destroy(p);
        g_fuzzMessages.fetch_add(1, std::memory_order_relaxed);
      }
    }
    enet_host_flush(host);
  }
  enet_host_destroy(host);
}

// Makes `count` connections at once (per-address each) and never says hello.
void RunFlood(const Options& o, int count) {
  int per = o.loopback ? std::max(1, o.perAddress) : count;
  std::vector<ENetHost*> hosts;
  for (int i = 0; i < count; i += per)
    if (ENetHost* h = MakeHost(o, i / per, size_t(std::min(per, count - i)), 3)) hosts.push_back(h);
  ENetAddress addr{};
  enet_address_set_host_ip(&addr, o.host.c_str());
  addr.port = o.port;
  std::vector<int> open(hosts.size(), 0);
  bool made = false;
  ENetEvent ev;
  while (!g_stop.load(std::memory_order_relaxed)) {
    if (!g_measuring.load(std::memory_order_relaxed)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    for (size_t h = 0; h < hosts.size(); ++h) {
      int cap = int(hosts[h]->peerCount);
      while (!made && open[h] < cap && enet_host_connect(hosts[h], &addr, wire::kChannelCount, 0)) {
        ++open[h];
        g_floodHandshakes.fetch_add(1, std::memory_order_relaxed);
      }
      if (!made) enet_host_flush(hosts[h]);
      int got = enet_host_service(hosts[h], &ev, 0);
      while (got > 0) {
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) --open[h];
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        got = enet_host_check_events(hosts[h], &ev);
      }
    }
    made = true;
    WaitAny(hosts, 1);
  }
  for (ENetHost* h : hosts) enet_host_destroy(h);
}

std::atomic<uint64_t> g_greedyCalls{0}, g_greedyRefused{0}, g_greedyReplays{0};

// One greedy player (peer 0) and two joiners (peers 1 and 2) on a source address of their own.
void RunGreedy(const Options& o, int index) {
  ENetHost* host = MakeHost(o, index, 3, 4);
  if (!host) return;
  ENetAddress addr{};
  enet_address_set_host_ip(&addr, o.host.c_str());
  addr.port = o.port;
  const std::string room = "greedy-" + std::to_string(index);
  const std::string payload(1000, 'g');
  struct Peer {
    ENetPeer* peer = nullptr;
    bool welcomed = false, inRoom = false;
    int viewId = 0;
    int64_t next = 0;  // sender: next call; joiners: next join or leave
  } peers[3];
  for (int k = 0; k < 3; ++k) {
    peers[k].peer = enet_host_connect(host, &addr, wire::kChannelCount, 0);
    if (peers[k].peer) peers[k].peer->data = &peers[k];
  }
  const int64_t callPeriod = 2'000'000;  // 500 calls a second
  int32_t n = 0;
  ENetEvent ev;
  auto joinOrCreate = [&](Peer& p, bool create) {
    Writer w(create ? Msg::CreateRoom : Msg::JoinRoom);
    w.Str(room);
    if (create) {
      w.VarU(16);
      w.U8(wire::kFlagOpen | wire::kFlagVisible);
      w.VarU(0);
      w.Str("");
      w.Props({});
      w.VarU(0);
    } else {
      w.Str("");
    }
    Send(p.peer, w);
  };
  while (!g_stop.load(std::memory_order_relaxed)) {
    WaitAny({host}, 1);
    int got = enet_host_service(host, &ev, 0);
    while (got > 0) {
      Peer* p = ev.peer ? static_cast<Peer*>(ev.peer->data) : nullptr;
      if (ev.type == ENET_EVENT_TYPE_CONNECT && p) {
        SendHello(ev.peer, "greedy" + std::to_string(index) + "_" + std::to_string(p - peers));
      } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT && p) {
        p->peer = nullptr;
      } else if (ev.type == ENET_EVENT_TYPE_RECEIVE && p) {
        Reader r(ev.packet->data, ev.packet->dataLength);
        const Msg type = Msg(r.U8());
        if (type == Msg::Welcome) {
          p->welcomed = true;
          if (p == &peers[0]) joinOrCreate(*p, true);
        } else if (type == Msg::Joined) {
          p->inRoom = true;
          if (p == &peers[0]) {
            r.Str(1 << 16), r.VarU(), r.U8(), r.VarU();
            NetProperties props;
            r.Props(props, 1024, 1 << 16);
            uint32_t nk = r.Count(1024);
            for (uint32_t i = 0; i < nk; ++i) r.Str(1 << 16);
            r.VarU(), r.VarU(), r.U8();
            p->viewId = int(r.VarU());
            Writer w(Msg::Instantiate);
            w.VarU(uint32_t(p->viewId));
            w.Str("Siswa");
            w.Vec3({0, 0, 0});
            w.Quat(glm::quat(1, 0, 0, 0));
            w.VarU(0);
            w.U8(0);
            w.Values({});
            Send(p->peer, w);
          } else {
            g_greedyReplays.fetch_add(1, std::memory_order_relaxed);
          }
          p->next = NowNs() + (p == &peers[0] ? 0 : 1'000'000'000);
        } else if (type == Msg::OpFailed && p != &peers[0]) {
          p->next = NowNs() + 200'000'000;  // the room is not there yet
        } else if (type == Msg::LeftRoom) {
          p->inRoom = false;
          p->next = NowNs() + 300'000'000;
        } else if (type == Msg::Refused) {
          g_greedyRefused.fetch_add(1, std::memory_order_relaxed);
        }
        enet_packet_destroy(ev.packet);
      }
      got = enet_host_check_events(host, &ev);
    }
    const int64_t now = NowNs();
    Peer& sender = peers[0];
    if (sender.peer && sender.inRoom && sender.viewId && g_measuring.load(std::memory_order_relaxed)) {
      for (int burst = 0; burst < 8 && now >= sender.next; ++burst) {
        sender.next += callPeriod;
        Writer w(Msg::Rpc);
        w.VarU(uint32_t(sender.viewId));
        w.U8(uint8_t(RpcTarget::OthersBuffered));
        w.Str("RPC_Greedy");
        w.Values({payload, ++n});
        Send(sender.peer, w);
        g_greedyCalls.fetch_add(1, std::memory_order_relaxed);
      }
      if (sender.next < now) sender.next = now;
    }
    for (int k = 1; k < 3; ++k) {
      Peer& j = peers[k];
      if (!j.peer || !j.welcomed || !sender.inRoom || now < j.next) continue;
      if (j.inRoom) {
        Writer w(Msg::LeaveRoom);
        w.U8(0);
        Send(j.peer, w);
        j.next = now + 5'000'000'000;  // until LeftRoom
      } else {
        joinOrCreate(j, false);
        j.next = now + 5'000'000'000;  // until Joined or OpFailed
      }
    }
    enet_host_flush(host);
  }
  // Leave for good, so the rooms go at once rather than after a player's inactive time.
  for (Peer& p : peers)
    if (p.peer) {
      Writer w(Msg::LeaveRoom);
      w.U8(0);
      Send(p.peer, w);
    }
  enet_host_flush(host);
  for (int i = 0; i < 50; ++i)  // half a second for the leaves to reach the server
    if (enet_host_service(host, &ev, 10) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
  for (Peer& p : peers)
    if (p.peer) enet_peer_disconnect_now(p.peer, 0);
  enet_host_flush(host);
  enet_host_destroy(host);
}

// Resident memory of a process in KiB, from /proc; -1 when it cannot be read.
long ProcessRssKb(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// CPU seconds (user + system) of a process, from /proc.
double ProcessCpuSeconds(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return -1;
  size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  std::vector<std::string> fields;
  while (rest >> field) fields.push_back(field);
  if (fields.size() < 13) return -1;
  double ticks = double(sysconf(_SC_CLK_TCK));
  return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;  // utime, stime
}

double SelfCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool ParseNumber(const std::string& s, double& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// CPU seconds of each room-service thread of a process (the server names them "rooms PORT").
std::map<std::string, double> RoomThreadCpuSeconds(int pid) {
  std::map<std::string, double> out;
  std::string dir = "/proc/" + std::to_string(pid) + "/task/";
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  double ticks = double(sysconf(_SC_CLK_TCK));
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream f(dir + e->d_name + "/stat");
    std::string stat;
    if (!std::getline(f, stat)) continue;
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string name = stat.substr(open + 1, close - open - 1);
    if (name.rfind("rooms ", 0) != 0) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string x; rest >> x;) fields.push_back(x);
    if (fields.size() < 13) continue;
    out[std::to_string(pid) + " " + name] = (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
  }
  closedir(d);
  return out;
}

const char* kUsage =
    "usage: pelangi-load --server HOST:PORT[,HOST:PORT...] --clients N --seconds S\n"
    "                    [--server-pid PID[,PID...]] [--threads T] [--room-size 16] [--rate 10]\n"
    "                    [--chat-seconds 10] [--warmup 3] [--per-address 32] [--fuzzers F]\n"
    "                    [--flood N] [--greedy G] [--mix landed|game] [--vehicle-rate 5.3]\n";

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
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "pelangi-load: %s needs a value\n%s", a.c_str(), kUsage);
      return 2;
    }
    const std::string& v = args[++i];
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
    else if (a == "--vehicle-rate")
      o.vehicleRate = n;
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
  g_stop = true;
  for (auto& th : pool) th.join();
  sampling = false;
  sampler.join();
  long rssAfter = -1;
  if (o.serverPid && o.greedy > 0) {
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the rooms go when their players leave
    rssAfter = ProcessRssKb(o.serverPid);
  }

  std::vector<float> lat;
  uint64_t bytes = 0, datagrams = 0, streams = 0, chats = 0, errors = 0;
  int inRoom = 0, connected = 0;
  for (auto& r : results) {
    lat.insert(lat.end(), r.latencyUs.begin(), r.latencyUs.end());
    bytes += r.receivedBytesEnd - r.receivedBytesStart;
    datagrams += r.receivedDatagramsEnd - r.receivedDatagramsStart;
    streams += r.streamsReceived;
    chats += r.chatsReceived;
    errors += r.errors;
    inRoom += r.inRoom;
    connected += r.connected;
    for (auto& e : r.errorSamples) std::fprintf(stderr, "pelangi-load: error: %s\n", e.c_str());
  }
  // Per worker: the clients that ended there and their relay latency.
  std::map<std::string, std::vector<float>> byWorker;
  std::map<std::string, int> clientsByWorker;
  for (auto& r : results) {
    for (auto& [w, v] : r.latencyByWorker) byWorker[w].insert(byWorker[w].end(), v.begin(), v.end());
    for (auto& [w, n] : r.clientsByWorker) clientsByWorker[w] += n;
  }
  std::string perWorker;
  if (!(clientsByWorker.size() == 1 && clientsByWorker.begin()->first.empty())) {
    for (auto& [w, n] : clientsByWorker) {
      auto& v = byWorker[w];
      std::sort(v.begin(), v.end());
      auto at = [&](double p) {
        return v.empty() ? -1.0 : double(v[std::min(v.size() - 1, size_t(p * double(v.size())))]) / 1000.0;
      };
      char one[160];
      std::snprintf(one, sizeof one,
                    "%s\"%s\":{\"clients\":%d,\"latencyMsP50\":%.3f,\"latencyMsP99\":%.3f}",
                    perWorker.empty() ? "" : ",", w.empty() ? "lobby" : w.c_str(), n, at(0.5),
                    at(0.99));
      perWorker += one;
    }
  }
  std::sort(lat.begin(), lat.end());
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
      "\"serverCpuPercentOfOneCore\":%.1f,\"loadToolCpuPercent\":%.1f,\"latencyMsP50\":%.3f,"
      "\"latencyMsP99\":%.3f,"
      "\"latencyMsMax\":%.3f,\"latencySamples\":%zu,\"bytesPerSecondReceivedPerClient\":%.0f,"
      "\"datagramsPerSecondReceivedPerClient\":%.1f,"
      "\"streamsPerSecondReceivedPerClient\":%.1f,\"chatCallsReceived\":%llu,\"errors\":%llu,"
      "\"fuzzers\":%d,\"fuzzSessions\":%llu,\"fuzzMessages\":%llu,\"floodHandshakes\":%llu,"
      "\"serverCpuPercentTotal\":%.1f,\"serverCpuPercentByProcess\":{%s},"
      "\"roomThreadCpuPercent\":{%s},\"workers\":{%s},"
      "\"greedy\":%d,\"greedyCalls\":%llu,\"greedyRefused\":%llu,\"greedyReplays\":%llu,"
      "\"serverRssKbStart\":%ld,\"serverRssKbPeak\":%ld,\"serverRssKbAfter\":%ld}\n",
      o.gameMix ? "game" : "landed", o.clients, connected, inRoom, o.roomSize, o.rate, elapsed,
      serverCpuPct,
      100.0 * (selfCpu1 - selfCpu0) / elapsed, pct(0.5), pct(0.99),
      lat.empty() ? -1.0 : double(lat.back()) / 1000.0, lat.size(),
      double(bytes) / elapsed / std::max(1, inRoom),
      double(datagrams) / elapsed / std::max(1, inRoom),
      double(streams) / elapsed / std::max(1, inRoom), (unsigned long long)chats,
      (unsigned long long)errors, o.fuzzers, (unsigned long long)g_fuzzSessions.load(),
      (unsigned long long)g_fuzzMessages.load(), (unsigned long long)g_floodHandshakes.load(),
      totalCpu, perProcess.c_str(), perThread.c_str(), perWorker.c_str(), o.greedy,
      (unsigned long long)g_greedyCalls.load(), (unsigned long long)g_greedyRefused.load(),
      (unsigned long long)g_greedyReplays.load(), rssStart, rssPeak.load(), rssAfter);
  return errors > 0 ? 1 : 0;
}
