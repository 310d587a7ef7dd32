// The SQLite engine: one file in the data folder, WAL, every commit synced before it returns (the
// file itself, its connections and statements are in sqlite_file.*).
//
// A small pool of connections lets readers run beside the one writer SQLite allows; writers
// take the write lock up front (BEGIN IMMEDIATE) so two of them never deadlock on an upgrade.
#include <sqlite3.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "file_safety/set_aside.h"
#include "server/backend/data_files.h"
#include "server/backend/name_migration.h"
#include "server/backend/name_rules.h"
#include "server/backend/service_log.h"
#include "server/backend/sqlite_file.h"
#include "server/backend/storage.h"

namespace pelangi::backend {
namespace {

namespace fs = std::filesystem;
using namespace sqlite_file;

// Statements are cached per connection under the address of their SQL text, not its contents, so
// text given to Stmt must be a literal or a constant like this one that lives as long as the
// connection. Both lookups in LoginDevice use this constant; their columns are 0 for the player
// and 1 for the ticket generation.
const char* const kFindDevice =
    "SELECT d.player_id, a.ticket_generation FROM devices d JOIN accounts a ON a.player_id = d.player_id "
    "WHERE d.title_id = ?1 AND d.device_digest = ?2";

// Reads borrow a pooled connection through Acquire and run on the caller's thread. Writes pass a
// lambda to Write, which hands it to the single writer thread and blocks until Commit has settled
// it. What a lambda stores in captured variables counts only when Write returns true, because the
// COMMIT can still fail after the lambda succeeded.
class SqliteStorage final : public Storage {
 public:
  // The order matters: the first connection checks the file and creates the tables, then the names
  // are migrated while nothing else uses the storage, and the writer thread starts last.
  // MigrateNames is given no code, so when it fails the caller sees the code as OpenConn left it.
  static std::unique_ptr<SqliteStorage> Open(const std::string& path, std::string* why, int* code) {
    auto s = std::unique_ptr<SqliteStorage>(new SqliteStorage(path));
    auto first = OpenConn(path, true, why, code);
    if (!first) return nullptr;
    if (!MigrateNames(*first, why)) return nullptr;
    auto writer = OpenConn(path, false, why, code);
    if (!writer) return nullptr;
    s->idle_.push_back(std::move(first));
    s->StartWriter(std::move(writer));
    return s;
  }

  const char* engine() const override { return "sqlite"; }
  std::string location() const override { return path_; }

  // A known device is answered from a pooled connection without troubling the writer. Only a
  // missing link with create set goes on to Write.
  std::optional<LoginRecord> LoginDevice(const std::string& titleId, const std::string& deviceDigest, bool create,
                                         const std::string& newPlayerId, int64_t nowMs) override {
    {
      // The lease is declared before the statement, so the statement is reset before its
      // connection goes back to the pool. The other reads rely on the same order. The block also
      // returns the connection before Write waits.
      auto c = Acquire();
      if (!c) return std::nullopt;
      Stmt find(*c, kFindDevice);
      find.Bind(1, titleId).Bind(2, deviceDigest);
      const int rc = find.Step();
      if (rc == SQLITE_ROW) return LoginRecord{find.Text(0), false, find.Int(1)};
      if (rc != SQLITE_DONE) return Fail("login", find.error()), std::nullopt;
    }
    if (!create) return std::nullopt;
    std::optional<LoginRecord> out;
    bool ok = Write([&](Conn& w) {
      // Another login of the same device may have linked an account meanwhile.
      Stmt again(w, kFindDevice);
      // If two logins of one new device both miss above, the first body inserts the link and the
      // second finds it here, giving the same player with created false. Its own newPlayerId is
      // then unused.
      again.Bind(1, titleId).Bind(2, deviceDigest);
      if (again.Step() == SQLITE_ROW) {
        out = LoginRecord{again.Text(0), false, again.Int(1)};
        return true;
      }
      Stmt account(w, "INSERT INTO accounts (player_id, title_id, created_ms) VALUES (?1, ?2, ?3)");
      Stmt device(w, "INSERT INTO devices (title_id, device_digest, player_id) VALUES (?1, ?2, ?3)");
      // When the second insert fails, returning false rolls back the savepoint, so the account row
      // of the first insert does not stay behind without a device.
      if (!account.Bind(1, newPlayerId).Bind(2, titleId).Bind(3, nowMs).Done() ||
          !device.Bind(1, titleId).Bind(2, deviceDigest).Bind(3, newPlayerId).Done())
        return false;
      // The INSERT leaves ticket_generation to the column's default, so the 0 given here has to
      // agree with the schema.
      out = LoginRecord{newPlayerId, true, 0};
      return true;
    });
    return ok ? out : std::nullopt;
  }

