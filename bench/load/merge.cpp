#include "bench/load/merge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

namespace pelangi::load {

namespace {
const double kBucketBase = std::log(1.02);
}

void Histogram::Add(float us) {
  const int b = int(std::floor(std::log(std::max(1.0, double(us))) / kBucketBase));
  ++buckets_[b];
  ++count_;
}

void Histogram::Add(const Histogram& other) {
  for (auto& [b, n] : other.buckets_) buckets_[b] += n;
  count_ += other.count_;
}

double Histogram::PercentileMs(double p) const {
  if (count_ == 0) return -1;
  const uint64_t rank = std::min(count_ - 1, uint64_t(p * double(count_)));
  uint64_t seen = 0;
  for (auto& [b, n] : buckets_) {
    seen += n;
    if (seen > rank) return std::exp((double(b) + 0.5) * kBucketBase) / 1000.0;  // the middle
  }
  return std::exp((double(buckets_.rbegin()->first) + 0.5) * kBucketBase) / 1000.0;
}

std::string Histogram::Json() const {
  std::string out = "[";
  for (auto& [b, n] : buckets_) {
    if (out.size() > 1) out += ',';
    out += "[" + std::to_string(b) + "," + std::to_string(n) + "]";
  }
  return out + "]";
}

bool Histogram::FromJson(const std::string& text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_array()) return false;
  for (auto& pair : j) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() ||
        !pair[1].is_number_unsigned())
      return false;
    buckets_[pair[0].get<int>()] += pair[1].get<uint64_t>();
    count_ += pair[1].get<uint64_t>();
  }
  return true;
}

std::map<std::string, ListedRooms> ReadLobbyLists(const Options& o) {
  std::map<std::string, ListedRooms> out;
  const std::string mine = o.roomPrefix + "load-";
  for (size_t k = 0; k < o.servers.size(); ++k) {
    char ip[64] = "?";
    enet_address_get_host_ip(&o.servers[k], ip, sizeof ip);
    const std::string name = std::string(ip) + ":" + std::to_string(o.servers[k].port);
    ListedRooms& listed = out[name];
    ENetHost* host = MakeHost(o, 250 + int(k), 1, 19);
    if (!host) continue;
    ENetPeer* peer = enet_host_connect(host, &o.servers[k], wire::kChannelCount, 0);
    std::map<std::string, int> rooms;  // name -> players, as the pages say
    bool welcomed = false, complete = false;
    const int64_t until = NowNs() + 10'000'000'000;
    ENetEvent ev;
    while (peer && !complete && NowNs() < until) {
      if (enet_host_service(host, &ev, 10) <= 0) continue;
      if (ev.type == ENET_EVENT_TYPE_CONNECT) {
        wire::Writer hello = GuestHello("lister" + std::to_string(k));
        Send(peer, hello);
      } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        break;
      } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        wire::Reader r(ev.packet->data, ev.packet->dataLength);
        auto type = wire::Msg(r.U8());
        if (type == wire::Msg::Welcome && !welcomed) {
          welcomed = true;
          wire::Writer lobby(wire::Msg::JoinLobby);
          Send(peer, lobby);
        } else if (type == wire::Msg::RoomList && welcomed) {
          const uint8_t kind = r.U8();
          if (kind & 1) rooms.clear();  // a full list starts here
          for (uint32_t i = 0, n = r.Count(1u << 20); i < n && !r.failed(); ++i) {
            std::string room = r.Str(1 << 16);
            const int players = int(r.VarU());
            r.VarU();
            r.U8();
            NetProperties props;
            r.Props(props, 1024, 1 << 16);
            if (room.rfind(mine, 0) == 0) rooms[room] = players;
          }
          complete = !(kind & 2) && !r.failed();
        }
        enet_packet_destroy(ev.packet);
      }
    }
    if (complete) {
      listed.rooms = int(rooms.size());
      listed.players = 0;
      for (auto& [room, players] : rooms) listed.players += players;
    }
    if (peer) enet_peer_disconnect_now(peer, 0);
    enet_host_flush(host);
    enet_host_destroy(host);
  }
  return out;
}

