// pelangi-backend-load: logins per second against the account service, and their latency.
//
//   pelangi-backend-load [--server URL] [--clients N] [--seconds S] [--new-fraction F]
//                        [--returning N] [--database DIR|postgresql://...]
//
// Without --server it starts the service in this process on 127.0.0.1 (any free port, rate
// limits off, a fresh SQLite folder or the given database). N clients, each one keep-alive
// connection, log in as fast as the service answers: a fraction F of the logins are new devices
// (an account is created), the rest are devices logged in before (found again). Progress goes to
// stderr; the last line on stdout is one JSON object.
#include <httplib.h>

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
    else return std::fprintf(stderr, "pelangi-backend-load: unknown option %s\n", a.c_str()), false;
  }
  return true;
}

std::string LoginBody(const std::string& device) {
  return std::string("{\"titleId\":\"") + pelangi::build::kTitleId + "\",\"deviceId\":\"" + device +
         "\",\"createAccount\":true}";
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) return 2;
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

  std::fprintf(stderr, "%d clients logging in for %.1f s (%.0f%% new devices)...\n", o.clients, o.seconds,
               o.newFraction * 100);
  std::atomic<bool> stop{false};
  std::atomic<int64_t> created{0}, errors{0};
  std::vector<std::vector<float>> latencies(size_t(o.clients));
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
      mine.reserve(100000);
      for (int64_t n = 0; !stop; ++n) {
        const bool fresh = coin(rng) < o.newFraction;
        const std::string device = fresh ? "new-" + run + "-" + std::to_string(t) + "-" + std::to_string(n)
                                         : "ret-" + run + "-" + std::to_string(pick(rng));
        const auto t0 = Clock::now();
        auto r = cli.Post("/client/login", LoginBody(device), "application/json");
        const float ms = std::chrono::duration<float, std::milli>(Clock::now() - t0).count();
        if (!r || r->status != 200) {
          ++errors;
          continue;
        }
        if (fresh) ++created;
        mine.push_back(ms);
      }
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(o.seconds));
  stop = true;
  for (auto& t : ts) t.join();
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
      "\"new_accounts\":%lld,\"errors\":%lld,\"clients\":%d,\"storage\":\"%s\"}\n",
      all.size(), elapsed, rate, pct(0.5), pct(0.99), all.empty() ? 0.0 : double(all.back()),
      static_cast<long long>(created.load()), static_cast<long long>(errors.load()), o.clients,
      local.running() ? local.storage()->engine() : "remote");
  std::fflush(stdout);
  local.Stop();
  if (!tempDir.empty()) std::filesystem::remove_all(tempDir);
  return errors > 0 ? 1 : 0;
}