  // Two levels of optional keep two answers apart: an empty outer value is a storage failure,
  // while a filled outer value with an empty inner one means that no such account exists.
  std::optional<std::optional<AccountRecord>> GetAccount(const std::string& playerId) override {
    auto c = Acquire();
    if (!c) return std::nullopt;
    Stmt q(*c, "SELECT title_id, display_name, created_ms, ticket_generation FROM accounts WHERE player_id = ?1");
    q.Bind(1, playerId);
    const int rc = q.Step();
    if (rc == SQLITE_DONE) return std::optional<AccountRecord>();
    if (rc != SQLITE_ROW) return Fail("account", q.error()), std::nullopt;
    AccountRecord a;
    a.playerId = playerId;
    a.titleId = q.Text(0);
    // Text turns NULL into an empty string, so the NULL test is what keeps "no name yet" distinct
    // from a name.
    if (!q.IsNull(1)) a.displayName = q.Text(1);
    a.createdMs = q.Int(2);
    a.ticketGeneration = q.Int(3);
    return std::optional<AccountRecord>(a);
  }

  // The check for a taken key and the update run in one body on the writer, inside a transaction
  // that already holds the write lock, so no other write can claim the key between them.
  WriteOutcome SetDisplayName(const std::string& playerId, const std::string& name, const std::string& key) override {
    WriteOutcome outcome = WriteOutcome::Ok;
    const bool ok = Write([&](Conn& w) {
      outcome = WriteOutcome::Ok;
      // Saving the name the account holds is no change (it may hold it under a key of its own).
      Stmt same(w, "SELECT 1 FROM accounts WHERE player_id = ?1 AND display_name = ?2 AND name_key IS NOT NULL");
      if (same.Bind(1, playerId).Bind(2, name).Step() == SQLITE_ROW) return true;
      Stmt taken(w,
                 "SELECT 1 FROM accounts WHERE name_key = ?2 AND player_id <> ?1 AND title_id = "
                 "(SELECT title_id FROM accounts WHERE player_id = ?1)");
      taken.Bind(1, playerId).Bind(2, key);
      // A conflict returns true because nothing was changed and nothing has to be rolled back.
      // Returning false would make Write report Failed instead.
      if (taken.Step() == SQLITE_ROW) return outcome = WriteOutcome::Conflict, true;
      Stmt set(w, "UPDATE accounts SET display_name = ?2, name_key = ?3 WHERE player_id = ?1");
      if (!set.Bind(1, playerId).Bind(2, name).Bind(3, key).Done()) return false;
      // SQLite counts matched rows even when the values stay the same, so 0 means there is no such
      // account. For an unknown player the title subquery above gives NULL, which matches nothing,
      // and control arrives here.
      if (sqlite3_changes(w.db) == 0) outcome = WriteOutcome::NotFound;
      return true;
    });
    return ok ? outcome : WriteOutcome::Failed;
  }

