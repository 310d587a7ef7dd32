// The players: each joins its room (the first in makes it), instantiates its student (and, in the
// game mix, its vehicle) and streams records and sends calls until the tool stops.
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>

#include "bench/load/load_common.h"
#include "protocol/defaults.h"
#include "protocol/link_crypto.h"
#include "protocol/stream_record.h"

namespace pelangi::load {

using wire::Msg;
using wire::Reader;
using wire::Writer;

namespace {

// Each thread simulates a block of clients in one loop: it connects them in batches, handles what
// their sockets received, then sends whatever records and calls are due. A client is a Sim, found
// from an ENet event through the peer's data pointer, and its phase moves from Connecting through
// Hello and Joining or Creating to InRoom, the phase in which it sends. A redirect takes it back
// to Connecting at another server. Latency is found by storing each record's send time in g_sent,
// shared by the threads, and looking it up when another client receives the record.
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
  int64_t lastRecordAt = 0;  // when a record of another player last came
  std::string worker;       // where it ended up ("HOST:PORT"); empty: its first server
  std::unordered_map<int, wire::Layout> layouts;  // of the others' views, as the server relayed
  std::unordered_map<int, uint8_t> lastSeq;        // of the others' views, the newest record seen
  // --sealed: the player's token and the keys that go with it; the link of its connection.
  std::vector<uint8_t> token;
  connect::Key up{}, down{};
  std::unique_ptr<connect::LinkCrypto> link;
};

// What a player sends, sealed when its link is.
void SimSend(Sim& s, Writer& w, bool stream = false) {
  if (!s.link) return Send(s.peer, w, stream);
  std::vector<uint8_t> sealed;
  s.link->Seal(stream ? wire::kChannelStream : wire::kChannelReliable, w.bytes().data(), w.size(),
               sealed);
  ENetPacket* p = enet_packet_create(sealed.data(), sealed.size(),
                                     stream ? ENET_PACKET_FLAG_UNSEQUENCED : ENET_PACKET_FLAG_RELIABLE);
  if (enet_peer_send(s.peer, stream ? wire::kChannelStream : wire::kChannelReliable, p) < 0)
    enet_packet_destroy(p);
}

// The record every player streams: steer, accell, jump, grounded, position, rotation.
const wire::Layout& PlayerLayout() {
  // The values are samples whose types and order define the layout. A local static is initialised
  // once even when several threads arrive together, and is only read after that.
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
  // Six values against the student record's five; the receiving side tells the two apart by that
  // count.
  static const wire::Layout l =
      wire::LayoutOf({0.f, 0.f, 0.f, 0.f, glm::vec3(0), glm::quat(1, 0, 0, 0)});
  return l;
}

void Join(Sim& s) {
  Writer w(Msg::JoinRoom);
  w.Str(s.room);
  w.Str("");
  SimSend(s, w);
  s.phase = Phase::Joining;
  s.creating = false;
}

void Create(Sim& s, const Options& o) {
  Writer w(Msg::CreateRoom);
  w.Str(s.room);
  // Room for the hostile players too, when there are any: they join the players' rooms.
  w.VarU(uint32_t(o.roomSize + (o.propAbusers + o.callAbusers > 0 ? 2 : 0)));
  w.U8(wire::kFlagOpen | wire::kFlagVisible);
  w.VarU(0);
  w.Str("");
  w.Props({});
  w.VarU(0);
  SimSend(s, w);
  s.phase = Phase::Creating;
  s.creating = true;
}

}  // namespace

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
      // At most a few handshakes in flight per thread: the server keeps only a few connections
      // that have not said hello yet per address (and in all), and drops the oldest past that.
      int inFlight = 0;
      for (int k = 0; k < started; ++k)
        inFlight += sims[size_t(k)].phase == Phase::Connecting || sims[size_t(k)].phase == Phase::Hello;
      for (int k = inFlight; k < 12 && started < count; ++k, ++started) {
        Sim& s = sims[size_t(started)];
        s.index = first + started;
        s.room = o.roomPrefix + "load-" + std::to_string(s.index / o.roomSize);
        s.host = hosts[size_t(s.index / per - firstBlock)];
        // A room's players start at the same lobby, so that its creator is there first.
        size_t lobby = size_t(s.index / o.roomSize) % o.servers.size();
        if (o.sealKey) {  // a pass as the account service would make it, for that lobby
          char ip[64] = "?";
          enet_address_get_host_ip(&o.servers[lobby], ip, sizeof ip);
          connect::ConnectClaims c;
          c.playerId = "load" + std::to_string(s.index);
          c.displayName = "bot" + std::to_string(s.index);
          c.service = std::string(ip) + ":" + std::to_string(o.servers[lobby].port);
          c.expiresMs = connect::UnixMs() + 3'600'000;
          c.clientToServer = s.up = connect::RandomKey();
          c.serverToClient = s.down = connect::RandomKey();
          s.token = connect::SealToken(*o.sealKey, c);
        }
        s.peer = enet_host_connect(s.host, &o.servers[lobby], wire::kChannelCount, 0);
        if (!s.peer) {
          s.phase = Phase::Gone;
          error("no peer slot");
          continue;
        }
        s.peer->data = &s;
        // The game's time-outs (platform/multiplayer/transport.cpp): a player whose server is
        // gone learns it within seconds.
        enet_peer_timeout(s.peer, 0, 4000, 15000);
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
          w.VarU(s->token.size());  // none: a guest, where the server admits them
          w.Raw(s->token.data(), s->token.size());
          uint8_t salt[connect::kSaltBytes];
          if (!s->token.empty()) {
            connect::LinkCrypto::RandomSalt(salt);
            w.Raw(salt, sizeof salt);
          }
          s->link.reset();
          Send(s->peer, w);
          if (!s->token.empty()) s->link = std::make_unique<connect::LinkCrypto>(s->up, s->down, salt);
          s->phase = Phase::Hello;
        } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT && s) {
          if (s->phase != Phase::Gone) error("disconnected (" + std::to_string(ev.data) + ")");
          if (s->phase == Phase::InRoom) {
            ++out.disconnectedByWorker[s->worker];
            g_inRoom.fetch_sub(1, std::memory_order_relaxed);
            (*g_roomPlayers)[size_t(s->index / o.roomSize)].fetch_sub(1, std::memory_order_relaxed);
          }
          s->phase = Phase::Gone;
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE && s) {
          std::vector<uint8_t> opened;
          if (s->link && s->link->Open(ev.channelID, ev.packet->data, ev.packet->dataLength,
                                       opened) != connect::LinkCrypto::Opened::Ok) {
            error("a message did not open");
            enet_packet_destroy(ev.packet);
            got = enet_host_check_events(host, &ev);
            continue;
          }
          Reader r(s->link ? opened.data() : ev.packet->data,
                   s->link ? opened.size() : ev.packet->dataLength);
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
              enet_peer_timeout(s->peer, 0, 4000, 15000);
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
              s->viewId = JoinedFirstViewId(r);
              Writer w = InstantiateMsg(s->viewId, "Siswa", {float(s->index), 0, 0});
              SimSend(*s, w);
              Writer l(Msg::StreamLayout);
              l.VarU(uint32_t(s->viewId));
              l.U8(0);
              wire::WriteLayout(l, o.gameMix ? StudentLayout() : PlayerLayout());
              SimSend(*s, l);
              if (o.gameMix) {  // and the vehicle it drives, the next id of its block
                Writer v = InstantiateMsg(s->viewId + 1, "Vehicles/Mobil_0", {float(s->index), 0, 5});
                SimSend(*s, v);
                Writer vl(Msg::StreamLayout);
                vl.VarU(uint32_t(s->viewId + 1));
                vl.U8(0);
                wire::WriteLayout(vl, VehicleLayout());
                SimSend(*s, vl);
              }
              s->phase = Phase::InRoom;
              g_inRoom.fetch_add(1, std::memory_order_relaxed);
              (*g_roomPlayers)[size_t(s->index / o.roomSize)].fetch_add(1, std::memory_order_relaxed);
              s->lastRecordAt = arrived;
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
                int viewId = int(r.VarU());
                uint8_t seq = wire::SeqOf(r.U8());
                auto layout = s->layouts.find(viewId);
                if (layout == s->layouts.end()) break;  // its announcement is still on the way
                std::vector<NetValue> values;
                if (!wire::ReadRecord(r, layout->second, values, 256) || values.size() < 5)
                  break;
                s->lastRecordAt = arrived;
                if (measuring) {
                  ++out.streamsReceived;
                  // A gap ahead of the newest record seen is records lost; one behind, a late one.
                  auto last = s->lastSeq.find(viewId);
                  if (last == s->lastSeq.end()) {
                    s->lastSeq[viewId] = seq;
                  } else if (wire::SeqAhead(seq, last->second)) {
                    const uint64_t gap = uint8_t(seq - last->second - 1) & wire::kSeqMask;
                    out.recordsLost += gap;
                    if (gap) out.lostByWorker[s->worker] += gap;
                    last->second = seq;
                  }
                }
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
            case Msg::Rpc: {
              ++out.chatsReceived;
              r.VarU();
              int view = int(r.VarU());
              if (view == s->viewId || (o.gameMix && view == s->viewId + 1)) ++out.foreignCalls;
              break;
            }
            case Msg::RoomProps:
            case Msg::RoomFlags:
              ++out.steering;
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
          SimSend(s, w, true);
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
            SimSend(s, w, true);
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
        SimSend(s, w);
      }
    }
    for (ENetHost* host : hosts) enet_host_flush(host);
  }
  out.receivedBytesEnd = received();
  out.receivedDatagramsEnd = datagrams();
  const int64_t end = NowNs();
  for (Sim& s : sims) {
    out.connected += s.phase != Phase::Gone && s.phase != Phase::Connecting;
    out.inRoom += s.phase == Phase::InRoom;
    if (s.phase == Phase::InRoom) ++out.clientsByWorker[s.worker];
    if (s.phase == Phase::InRoom && o.roomSize > 1 && end - s.lastRecordAt > 3'000'000'000)
      ++out.silentByWorker[s.worker];
    if (s.peer && s.phase != Phase::Gone) enet_peer_disconnect_now(s.peer, 0);
  }
  for (ENetHost* host : hosts) {
    enet_host_flush(host);
    enet_host_destroy(host);
  }
}

}  // namespace pelangi::load