// The merge: counts add up, per-client rates are weighted by the clients in rooms, latencies come
// from the added histograms, and each lobby's list is the one that matched (or the first seen).
int MergeMain(const std::vector<std::string>& files) {
  using nlohmann::json;
  std::vector<json> runs;
  for (auto& f : files) {
    std::ifstream in(f);
    std::string line, last;
    while (std::getline(in, line))
      if (!line.empty() && line[0] == '{' && line.find("\"mix\"") != std::string::npos) last = line;
    json j = json::parse(last, nullptr, false);
    if (last.empty() || j.is_discarded() || !j.is_object()) {
      std::fprintf(stderr, "pelangi-load: %s holds no figures of a pelangi-load run\n", f.c_str());
      return 2;
    }
    runs.push_back(std::move(j));
  }
  if (runs.empty()) {
    std::fprintf(stderr, "pelangi-load: --merge needs the files of the runs to merge\n");
    return 2;
  }
  auto num = [](const json& j, const char* key) {
    return j.contains(key) && j[key].is_number() ? j[key].get<double>() : 0.0;
  };
  double clients = 0, connected = 0, inRoom = 0, errors = 0, lost = 0, streams = 0;
  double bytes = 0, datagrams = 0, serverCpu = 0, maxMs = 0;
  bool listsMatch = true;
  Histogram all;
  struct Worker {
    double clients = 0, disconnected = 0, silent = 0, lost = 0;
    Histogram latency;
  };
  std::map<std::string, Worker> workers;
  json lists = json::object();
  for (auto& j : runs) {
    const double in = num(j, "inRoom");
    clients += num(j, "clients");
    connected += num(j, "connected");
    inRoom += in;
    errors += num(j, "errors");
    lost += num(j, "recordsLost");
    streams += num(j, "streamsPerSecondReceivedPerClient") * in;
    bytes += num(j, "bytesPerSecondReceivedPerClient") * in;
    datagrams += num(j, "datagramsPerSecondReceivedPerClient") * in;
    serverCpu += std::max(0.0, num(j, "serverCpuPercentTotal"));
    maxMs = std::max(maxMs, num(j, "latencyMsMax"));
    if (j.contains("latencyHistogram")) all.FromJson(j["latencyHistogram"].dump());
    if (j.contains("workers") && j["workers"].is_object())
      for (auto& [name, w] : j["workers"].items()) {
        Worker& m = workers[name];
        m.clients += num(w, "clients");
        m.disconnected += num(w, "disconnected");
        m.silent += num(w, "silent");
        m.lost += num(w, "recordsLost");
        if (w.contains("latencyHistogram")) m.latency.FromJson(w["latencyHistogram"].dump());
      }
    // Each process checks its own rooms on every lobby: the merged list is right when every
    // process found its own rooms and players listed on every lobby.
    if (j.contains("lists") && j["lists"].is_object())
      for (auto& [lobby, l] : j["lists"].items()) {
        json& m = lists[lobby];
        if (!m.is_object()) m = {{"rooms", 0}, {"players", 0}, {"expectedRooms", 0}, {"expectedPlayers", 0}};
        for (const char* k : {"rooms", "players", "expectedRooms", "expectedPlayers"})
          m[k] = m[k].get<double>() + num(l, k);
      }
    if (j.contains("listsMatch") && j["listsMatch"].is_boolean() && !j["listsMatch"].get<bool>())
      listsMatch = false;
  }
  json out;
  out["mix"] = runs.front().value("mix", "landed");
  out["processes"] = runs.size();
  out["clients"] = clients;
  out["connected"] = connected;
  out["inRoom"] = inRoom;
  out["errors"] = errors;
  out["recordsLost"] = lost;
  out["recordsLostPercent"] =
      100.0 * lost / std::max(1.0, lost + streams * num(runs.front(), "seconds"));
  out["latencyMsP50"] = all.PercentileMs(0.5);
  out["latencyMsP99"] = all.PercentileMs(0.99);
  out["latencyMsMax"] = maxMs;
  out["latencySamples"] = all.count();
  out["bytesPerSecondReceivedPerClient"] = std::round(bytes / std::max(1.0, inRoom));
  out["datagramsPerSecondReceivedPerClient"] = datagrams / std::max(1.0, inRoom);
  out["serverCpuPercentTotal"] = serverCpu;
  json ws = json::object();
  for (auto& [name, w] : workers)
    ws[name] = {{"clients", w.clients},
                {"disconnected", w.disconnected},
                {"silent", w.silent},
                {"recordsLost", w.lost},
                {"latencyMsP50", w.latency.PercentileMs(0.5)},
                {"latencyMsP99", w.latency.PercentileMs(0.99)}};
  out["workers"] = ws;
  out["lists"] = lists;
  out["listsMatch"] = listsMatch;
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

}  // namespace pelangi::load
