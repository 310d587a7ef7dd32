// The account service against its real HTTP stack and SQLite storage on 127.0.0.1.
#include <glob.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/backend_settings.h"
#include "server/backend/backend_server.h"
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
      auto c = std::make_unique<PrivateCluster>();
      if (c->Start(&reason)) cluster = c.release();
      else notInstalled = c->bin_.empty();
    }
    *why = reason;
    if (absent) *absent = notInstalled;
    return cluster;
  }
  ~PrivateCluster() { Stop(); }

  // A new empty database on the cluster, as a URL.
  std::string NewDatabase() {
    const std::string name = "t" + std::to_string(++databases_);
    PGconn* c = PQconnectdb(Url("postgres").c_str());
    PQclear(PQexec(c, ("CREATE DATABASE " + name).c_str()));
    PQfinish(c);
    return Url(name);
  }

 private:
  std::string Url(const std::string& db) const {
    return "postgresql://pelangi@127.0.0.1:" + std::to_string(port_) + "/" + db;
  }
  int Run(const std::string& cmd) const {
    const std::string as = getuid() == 0 ? "runuser -u nobody -- " : "";
    return std::system((as + cmd + " >>" + dir_.path() + "/setup.log 2>&1").c_str());
  }
  bool Start(std::string* why) {
    glob_t g{};
    if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &g) != 0 || g.gl_pathc == 0) {
      globfree(&g);
      *why = "PostgreSQL's initdb and pg_ctl are not installed (scripts/install-deps installs postgresql)";
      return false;
    }
    bin_ = std::filesystem::path(g.gl_pathv[g.gl_pathc - 1]).parent_path().string();
    globfree(&g);
    if (getuid() == 0 && std::system(("chown nobody " + dir_.path()).c_str()) != 0) {
      *why = "cannot hand the cluster's folder to the user nobody";
      return false;
    }
    port_ = pelangi::testing::FreeLoopbackPort();
    const std::string data = dir_.path() + "/data";
    if (Run(bin_ + "/initdb -D " + data + " -U pelangi -A trust -E UTF8 --no-sync") != 0 ||
        Run(bin_ + "/pg_ctl -D " + data + " -l " + dir_.path() + "/server.log -w -t 60 -o \"-p " +
            std::to_string(port_) + " -k " + dir_.path() + " -c listen_addresses=127.0.0.1\" start") != 0) {
      *why = "the private PostgreSQL cluster did not start (see " + dir_.path() + "/setup.log)";
      return false;
    }
    running_ = true;
    return true;
  }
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

struct Answer {
  int status = 0;
  json body;
  std::string retryAfter;
};

// A running service with its own folder and a clock the test moves.
class Service {
 public:
  explicit Service(BackendSettings s = {}, const std::string& dir = "") : dir_(dir.empty() ? temp_.path() : dir) {
    s.port = 0;
    s.database = s.database.empty() ? dir_ : s.database;
    s.clockMs = [this] { return now_.load(); };
    std::string error;
    ok_ = server_.Start(s, &error);
    EXPECT_TRUE(ok_) << error;
  }
  Answer Post(const std::string& path, const json& body, const std::string& ticket = "") {
    httplib::Client cli(server_.address());
    cli.set_read_timeout(20, 0);
    httplib::Headers h;
    if (!ticket.empty()) h.emplace("Authorization", "Bearer " + ticket);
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
  std::atomic<int64_t> now_{1'800'000'000'000};
  BackendServer server_;
  bool ok_ = false;
};

// The same service tests run on both storage engines.
class StorageEngineTest : public ::testing::TestWithParam<std::string> {
 protected:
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
  EXPECT_EQ(svc.Post("/client/unlink-device", {{"deviceId", "device-A"}}, ticket).body["error"], "DeviceNotLinked");
  auto fresh = svc.Post("/client/login", {{"titleId", build::kTitleId}, {"deviceId", "device-A"}});
  EXPECT_TRUE(fresh.body["newlyCreated"].get<bool>());
  EXPECT_NE(fresh.body["playerId"], first.body["playerId"]);

