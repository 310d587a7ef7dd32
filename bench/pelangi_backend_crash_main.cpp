// pelangi-backend-crash: kills the account service with SIGKILL while many players log in for the
// first time and rename themselves, starts it again on the same data, and checks that nothing
// acknowledged was lost and that no name ended up on two accounts.
//
//   pelangi-backend-crash [--database DIR|postgresql://...] [--clients N] [--kill-after S]
//                         [--server-binary PATH] [--port P]
//
// N clients (default 500) each log in new devices and give each account a few names, many of
// them drawn from one small pool so that players race for the same names. After S seconds
// (default 3) the service gets SIGKILL; it is started again on the same database, and every
// acknowledged login must find its account again, every account must hold its last acknowledged
// name (or the one whose answer the kill cut off), and no two accounts may hold names with one
// skeleton. Progress goes to stderr; the last line on stdout is one JSON object; the exit code is
// 0 only when nothing was lost.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend_settings.h"
#include "server/backend/name_rules.h"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string database;
  int clients = 500;
  double killAfter = 3;
  std::string serverBinary;
  int port = 27790;
};

// What one client saw of one account: the last name acknowledged and the one in flight.
struct Account {
  std::string device, playerId, ticket;
  std::string ackedName;      // "" when none was acknowledged
  std::string inFlightName;   // a rename sent whose answer never came
};

pid_t StartService(const Options& o) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  std::vector<std::string> args = {o.serverBinary, "--backend", "127.0.0.1:" + std::to_string(o.port),
                                   "--requests-per-minute-per-address", "0", "--requests-per-minute-per-device", "0",
                                   "--new-accounts-per-hour-per-address", "0", "--connections-per-address", "0"};
  if (o.database.rfind("postgres", 0) == 0) args.insert(args.end(), {"--database", o.database});
  else args.insert(args.end(), {"--data-dir", o.database});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  std::perror("pelangi-backend-crash: cannot start the service");
  _exit(127);
}

