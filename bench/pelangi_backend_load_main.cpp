// pelangi-backend-load: logins per second against the account service, and their latency.
//
//   pelangi-backend-load [--server URL] [--clients N] [--seconds S] [--new-fraction F]
//                        [--returning N] [--database DIR|postgresql://...]
//                        [--hostile H [--hostile-addresses A] [--trickle-ms MS]]
//
// Without --server it starts the service in this process on 127.0.0.1 (any free port, rate
// limits off, a fresh SQLite folder or the given database). N clients, each one keep-alive
// connection, log in as fast as the service answers: a fraction F of the logins are new devices
// (an account is created), the rest are devices logged in before (found again). Progress goes to
// stderr; the last line on stdout is one JSON object.
//
// --hostile H keeps H hostile connections open beside the clients, from A loopback addresses
// (127.0.0.2 on; default 100): a third idle, a third sending a head one byte every MS ms
// (default 1000) and a third a body the same way. Each one the service closes is opened again
// at once. The clients come from 127.0.0.1; mind `ulimit -n` (the service in this process holds
// both ends).
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend_settings.h"
#include "server/backend/backend_server.h"
#include "server/backend/service_log.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string server;
  int clients = 32;
  double seconds = 10;
  double newFraction = 0.2;
  int returning = 2000;
  std::string database;
  int hostile = 0;
  int hostileAddresses = 100;
  int trickleMs = 1000;
};

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return std::fprintf(stderr, "pelangi-backend-load: %s needs a value\n", a.c_str()), false;
    const std::string v = argv[++i];
    if (a == "--server") o.server = v;
    else if (a == "--clients") o.clients = std::max(1, std::atoi(v.c_str()));
    else if (a == "--seconds") o.seconds = std::max(0.5, std::atof(v.c_str()));
    else if (a == "--new-fraction") o.newFraction = std::clamp(std::atof(v.c_str()), 0.0, 1.0);
    else if (a == "--returning") o.returning = std::max(1, std::atoi(v.c_str()));
    else if (a == "--database") o.database = v;
    else if (a == "--hostile") o.hostile = std::max(0, std::atoi(v.c_str()));
    else if (a == "--hostile-addresses") o.hostileAddresses = std::clamp(std::atoi(v.c_str()), 1, 250);
    else if (a == "--trickle-ms") o.trickleMs = std::max(10, std::atoi(v.c_str()));
    else return std::fprintf(stderr, "pelangi-backend-load: unknown option %s\n", a.c_str()), false;
  }
  return true;
}

