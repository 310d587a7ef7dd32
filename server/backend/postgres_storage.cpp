// The PostgreSQL engine (libpq), for several service processes sharing one database. Tickets
// are signed with a key kept in the database and rate-limit windows are counted there, so any
// process can serve any request. Commits are durable (synchronous_commit stays on).
//
// The account writes of a process (new accounts, names, unlinking, statistics, logouts) go through
// a few writer connections; the next free one gathers every write waiting at the time into one
// transaction, so a single sync to disk answers all of them (group commit). Each write is one statement that cannot
// fail on an ordinary conflict; when one fails all the same (a name taken by another process at the
// same moment), the batch is rolled back and its writes are run again one by one, so one write's
// failure is never another's. A commit that fails fails every write of its batch.
#include <libpq-fe.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/backend/name_migration.h"
#include "server/backend/name_rules.h"
#include "server/backend/service_log.h"
#include "server/backend/storage.h"

namespace pelangi::backend {
namespace {

const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  player_id TEXT PRIMARY KEY, title_id TEXT NOT NULL, display_name TEXT, name_key TEXT,
  created_ms BIGINT NOT NULL, ticket_generation BIGINT NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX IF NOT EXISTS accounts_by_name ON accounts (title_id, name_key) WHERE name_key IS NOT NULL;
CREATE TABLE IF NOT EXISTS devices (
  title_id TEXT NOT NULL, device_digest TEXT NOT NULL, player_id TEXT NOT NULL,
  PRIMARY KEY (title_id, device_digest));
CREATE TABLE IF NOT EXISTS statistics (
  player_id TEXT NOT NULL, name TEXT NOT NULL, value BIGINT NOT NULL, PRIMARY KEY (player_id, name));
CREATE TABLE IF NOT EXISTS config (
  title_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, updated_ms BIGINT NOT NULL,
  PRIMARY KEY (title_id, key));
CREATE TABLE IF NOT EXISTS tokens (
  player_id TEXT NOT NULL, token TEXT NOT NULL, registered_ms BIGINT NOT NULL, acked_id BIGINT NOT NULL,
  PRIMARY KEY (player_id, token));
CREATE TABLE IF NOT EXISTS messages (
  id BIGSERIAL PRIMARY KEY, title_id TEXT NOT NULL, sender TEXT NOT NULL, body TEXT NOT NULL, sent_ms BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS messages_by_title ON messages (title_id, id);
CREATE TABLE IF NOT EXISTS secrets (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS rate_hits (
  key TEXT NOT NULL, window_start BIGINT NOT NULL, hits BIGINT NOT NULL, PRIMARY KEY (key, window_start));
CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS devices_by_player ON devices (player_id);
)sql";

// LoginDevice runs this twice, before and after a lost race. The inner join means a device row
// without its account counts as not found.
const char* kFindDevice =
    "SELECT d.player_id, a.ticket_generation FROM devices d JOIN accounts a ON a.player_id = d.player_id "
    "WHERE d.title_id = $1 AND d.device_digest = $2";

// Lets Result free what libpq allocated on every return path. A result stays readable after its
// connection has gone back to the pool.
struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The URL without its password, for logs and the start-up line.
std::string Redacted(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t at = url.find('@');
  if (scheme == std::string::npos || at == std::string::npos) return url;
  // The search starts past "://" so the scheme's own colon is not taken for the one before the
  // password: bob:pw@db becomes bob:***@db.
  const size_t colon = url.find(':', scheme + 3);
  // A colon after the '@' belongs to a port, so there is no password to hide and the URL stays
  // whole.
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon) + ":***" + url.substr(at);
}

class PostgresStorage final : public Storage {
 public:
  static std::unique_ptr<PostgresStorage> Open(const std::string& url, std::string* error) {
    auto s = std::unique_ptr<PostgresStorage>(new PostgresStorage(url));
    PGconn* c = s->Connect(error);
    if (!c) return nullptr;
    // Several processes may start at once: one creates the tables while the others wait.
    Result lock(PQexec(c, "SELECT pg_advisory_lock(7352644)"));
    Result schema(PQexec(c, kSchema));
    bool ok = PQresultStatus(schema.get()) == PGRES_COMMAND_OK;
    if (!ok) *error = std::string("the schema could not be created: ") + PQerrorMessage(c);
    if (ok) ok = s->MigrateNames(c, error);
    Result unlock(PQexec(c, "SELECT pg_advisory_unlock(7352644)"));
    if (!ok) {
      PQfinish(c);
      return nullptr;
    }
    s->idle_.push_back(c);
    s->open_ = 1;
    for (int i = 0; i < kWriters; ++i) {
      PGconn* w = s->Connect(error);
      if (!w) return nullptr;
      s->writers_.push_back(std::make_unique<Writer>());
      s->writers_.back()->conn = w;
    }
    for (auto& w : s->writers_) w->thread = std::thread([raw = s.get(), w = w.get()] { raw->WriterLoop(w); });
    return s;
  }
  ~PostgresStorage() override {
    {
      std::lock_guard<std::mutex> lock(writeMu_);
      stopWriter_ = true;
      writeCv_.notify_all();
    }
    for (auto& w : writers_) {
      if (w->thread.joinable()) w->thread.join();
      PQfinish(w->conn);
    }
    for (PGconn* c : idle_) PQfinish(c);
  }