  // An account left without a device can never be logged in to again ("reset progress"): it gives
  // its name up, so that its player can choose it again on the new account.
  WriteOutcome UnlinkDevice(const std::string& titleId, const std::string& deviceDigest,
                            const std::string& playerId) override {
    bool found = false;
    const bool ok = Write([&](Conn& w) {
      Stmt gone(w, "DELETE FROM devices WHERE title_id = ?1 AND device_digest = ?2 AND player_id = ?3");
      if (!gone.Bind(1, titleId).Bind(2, deviceDigest).Bind(3, playerId).Done()) return false;
      // Read before the release statement runs, since its UPDATE would replace the count.
      found = sqlite3_changes(w.db) > 0;
      Stmt release(w,
                   "UPDATE accounts SET display_name = NULL, name_key = NULL WHERE player_id = ?1 AND "
                   "NOT EXISTS (SELECT 1 FROM devices WHERE player_id = ?1)");
      // With two devices linked, removing the first leaves a row in devices and the name stays;
      // removing the second clears name and key together. When nothing was deleted the release is
      // skipped and the caller gets NotFound.
      return !found || release.Bind(1, playerId).Done();
    });
    return !ok ? WriteOutcome::Failed : found ? WriteOutcome::Ok : WriteOutcome::NotFound;
  }

  // All pairs share one body and so one savepoint: if the third of five fails, the first two are
  // undone as well. A name listed twice ends with its later value. An empty list answers Ok
  // without looking at the account.
  WriteOutcome UpdateStatistics(const std::string& playerId,
                                const std::vector<std::pair<std::string, int64_t>>& values) override {
    if (values.empty()) return WriteOutcome::Ok;
    const bool ok = Write([&](Conn& w) {
      for (const auto& [name, value] : values) {
        // Each pass gets the same cached statement. The Stmt leaving scope at the end of the pass
        // resets it, which SQLite requires before it can be bound again.
        Stmt up(w,
                "INSERT INTO statistics (player_id, name, value) VALUES (?1, ?2, ?3) "
                "ON CONFLICT (player_id, name) DO UPDATE SET value = excluded.value");
        if (!up.Bind(1, playerId).Bind(2, name).Bind(3, value).Done()) return false;
      }
      return true;
    });
    return ok ? WriteOutcome::Ok : WriteOutcome::Failed;
  }

  // A player without statistics gives an empty map; nullopt is kept for failures, including one
  // that breaks off the loop halfway, so a partial map is not returned.
  std::optional<std::map<std::string, int64_t>> Statistics(const std::string& playerId) override {
    auto c = Acquire();
    if (!c) return std::nullopt;
    Stmt q(*c, "SELECT name, value FROM statistics WHERE player_id = ?1 ORDER BY name");
    q.Bind(1, playerId);
    std::map<std::string, int64_t> out;
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) out[q.Text(0)] = q.Int(1);
    if (rc != SQLITE_DONE) return Fail("statistics", q.error()), std::nullopt;
    return out;
  }

  // Revoking raises a counter instead of listing tickets: an account at generation 3 goes to 4,
  // and later logins report 4.
  WriteOutcome RevokeTickets(const std::string& playerId) override {
    bool found = false;
    const bool ok = Write([&](Conn& w) {
      Stmt up(w, "UPDATE accounts SET ticket_generation = ticket_generation + 1 WHERE player_id = ?1");
      if (!up.Bind(1, playerId).Done()) return false;
      found = sqlite3_changes(w.db) > 0;
      return true;
    });
    return !ok ? WriteOutcome::Failed : found ? WriteOutcome::Ok : WriteOutcome::NotFound;
  }

  WriteOutcome PublishConfig(const std::string& titleId, const std::string& key, const std::string& value,
                             int64_t nowMs) override {
    const bool ok = Write([&](Conn& w) {
      Stmt up(w,
              "INSERT INTO config (title_id, key, value, updated_ms) VALUES (?1, ?2, ?3, ?4) "
              "ON CONFLICT (title_id, key) DO UPDATE SET value = excluded.value, updated_ms = excluded.updated_ms");
      return up.Bind(1, titleId).Bind(2, key).Bind(3, value).Bind(4, nowMs).Done();
    });
    return ok ? WriteOutcome::Ok : WriteOutcome::Failed;
  }