std::string LoginBody(const std::string& device) {
  return std::string("{\"titleId\":\"") + pelangi::build::kTitleId + "\",\"deviceId\":\"" + device +
         "\",\"createAccount\":true}";
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// The hostile connections: one thread, one epoll set, every socket non-blocking.
class Hostile {
 public:
  Hostile(const std::string& url, const Options& o) : o_(o) {
    const size_t colon = url.rfind(':');
    port_ = uint16_t(std::atoi(url.c_str() + colon + 1));
  }
  ~Hostile() { Stop(); }

  void Start() {
    epoll_ = epoll_create1(0);
    conns_.resize(size_t(o_.hostile));
    for (int i = 0; i < o_.hostile; ++i) Open(i);
    thread_ = std::thread([this] { Run(); });
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& c : conns_)
      if (c.fd >= 0) ::close(c.fd), c.fd = -1;
    if (epoll_ >= 0) ::close(epoll_), epoll_ = -1;
  }
  int connected() const { return connected_; }
  int64_t reopened() const { return reopened_; }
  int64_t failedConnects() const { return failedConnects_; }

 private:
  enum Kind { Idle, SlowHead, SlowBody };
  struct Conn {
    int fd = -1;
    bool up = false;
    int64_t nextByte = 0;
  };

  void Open(int i) {
    Conn& c = conns_[size_t(i)];
    c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (c.fd < 0) {
      ++failedConnects_;
      return;
    }
    int yes = 1;
    setsockopt(c.fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7F000002u + uint32_t(i % o_.hostileAddresses));
    ::bind(c.fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    to.sin_addr.s_addr = htonl(0x7F000001u);
    ::connect(c.fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
    ev.data.u32 = uint32_t(i);
    epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &ev);
    c.up = false;
  }

  void Lost(int i) {
    Conn& c = conns_[size_t(i)];
    if (c.up) --connected_;
    ::close(c.fd);
    c.fd = -1;
    ++reopened_;
    Open(i);
  }

  void Run() {
    std::vector<epoll_event> events(1024);
    const std::string head = "POST /client/login HTTP/1.1\r\nHost: pelangi\r\nContent-Type: application/json\r\n";
    while (!stop_) {
      const int n = epoll_wait(epoll_, events.data(), int(events.size()), 20);
      const int64_t now = NowMs();
      for (int k = 0; k < n; ++k) {
        const int i = int(events[size_t(k)].data.u32);
        Conn& c = conns_[size_t(i)];
        const uint32_t e = events[size_t(k)].events;
        if (e & (EPOLLERR | EPOLLHUP | EPOLLRDHUP)) {
          if (!c.up) ++failedConnects_;
          Lost(i);
          continue;
        }
        if ((e & EPOLLOUT) && !c.up) {
          c.up = true;
          ++connected_;
          epoll_event ev{};
          ev.events = EPOLLIN | EPOLLRDHUP;
          ev.data.u32 = uint32_t(i);
          epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
          const Kind kind = Kind(i % 3);
          const std::string first = kind == SlowHead ? head + "X-Slow: " : kind == SlowBody ? head + "Content-Length: 16000\r\n\r\n{" : "";
          if (!first.empty()) ::send(c.fd, first.data(), first.size(), MSG_NOSIGNAL);
          c.nextByte = now + o_.trickleMs;
        }
        if (e & EPOLLIN) {
          char buf[4096];
          const ssize_t got = ::recv(c.fd, buf, sizeof buf, 0);
          if (got <= 0) Lost(i);
        }
      }
      for (int i = 0; i < int(conns_.size()); ++i) {
        Conn& c = conns_[size_t(i)];
        if (c.fd < 0) {
          Open(i);
          continue;
        }
        if (!c.up || Kind(i % 3) == Idle || now < c.nextByte) continue;
        c.nextByte = now + o_.trickleMs;
        if (::send(c.fd, "a", 1, MSG_NOSIGNAL) != 1) Lost(i);
      }
    }
  }

  const Options& o_;
  uint16_t port_ = 0;
  int epoll_ = -1;
  std::vector<Conn> conns_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connected_{0};
  std::atomic<int64_t> reopened_{0}, failedConnects_{0};
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) return 2;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  if (o.hostile > 0 && rlim_t(o.hostile) * 2 + 512 > files.rlim_cur)
    std::fprintf(stderr, "warning: %d hostile connections need about %d descriptors; ulimit -n is %llu\n", o.hostile,
                 o.hostile * 2 + 512, static_cast<unsigned long long>(files.rlim_cur));
  pelangi::backend::BackendServer local;
  std::string tempDir;
  if (o.server.empty()) {
    pelangi::backend::BackendSettings s;
    s.port = 0;
    s.requestsPerMinutePerAddress = 0;
    s.requestsPerMinutePerDevice = 0;
    s.newAccountsPerHourPerAddress = 0;
    s.connectionsPerAddress = 0;
    s.threads = std::max(64, o.clients + 16);
    if (o.database.empty()) {
      tempDir = (std::filesystem::temp_directory_path() / ("pelangi-backend-load-" + std::to_string(getpid()))).string();
      std::filesystem::create_directories(tempDir);
      s.database = tempDir;
    } else {
      s.database = o.database;
    }
    std::string error;
    if (!local.Start(s, &error)) {
      std::fprintf(stderr, "pelangi-backend-load: the service did not start: %s\n", error.c_str());
      return 1;
    }
    o.server = local.address();
    std::fprintf(stderr, "service in this process at %s (%s)\n", o.server.c_str(), local.storage()->engine());
  }

  // Devices that have logged in before, for the returning logins.
  const std::string run = std::to_string(std::random_device{}());
  std::fprintf(stderr, "creating %d returning accounts...\n", o.returning);
  {
    std::atomic<int> next{0}, failed{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < std::min(o.clients, 16); ++t)
      ts.emplace_back([&] {
        httplib::Client cli(o.server);
        cli.set_keep_alive(true);
        cli.set_tcp_nodelay(true);
        for (int i; (i = next++) < o.returning;) {
          auto r = cli.Post("/client/login", LoginBody("ret-" + run + "-" + std::to_string(i)), "application/json");
          if (!r || r->status != 200) {
            if (failed++ == 0)
              std::fprintf(stderr, "first failure: %s\n",
                           r ? (std::to_string(r->status) + " " + r->body).c_str() : httplib::to_string(r.error()).c_str());
          }
        }
      });
    for (auto& t : ts) t.join();
    if (failed) {
      std::fprintf(stderr, "pelangi-backend-load: %d of the returning accounts could not be created\n", int(failed));
      return 1;
    }
  }

  std::unique_ptr<Hostile> hostile;
  if (o.hostile > 0) {
    hostile = std::make_unique<Hostile>(o.server, o);
    hostile->Start();
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (hostile->connected() < o.hostile * 95 / 100 && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::fprintf(stderr, "%d of %d hostile connections open from %d addresses\n", hostile->connected(), o.hostile,
                 std::min(o.hostile, o.hostileAddresses));
  }
  std::fprintf(stderr, "%d clients logging in for %.1f s (%.0f%% new devices)...\n", o.clients, o.seconds,
               o.newFraction * 100);
  std::atomic<bool> stop{false};
  std::atomic<int64_t> created{0}, errors{0};
  std::vector<std::vector<float>> latencies(size_t(o.clients)), waits(size_t(o.clients));
  std::vector<std::thread> ts;
  const auto start = Clock::now();
  for (int t = 0; t < o.clients; ++t)
    ts.emplace_back([&, t] {
      httplib::Client cli(o.server);
      cli.set_keep_alive(true);
      cli.set_tcp_nodelay(true);
      cli.set_read_timeout(10, 0);
      std::mt19937 rng(unsigned(t) * 7919u + 1u);
      std::uniform_real_distribution<double> coin(0, 1);
      std::uniform_int_distribution<int> pick(0, o.returning - 1);
      auto& mine = latencies[size_t(t)];
      auto& waited = waits[size_t(t)];
      mine.reserve(100000);
      waited.reserve(100000);
      for (int64_t n = 0; !stop; ++n) {
        const bool fresh = coin(rng) < o.newFraction;
        const std::string device = fresh ? "new-" + run + "-" + std::to_string(t) + "-" + std::to_string(n)
                                         : "ret-" + run + "-" + std::to_string(pick(rng));
        const auto t0 = Clock::now();
        auto r = cli.Post("/client/login", LoginBody(device), "application/json");
        const float ms = std::chrono::duration<float, std::milli>(Clock::now() - t0).count();
        waited.push_back(ms);
        if (!r || r->status != 200) {
          ++errors;
          continue;
        }
        if (fresh) ++created;
        mine.push_back(ms);
      }
    });
  std::vector<int> open;  // hostile connections open, once a second
  const auto until = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  while (Clock::now() < until) {
    std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::seconds(1), until - Clock::now()));
    if (hostile) open.push_back(hostile->connected());
  }
  stop = true;
  for (auto& t : ts) t.join();
  if (hostile) hostile->Stop();
  std::sort(open.begin(), open.end());
  std::vector<float> every;
  for (auto& v : waits) every.insert(every.end(), v.begin(), v.end());
  std::sort(every.begin(), every.end());
  const double p99All = every.empty() ? 0.0 : double(every[std::min(every.size() - 1, size_t(0.99 * every.size()))]);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  std::vector<float> all;
  for (auto& v : latencies) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  auto pct = [&](double p) { return all.empty() ? 0.0 : double(all[std::min(all.size() - 1, size_t(p * all.size()))]); };
  const double rate = double(all.size()) / elapsed;
  std::fprintf(stderr, "%zu logins in %.2f s, %lld new accounts, %lld errors\n", all.size(), elapsed,
               static_cast<long long>(created.load()), static_cast<long long>(errors.load()));
  std::printf(
      "{\"logins\":%zu,\"seconds\":%.2f,\"logins_per_second\":%.0f,\"p50_ms\":%.2f,\"p99_ms\":%.2f,\"max_ms\":%.2f,"
      "\"new_accounts\":%lld,\"errors\":%lld,\"clients\":%d,\"storage\":\"%s\",\"p99_all_ms\":%.2f,\"hostile\":%d,"
      "\"hostile_open_min\":%d,\"hostile_open_median\":%d,\"hostile_reopened\":%lld}\n",
      all.size(), elapsed, rate, pct(0.5), pct(0.99), all.empty() ? 0.0 : double(all.back()),
      static_cast<long long>(created.load()), static_cast<long long>(errors.load()), o.clients,
      local.running() ? local.storage()->engine() : "remote", p99All, o.hostile, open.empty() ? 0 : open.front(),
      open.empty() ? 0 : open[open.size() / 2], static_cast<long long>(hostile ? hostile->reopened() : 0));
  std::fflush(stdout);
  local.Stop();
  if (!tempDir.empty()) std::filesystem::remove_all(tempDir);
  return errors > 0 ? 1 : 0;
}