  const char* engine() const override { return "postgresql"; }
  std::string location() const override { return Redacted(url_); }

  std::optional<LoginRecord> LoginDevice(const std::string& titleId, const std::string& deviceDigest, bool create,
                                         const std::string& newPlayerId, int64_t nowMs) override {
    {
      // Given back before the write waits for its commit, so waiting writes never hold the
      // connections that reads need.
      Lease c(this);
      if (!c) return std::nullopt;
      Result found = Query(c, kFindDevice, {titleId, deviceDigest});
      if (!Rows(found, "login")) return std::nullopt;
      if (PQntuples(found.get()) > 0) return LoginRecord{Text(found, 0, 0), false, Int(found, 0, 1)};
    }
    if (!create) return std::nullopt;
    // The account comes only with its device: when another login linked the device first (in this
    // batch or another process), nothing is inserted and that account is read once committed.
    bool created = false;
    const std::string now = std::to_string(nowMs);
    if (!Write([&](Writer* w) {
          Result r = Prepared(w,
                              "WITH d AS (INSERT INTO devices (title_id, device_digest, player_id) VALUES ($1, $2, $3) "
                              "ON CONFLICT DO NOTHING RETURNING player_id) "
                              "INSERT INTO accounts (player_id, title_id, created_ms) SELECT player_id, $1, $4 FROM d",
                              {titleId, deviceDigest, newPlayerId, now});
          if (!Done(r, "login")) return false;
          created = std::string(PQcmdTuples(r.get())) == "1";
          return true;
        }))
      return std::nullopt;
    if (created) return LoginRecord{newPlayerId, true, 0};
    Lease c(this);
    if (!c) return std::nullopt;
    Result again = Query(c, kFindDevice, {titleId, deviceDigest});
    if (!Rows(again, "login") || PQntuples(again.get()) == 0) return std::nullopt;
    return LoginRecord{Text(again, 0, 0), false, Int(again, 0, 1)};
  }

  // Two levels of optional: the outer one is empty when the read failed, the inner one when no
  // such account exists.
  std::optional<std::optional<AccountRecord>> GetAccount(const std::string& playerId) override {
    Lease c(this);
    if (!c) return std::nullopt;
    Result r = Query(c, "SELECT title_id, display_name, created_ms, ticket_generation FROM accounts WHERE player_id = $1",
                     {playerId});
    if (!Rows(r, "account")) return std::nullopt;
    if (PQntuples(r.get()) == 0) return std::optional<AccountRecord>();
    AccountRecord a;
    a.playerId = playerId;
    a.titleId = Text(r, 0, 0);
    // Text would turn an SQL NULL into an empty string, so the null test is what keeps "no name
    // yet" apart from a name.
    if (!PQgetisnull(r.get(), 0, 1)) a.displayName = Text(r, 0, 1);
    a.createdMs = Int(r, 0, 2);
    a.ticketGeneration = Int(r, 0, 3);
    return std::optional<AccountRecord>(a);
  }