  std::optional<std::map<std::string, std::string>> Config(const std::string& titleId) override {
    auto c = Acquire();
    if (!c) return std::nullopt;
    Stmt q(*c, "SELECT key, value FROM config WHERE title_id = ?1 ORDER BY key");
    q.Bind(1, titleId);
    std::map<std::string, std::string> out;
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) out[q.Text(0)] = q.Text(1);
    if (rc != SQLITE_DONE) return Fail("config", q.error()), std::nullopt;
    return out;
  }

  // A new token starts with the title's newest message id as acknowledged, or 0 when there are no
  // messages, so earlier messages do not count as unread for it. A token already stored keeps its
  // time and its acknowledged id.
  std::optional<bool> RegisterToken(const std::string& playerId, const std::string& token, int64_t nowMs) override {
    bool added = false;
    const bool ok = Write([&](Conn& w) {
      Stmt ins(w,
               "INSERT INTO tokens (player_id, token, registered_ms, acked_id) VALUES (?1, ?2, ?3, "
               "COALESCE((SELECT MAX(m.id) FROM messages m, accounts a WHERE a.player_id = ?1 AND "
               "m.title_id = a.title_id), 0)) ON CONFLICT DO NOTHING");
      if (!ins.Bind(1, playerId).Bind(2, token).Bind(3, nowMs).Done()) return false;
      added = sqlite3_changes(w.db) > 0;
      if (!added) return true;
      // The new token is left out of the ranking, so an equal or earlier clock time cannot push it
      // out. With ten tokens stored and an eleventh added, the ten others compete for nine places
      // and the one with the oldest time goes.
      Stmt trim(w,
                "DELETE FROM tokens WHERE player_id = ?1 AND token <> ?2 AND token NOT IN (SELECT token FROM tokens "
                "WHERE player_id = ?1 AND token <> ?2 ORDER BY registered_ms DESC LIMIT ?3)");
      return trim.Bind(1, playerId).Bind(2, token).Bind(3, int64_t(kTokensPerAccount - 1)).Done();
    });
    return ok ? std::optional<bool>(added) : std::nullopt;
  }

  std::optional<std::string> TokenOf(const std::string& playerId) override {
    auto c = Acquire();
    if (!c) return std::nullopt;
    // The token with the oldest time is the answer, so one registered with a later time does not
    // replace it until trimming removes it.
    Stmt q(*c, "SELECT token FROM tokens WHERE player_id = ?1 ORDER BY registered_ms LIMIT 1");
    q.Bind(1, playerId);
    const int rc = q.Step();
    if (rc == SQLITE_ROW) return q.Text(0);
    if (rc != SQLITE_DONE) return Fail("tokens", q.error()), std::nullopt;
    return std::string();
  }

  // Without upToId this only reads the position, but still through the writer, so it sees the
  // writes queued before it.
  std::optional<int64_t> AcknowledgeMessages(const std::string& playerId, const std::string& token,
                                             std::optional<int64_t> upToId) override {
    std::optional<int64_t> acked;
    const bool ok = Write([&](Conn& w) {
      if (upToId) {
        // MAX keeps the position from moving back when acknowledgements arrive out of order: at
        // 40, acknowledging 25 leaves 40 and acknowledging 52 gives 52.
        Stmt up(w, "UPDATE tokens SET acked_id = MAX(acked_id, ?3) WHERE player_id = ?1 AND token = ?2");
        if (!up.Bind(1, playerId).Bind(2, token).Bind(3, *upToId).Done()) return false;
      }
      Stmt q(w, "SELECT acked_id FROM tokens WHERE player_id = ?1 AND token = ?2");
      q.Bind(1, playerId).Bind(2, token);
      const int rc = q.Step();
      if (rc == SQLITE_ROW) acked = q.Int(0);
      return rc == SQLITE_ROW || rc == SQLITE_DONE;
    });
    if (!ok) return std::nullopt;
    // A token the player does not have is answered with -1, which keeps it apart from a failure
    // (nullopt) and from 0, where nothing is acknowledged yet.
    return acked ? acked : std::optional<int64_t>(-1);
  }

