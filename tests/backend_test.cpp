// The account service against its real HTTP stack and SQLite storage on 127.0.0.1.
#include <glob.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/backend_settings.h"
#include "server/backend/backend_command.h"
#include "server/backend/backend_server.h"
#include "server/backend/http_edge.h"
#include "server/backend/name_rules.h"
#include "server/backend/service_log.h"
#include "server/backend/tickets.h"
#include "tests/support/fixture.h"

namespace pelangi::backend {
namespace {

using json = nlohmann::json;
using pelangi::testing::TempDir;

// A PostgreSQL cluster of its own in a temporary folder, started once for the suite and stopped
// at exit. PostgreSQL refuses to run as root, so under root it runs as the user nobody.
class PrivateCluster {
 public:
  // Null when there is no cluster; `absent` says whether that is because PostgreSQL is not
  // installed here (a reason to skip) rather than a cluster that failed (a failure).
  static PrivateCluster* Get(std::string* why, bool* absent = nullptr) {
    static PrivateCluster* cluster = nullptr;
    static std::string reason;
    static bool tried = false, notInstalled = false;
    if (!tried) {
      tried = true;
      // Suites run side by side, each with a cluster of its own: a port just found free can be
      // taken by another's cluster before this one binds it, so a failed start tries again on
      // another port.
      for (int attempt = 0; attempt < 3 && !cluster; ++attempt) {
        auto c = std::make_unique<PrivateCluster>();
        if (c->Start(&reason)) cluster = c.release();
        else notInstalled = c->bin_.empty();
        if (notInstalled) break;
      }
    }
    *why = reason;
    if (absent) *absent = notInstalled;
    return cluster;
  }
  ~PrivateCluster() { Stop(); }

  // A new empty database on the cluster, as a URL.
  std::string NewDatabase() {
    // The counter is raised first, so the names run t1, t2 and so on. Each test service gets its
    // own database and can't see rows another test left.
    const std::string name = "t" + std::to_string(++databases_);
    // CREATE DATABASE needs a connection to a database that already exists; initdb makes one
    // called "postgres".
    PGconn* c = PQconnectdb(Url("postgres").c_str());
    PQclear(PQexec(c, ("CREATE DATABASE " + name).c_str()));
    PQfinish(c);
    return Url(name);
  }

 private:
  // The URL carries no password because initdb is run with trust authentication and makes
  // "pelangi" the superuser.
  std::string Url(const std::string& db) const {
    return "postgresql://pelangi@127.0.0.1:" + std::to_string(port_) + "/" + db;
  }
  // Gives the shell's status, 0 for success. Only the command itself runs as nobody: the
  // redirection belongs to the outer shell, so setup.log is opened by the calling user. Output is
  // appended, so the log keeps both the initdb and the pg_ctl messages.
  int Run(const std::string& cmd) const {
    const std::string as = getuid() == 0 ? "runuser -u nobody -- " : "";
    return std::system((as + cmd + " >>" + dir_.path() + "/setup.log 2>&1").c_str());
  }
  bool Start(std::string* why) {
    glob_t g{};
    // glob returns non-zero when nothing matches, which is the normal result on a machine without
    // PostgreSQL.
    if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) != 0 || g.gl_pathc == 0) {
      globfree(&g);
      *why = "PostgreSQL's initdb and pg_ctl are not installed (scripts/install-deps installs postgresql)";
      return false;
    }
    // glob sorts its matches as text, so the last one is taken: with 14 and 16 installed, that is
    // 16. The path is copied into a string before globfree releases the list it points into.
    bin_ = std::filesystem::path(g.gl_pathv[g.gl_pathc - 1]).parent_path().string();
    globfree(&g);
    // This has to come before initdb, which runs as nobody and must create the data folder inside
    // this one.
    if (getuid() == 0 && std::system(("chown nobody " + dir_.path()).c_str()) != 0) {
      *why = "cannot hand the cluster's folder to the user nobody";
      return false;
    }
    port_ = pelangi::testing::FreeLoopbackPort();
    const std::string data = dir_.path() + "/data";
    // The || runs pg_ctl only if initdb returned 0. --no-sync skips flushing to disk, which a
    // throwaway cluster doesn't need. -w with -t 60 waits up to a minute for the server to be
    // ready, so a success here means NewDatabase can connect. -k puts the Unix socket in the
    // temporary folder, so the system's default socket folder need not be writable.
    if (Run(bin_ + "/initdb -D " + data + " -U pelangi -A trust -E UTF8 --no-sync") != 0 ||
        Run(bin_ + "/pg_ctl -D " + data + " -l " + dir_.path() + "/server.log -w -t 60 -o \"-p " +
            std::to_string(port_) + " -k " + dir_.path() + " -c listen_addresses=127.0.0.1\" start") != 0) {
      *why = "the private PostgreSQL cluster did not start (see " + dir_.path() + "/setup.log)";
      return false;
    }
    running_ = true;
    return true;
  }
  // The destructor calls this before the members are destroyed, and -w waits for the server to
  // end, so it is down before dir_ goes. Fast mode drops open connections rather than waiting for
  // clients to leave. With running_ false the call does nothing.
  void Stop() {
    if (running_) Run(bin_ + "/pg_ctl -D " + dir_.path() + "/data -m fast -w stop");
    running_ = false;
  }
  TempDir dir_;
  std::string bin_;
  int port_ = 0;
  int databases_ = 0;
  bool running_ = false;
};

struct ClusterStopper {
  ~ClusterStopper() {
    std::string why;
    delete PrivateCluster::Get(&why);
  }
} g_stopClusterAtExit;

// A status of 0 means no HTTP response came at all; body is then null. A response whose body isn't
// JSON gives a discarded value instead of an exception, and retryAfter is empty when the header is
// absent.
struct Answer {
  int status = 0;
  json body;
  std::string retryAfter;
};

constexpr const char* kAdminToken = "test-admin-token-0123456789";

