#include <poll.h>

#include "bench/load/load_common.h"

namespace pelangi::load {

using wire::Writer;

std::vector<std::array<std::atomic<int64_t>, 256>>* g_sent = nullptr;
std::atomic<bool> g_measuring{false};
std::atomic<bool> g_stop{false};
std::atomic<int> g_inRoom{0};
std::vector<std::atomic<int>>* g_roomPlayers = nullptr;
std::atomic<uint64_t> g_fuzzSessions{0}, g_fuzzMessages{0}, g_floodHandshakes{0};
std::atomic<uint64_t> g_greedyCalls{0}, g_greedyRefused{0}, g_greedyReplays{0};

// The n-th source address of the spread: 127.1.0.1 and up (the load tool's players), or 127.2...
// for the hostile clients. Anywhere else the system picks.
ENetAddress SourceAddress(const Options& o, int n, int range) {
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

ENetHost* MakeHost(const Options& o, int addressIndex, size_t peers, int range) {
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

void Send(ENetPeer* peer, Writer& w, bool stream) {
  ENetPacket* p =
      enet_packet_create(w.bytes().data(), w.size(),
                         stream ? ENET_PACKET_FLAG_UNSEQUENCED : ENET_PACKET_FLAG_RELIABLE);
  if (enet_peer_send(peer, stream ? wire::kChannelStream : wire::kChannelReliable, p) < 0)
    enet_packet_destroy(p);
}

}  // namespace pelangi::load