  std::optional<int64_t> AddMessage(const std::string& titleId, const std::string& from, const std::string& body,
                                    int64_t nowMs) override {
    int64_t id = 0;
    const bool ok = Write([&](Conn& w) {
      Stmt ins(w, "INSERT INTO messages (title_id, sender, body, sent_ms) VALUES (?1, ?2, ?3, ?4)");
      if (!ins.Bind(1, titleId).Bind(2, from).Bind(3, body).Bind(4, nowMs).Done()) return false;
      // SQLite keeps this value per connection, and bodies run one after another on the writer's
      // connection, so it belongs to the insert just above.
      id = sqlite3_last_insert_rowid(w.db);
      return true;
    });
    return ok ? std::optional<int64_t>(id) : std::nullopt;
  }

  // afterId itself is excluded and the rows come in id order, so a caller can page by passing the
  // last id it received.
  std::optional<std::vector<StoredMessage>> MessagesAfter(const std::string& titleId, int64_t afterId,
                                                          int limit) override {
    auto c = Acquire();
    if (!c) return std::nullopt;
    Stmt q(*c, "SELECT id, sender, body, sent_ms FROM messages WHERE title_id = ?1 AND id > ?2 ORDER BY id LIMIT ?3");
    q.Bind(1, titleId).Bind(2, afterId).Bind(3, int64_t(limit));
    std::vector<StoredMessage> out;
    int rc;
    while ((rc = q.Step()) == SQLITE_ROW) out.push_back({q.Int(0), q.Text(1), q.Text(2), q.Int(3)});
    if (rc != SQLITE_DONE) return Fail("messages", q.error()), std::nullopt;
    return out;
  }

  std::optional<int64_t> LastMessageId(const std::string& titleId) override {
    auto c = Acquire();
    if (!c) return std::nullopt;
    Stmt q(*c, "SELECT COALESCE(MAX(id), 0) FROM messages WHERE title_id = ?1");
    q.Bind(1, titleId);
    // An aggregate without GROUP BY gives exactly one row even when nothing matches, so any result
    // other than a row is a failure.
    if (q.Step() != SQLITE_ROW) return Fail("messages", q.error()), std::nullopt;
    return q.Int(0);
  }

  // The insert does nothing when the name exists, and the value is then read back, so the stored
  // value wins over fresh. Two callers with different fresh values both get the one stored first.
  std::optional<std::string> Secret(const std::string& name, const std::string& fresh) override {
    std::optional<std::string> out;
    const bool ok = Write([&](Conn& w) {
      Stmt ins(w, "INSERT INTO secrets (name, value) VALUES (?1, ?2) ON CONFLICT DO NOTHING");
      if (!ins.Bind(1, name).Bind(2, fresh).Done()) return false;
      Stmt q(w, "SELECT value FROM secrets WHERE name = ?1");
      q.Bind(1, name);
      if (q.Step() != SQLITE_ROW) return false;
      out = q.Text(0);
      return true;
    });
    return ok ? out : std::nullopt;
  }

  std::optional<WindowCount> WindowHit(const std::string&, int64_t, int64_t, int64_t) override { return std::nullopt; }

 private:
  explicit SqliteStorage(std::string path) : path_(std::move(path)) {}