  WriteOutcome SetDisplayName(const std::string& playerId, const std::string& name, const std::string& key) override {
    // The name is taken when another account of the title holds the key, also one written earlier
    // in the same batch; another process's uncommitted one meets the unique index instead. Saving
    // the name the account holds is no change (it may hold it under a key of its own).
    WriteOutcome outcome = WriteOutcome::Ok;
    const bool ok = Write([&](Writer* w) {
      Result r = Prepared(w,
                          "WITH me AS (SELECT title_id, COALESCE(display_name = $2 AND name_key IS NOT NULL, false) AS same "
                          "FROM accounts WHERE player_id = $1), "
                          "clash AS (SELECT 1 FROM accounts o, me WHERE o.title_id = me.title_id AND o.name_key = $3 "
                          "AND o.player_id <> $1 AND NOT me.same LIMIT 1), "
                          "up AS (UPDATE accounts SET display_name = $2, name_key = $3 WHERE player_id = $1 AND "
                          "NOT EXISTS (SELECT 1 FROM clash) AND NOT EXISTS (SELECT 1 FROM me WHERE me.same) RETURNING 1) "
                          "SELECT (SELECT count(*) FROM me), (SELECT count(*) FROM clash), (SELECT count(*) FROM up)",
                          {playerId, name, key});
      if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
        const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        outcome = state && std::string(state) == "23505" ? WriteOutcome::Conflict : WriteOutcome::Failed;
        if (outcome == WriteOutcome::Failed) Fail("name", PQresultErrorMessage(r.get()));
        return false;
      }
      outcome = Int(r, 0, 0) == 0 ? WriteOutcome::NotFound : Int(r, 0, 1) > 0 ? WriteOutcome::Conflict : WriteOutcome::Ok;
      return true;
    });
    if (!ok) return outcome == WriteOutcome::Conflict ? WriteOutcome::Conflict : WriteOutcome::Failed;
    return outcome;
  }

  // An account left without a device can never be logged in to again ("reset progress"): it gives
  // its name up, so that its player can choose it again on the new account.
  WriteOutcome UnlinkDevice(const std::string& titleId, const std::string& deviceDigest,
                            const std::string& playerId) override {
    bool found = false;
    const bool ok = Write([&](Writer* w) {
      // The statement sees the devices as they were before its DELETE, so the device going is left out.
      Result r = Prepared(w,
                          "WITH gone AS (DELETE FROM devices WHERE title_id = $1 AND device_digest = $2 AND "
                          "player_id = $3 RETURNING player_id), "
                          "freed AS (UPDATE accounts SET display_name = NULL, name_key = NULL WHERE player_id IN "
                          "(SELECT player_id FROM gone) AND NOT EXISTS (SELECT 1 FROM devices d WHERE d.player_id = $3 "
                          "AND NOT (d.title_id = $1 AND d.device_digest = $2)) RETURNING 1) "
                          "SELECT (SELECT count(*) FROM gone), (SELECT count(*) FROM freed)",
                          {titleId, deviceDigest, playerId});
      if (!Rows(r, "unlink")) return false;
      found = Int(r, 0, 0) > 0;
      return true;
    });
    return !ok ? WriteOutcome::Failed : found ? WriteOutcome::Ok : WriteOutcome::NotFound;
  }

  WriteOutcome UpdateStatistics(const std::string& playerId,
                                const std::vector<std::pair<std::string, int64_t>>& values) override {
    if (values.empty()) return WriteOutcome::Ok;
    const bool ok = Write([&](Writer* w) {
      for (const auto& [name, value] : values) {
        Result r = Prepared(w,
                            "INSERT INTO statistics (player_id, name, value) VALUES ($1, $2, $3) "
                            "ON CONFLICT (player_id, name) DO UPDATE SET value = excluded.value",
                            {playerId, name, std::to_string(value)});
        if (!Done(r, "statistics")) return false;
      }
      return true;
    });
    return ok ? WriteOutcome::Ok : WriteOutcome::Failed;
  }

  std::optional<std::map<std::string, int64_t>> Statistics(const std::string& playerId) override {
    Lease c(this);
    if (!c) return std::nullopt;
    Result r = Query(c, "SELECT name, value FROM statistics WHERE player_id = $1 ORDER BY name", {playerId});
    if (!Rows(r, "statistics")) return std::nullopt;
    std::map<std::string, int64_t> out;
    for (int i = 0; i < PQntuples(r.get()); ++i) out[Text(r, i, 0)] = Int(r, i, 1);
    return out;
  }