// A TCP connection of the test's own, from a chosen loopback address (127.0.0.x), for what an
// HTTP client library would not send: a body framed by hand, a head sent a byte at a time.
class RawConnection {
 public:
  RawConnection(uint16_t port, const std::string& from = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return connected_; }
  bool Send(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }
  // Everything the service sends until it closes the connection (or `seconds` pass).
  std::string ReadUntilClosed(double seconds = 15) {
    std::string got;
    closed_ = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      got.append(buf, size_t(n));
    }
    return got;
  }
  // One answer (head and Content-Length body), the connection left open.
  std::string ReadAnswer(double seconds = 15) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      const size_t head = got.find("\r\n\r\n");
      if (head != std::string::npos) {
        const size_t at = got.find("Content-Length: ");
        const size_t length = at == std::string::npos ? 0 : std::stoul(got.substr(at + 16));
        if (got.size() >= head + 4 + length) return got;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    return got;
  }
  bool closed() const { return closed_; }
  void ShutdownWrite() { ::shutdown(fd_, SHUT_WR); }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
};

int StatusOf(const std::string& answer) {
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

json BodyOf(const std::string& answer) {
  const size_t head = answer.find("\r\n\r\n");
  return head == std::string::npos ? json() : json::parse(answer.substr(head + 4), nullptr, false);
}

std::string LoginText(const std::string& device) {
  return std::string("{\"titleId\":\"") + build::kTitleId + "\",\"deviceId\":\"" + device + "\"}";
}

// A running service with its own folder and a clock the test moves.
class Service {
 public:
  explicit Service(BackendSettings s = {}, const std::string& dir = "") : dir_(dir.empty() ? temp_.path() : dir) {
    s.port = 0;
    s.database = s.database.empty() ? dir_ : s.database;
    s.clockMs = [this] { return now_.load(); };
    if (s.adminToken.empty()) s.adminToken = kAdminToken;
    std::string error;
    ok_ = server_.Start(s, &error);
    EXPECT_TRUE(ok_) << error;
  }
  Answer Post(const std::string& path, const json& body, const std::string& ticket = "") {
    httplib::Client cli(server_.address());
    cli.set_read_timeout(20, 0);
    httplib::Headers h;
    if (!ticket.empty()) h.emplace("Authorization", "Bearer " + ticket);
    else if (path.rfind("/admin/", 0) == 0) h.emplace("Authorization", std::string("Bearer ") + kAdminToken);
    auto res = cli.Post(path.c_str(), h, body.dump(), "application/json");
    if (!res) return {};
    return {res->status, json::parse(res->body, nullptr, false), res->get_header_value("Retry-After")};
  }
  // Logs in a device and gives (player id, ticket).
  std::pair<std::string, std::string> Login(const std::string& device) {
    auto a = Post("/client/login", {{"titleId", build::kTitleId}, {"deviceId", device}, {"createAccount", true}});
    EXPECT_EQ(a.status, 200) << a.body.dump();
    return {a.body.value("playerId", ""), a.body.value("sessionTicket", "")};
  }
  void Advance(int64_t ms) { now_ += ms; }
  BackendServer& server() { return server_; }
  const std::string& dir() const { return dir_; }

 private:
  TempDir temp_;
  std::string dir_;
  // Time starts at a fixed value and moves only through Advance, so expiry and rate limits can be
  // tested to the millisecond without sleeping. It is atomic because the server may read it from
  // another thread.
  std::atomic<int64_t> now_{1'800'000'000'000};
  BackendServer server_;
  bool ok_ = false;
};

// The same service tests run on both storage engines.
class StorageEngineTest : public ::testing::TestWithParam<std::string> {
 protected:
  // Both GTEST_SKIP and a failed ASSERT in SetUp keep the test body from running, so the tests can
  // count on a cluster when the parameter is "postgresql". A cluster that is installed but won't
  // start is a failure, not a skip.
  void SetUp() override {
    if (GetParam() != "postgresql") return;
    std::string why;
    bool absent = false;
    cluster_ = PrivateCluster::Get(&why, &absent);
    if (!cluster_ && absent) {
      std::printf("skipping the PostgreSQL run: %s\n", why.c_str());
      GTEST_SKIP() << why;
    }
    ASSERT_TRUE(cluster_) << why;
  }
  // Every call on PostgreSQL creates another database, so call it once per service. For SQLite the
  // database stays empty and Service puts its own temporary folder there.
  BackendSettings Settings() {
    BackendSettings s;
    if (cluster_) s.database = cluster_->NewDatabase();
    return s;
  }
  PrivateCluster* cluster_ = nullptr;
};
INSTANTIATE_TEST_SUITE_P(Storage, StorageEngineTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST_P(StorageEngineTest, LoginCreatesOnceFindsAgainAndUnlinkStartsAfresh) {
  Service svc(Settings());
  // createAccount is left out and the account is still made, so leaving it out must mean true.
  auto first = svc.Post("/client/login", {{"titleId", build::kTitleId}, {"deviceId", "device-A"}});
  ASSERT_EQ(first.status, 200);
  EXPECT_TRUE(first.body["newlyCreated"].get<bool>());
  auto again = svc.Post("/client/login", {{"titleId", build::kTitleId}, {"deviceId", "device-A"}});
  EXPECT_FALSE(again.body["newlyCreated"].get<bool>());
  EXPECT_EQ(again.body["playerId"], first.body["playerId"]);
  EXPECT_NE(svc.Login("device-B").first, first.body["playerId"].get<std::string>());

  const std::string ticket = again.body["sessionTicket"];
  auto info = svc.Post("/client/account", json::object(), ticket);
  EXPECT_EQ(info.status, 200);
  EXPECT_TRUE(info.body["displayName"].is_null());
  EXPECT_EQ(svc.Post("/client/unlink-device", {{"deviceId", "device-A"}}, ticket).status, 200);
  // The second unlink is refused for the device and not for the ticket: unlinking leaves the
  // session valid.
  EXPECT_EQ(svc.Post("/client/unlink-device", {{"deviceId", "device-A"}}, ticket).body["error"], "DeviceNotLinked");
  auto fresh = svc.Post("/client/login", {{"titleId", build::kTitleId}, {"deviceId", "device-A"}});
  EXPECT_TRUE(fresh.body["newlyCreated"].get<bool>());
  EXPECT_NE(fresh.body["playerId"], first.body["playerId"]);

  struct Bad {
    json body;
    const char* error;
  };
  // Each request has one thing wrong with it. The last is well formed, but its device is unknown
  // and it forbids making an account.
  for (const auto& b : {Bad{{{"titleId", "FFFFFF"}, {"deviceId", "x"}}, "InvalidTitleId"},
                        Bad{{{"titleId", build::kTitleId}}, "InvalidDeviceId"},
                        Bad{{{"titleId", build::kTitleId}, {"deviceId", "has space"}}, "InvalidDeviceId"},
                        Bad{{{"titleId", build::kTitleId}, {"deviceId", "new"}, {"createAccount", false}}, "AccountNotFound"}}) {
    auto a = svc.Post("/client/login", b.body);
    EXPECT_EQ(a.body.value("error", ""), b.error) << b.body.dump();
  }
}

TEST_P(StorageEngineTest, DisplayNameRules) {
  Service svc(Settings());
  // Another player takes this name first, so that "budi_SANTOSO" below shows that names are
  // compared without regard to case.
  auto [other, otherTicket] = svc.Login("other");
  ASSERT_EQ(svc.Post("/client/display-name", {{"displayName", "Budi_Santoso"}}, otherTicket).status, 200);
  auto [me, ticket] = svc.Login("me");
  struct Case {
    std::string name;
    const char* error;  // "" when accepted
    std::string stored;
  };
  // One player tries these in order, each accepted name replacing the last. Length is measured
  // after trimming: "   ab   " has 8 characters but counts as 2. 25 is the longest allowed. The
  // literal "ab\x01" "cd" is split because the hex escape would otherwise swallow the c and d.
  // "k0nt0l" shows that digits standing in for letters are seen through, and "Cassandra" that a
  // harmless name with a rude word inside it passes.
  const Case cases[] = {
      {"ab", "NameTooShort", ""},
      {"   ab   ", "NameTooShort", ""},
      {"abc", "", "abc"},
      {"  Siti Rahma  ", "", "Siti Rahma"},
      {std::string(25, 'a'), "", std::string(25, 'a')},
      {std::string(26, 'a'), "NameTooLong", ""},
      {"budi_SANTOSO", "NameTaken", ""},
      {"Jos\xC3\xA9 M-1", "", "Jos\xC3\xA9 M-1"},
      {"ab\x01" "cd", "NameInvalidCharacters", ""},
      {"abc\xF0\x9F\x98\x80", "NameInvalidCharacters", ""},
      {"name!", "NameInvalidCharacters", ""},
      {"xXfuckXx", "NameNotAllowed", ""},
      {"k0nt0l 99", "NameNotAllowed", ""},
      {"dasar anjing", "NameNotAllowed", ""},
      {"Pantai Kuta", "", "Pantai Kuta"},
      {"Cassandra", "", "Cassandra"},
  };
  httplib::Client raw(svc.server().address());
  // Sent as raw text because json::dump throws on a string that isn't valid UTF-8. The byte C3
  // opens a two-byte character, but a quote follows it.
  auto broken = raw.Post("/client/display-name", {{"Authorization", "Bearer " + ticket}}, "{\"displayName\":\"bad\xC3\"}",
                         "application/json");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->status, 400);  // not UTF-8, so not JSON either
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = svc.Post("/client/display-name", {{"displayName", c.name}}, ticket);
    if (*c.error) {
      // Passes for 409 and 400 only: a 500 would be compared with 400 and fail.
      EXPECT_EQ(a.status == 409 ? 409 : 400, a.status);
      EXPECT_EQ(a.body.value("error", ""), c.error);
      EXPECT_FALSE(a.body.value("message", "").empty());
    } else {
      EXPECT_EQ(a.status, 200) << a.body.dump();
      EXPECT_EQ(a.body.value("displayName", ""), c.stored);
      // Read back through the account, so the name was stored and not merely echoed.
      EXPECT_EQ(svc.Post("/client/account", json::object(), ticket).body["displayName"], c.stored);
    }
  }
}