  struct Bad {
    json body;
    const char* error;
  };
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
  auto [other, otherTicket] = svc.Login("other");
  ASSERT_EQ(svc.Post("/client/display-name", {{"displayName", "Budi_Santoso"}}, otherTicket).status, 200);
  auto [me, ticket] = svc.Login("me");
  struct Case {
    std::string name;
    const char* error;  // "" when accepted
    std::string stored;
  };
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
  auto broken = raw.Post("/client/display-name", {{"Authorization", "Bearer " + ticket}}, "{\"displayName\":\"bad\xC3\"}",
                         "application/json");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->status, 400);  // not UTF-8, so not JSON either
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto a = svc.Post("/client/display-name", {{"displayName", c.name}}, ticket);
    if (*c.error) {
      EXPECT_EQ(a.status == 409 ? 409 : 400, a.status);
      EXPECT_EQ(a.body.value("error", ""), c.error);
      EXPECT_FALSE(a.body.value("message", "").empty());
    } else {
      EXPECT_EQ(a.status, 200) << a.body.dump();
      EXPECT_EQ(a.body.value("displayName", ""), c.stored);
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
  std::string forged = ticket;
  forged[0] = forged[0] == 'a' ? 'b' : 'a';
  EXPECT_EQ(svc.Post("/client/account", json::object(), forged).body["error"], "InvalidTicket");
  svc.Advance(24ll * 3600 * 1000 - 1000);
  EXPECT_EQ(svc.Post("/client/account", json::object(), ticket).status, 200);
  svc.Advance(1000);
  EXPECT_EQ(svc.Post("/client/account", json::object(), ticket).body["error"], "TicketExpired");

  auto [same, second] = svc.Login("device");
  EXPECT_EQ(same, player);
  EXPECT_EQ(svc.Post("/client/logout", json::object(), second).status, 200);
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
  svc.Advance(60 * 1000);
  svc.Login("busy");
}

TEST_P(StorageEngineTest, RemoteConfigMessagesAndPictures) {
  Service svc(Settings());
  auto [player, ticket] = svc.Login("phone");
  EXPECT_EQ(svc.Post("/client/config", json::object(), ticket).body["values"], json::object());
  EXPECT_EQ(svc.Post("/admin/publish", {{"titleId", build::kTitleId}, {"key", "version"}, {"value", "1.6"}}).status, 200);
  EXPECT_EQ(svc.Post("/client/config", json::object(), ticket).body["values"]["version"], "1.6");

  svc.Post("/admin/send-message", {{"titleId", build::kTitleId}, {"body", "sent before the token"}});
  auto token = svc.Post("/client/messaging/token", json::object(), ticket);
  ASSERT_EQ(token.status, 200);
  EXPECT_TRUE(token.body["newlyRegistered"].get<bool>());
  const std::string t = token.body["token"];
  EXPECT_FALSE(svc.Post("/client/messaging/token", {{"token", t}}, ticket).body["newlyRegistered"].get<bool>());

  // A long-poll waiting when the message is sent gets it; acknowledging it ends its delivery.
  auto waiting = std::async(std::launch::async, [&] {
    return svc.Post("/client/messaging/poll", {{"token", t}, {"waitSeconds", 20}}, ticket);
  });
  ASSERT_TRUE(svc.server().SendMessage(build::kTitleId, "Tim Pelangi", "Halo semua!"));
  auto got = waiting.get();
  ASSERT_EQ(got.status, 200);
  ASSERT_EQ(got.body["messages"].size(), 1u);
  EXPECT_EQ(got.body["messages"][0]["body"], "Halo semua!");
  EXPECT_EQ(got.body["messages"][0]["from"], "Tim Pelangi");
  const int64_t id = got.body["messages"][0]["id"];
  auto after = svc.Post("/client/messaging/poll", {{"token", t}, {"after", id}, {"waitSeconds", 0}}, ticket);
  EXPECT_TRUE(after.body["messages"].empty());
  EXPECT_EQ(svc.Post("/client/messaging/poll", {{"token", "unknown"}}, ticket).body["error"], "TokenNotRegistered");

  httplib::Client cli(svc.server().address());
  for (const char* path : {"/ads.png", "/ads/creative?format=interstitial&unit=x&test=1"}) {
    auto res = cli.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(res->body.substr(1, 3), "PNG");
  }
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
  std::filesystem::remove(dir.path() + "/backend.db-wal");
  std::filesystem::remove(dir.path() + "/backend.db-shm");
  {
    std::ofstream out(dir.path() + "/backend.db", std::ios::binary | std::ios::trunc);
    out << std::string(8192, 'x');
  }
  std::vector<std::string> lines;
  SetServiceLogSink([&](const std::string& l) { lines.push_back(l); });
  {
    Service svc({}, dir.path());
    auto [p, ticket] = svc.Login("keeper");
    EXPECT_NE(p, player);
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("moved it to"), std::string::npos) << lines[0];
  auto asideCopies = [&] {
    int n = 0;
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
  SetServiceLogSink(nullptr);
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
  same.port = uint16_t(first.port());
  same.database = b.path();
  BackendServer second;
  EXPECT_FALSE(second.Start(same, &error));
}

}  // namespace
}  // namespace pelangi::backend