  WriteOutcome RevokeTickets(const std::string& playerId) override {
    WriteOutcome outcome = WriteOutcome::Ok;
    const bool ok = Write([&](Writer* w) {
      Result r = Prepared(w, "UPDATE accounts SET ticket_generation = ticket_generation + 1 WHERE player_id = $1",
                          {playerId});
      if (!Done(r, "logout")) return false;
      outcome = Changed(r);
      return true;
    });
    return ok ? outcome : WriteOutcome::Failed;
  }

  WriteOutcome PublishConfig(const std::string& titleId, const std::string& key, const std::string& value,
                             int64_t nowMs) override {
    const WriteOutcome o = Change(
        "INSERT INTO config (title_id, key, value, updated_ms) VALUES ($1, $2, $3, $4) ON CONFLICT (title_id, key) "
        "DO UPDATE SET value = excluded.value, updated_ms = excluded.updated_ms",
        {titleId, key, value, std::to_string(nowMs)});
    // An upsert has no "not found" case to report, so whatever did not fail is Ok.
    return o == WriteOutcome::Failed ? o : WriteOutcome::Ok;
  }

  std::optional<std::map<std::string, std::string>> Config(const std::string& titleId) override {
    Lease c(this);
    if (!c) return std::nullopt;
    Result r = Query(c, "SELECT key, value FROM config WHERE title_id = $1 ORDER BY key", {titleId});
    if (!Rows(r, "config")) return std::nullopt;
    std::map<std::string, std::string> out;
    for (int i = 0; i < PQntuples(r.get()); ++i) out[Text(r, i, 0)] = Text(r, i, 1);
    return out;
  }

  std::optional<bool> RegisterToken(const std::string& playerId, const std::string& token, int64_t nowMs) override {
    Lease c(this);
    if (!c) return std::nullopt;
    Result r = Query(c,
                     "INSERT INTO tokens (player_id, token, registered_ms, acked_id) SELECT $1, $2, $3, "
                     "COALESCE((SELECT MAX(m.id) FROM messages m, accounts a WHERE a.player_id = $1 AND "
                     "m.title_id = a.title_id), 0) ON CONFLICT DO NOTHING",
                     {playerId, token, std::to_string(nowMs)});
    if (!Done(r, "token")) return std::nullopt;
    const bool added = std::string(PQcmdTuples(r.get())) != "0";
    if (added &&
        !Command(c,
                 "DELETE FROM tokens WHERE player_id = $1 AND token <> $2 AND token NOT IN (SELECT token FROM tokens "
                 "WHERE player_id = $1 AND token <> $2 ORDER BY registered_ms DESC LIMIT $3::BIGINT)",
                 {playerId, token, std::to_string(kTokensPerAccount - 1)}))
      return std::nullopt;
    return added;
  }

  // The earliest registered token, or an empty string when the player has none; an empty optional
  // means the read failed.
  std::optional<std::string> TokenOf(const std::string& playerId) override {
    Lease c(this);
    if (!c) return std::nullopt;
    Result r = Query(c, "SELECT token FROM tokens WHERE player_id = $1 ORDER BY registered_ms LIMIT 1", {playerId});
    if (!Rows(r, "tokens")) return std::nullopt;
    return PQntuples(r.get()) ? Text(r, 0, 0) : std::string();
  }

  // GREATEST stops a late or repeated call from moving the mark back: at 10, acknowledging 7
  // leaves 10 and 12 gives 12. Without upToId it only reads the mark. The result is -1 when the
  // player has no such token.
  std::optional<int64_t> AcknowledgeMessages(const std::string& playerId, const std::string& token,
                                             std::optional<int64_t> upToId) override {
    Lease c(this);
    if (!c) return std::nullopt;
    if (upToId && !Command(c, "UPDATE tokens SET acked_id = GREATEST(acked_id, $3) WHERE player_id = $1 AND token = $2",
                           {playerId, token, std::to_string(*upToId)}))
      return std::nullopt;
    Result r = Query(c, "SELECT acked_id FROM tokens WHERE player_id = $1 AND token = $2", {playerId, token});
    if (!Rows(r, "tokens")) return std::nullopt;
    return PQntuples(r.get()) ? Int(r, 0, 0) : int64_t(-1);
  }