// Names a player would read as the same collide; names that only resemble each other do not.
TEST(BackendTest, LookAlikeNamesShareASkeletonAndRudeWordsAreReadThroughIt) {
  struct Pair {
    const char* a;
    const char* b;
  };
  const Pair same[] = {
      {"Rina Putri", "Rina  Putri"},   {"Rina Putri", "R\xC3\xADna Putri"},  // two spaces; í
      {"Budi", "Bud\xC4\xB1"},         {"Siti", "S\xC4\xB1t\xC4\xB1"},       // dotless i
      {"Llll", "L\xC7\x80l\xC7\x80"},  // U+01C0, a click letter that looks like l
      {"\xC7\x8E" "ndi", "\xC7\x8D" "NDI"},   // ǎndi / ǍNDI (Latin Extended-B)
      {"\xC3\xBF" "ann", "\xC5\xB8" "ann"},   // ÿ / Ÿ
      {"Budi", "\xEF\xBC\xA2\xEF\xBD\x95\xEF\xBD\x84\xEF\xBD\x89"},  // full-width
      {"Andi", "\xC9\x91ndi"},           // IPA alpha
      {"Sapo", "S\xD0\xB0p\xCE\xBF"},    // Cyrillic а, Greek ο
      {"Stra\xC3\x9F" "e", "STRASSE"},     // full case folding
      {"Kurnia", "Kumia"},                 // rn / m
      {"Budi1", "Budil"},
  };
  for (const auto& p : same) EXPECT_EQ(NameSkeleton(p.a), NameSkeleton(p.b)) << p.a << " / " << p.b;
  const Pair different[] = {{"Budi", "Budu"},       {"Rina Putri", "RinaPutri"}, {"Rina Putri", "Rina_Putri"},
                            {"Andi", "Andy"},       {"Ali", "All"},              {"Budi 2", "Budi Z"},
                            {"Dewi", "Dewa"},       {"Siti", "Sitl"}};
  for (const auto& p : different) EXPECT_NE(NameSkeleton(p.a), NameSkeleton(p.b)) << p.a << " / " << p.b;
  // The Cyrillic small ka reads as Latin kra, not k: only what looks alike meets.
  EXPECT_EQ(NameSkeleton("\xD0\xBA\xD0\xBE\xD1\x80i"), NameSkeleton("\xC4\xB8opi"));

  for (const char* rude : {"f\xC3\xBC" "ck_you", "FUCK", "sh1t", "m3m3k", "to1o1", "anj\xC4\xB1ng", "k o n t o l", "p0rn", "M\xC3\xA9m\xC3\xA9k"})
    EXPECT_EQ(CheckDisplayName(rude).verdict, NameVerdict::NotAllowed) << rude;
  for (const char* fine : {"Benedict", "Dickens", "Cassandra", "Pantai Kuta", "Assyifa", "Sutainah", "Kumala", "Pompa Air", "Tom"})
    EXPECT_EQ(CheckDisplayName(fine).verdict, NameVerdict::Ok) << fine;
}