  // Once per version of the name rules: names of accounts without a device are given up (they
  // were held before unlinking did that), and every held name gets its skeleton as its key.
  static bool MigrateNames(Conn& c, std::string* why) {
    // The marker in meta holds the version the stored keys were made with. If it is missing or
    // different, all keys are rebuilt in one transaction that also writes the marker, so an
    // interrupted run leaves the old state and the next start repeats it.
    const std::string version = NameSkeletonVersion();
    {
      Stmt q(c, "SELECT value FROM meta WHERE name = 'name_keys'");
      if (q.Step() == SQLITE_ROW && q.Text(0) == version) return true;
    }
    if (!Exec(c.db, "BEGIN IMMEDIATE", why)) return false;
    auto fail = [&](const std::string& what) {
      *why = "the names could not be given their new keys (" + what + ")";
      Exec(c.db, "ROLLBACK", nullptr);
      return false;
    };
    if (!Exec(c.db,
              "UPDATE accounts SET display_name = NULL, name_key = NULL WHERE display_name IS NOT NULL AND "
              "player_id NOT IN (SELECT player_id FROM devices)",
              why))
      return fail(*why);
    // Taken at once, because the next UPDATE on this connection replaces the count.
    const int released = sqlite3_changes(c.db);
    std::vector<HeldName> held;
    {
      // Oldest accounts come first, with player_id settling equal times, so the input to
      // SkeletonKeys has the same order on every run over the same data.
      Stmt q(c,
             "SELECT player_id, title_id, display_name FROM accounts WHERE display_name IS NOT NULL "
             "ORDER BY created_ms, player_id");
      int rc;
      while ((rc = q.Step()) == SQLITE_ROW) held.push_back({q.Text(0), q.Text(1), q.Text(2)});
      if (rc != SQLITE_DONE) return fail(q.error());
    }
    if (!held.empty()) ServiceLog("[backend] giving " + std::to_string(held.size()) + " held names their keys (once)");
    int shared = 0;
    const std::vector<NameKey> keys = SkeletonKeys(held, &shared);
    // All old keys are cleared first, so an account that gets no new key does not keep one made
    // under earlier rules.
    if (!Exec(c.db, "UPDATE accounts SET name_key = NULL WHERE name_key IS NOT NULL", why)) return fail(*why);
    for (const NameKey& k : keys) {
      Stmt up(c, "UPDATE accounts SET name_key = ?2 WHERE player_id = ?1");
      if (!up.Bind(1, k.playerId).Bind(2, k.key).Done()) return fail(up.error());
    }
    Stmt mark(c, "INSERT INTO meta (name, value) VALUES ('name_keys', ?1) ON CONFLICT (name) DO UPDATE SET value = excluded.value");
    if (!mark.Bind(1, version).Done()) return fail(mark.error());
    if (!Exec(c.db, "COMMIT", why)) return fail(*why);
    if (released > 0 || shared > 0 || !held.empty())
      ServiceLog("[backend] names now compared by skeleton: " + std::to_string(held.size()) + " held, " +
                 std::to_string(released) + " given up by accounts without a device, " + std::to_string(shared) +
                 " sharing a skeleton with an older name (both kept)");
    return true;
  }

  // Returns its connection to the pool when it goes out of scope; an empty lease returns nothing.
  // It holds a plain pointer to the storage, which must therefore outlive it. Its destructor and
  // unique_ptr leave it neither copyable nor movable, so Acquire builds it directly in the
  // caller's variable.
  struct Lease {
    SqliteStorage* owner;
    std::unique_ptr<Conn> conn;
    Conn* operator->() { return conn.get(); }
    Conn& operator*() { return *conn; }
    explicit operator bool() const { return bool(conn); }
    ~Lease() {
      if (conn) owner->Release(std::move(conn));
    }
  };

  // Hands out an idle connection, opens another while fewer than kMaxConnections exist, or waits
  // for one to return. The lease is empty only when opening failed, and the reason is already
  // logged by then.
  Lease Acquire() {
    std::unique_lock<std::mutex> lock(mu_);
    if (idle_.empty() && open_ < kMaxConnections) {
      // The place is claimed before the lock is dropped for the slow open. With 15 open and two
      // threads arriving, the first makes it 16 and the second waits instead of opening a
      // seventeenth.
      ++open_;
      lock.unlock();
      std::string why;
      auto c = OpenConn(path_, false, &why);
      if (!c) {
        Fail("open", why);
        std::lock_guard<std::mutex> relock(mu_);
        --open_;
        return {this, nullptr};
      }
      return {this, std::move(c)};
    }
    cv_.wait(lock, [&] { return !idle_.empty(); });
    auto c = std::move(idle_.back());
    idle_.pop_back();
    return {this, std::move(c)};
  }
  void Release(std::unique_ptr<Conn> c) {
    std::lock_guard<std::mutex> lock(mu_);
    idle_.push_back(std::move(c));
    // One returned connection can serve one reader, so waking one is enough.
    cv_.notify_one();
  }