  std::optional<int64_t> AddMessage(const std::string& titleId, const std::string& from, const std::string& body,
                                    int64_t nowMs) override {
    Lease c(this);
    if (!c) return std::nullopt;
    Result r = Query(c, "INSERT INTO messages (title_id, sender, body, sent_ms) VALUES ($1, $2, $3, $4) RETURNING id",
                     {titleId, from, body, std::to_string(nowMs)});
    if (!Rows(r, "message") || PQntuples(r.get()) != 1) return std::nullopt;
    return Int(r, 0, 0);
  }

  // Ascending ids let a caller continue from the last id it received when limit cuts the list
  // short.
  std::optional<std::vector<StoredMessage>> MessagesAfter(const std::string& titleId, int64_t afterId,
                                                          int limit) override {
    Lease c(this);
    if (!c) return std::nullopt;
    Result r = Query(c,
                     "SELECT id, sender, body, sent_ms FROM messages WHERE title_id = $1 AND id > $2 ORDER BY id LIMIT $3",
                     {titleId, std::to_string(afterId), std::to_string(limit)});
    if (!Rows(r, "messages")) return std::nullopt;
    std::vector<StoredMessage> out;
    for (int i = 0; i < PQntuples(r.get()); ++i) out.push_back({Int(r, i, 0), Text(r, i, 1), Text(r, i, 2), Int(r, i, 3)});
    return out;
  }

  std::optional<int64_t> LastMessageId(const std::string& titleId) override {
    Lease c(this);
    if (!c) return std::nullopt;
    Result r = Query(c, "SELECT COALESCE(MAX(id), 0) FROM messages WHERE title_id = $1", {titleId});
    if (!Rows(r, "messages")) return std::nullopt;
    // An aggregate without GROUP BY yields one row even for no messages, so row 0 exists.
    return Int(r, 0, 0);
  }

  // Inserts fresh only if the name is unused, then reads back what is stored. Processes starting
  // together thus all end up with the first one's value, and fresh is dropped by the others.
  std::optional<std::string> Secret(const std::string& name, const std::string& fresh) override {
    Lease c(this);
    if (!c) return std::nullopt;
    if (!Command(c, "INSERT INTO secrets (name, value) VALUES ($1, $2) ON CONFLICT DO NOTHING", {name, fresh}))
      return std::nullopt;
    Result r = Query(c, "SELECT value FROM secrets WHERE name = $1", {name});
    if (!Rows(r, "secrets") || PQntuples(r.get()) != 1) return std::nullopt;
    return Text(r, 0, 0);
  }

  std::optional<WindowCount> WindowHit(const std::string& key, int64_t bucketMs, int64_t sinceMs,
                                       int64_t limit) override {
    Lease c(this);
    if (!c) return std::nullopt;
    Result r = Query(c,
                     "WITH seen AS (SELECT COALESCE(SUM(hits), 0) AS n, COALESCE(MIN(window_start), $2::BIGINT) AS oldest "
                     "FROM rate_hits WHERE key = $1 AND window_start >= $3::BIGINT), "
                     "added AS (INSERT INTO rate_hits (key, window_start, hits) SELECT $1, $2::BIGINT, 1 FROM seen "
                     "WHERE seen.n < $4::BIGINT ON CONFLICT (key, window_start) DO UPDATE SET hits = rate_hits.hits + 1 "
                     "RETURNING 1) SELECT n, oldest FROM seen",
                     {key, std::to_string(bucketMs), std::to_string(sinceMs), std::to_string(limit)});
    if (!Rows(r, "rate") || PQntuples(r.get()) != 1) return std::nullopt;
    // Windows last an hour at most (new accounts per address): older buckets are dropped.
    if (++hitsSincePrune_ % 5000 == 0)
      Command(c, "DELETE FROM rate_hits WHERE window_start < $1", {std::to_string(bucketMs - 2 * 3600 * 1000)});
    return WindowCount{Int(r, 0, 0), Int(r, 0, 1)};
  }

 private:
  explicit PostgresStorage(std::string url) : url_(std::move(url)) {}

  // A writer thread with its own connection and the statements prepared on it.
  struct Writer {
    PGconn* conn = nullptr;
    std::unordered_map<const char*, std::string> prepared;  // by the statement's text
    std::thread thread;
  };