// A look-alike of a held name is taken; "reset progress" (the device unlinked) gives the name up,
// so the same player can choose it again on the account the next login creates.
TEST_P(StorageEngineTest, LookAlikeIsTakenAndResetFreesTheName) {
  Service svc(Settings());
  auto [holder, holderTicket] = svc.Login("holder-phone");
  ASSERT_EQ(svc.Post("/client/display-name", {{"displayName", "Rina Putri"}}, holderTicket).status, 200);
  auto [other, otherTicket] = svc.Login("other-phone");
  for (const char* lookAlike : {"Rina  Putri", "R\xC3\xADna Putri", "RINA PUTRI", "R\xC4\xB1na Putr\xC4\xB1"}) {
    auto a = svc.Post("/client/display-name", {{"displayName", lookAlike}}, otherTicket);
    EXPECT_EQ(a.status, 409) << lookAlike;
    EXPECT_EQ(a.body.value("error", ""), "NameTaken") << lookAlike;
  }
  // What the player typed is what is stored, inner spaces and accents included.
  auto typed = svc.Post("/client/display-name", {{"displayName", "  R\xC3\xADna  Ayu "}}, otherTicket);
  EXPECT_EQ(typed.body.value("displayName", ""), "R\xC3\xADna  Ayu");

  EXPECT_EQ(svc.Post("/client/unlink-device", {{"deviceId", "holder-phone"}}, holderTicket).status, 200);
  auto [fresh, freshTicket] = svc.Login("holder-phone");
  EXPECT_NE(fresh, holder);
  EXPECT_EQ(svc.Post("/client/display-name", {{"displayName", "Rina Putri"}}, freshTicket).status, 200);
  EXPECT_TRUE(svc.Post("/client/account", json::object(), holderTicket).body["displayName"].is_null());
}

