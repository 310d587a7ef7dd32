// A UDP hop on 127.0.0.1 between a client and a server that a test can cut and heal, as a phone
// loses its network for a while: cut, nothing passes either way. Each client address gets a
// socket of its own towards the server, so a client that dials again from a new port reaches the
// server from a new address too, as a phone on a new network would.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace pelangi::testing {

class LinkCutter {
 public:
  LinkCutter() = default;
  LinkCutter(const LinkCutter&) = delete;
  LinkCutter& operator=(const LinkCutter&) = delete;
  ~LinkCutter() { Stop(); }

  // Listens on 127.0.0.1 (any free port) for the client and forwards to the server's port.
  bool Start(uint16_t serverPort) {
    front_ = Bound();
    if (front_ < 0) return false;
    sockaddr_in a{};
    socklen_t n = sizeof a;
    getsockname(front_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    server_ = Loopback(serverPort);
    thread_ = std::thread([this] { Run(); });
    return true;
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& [k, s] : backs_) close(s);
    backs_.clear();
    if (front_ >= 0) close(front_);
    front_ = -1;
  }
  uint16_t port() const { return port_; }
  void Cut() { cut_ = true; }
  void Heal() { cut_ = false; }
  bool cut() const { return cut_; }

 private:
  static int Bound() {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return -1;
    sockaddr_in a = Loopback(0);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(s);
      return -1;
    }
    return s;
  }
  static sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  static uint64_t Key(const sockaddr_in& a) {
    return (uint64_t(a.sin_addr.s_addr) << 16) | a.sin_port;
  }

  void Run() {
    std::vector<uint8_t> buf(65536);
    while (!stop_) {
      std::vector<pollfd> fds{{front_, POLLIN, 0}};
      std::vector<sockaddr_in> clients{{}};
      for (auto& [k, s] : backs_) {
        fds.push_back({s, POLLIN, 0});
        clients.push_back(clientOf_[k]);
      }
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      if (fds[0].revents & POLLIN) {
        sockaddr_in from{};
        socklen_t n = sizeof from;
        ssize_t got =
            recvfrom(front_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &n);
        if (got > 0 && !cut_) {
          uint64_t k = Key(from);
          auto it = backs_.find(k);
          if (it == backs_.end()) {
            int s = Bound();
            if (s >= 0) it = backs_.emplace(k, s).first, clientOf_[k] = from;
          }
          if (it != backs_.end())
            sendto(it->second, buf.data(), size_t(got), 0,
                   reinterpret_cast<const sockaddr*>(&server_), sizeof server_);
        }
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        ssize_t got = recv(fds[i].fd, buf.data(), buf.size(), 0);
        if (got > 0 && !cut_)
          sendto(front_, buf.data(), size_t(got), 0, reinterpret_cast<const sockaddr*>(&clients[i]),
                 sizeof clients[i]);
      }
    }
  }

  int front_ = -1;
  uint16_t port_ = 0;
  sockaddr_in server_{};
  std::map<uint64_t, int> backs_;  // by client address: the socket that speaks for it
  std::map<uint64_t, sockaddr_in> clientOf_;
  std::atomic<bool> cut_{false}, stop_{false};
  std::thread thread_;
};

}  // namespace pelangi::testing