bool WaitHealthy(const std::string& url, double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) {
    httplib::Client cli(url);
    cli.set_connection_timeout(1, 0);
    if (auto r = cli.Get("/health"); r && r->status == 200) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

httplib::Result Post(httplib::Client& cli, const char* path, const json& body, const std::string& ticket = "") {
  httplib::Headers h;
  if (!ticket.empty()) h.emplace("Authorization", "Bearer " + ticket);
  return cli.Post(path, h, body.dump(), "application/json");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  o.serverBinary = (std::filesystem::path(argv[0]).parent_path() / "pelangi-server").string();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--database") o.database = v;
    else if (a == "--clients") o.clients = std::max(1, std::atoi(v.c_str()));
    else if (a == "--kill-after") o.killAfter = std::max(0.2, std::atof(v.c_str()));
    else if (a == "--server-binary") o.serverBinary = v;
    else if (a == "--port") o.port = std::atoi(v.c_str());
    else return std::fprintf(stderr, "pelangi-backend-crash: unknown option %s\n", a.c_str()), 2;
  }
  if (argc % 2 == 0) return std::fprintf(stderr, "pelangi-backend-crash: %s needs a value\n", argv[argc - 1]), 2;
  std::string tempDir;
  if (o.database.empty()) {
    tempDir = (std::filesystem::temp_directory_path() / ("pelangi-backend-crash-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(tempDir);
    o.database = tempDir;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(o.port);
  pid_t service = StartService(o);
  if (!WaitHealthy(url, 30)) {
    std::fprintf(stderr, "pelangi-backend-crash: the service did not answer at %s\n", url.c_str());
    kill(service, SIGKILL);
    return 1;
  }

  const std::string run = std::to_string(std::random_device{}());
  std::fprintf(stderr, "%d clients logging in new devices and renaming; SIGKILL after %.1f s...\n", o.clients, o.killAfter);
  std::atomic<bool> down{false};
  std::atomic<int64_t> loginsAcked{0}, renamesAcked{0}, renamesTaken{0};
  std::vector<std::vector<Account>> seen(size_t(o.clients));
  std::vector<std::thread> ts;
  for (int t = 0; t < o.clients; ++t)
    ts.emplace_back([&, t] {
      httplib::Client cli(url);
      cli.set_read_timeout(30, 0);
      std::mt19937 rng(unsigned(t) * 7919u + 17u);
      auto& mine = seen[size_t(t)];
      for (int n = 0; !down; ++n) {
        const std::string device = "crash-" + run + "-" + std::to_string(t) + "-" + std::to_string(n);
        auto r = Post(cli, "/client/login", {{"titleId", pelangi::build::kTitleId}, {"deviceId", device}});
        if (!r || r->status != 200) return;  // the service is gone (or failing): this client stops
        const json a = json::parse(r->body, nullptr, false);
        mine.push_back({device, a.value("playerId", ""), a.value("sessionTicket", ""), "", ""});
        ++loginsAcked;
        for (int k = 0; k < 3 && !down; ++k) {
          // Half the names from a pool of 300, spelled in look-alike ways, so players race for them.
          std::string name = "Pemain " + std::to_string(t) + "-" + std::to_string(n) + "-" + std::to_string(k);
          if (rng() % 2) {
            const char* spellings[] = {"Siswa ", "SISWA ", "S\xC4\xB1swa ", "S\xC3\xADswa  "};
            name = spellings[rng() % 4] + std::to_string(rng() % 300);
          }
          Account& acc = mine.back();
          acc.inFlightName = name;
          auto rn = Post(cli, "/client/display-name", {{"displayName", name}}, acc.ticket);
          if (!rn) return;  // cut off: the name may or may not have been stored
          acc.inFlightName.clear();
          if (rn->status == 200) {
            acc.ackedName = name;
            ++renamesAcked;
          } else if (rn->status == 409) {
            ++renamesTaken;
          } else {
            return;
          }
        }
      }
    });
  std::this_thread::sleep_for(std::chrono::duration<double>(o.killAfter));
  kill(service, SIGKILL);
  down = true;
  int status = 0;
  waitpid(service, &status, 0);
  for (auto& t : ts) t.join();
  std::fprintf(stderr, "killed after %lld acknowledged logins and %lld acknowledged renames (%lld names taken)\n",
               static_cast<long long>(loginsAcked.load()), static_cast<long long>(renamesAcked.load()),
               static_cast<long long>(renamesTaken.load()));

  service = StartService(o);
  if (!WaitHealthy(url, 60)) {
    std::fprintf(stderr, "pelangi-backend-crash: the service did not start again\n");
    kill(service, SIGKILL);
    return 1;
  }
  std::fprintf(stderr, "started again; checking every acknowledged account...\n");
  std::atomic<int64_t> lostLogins{0}, lostNames{0}, checked{0};
  std::mutex namesMu;
  std::map<std::string, std::vector<std::string>> holders;  // skeleton -> player ids
  std::vector<std::thread> checkers;
  const int kCheckers = 32;
  for (int c = 0; c < kCheckers; ++c)
    checkers.emplace_back([&, c] {
      httplib::Client cli(url);
      cli.set_keep_alive(true);
      cli.set_read_timeout(30, 0);
      for (size_t t = size_t(c); t < seen.size(); t += kCheckers)
        for (const Account& acc : seen[t]) {
          auto r = Post(cli, "/client/login",
                        {{"titleId", pelangi::build::kTitleId}, {"deviceId", acc.device}, {"createAccount", false}});
          const json a = r ? json::parse(r->body, nullptr, false) : json();
          if (!r || r->status != 200 || a.value("playerId", "") != acc.playerId) {
            if (lostLogins++ < 5) std::fprintf(stderr, "lost login: %s\n", acc.device.c_str());
            continue;
          }
          auto info = Post(cli, "/client/account", json::object(), a.value("sessionTicket", ""));
          const json i = info ? json::parse(info->body, nullptr, false) : json();
          const std::string name = i.value("displayName", json()).is_string() ? i["displayName"].get<std::string>() : "";
          const bool kept = name == acc.ackedName || (!acc.inFlightName.empty() && name == acc.inFlightName);
          if (!kept && lostNames++ < 5)
            std::fprintf(stderr, "lost name: %s holds \"%s\", acknowledged \"%s\"\n", acc.playerId.c_str(), name.c_str(),
                         acc.ackedName.c_str());
          if (!name.empty()) {
            std::lock_guard<std::mutex> lock(namesMu);
            holders[pelangi::backend::NameSkeleton(name)].push_back(acc.playerId);
          }
          ++checked;
        }
    });
  for (auto& t : checkers) t.join();
  int64_t shared = 0;
  for (const auto& [skeleton, ids] : holders)
    if (ids.size() > 1) ++shared;
  kill(service, SIGTERM);
  waitpid(service, &status, 0);
  if (!tempDir.empty()) std::filesystem::remove_all(tempDir);
  const bool ok = lostLogins == 0 && lostNames == 0 && shared == 0 && checked == loginsAcked;
  std::fprintf(stderr, "%s\n", ok ? "nothing acknowledged was lost" : "FAILED");
  std::printf(
      "{\"clients\":%d,\"acknowledged_logins\":%lld,\"acknowledged_renames\":%lld,\"names_taken\":%lld,"
      "\"lost_logins\":%lld,\"lost_names\":%lld,\"names_on_two_accounts\":%lld,\"storage\":\"%s\"}\n",
      o.clients, static_cast<long long>(loginsAcked.load()), static_cast<long long>(renamesAcked.load()),
      static_cast<long long>(renamesTaken.load()), static_cast<long long>(lostLogins.load()),
      static_cast<long long>(lostNames.load()), static_cast<long long>(shared),
      o.database.rfind("postgres", 0) == 0 ? "postgresql" : "sqlite");
  return ok ? 0 : 1;
}