  // Runs body inside a write transaction of the writer thread and waits until it is committed.
  // Writes that arrive together share one transaction and so one sync to disk (group commit),
  // each inside its own savepoint: a body that fails rolls back only its own changes.
  template <class F>
  bool Write(F&& body) {
    // This lives on the caller's stack and refers to the caller's lambda. Both stay valid for the
    // writer because this function does not return until done is set.
    Pending p;
    p.body = [&body](Conn& w) { return body(w); };
    {
      std::lock_guard<std::mutex> lock(writeMu_);
      if (!writer_) return Fail("write", "the storage is closed"), false;
      writes_.push_back(&p);
      writeCv_.notify_one();
    }
    std::unique_lock<std::mutex> wait(p.mu);
    p.cv.wait(wait, [&] { return p.done; });
    return p.ok;
  }

  // Each waiting write is woken on its own, so a finished batch wakes only its own callers and
  // they never queue on the lock the writer needs for the next batch.
  struct Pending {
    std::function<bool(Conn&)> body;
    std::mutex mu;
    std::condition_variable cv;
    bool done = false, ok = false;
  };

  void WriterLoop() {
    std::unique_lock<std::mutex> lock(writeMu_);
    for (;;) {
      writeCv_.wait(lock, [&] { return stopWriter_ || !writes_.empty(); });
      // Stopping takes effect only on an empty queue, so writes queued before the stop are still
      // carried out.
      if (writes_.empty() && stopWriter_) return;
      std::vector<Pending*> batch;
      // Takes everything waiting and frees the lock during the commit, so new writes can gather
      // for the next batch. If seven arrive while one is being synced, those eight writes cost two
      // commits.
      batch.swap(writes_);
      lock.unlock();
      Commit(batch);
      for (Pending* p : batch) {
        std::lock_guard<std::mutex> done(p->mu);
        p->done = true;
        p->cv.notify_one();  // under its lock: the waiter may free p as soon as it sees done
      }
      lock.lock();
    }
  }

  // ok starts as false in every Pending, so returning early when BEGIN fails reports failure to
  // the whole batch.
  void Commit(const std::vector<Pending*>& batch) {
    Conn& w = *writer_;
    std::string why;
    if (!Exec(w.db, "BEGIN IMMEDIATE", &why)) {
      Fail("begin", why);
      return;
    }
    for (Pending* p : batch) {
      Exec(w.db, "SAVEPOINT one", nullptr);
      p->ok = p->body(w);
      if (!p->ok) {
        // The message is read before the rollback, which would replace it with its own result.
        Fail("write", sqlite3_errmsg(w.db));
        Exec(w.db, "ROLLBACK TO one", nullptr);
      }
      // Needed on both paths: ROLLBACK TO undoes the changes but leaves the savepoint open.
      // Releasing it inside the transaction makes nothing durable; only the COMMIT below does.
      Exec(w.db, "RELEASE one", nullptr);
    }
    if (!Exec(w.db, "COMMIT", &why)) {
      Fail("commit", why);
      Exec(w.db, "ROLLBACK", nullptr);
      // Bodies that had succeeded lose their changes too, so their callers must also be told that
      // the write failed.
      for (Pending* p : batch) p->ok = false;
    }
  }

  // The connection is stored before the thread starts, because WriterLoop and Commit use writer_
  // without a lock.
  void StartWriter(std::unique_ptr<Conn> conn) {
    writer_ = std::move(conn);
    writerThread_ = std::thread([this] { WriterLoop(); });
  }

 public:
  ~SqliteStorage() override {
    {
      std::lock_guard<std::mutex> lock(writeMu_);
      // Set under the queue's lock, so the writer cannot miss it between testing its condition and
      // going to sleep.
      stopWriter_ = true;
      writeCv_.notify_all();
    }
    // The thread must end before the queue, the connection and the mutexes are destroyed. When
    // Open gave up early the thread was never started, hence the test.
    if (writerThread_.joinable()) writerThread_.join();
  }