// Runs SQL on the service's database, SQLite file or PostgreSQL, while the test holds it.
void RunSql(const std::string& databaseOrDir, const std::string& sql) {
  if (databaseOrDir.rfind("postgresql://", 0) == 0) {
    PGconn* c = PQconnectdb(databaseOrDir.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c) << sql;
    PQclear(r);
    PQfinish(c);
    return;
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((databaseOrDir + "/backend.db").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
  sqlite3_free(error);
  sqlite3_close(db);
}

// A database from before names were compared by skeleton: its keys are made again at start, two
// accounts whose names now share a skeleton both keep them, and a name an unlinked account held
// is given up.
TEST_P(StorageEngineTest, OlderNamesGetTheirSkeletonsAtStartAndNobodyLosesOne) {
  TempDir dir;
  BackendSettings s = Settings();
  const std::string db = s.database.empty() ? dir.path() : s.database;
  std::string first, second, gone;
  {
    Service svc(s, dir.path());
    first = svc.Login("first").first;
    second = svc.Login("second").first;
    auto [g, goneTicket] = svc.Login("gone");
    gone = g;
    svc.Advance(1000);
  }
  // As the older rules wrote them: keys by simple case folding, and an unlinked account's name kept.
  RunSql(db, "UPDATE accounts SET display_name = 'Budi', name_key = 'budi', created_ms = 1 WHERE player_id = '" +
                 first + "';" +
                 "UPDATE accounts SET display_name = 'Bud\xC4\xB1', name_key = 'bud\xC4\xB1', created_ms = 2 WHERE "
                 "player_id = '" + second + "';" +
                 "UPDATE accounts SET display_name = 'Siti', name_key = 'siti' WHERE player_id = '" + gone + "';" +
                 "DELETE FROM devices WHERE player_id = '" + gone + "';" + "DELETE FROM meta;");
  std::vector<std::string> lines;
  SetServiceLogSink([&](const std::string& l) { lines.push_back(l); });
  {
    Service svc(s, dir.path());
    auto [p1, t1] = svc.Login("first");
    auto [p2, t2] = svc.Login("second");
    EXPECT_EQ(p1, first);
    EXPECT_EQ(svc.Post("/client/account", json::object(), t1).body["displayName"], "Budi");
    EXPECT_EQ(svc.Post("/client/account", json::object(), t2).body["displayName"], "Bud\xC4\xB1");
    auto [newcomer, t3] = svc.Login("newcomer");
    EXPECT_EQ(svc.Post("/client/display-name", {{"displayName", "BUDI"}}, t3).body.value("error", ""), "NameTaken");
    EXPECT_EQ(svc.Post("/client/display-name", {{"displayName", "Siti"}}, t3).status, 200);
    // The later holder saving its own name again is no change, so no clash.
    EXPECT_EQ(svc.Post("/client/display-name", {{"displayName", "Bud\xC4\xB1"}}, t2).status, 200);
  }
  SetServiceLogSink(nullptr);
  bool told = false;
  for (const auto& l : lines) told = told || l.find("1 sharing a skeleton") != std::string::npos;
  EXPECT_TRUE(told);
  { Service again(s, dir.path()); }  // the keys are not made again: nothing to tell
}

// Writes that share one commit share its fate: when the commit fails, every write of it is
// answered as failed, and every write answered as done is there after a restart.
TEST_P(StorageEngineTest, AFailedGroupCommitFailsEveryWaiterAndAcknowledgedWritesStay) {
  TempDir dir;
  BackendSettings s = Settings();
  s.newAccountsPerHourPerAddress = 0;  // all 48 come from one address, on purpose
  const std::string db = s.database.empty() ? dir.path() : s.database;
  constexpr int kLogins = 48;
  const std::string poisoned = Sha256Hex(std::string(build::kTitleId) + ":device-7");
  std::vector<int> status(kLogins);
  std::vector<std::string> players(kLogins);
  {
    Service svc(s, dir.path());
    svc.Login("warm-up");
    // A check the database makes only at commit, failing for one device.
    if (GetParam() == "postgresql")
      RunSql(db,
             "CREATE FUNCTION poison() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.device_digest = '" +
                 poisoned + "' THEN RAISE EXCEPTION 'poisoned'; END IF; RETURN NULL; END $$; "
                 "CREATE CONSTRAINT TRIGGER poison AFTER INSERT ON devices DEFERRABLE INITIALLY DEFERRED "
                 "FOR EACH ROW EXECUTE FUNCTION poison();");
    else
      RunSql(db,
             "CREATE TABLE never (x TEXT PRIMARY KEY); "
             "CREATE TABLE poisoned (x TEXT REFERENCES never (x) DEFERRABLE INITIALLY DEFERRED); "
             "CREATE TRIGGER poison AFTER INSERT ON devices WHEN NEW.device_digest = '" + poisoned +
                 "' BEGIN INSERT INTO poisoned VALUES ('x'); END;");
    std::atomic<int> ready{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < kLogins; ++i)
      ts.emplace_back([&, i] {
        ++ready;
        while (ready < kLogins) std::this_thread::yield();
        auto a = svc.Post("/client/login", {{"titleId", build::kTitleId}, {"deviceId", "device-" + std::to_string(i)}});
        status[size_t(i)] = a.status;
        players[size_t(i)] = a.body.value("playerId", "");
      });
    for (auto& t : ts) t.join();
  }
  EXPECT_EQ(status[7], 503);
  Service svc(s, dir.path());
  int failed = 0;
  for (int i = 0; i < kLogins; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(status[size_t(i)] == 200 || status[size_t(i)] == 503) << status[size_t(i)];
    auto again = svc.Post("/client/login", {{"titleId", build::kTitleId},
                                            {"deviceId", "device-" + std::to_string(i)},
                                            {"createAccount", false}});
    if (status[size_t(i)] == 200) {
      EXPECT_EQ(again.status, 200);
      EXPECT_EQ(again.body.value("playerId", ""), players[size_t(i)]);
    } else {
      ++failed;
      EXPECT_EQ(again.body.value("error", ""), "AccountNotFound");  // a failed write left nothing
    }
  }
  std::printf("%d of %d logins shared the failed commit\n", failed, kLogins);
}

TEST_P(StorageEngineTest, TicketsAreRequiredExpireAndEndWithLogout) {
  Service svc(Settings());
  auto [player, ticket] = svc.Login("device");
  EXPECT_EQ(svc.Post("/client/account", json::object()).body["error"], "NotAuthenticated");
  // The first character is swapped for one that is sure to differ, keeping the length the same.
  std::string forged = ticket;
  forged[0] = forged[0] == 'a' ? 'b' : 'a';
  EXPECT_EQ(svc.Post("/client/account", json::object(), forged).body["error"], "InvalidTicket");
  // At 86,399,000 ms the ticket still works; one more second makes exactly 24 hours and it has
  // expired, so the limit itself is already too late. The successful use just before doesn't
  // extend it.
  svc.Advance(24ll * 3600 * 1000 - 1000);
  EXPECT_EQ(svc.Post("/client/account", json::object(), ticket).status, 200);
  svc.Advance(1000);
  EXPECT_EQ(svc.Post("/client/account", json::object(), ticket).body["error"], "TicketExpired");

  auto [same, second] = svc.Login("device");
  EXPECT_EQ(same, player);
  EXPECT_EQ(svc.Post("/client/logout", json::object(), second).status, 200);
  // A logged-out ticket gets the same answer as a forged one, not TicketExpired.
  EXPECT_EQ(svc.Post("/client/account", json::object(), second).body["error"], "InvalidTicket");
  EXPECT_EQ(svc.Post("/client/account", json::object(), svc.Login("device").second).status, 200);
}

TEST_P(StorageEngineTest, RateLimitsPerDeviceAndAddressAnswer429) {
  BackendSettings s = Settings();
  s.requestsPerMinutePerDevice = 3;
  s.requestsPerMinutePerAddress = 5;
  Service svc(s);
  for (int i = 0; i < 3; ++i) svc.Login("busy");
  auto refused = svc.Post("/client/login", {{"titleId", build::kTitleId}, {"deviceId", "busy"}});
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.body["error"], "TooManyRequests");
  EXPECT_FALSE(refused.retryAfter.empty());
  svc.Login("calm");  // another device from the same address: the fifth request
  EXPECT_EQ(svc.Post("/client/login", {{"titleId", build::kTitleId}, {"deviceId", "third"}}).status, 429);
  svc.Advance(65 * 1000);
  svc.Login("busy");
}

// The windows slide: a burst just before a clock minute leaves no fresh allowance just after it,
// and an address creates only a few accounts an hour however it spreads them.
TEST_P(StorageEngineTest, RateWindowsSlideAcrossTheMinuteAndNewAccountsAreFewPerAddress) {
  BackendSettings s = Settings();
  s.requestsPerMinutePerDevice = 4;
  s.newAccountsPerHourPerAddress = 3;
  Service svc(s);
  svc.Advance(59'900);  // the service's clock starts on a minute: 100 ms before the next one
  for (int i = 0; i < 4; ++i) svc.Login("burst");
  svc.Advance(200);  // a new clock minute
  auto after = svc.Post("/client/login", {{"titleId", build::kTitleId}, {"deviceId", "burst"}});
  EXPECT_EQ(after.status, 429);
  EXPECT_GE(std::atoi(after.retryAfter.c_str()), 50) << after.retryAfter;
  svc.Advance(30'000);
  EXPECT_EQ(svc.Post("/client/login", {{"titleId", build::kTitleId}, {"deviceId", "burst"}}).status, 429);
  svc.Advance(36'000);  // more than a minute after the burst
  svc.Login("burst");

  // "burst" was the first new account of this address; two more, then no new ones for an hour,
  // while devices that have an account still log in.
  svc.Login("second");
  svc.Login("third");
  auto fourth = svc.Post("/client/login", {{"titleId", build::kTitleId}, {"deviceId", "fourth"}});
  EXPECT_EQ(fourth.status, 429);
  EXPECT_GT(std::atoi(fourth.retryAfter.c_str()), 60) << fourth.retryAfter;
  svc.Login("second");
  svc.Advance(30 * 60 * 1000);
  EXPECT_EQ(svc.Post("/client/login", {{"titleId", build::kTitleId}, {"deviceId", "fourth"}}).status, 429);
  svc.Advance(36 * 60 * 1000);
  svc.Login("fourth");
}

TEST_P(StorageEngineTest, StatisticsAndMessagingTokensPerAccountAreCapped) {
  BackendSettings s = Settings();
  s.maxStatisticsPerAccount = 3;
  Service svc(s);
  auto [player, ticket] = svc.Login("collector");
  auto stats = [&](std::vector<std::string> names) {
    json list = json::array();
    for (const auto& n : names) list.push_back({{"name", n}, {"value", 1}});
    return svc.Post("/client/statistics", {{"statistics", list}}, ticket);
  };
  EXPECT_EQ(stats({"A", "B"}).status, 200);
  EXPECT_EQ(stats({"B", "C"}).status, 200);
  auto over = stats({"A", "D"});
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(over.body["error"], "TooManyStatistics");
  EXPECT_EQ(stats({"A", "B", "C"}).status, 200);  // the ones it holds can still change

  for (int i = 0; i < 12; ++i) {
    svc.Advance(1000);
    ASSERT_EQ(svc.Post("/client/messaging/token", {{"token", "token-" + std::to_string(i)}}, ticket).status, 200);
  }
  // The oldest tokens gave way to the newest ten.
  EXPECT_EQ(svc.Post("/client/messaging/poll", {{"token", "token-0"}}, ticket).body["error"], "TokenNotRegistered");
  EXPECT_EQ(svc.Post("/client/messaging/poll", {{"token", "token-11"}}, ticket).status, 200);
  EXPECT_EQ(svc.Post("/client/messaging/poll", {{"token", "token-2"}}, ticket).status, 200);
}

TEST_P(StorageEngineTest, RemoteConfigMessagesAndPictures) {
  Service svc(Settings());
  auto [player, ticket] = svc.Login("phone");
  EXPECT_EQ(svc.Post("/client/config", json::object(), ticket).body["values"], json::object());
  EXPECT_EQ(svc.Post("/admin/publish", {{"titleId", build::kTitleId}, {"key", "version"}, {"value", "1.6"}}).status, 200);
  EXPECT_EQ(svc.Post("/client/config", json::object(), ticket).body["values"]["version"], "1.6");

  // No token exists yet, so this message must not be delivered later: the poll below expects
  // exactly one message.
  svc.Post("/admin/send-message", {{"titleId", build::kTitleId}, {"body", "sent before the token"}});
  auto token = svc.Post("/client/messaging/token", json::object(), ticket);
  ASSERT_EQ(token.status, 200);
  EXPECT_TRUE(token.body["newlyRegistered"].get<bool>());
  const std::string t = token.body["token"];
  EXPECT_FALSE(svc.Post("/client/messaging/token", {{"token", t}}, ticket).body["newlyRegistered"].get<bool>());

  // A long-poll waiting when the message is sent gets it; acknowledging it ends its delivery.
  auto waiting = std::async(std::launch::async, [&] {
    // Runs on its own thread because the request blocks. The reference captures stay valid even if
    // the next ASSERT leaves the test, since a future from std::async waits for its thread when
    // destroyed.
    return svc.Post("/client/messaging/poll", {{"token", t}, {"waitSeconds", 20}}, ticket);
  });
  ASSERT_TRUE(svc.server().SendMessage(build::kTitleId, "Tim Pelangi", "Halo semua!"));
  auto got = waiting.get();
  ASSERT_EQ(got.status, 200);
  ASSERT_EQ(got.body["messages"].size(), 1u);
  EXPECT_EQ(got.body["messages"][0]["body"], "Halo semua!");
  EXPECT_EQ(got.body["messages"][0]["from"], "Tim Pelangi");
  const int64_t id = got.body["messages"][0]["id"];
  // "after" acknowledges everything up to that id. With waitSeconds 0 the empty list comes back at
  // once instead of being held open.
  auto after = svc.Post("/client/messaging/poll", {{"token", t}, {"after", id}, {"waitSeconds", 0}}, ticket);
  EXPECT_TRUE(after.body["messages"].empty());
  EXPECT_EQ(svc.Post("/client/messaging/poll", {{"token", "unknown"}}, ticket).body["error"], "TokenNotRegistered");

  httplib::Client cli(svc.server().address());
  for (const char* path : {"/ads.png", "/ads/creative?format=interstitial&unit=x&test=1"}) {
    auto res = cli.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
    // A PNG file starts with one non-text byte and then the letters PNG, hence the offset of 1.
    EXPECT_EQ(res->body.substr(1, 3), "PNG");
  }
  // 64 KiB of spaces isn't JSON either, so RequestTooLarge shows that the size is judged before
  // the content.
  auto big = cli.Post("/client/login", std::string(64 * 1024, ' '), "application/json");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  EXPECT_EQ(json::parse(big->body, nullptr, false).value("error", ""), "RequestTooLarge");
  EXPECT_EQ(svc.Post("/client/login", json::array({1, 2})).body["error"], "InvalidRequest");
}

TEST(BackendTest, DataSurvivesARestartAndADamagedFileIsSetAside) {
  TempDir dir;
  std::string player;
  {
    // Each Service lives in its own block, so it has shut down and let go of the database before
    // the next one opens the same folder.
    Service svc({}, dir.path());
    auto [p, ticket] = svc.Login("keeper");
    player = p;
    ASSERT_EQ(svc.Post("/client/display-name", {{"displayName", "Keeper"}}, ticket).status, 200);
  }
  {
    Service svc({}, dir.path());
    auto [p, ticket] = svc.Login("keeper");
    EXPECT_EQ(p, player);
    EXPECT_EQ(svc.Post("/client/account", json::object(), ticket).body["displayName"], "Keeper");
  }
  // SQLite could otherwise replay pages from a leftover write-ahead log over the file damaged
  // below.
  std::filesystem::remove(dir.path() + "/backend.db-wal");
  std::filesystem::remove(dir.path() + "/backend.db-shm");
  {
    // The block closes the stream, so all 8192 bytes are on file before the service opens it. They
    // don't begin with SQLite's header.
    std::ofstream out(dir.path() + "/backend.db", std::ios::binary | std::ios::trunc);
    out << std::string(8192, 'x');
  }
  std::vector<std::string> lines;
  SetServiceLogSink([&](const std::string& l) { lines.push_back(l); });
  {
    Service svc({}, dir.path());
    auto [p, ticket] = svc.Login("keeper");
    // The same device gets a new player, because the service went on with an empty database.
    EXPECT_NE(p, player);
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("moved it to"), std::string::npos) << lines[0];
  auto asideCopies = [&] {
    int n = 0;
    // rfind with position 0 can match only at the start of the name, so this counts by prefix.
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
      n += e.path().filename().string().rfind("backend.db.corrupt-", 0) == 0;
    return n;
  };
  EXPECT_EQ(asideCopies(), 1);

  // Damaged again within the same second: a second aside copy, the first one kept.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(dir.path() + "/backend.db" + suffix);
  {
    std::ofstream out(dir.path() + "/backend.db", std::ios::binary | std::ios::trunc);
    out << std::string(8192, 'y');
  }
  { Service svc({}, dir.path()); }
  EXPECT_EQ(asideCopies(), 2);

  // A problem of the place, not of the data, moves nothing and the service does not start on it.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(dir.path() + "/backend.db" + suffix);
  // A folder under the database's name can't be opened as a file, and says nothing about damaged
  // data. BackendServer is used directly because Service expects its start to succeed.
  std::filesystem::create_directory(dir.path() + "/backend.db");
  BackendSettings s;
  s.port = 0;
  s.database = dir.path();
  BackendServer blocked;
  std::string error;
  EXPECT_FALSE(blocked.Start(s, &error));
  EXPECT_NE(error.find("left as it is"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/backend.db"));
  EXPECT_EQ(asideCopies(), 2);
  // The sink refers to the local lines, so it has to be removed before they go out of scope.
  SetServiceLogSink(nullptr);
}

// However a body is framed, it is bounded while it is read, and the connection ends with the
// refusal.
TEST(BackendEdgeTest, ChunkedBodiesAreBoundedAndRefusalsCloseTheConnection) {
  Service svc;
  const uint16_t port = svc.server().port();
  const std::string head = "POST /client/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
  {  // a small chunked login is served like any other
    RawConnection c(port);
    const std::string body = LoginText("chunky");
    ASSERT_TRUE(c.Send(head + "Transfer-Encoding: chunked\r\n\r\n" + "5\r\n" + body.substr(0, 5) + "\r\n" +
                       [&] { char h[16]; std::snprintf(h, sizeof h, "%zx", body.size() - 5); return std::string(h); }() +
                       "\r\n" + body.substr(5) + "\r\n0\r\n\r\n"));
    const std::string answer = c.ReadAnswer();
    EXPECT_EQ(StatusOf(answer), 200) << answer;
    EXPECT_TRUE(BodyOf(answer).value("newlyCreated", false));
  }
  {  // a client that closes its side once the request is sent still gets the answer
    RawConnection c(port);
    const std::string body = LoginText("half-closed");
    ASSERT_TRUE(c.Send(head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
    c.ShutdownWrite();
    const std::string answer = c.ReadUntilClosed();
    EXPECT_EQ(StatusOf(answer), 200) << answer;
  }
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  std::string manyChunks;
  for (int i = 0; i < 40; ++i) manyChunks += "400\r\n" + std::string(1024, ' ') + "\r\n";
  const Case cases[] = {
      {"many small chunks", head + "Transfer-Encoding: chunked\r\n\r\n" + manyChunks, 413},
      {"one chunk declared huge", head + "Transfer-Encoding: chunked\r\n\r\n" + "c800000\r\n" + std::string(4096, ' '), 413},
      {"a declared length", head + "Content-Length: 209715200\r\n\r\n" + std::string(4096, ' '), 413},
      {"framed twice", head + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
      {"a chunk size that is not one", head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
      {"headers without end", "POST /client/login HTTP/1.1\r\nX-Pad: " + std::string(20000, 'a'), 431},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    RawConnection c(port);
    c.Send(k.request);
    const std::string answer = c.ReadUntilClosed();
    EXPECT_TRUE(c.closed());
    EXPECT_EQ(StatusOf(answer), k.status) << answer.substr(0, 200);
    if (k.status == 413) {
      EXPECT_EQ(BodyOf(answer).value("error", ""), "RequestTooLarge");
    }
  }
  EXPECT_EQ(svc.Post("/client/login", {{"titleId", build::kTitleId}, {"deviceId", "after"}}).status, 200);
}

// Idle, slow and too many connections cost the service sockets, not workers: with every worker's
// worth of them open, a player's login is still answered; each address has a cap, and heads and
// bodies have deadlines that trickled bytes do not extend.
TEST(BackendEdgeTest, ConnectionsPerAddressAreCappedAndSlowClientsRunOutOfTime) {
  BackendSettings s;
  s.threads = 4;
  s.connectionsPerAddress = 6;
  s.headTimeoutMs = 400;
  s.bodyTimeoutMs = 400;
  s.idleTimeoutMs = 400;
  Service svc(s);
  const uint16_t port = svc.server().port();

  // More slow clients than workers, from several addresses, each under its address's cap.
  s.headTimeoutMs = s.bodyTimeoutMs = s.idleTimeoutMs = 60'000;
  Service patient(s);
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 24; ++i) {
    auto c = std::make_unique<RawConnection>(patient.server().port(), "127.0.0." + std::to_string(2 + i / 6));
    ASSERT_TRUE(c->connected());
    if (i % 3 == 1) c->Send("POST /client/login HTTP/1.1\r\nHost: x\r\n");  // a head never finished
    if (i % 3 == 2) c->Send("POST /client/login HTTP/1.1\r\nContent-Length: 100\r\n\r\n{");  // a body never finished
    slow.push_back(std::move(c));
  }
  EXPECT_EQ(patient.Post("/client/login", {{"titleId", build::kTitleId}, {"deviceId", "player"}}).status, 200);
  RawConnection seventh(patient.server().port(), "127.0.0.2");
  const std::string refused = seventh.ReadUntilClosed();
  EXPECT_EQ(StatusOf(refused), 429) << refused;
  EXPECT_EQ(BodyOf(refused).value("error", ""), "TooManyConnections");
  slow.clear();

  // The deadlines: an idle connection is closed, and so are a head and a body sent a byte at a time.
  {
    RawConnection idle(port, "127.0.0.9");
    idle.ReadUntilClosed();
    EXPECT_TRUE(idle.closed());
  }
  for (const std::string& start : {std::string("POST /client/login HTTP/1.1\r\nX-Slow: "),
                                  std::string("POST /client/login HTTP/1.1\r\nContent-Length: 1000\r\n\r\n{")}) {
    RawConnection trickle(port, "127.0.0.9");
    ASSERT_TRUE(trickle.Send(start));
    bool cut = false;
    for (int i = 0; i < 400 && !cut; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      cut = !trickle.Send("a") || (trickle.ReadUntilClosed(0.001), trickle.closed());
    }
    EXPECT_TRUE(cut) << start;
  }
  EXPECT_EQ(svc.Post("/client/login", {{"titleId", build::kTitleId}, {"deviceId", "still"}}).status, 200);

  // An IPv6 subscriber's whole /64 counts as one address.
  EXPECT_EQ(AddressGroup("2001:db8:1:2:3:4:5:6"), AddressGroup("2001:db8:1:2:ffff::1"));
  EXPECT_NE(AddressGroup("2001:db8:1:2::1"), AddressGroup("2001:db8:1:3::1"));
  EXPECT_EQ(AddressGroup("127.0.0.2"), "127.0.0.2");
}

// The data folder, the database and the admin token are for their owner alone, and the service
// will not run on a key other users can read.
TEST(BackendTest, DataFilesArePrivateAndAReadableKeyIsRefused) {
  TempDir root;
  const std::string dir = root.path() + "/data";
  BackendSettings s;
  s.port = 0;
  s.database = dir;
  {
    BackendServer server;
    std::string error;
    ASSERT_TRUE(server.Start(s, &error)) << error;
  }
  auto mode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
  };
  EXPECT_EQ(mode(dir), 0700);
  EXPECT_EQ(mode(dir + "/backend.db"), 0600);
  EXPECT_EQ(mode(dir + "/admin-token"), 0600);
  for (const char* extra : {"-wal", "-shm"})
    if (mode(dir + "/backend.db" + extra) >= 0) {
      EXPECT_EQ(mode(dir + "/backend.db" + extra), 0600) << extra;
    }

  ::chmod(dir.c_str(), 0755);
  ::chmod((dir + "/backend.db").c_str(), 0644);
  BackendServer refused;
  std::string error;
  EXPECT_FALSE(refused.Start(s, &error));
  EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
  ::chmod((dir + "/backend.db").c_str(), 0600);
  BackendServer mended;
  EXPECT_TRUE(mended.Start(s, &error)) << error;
}

// A forwarder on this machine, as a reverse proxy would be: every connection it makes to the
// service comes from 127.0.0.1 whoever the client is.
class Forwarder {
 public:
  explicit Forwarder(uint16_t target) : target_(target) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_, 16);
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~Forwarder() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept(listen_, nullptr, nullptr);
      const int server = RawConnection(target_).Release();
      for (bool open = true; open && !stop_;) {
        pollfd both[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(both, 2, 50) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
          if (!(both[i].revents & (POLLIN | POLLHUP))) continue;
          char buf[8192];
          const ssize_t n = ::recv(both[i].fd, buf, sizeof buf, 0);
          if (n <= 0 || ::send(both[1 - i].fd, buf, size_t(n), MSG_NOSIGNAL) != n) open = false;
        }
      }
      ::close(server);
      ::close(client);
    }
  }
  uint16_t target_;
  uint16_t port_ = 0;
  int listen_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(BackendTest, AdminCallsBehindAProxyNeedTheAdminToken) {
  TempDir dir;
  BackendSettings s;
  s.port = 0;
  s.database = dir.path();  // no token set: the service makes one in its data folder
  BackendServer server;
  std::string error;
  ASSERT_TRUE(server.Start(s, &error)) << error;
  std::string token;
  std::getline(std::ifstream(dir.path() + "/admin-token"), token);
  ASSERT_EQ(token.size(), 64u);

  Forwarder proxy(server.port());
  httplib::Client cli(proxy.address());
  cli.set_keep_alive(false);
  const std::string body = json{{"titleId", build::kTitleId}, {"key", "version"}, {"value", "9.9"}}.dump();
  struct Case {
    const char* what;
    std::string header;
    int status;
  };
  for (const Case& c : {Case{"no token", "", 403}, Case{"a wrong token", "Bearer " + std::string(64, '0'), 403},
                        Case{"a ticket-like prefix", "Bearer " + token.substr(0, 63), 403},
                        Case{"the token", "Bearer " + token, 200}}) {
    SCOPED_TRACE(c.what);
    httplib::Headers h;
    if (!c.header.empty()) h.emplace("Authorization", c.header);
    auto res = cli.Post("/admin/publish", h, body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    if (c.status == 403) {
      EXPECT_EQ(json::parse(res->body, nullptr, false).value("error", ""), "Forbidden");
    }
  }

  // pelangi-server --publish and --send-message find the token in the data folder, and what is
  // published reaches the log escaped.
  std::vector<std::string> lines;
  SetServiceLogSink([&](const std::string& l) { lines.push_back(l); });
  BackendCommand cmd;
  std::vector<std::string> args = {"--backend", "127.0.0.1:" + std::to_string(server.port()), "--data-dir", dir.path(),
                                   "--publish", "motd=Halo\xE2\x80\xAE\n!"};
  ASSERT_TRUE(ExtractBackendOptions(args, cmd, &error)) << error;
  bool reached = false;
  EXPECT_EQ(SendToRunningService(cmd, &reached), 0);
  SetServiceLogSink(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("motd = Halo\\u202e\\n!"), std::string::npos) << lines[0];
}

// A second game on the machine must not share the first one's port (and so its accounts): its
// start there fails, and it falls back to a port of its own.
TEST(BackendTest, APortInUseIsRefusedNotShared) {
  TempDir a, b;
  BackendSettings s;
  s.host = "127.0.0.1";
  s.port = 0;
  s.database = a.path();
  BackendServer first;
  std::string error;
  ASSERT_TRUE(first.Start(s, &error)) << error;
  BackendSettings same = s;
  // s.port is still 0; the port the system really gave comes from the running server. The second
  // service has its own folder, so only the port can make its start fail.
  same.port = uint16_t(first.port());
  same.database = b.path();
  BackendServer second;
  EXPECT_FALSE(second.Start(same, &error));
}

}  // namespace
}  // namespace pelangi::backend