  // Runs body (the statements of one write) inside a transaction of a writer connection with
  // every other write waiting at the time, and waits until it is committed. A few writers take
  // turns, so one batch is gathered and sent while the one before waits for its sync. The body gives false
  // when a statement failed; its outputs are set afresh on every run, since it may run twice.
  template <class F>
  bool Write(F&& body) {
    Pending p;
    p.body = [&body](Writer* w) { return body(w); };
    {
      std::lock_guard<std::mutex> lock(writeMu_);
      if (stopWriter_) return Fail("write", "the storage is closed"), false;
      writes_.push_back(&p);
      writeCv_.notify_one();
    }
    std::unique_lock<std::mutex> wait(p.mu);
    p.cv.wait(wait, [&] { return p.done; });
    return p.ok;
  }

  struct Pending {
    std::function<bool(Writer*)> body;
    std::mutex mu;
    std::condition_variable cv;
    bool done = false, ok = false;
  };

  void WriterLoop(Writer* w) {
    std::unique_lock<std::mutex> lock(writeMu_);
    for (;;) {
      writeCv_.wait(lock, [&] { return stopWriter_ || !writes_.empty(); });
      if (writes_.empty() && stopWriter_) return;
      std::vector<Pending*> batch;
      batch.swap(writes_);
      lock.unlock();
      CommitBatch(w, batch);
      for (Pending* p : batch) {
        std::lock_guard<std::mutex> done(p->mu);
        p->done = true;
        p->cv.notify_one();  // under its lock: the waiter may free p as soon as it sees done
      }
      lock.lock();
    }
  }

  bool Committed(PGconn* w) {
    Result r(PQexec(w, "COMMIT"));
    // A transaction that had failed answers COMMIT with ROLLBACK; only COMMIT means it is on disk.
    if (PQresultStatus(r.get()) == PGRES_COMMAND_OK && std::string(PQcmdStatus(r.get())) == "COMMIT") return true;
    Fail("commit", PQresultStatus(r.get()) == PGRES_COMMAND_OK ? "rolled back" : PQresultErrorMessage(r.get()));
    return false;
  }

  void RunAlone(Writer* w, Pending* p) {
    p->ok = false;
    if (!Command(w->conn, "BEGIN", {})) return;
    if (!p->body(w)) {
      Command(w->conn, "ROLLBACK", {});
      return;
    }
    p->ok = Committed(w->conn);
  }

  void CommitBatch(Writer* w, const std::vector<Pending*>& batch) {
    if (PQstatus(w->conn) != CONNECTION_OK) {
      PQreset(w->conn);  // the server restarted or dropped us; prepared statements went with it
      w->prepared.clear();
    }
    if (batch.size() == 1) return RunAlone(w, batch[0]);
    for (Pending* p : batch) p->ok = false;
    if (!Command(w->conn, "BEGIN", {})) return;
    bool broken = false;
    for (Pending* p : batch)
      if (!(p->ok = p->body(w))) {
        broken = true;
        break;
      }
    if (!broken) {
      if (!Committed(w->conn))
        for (Pending* p : batch) p->ok = false;  // none of them is on disk
      return;
    }
    // One write failed and took the transaction with it (a name another writer took at the same
    // moment, or a deadlock between two writers): the others must not fail for it.
    Command(w->conn, "ROLLBACK", {});
    for (Pending* p : batch) RunAlone(w, p);
  }

  // A statement of the writer's connection, prepared the first time it is used there.
  Result Prepared(Writer* w, const char* sql, const std::vector<std::string>& params) {
    auto it = w->prepared.find(sql);
    if (it == w->prepared.end()) {
      const std::string name = "w" + std::to_string(w->prepared.size());
      Result made(PQprepare(w->conn, name.c_str(), sql, int(params.size()), nullptr));
      if (PQresultStatus(made.get()) != PGRES_COMMAND_OK) return made;
      it = w->prepared.emplace(sql, name).first;
    }
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.c_str());
    return Result(PQexecPrepared(w->conn, it->second.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0));
  }