 private:
  WriteOutcome Change(const char* what, const char* sql, std::initializer_list<std::string> args) {
    bool changed = false;
    const bool ok = Write([&](Conn& w) {
      Stmt st(w, sql);
      int i = 1;
      for (const auto& a : args) st.Bind(i++, a);
      if (!st.Done()) return false;
      changed = sqlite3_changes(w.db) > 0;
      return true;
    });
    if (!ok) return Fail(what, "not written"), WriteOutcome::Failed;
    return changed ? WriteOutcome::Ok : WriteOutcome::NotFound;
  }

  // Only logs. Callers join it to their answer with a comma, as in "return Fail(...),
  // std::nullopt", so the result after the comma is what they return.
  void Fail(const char* what, const std::string& why) { ServiceLog("[backend] storage " + std::string(what) + " failed: " + why); }

  // Limits the pool alone; the writer's connection comes on top of it.
  static constexpr int kMaxConnections = 16;
  // Guards writes_ and stopWriter_, while mu_ guards idle_ and open_. No code here holds both, so
  // borrowing a connection does not wait for the write queue.
  std::mutex writeMu_;
  std::condition_variable writeCv_;
  std::vector<Pending*> writes_;
  std::unique_ptr<Conn> writer_;
  std::thread writerThread_;
  bool stopWriter_ = false;
  std::string path_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Conn>> idle_;
  // Starts at 1 for the connection that Open puts into idle_. It counts idle and lent connections
  // together, so Release leaves it unchanged.
  int open_ = 1;
};

}  // namespace

// There are at most two attempts: the file as it stands, then, only if SQLite's code means damage
// and the file could be moved, a new one. error must point to a string, while notice may be null.
std::unique_ptr<Storage> OpenSqliteStorage(const std::string& dir, std::string* error, std::string* notice) {
  std::error_code ec;
  // The file holds the ticket-signing key: for its owner alone.
  if (!data_files::MakePrivateFolder(dir, error)) return nullptr;
  const std::string path = (fs::path(dir) / "backend.db").string();
  // Commits not yet copied into the main file sit in the -wal file, so it has to be as private as
  // the file itself.
  for (const char* suffix : {"", "-wal"})
    if (auto why = data_files::ReadableByOthers(path + suffix); !why.empty()) return *error = why, nullptr;
  // Called before SQLite opens the path, so that SQLite does not create the file with its own
  // default permissions.
  data_files::CreatePrivateFile(path);
  std::string why;
  int code = SQLITE_OK;
  if (auto s = SqliteStorage::Open(path, &why, &code)) return s;
  // A full disk, an I/O error, a lock or a read-only place: the data may be whole, so it stays
  // exactly where it is and the service does not start on it.
  if (!Damaged(code) || !fs::is_regular_file(path, ec)) {
    *error = path + " could not be opened (" + why + "); it was left as it is";
    return nullptr;
  }
  // Never write over data we cannot read: move the file aside and start a new one.
  const std::string aside = file_safety::SetAside(path);
  if (aside.empty()) {
    *error = path + " could not be read (" + why + ") nor moved aside (" + std::strerror(errno) + ")";
    return nullptr;
  }
  // Set before the new file is opened, so if that fails too the caller gets both the notice and an
  // error.
  if (notice) *notice = path + " could not be read (" + why + "); moved it to " + aside + " and started a new one";
  std::string again;
  data_files::CreatePrivateFile(path);
  if (auto s = SqliteStorage::Open(path, &again, &code)) return s;
  *error = path + " could not be created (" + again + ")";
  return nullptr;
}

std::unique_ptr<Storage> OpenStorage(const std::string& databaseOrDir, std::string* error, std::string* notice) {
  // rfind with position 0 tests only the start of the string, so a folder path that contains such
  // text further on still goes to SQLite.
  if (databaseOrDir.rfind("postgresql://", 0) == 0 || databaseOrDir.rfind("postgres://", 0) == 0)
    return OpenPostgresStorage(databaseOrDir, error);
  return OpenSqliteStorage(databaseOrDir, error, notice);
}

}  // namespace pelangi::backend