  // Once per version of the name rules, under the start-up lock: names of accounts without a device
  // are given up (they were held before unlinking did that), and every held name gets its
  // skeleton as its key.
  bool MigrateNames(PGconn* c, std::string* error) {
    const std::string version = NameSkeletonVersion();
    Result seen = Query(c, "SELECT value FROM meta WHERE name = 'name_keys'", {});
    if (!Rows(seen, "names")) return *error = "the name keys' version could not be read", false;
    if (PQntuples(seen.get()) == 1 && Text(seen, 0, 0) == version) return true;
    auto fail = [&](const char* what) {
      *error = std::string("the names could not be given their new keys (") + what + "): " + PQerrorMessage(c);
      Command(c, "ROLLBACK", {});
      return false;
    };
    if (!Command(c, "BEGIN", {})) return fail("begin");
    Result released = Query(c,
                            "UPDATE accounts SET display_name = NULL, name_key = NULL WHERE display_name IS NOT NULL "
                            "AND NOT EXISTS (SELECT 1 FROM devices d WHERE d.player_id = accounts.player_id)",
                            {});
    if (!Done(released, "names")) return fail("release");
    Result rows = Query(c,
                        "SELECT player_id, title_id, display_name FROM accounts WHERE display_name IS NOT NULL "
                        "ORDER BY created_ms, player_id",
                        {});
    if (!Rows(rows, "names")) return fail("read");
    std::vector<HeldName> held;
    for (int i = 0; i < PQntuples(rows.get()); ++i) held.push_back({Text(rows, i, 0), Text(rows, i, 1), Text(rows, i, 2)});
    if (!held.empty()) ServiceLog("[backend] giving " + std::to_string(held.size()) + " held names their keys (once)");
    int shared = 0;
    const std::vector<NameKey> keys = SkeletonKeys(held, &shared);
    if (!Command(c, "UPDATE accounts SET name_key = NULL WHERE name_key IS NOT NULL", {})) return fail("clear");
    // In slices, each one statement: the ids and keys travel as two arrays.
    for (size_t at = 0; at < keys.size(); at += 2000) {
      std::string ids = "{", values = "{";
      for (size_t i = at; i < std::min(keys.size(), at + 2000); ++i) {
        ids += (i > at ? "," : "") + ArrayItem(keys[i].playerId);
        values += (i > at ? "," : "") + ArrayItem(keys[i].key);
      }
      ids += "}", values += "}";
      if (!Command(c,
                   "UPDATE accounts a SET name_key = v.k FROM unnest($1::text[], $2::text[]) AS v(id, k) "
                   "WHERE a.player_id = v.id",
                   {ids, values}))
        return fail("write");
    }
    if (!Command(c,
                 "INSERT INTO meta (name, value) VALUES ('name_keys', $1) ON CONFLICT (name) DO UPDATE SET value = "
                 "excluded.value",
                 {version}))
      return fail("mark");
    if (!Committed(c)) return fail("commit");
    const std::string given = PQcmdTuples(released.get());
    if (!held.empty() || given != "0")
      ServiceLog("[backend] names now compared by skeleton: " + std::to_string(held.size()) + " held, " + given +
                 " given up by accounts without a device, " + std::to_string(shared) +
                 " sharing a skeleton with an older name (both kept)");
    return true;
  }

  // One element of a PostgreSQL array literal, quoted.
  static std::string ArrayItem(const std::string& v) {
    std::string out = "\"";
    for (char ch : v) {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
    return out + "\"";
  }

  // Holds one pooled connection for a scope and gives it back on every return. Test it before use,
  // as it is empty when connecting failed. Don't call another leasing method while holding one:
  // with the pool used up, that call could wait for the very connection its caller holds.
  class Lease {
   public:
    explicit Lease(PostgresStorage* s) : s_(s), c_(s->Acquire()) {}
    ~Lease() {
      if (c_) s_->Release(c_);
    }
    explicit operator bool() const { return c_ != nullptr; }
    operator PGconn*() const { return c_; }

   private:
    PostgresStorage* s_;
    PGconn* c_;
  };

  PGconn* Connect(std::string* error) {
    PGconn* c = PQconnectdb(url_.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
      *error = "cannot connect to " + Redacted(url_) + ": " + PQerrorMessage(c);
      // PQconnectdb returns an object even when it fails, and that object must be freed too, after
      // its error text has been read.
      PQfinish(c);
      return nullptr;
    }
    return c;
  }

  // Opens a new connection while none is idle and the limit allows it, otherwise waits for
  // Release. Returns null only when a new connection could not be made.
  PGconn* Acquire() {
    std::unique_lock<std::mutex> lock(mu_);
    if (idle_.empty() && open_ < kMaxConnections) {
      // The place is taken before unlocking, so threads connecting at the same time cannot exceed
      // the limit, while the slow connect does not block the others.
      ++open_;
      lock.unlock();
      std::string why;
      PGconn* c = Connect(&why);
      if (!c) {
        Fail("connect", why);
        std::lock_guard<std::mutex> relock(mu_);
        --open_;
      }
      return c;
    }
    cv_.wait(lock, [&] { return !idle_.empty(); });
    PGconn* c = idle_.back();
    idle_.pop_back();
    lock.unlock();
    // PQstatus reads the state libpq remembers and asks the server nothing, so a drop shows up
    // only after some call has failed on it. That call reports its failure; the next lease
    // reconnects.
    if (PQstatus(c) != CONNECTION_OK) PQreset(c);  // the server restarted or dropped us
    return c;
  }
  void Release(PGconn* c) {
    std::lock_guard<std::mutex> lock(mu_);
    idle_.push_back(c);
    cv_.notify_one();
  }

  // The pointers refer to the strings in params, which outlive this blocking call. Values travel
  // as text and the server infers their types, hence the std::to_string calls for numbers. One
  // statement per call.
  Result Query(PGconn* c, const char* sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    for (const auto& p : params) values.push_back(p.c_str());
    return Result(PQexecParams(c, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
  }
  bool Command(PGconn* c, const char* sql, const std::vector<std::string>& params) {
    Result r = Query(c, sql, params);
    return Done(r, sql);
  }
  // Accepts success with or without rows, for writes; Rows insists on a result set, for SELECT and
  // RETURNING. A null result counts as a fatal error in PQresultStatus, so it lands in the failure
  // branch.
  bool Done(const Result& r, const char* what) {
    const auto st = PQresultStatus(r.get());
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return true;
    Fail(what, PQresultErrorMessage(r.get()));
    return false;
  }
  bool Rows(const Result& r, const char* what) {
    if (PQresultStatus(r.get()) == PGRES_TUPLES_OK) return true;
    Fail(what, PQresultErrorMessage(r.get()));
    return false;
  }
  static std::string Text(const Result& r, int row, int col) { return PQgetvalue(r.get(), row, col); }
  static int64_t Int(const Result& r, int row, int col) { return std::strtoll(PQgetvalue(r.get(), row, col), nullptr, 10); }
  // Use only after the status was checked: a failed result has an empty row count, which is not
  // "0" and would pass for Ok.
  static WriteOutcome Changed(const Result& r) {
    return std::string(PQcmdTuples(r.get())) == "0" ? WriteOutcome::NotFound : WriteOutcome::Ok;
  }
  // One statement that needs no transaction, with its own lease, so callers must not hold one.
  WriteOutcome Change(const char* sql, const std::vector<std::string>& params) {
    Lease c(this);
    if (!c) return WriteOutcome::Failed;
    Result r = Query(c, sql, params);
    if (!Done(r, "write")) return WriteOutcome::Failed;
    return Changed(r);
  }
  void Fail(const char* what, const std::string& why) {
    std::string line = why;
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    // Command passes its whole SQL text as the label, so the cut to 40 characters keeps log lines
    // short.
    ServiceLog("[backend] storage " + std::string(what).substr(0, 40) + " failed: " + line);
  }

  static constexpr int kMaxConnections = 16;
  static constexpr int kWriters = 4;  // one gathers and sends while others wait for their sync
  std::vector<std::unique_ptr<Writer>> writers_;
  std::mutex writeMu_;
  std::condition_variable writeCv_;
  std::vector<Pending*> writes_;
  bool stopWriter_ = false;
  std::string url_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<PGconn*> idle_;
  // Connections idle, leased or still being opened. Changes together with idle_ under mu_.
  int open_ = 0;
  std::atomic<int64_t> hitsSincePrune_{0};
};

}  // namespace

// Null on failure, with the reason in *error, which must point to a string.
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url, std::string* error) {
  return PostgresStorage::Open(url, error);
}

}  // namespace pelangi::backend
