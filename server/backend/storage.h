// Where the account service keeps its data. Two engines stand behind this one interface:
// SQLite in the data folder (the default, one process) and PostgreSQL (several service
// processes sharing one database). Every call is safe from any thread; a call that changes
// data returns only once the change is durable. A failure returns nullopt (or Failed) and
// writes its reason to the service log; callers answer "StorageUnavailable".
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelangi::backend {

struct AccountRecord {
  std::string playerId;
  std::string titleId;
  std::optional<std::string> displayName;  // none until the player picks one
  int64_t createdMs = 0;
  int64_t ticketGeneration = 0;  // tickets of an older generation were revoked (logout)
};

struct LoginRecord {
  std::string playerId;
  bool created = false;
  int64_t ticketGeneration = 0;
};

struct StoredMessage {
  int64_t id = 0;
  std::string from;
  std::string body;
  int64_t sentMs = 0;
};

enum class WriteOutcome { Ok, NotFound, Conflict, Failed };

inline constexpr int kTokensPerAccount = 10;

class Storage {
 public:
  virtual ~Storage() = default;
  virtual const char* engine() const = 0;  // "sqlite" or "postgresql"
  virtual std::string location() const = 0;  // the file, or the database without its password

  // The account linked to the device (its id's digest) under the title; with create, links a
  // new account when there is none. nullopt also when there is none and create is false.
  virtual std::optional<LoginRecord> LoginDevice(const std::string& titleId, const std::string& deviceDigest,
                                                 bool create, const std::string& newPlayerId, int64_t nowMs) = 0;
  virtual std::optional<std::optional<AccountRecord>> GetAccount(const std::string& playerId) = 0;
  // Conflict: another account of the title already has a name with this key.
  virtual WriteOutcome SetDisplayName(const std::string& playerId, const std::string& name, const std::string& key) = 0;
  // NotFound: this device is not linked to that account.
  virtual WriteOutcome UnlinkDevice(const std::string& titleId, const std::string& deviceDigest,
                                    const std::string& playerId) = 0;
  virtual WriteOutcome UpdateStatistics(const std::string& playerId,
                                        const std::vector<std::pair<std::string, int64_t>>& values) = 0;
  virtual std::optional<std::map<std::string, int64_t>> Statistics(const std::string& playerId) = 0;
  virtual WriteOutcome RevokeTickets(const std::string& playerId) = 0;  // every ticket issued so far

  virtual WriteOutcome PublishConfig(const std::string& titleId, const std::string& key, const std::string& value,
                                     int64_t nowMs) = 0;
  virtual std::optional<std::map<std::string, std::string>> Config(const std::string& titleId) = 0;

  // Registers the player's messaging token; the returned flag is true when it was new. The
  // token remembers the newest message id it has acknowledged. An account keeps its
  // kTokensPerAccount newest tokens: older ones give way.
  virtual std::optional<bool> RegisterToken(const std::string& playerId, const std::string& token,
                                            int64_t nowMs) = 0;
  virtual std::optional<std::string> TokenOf(const std::string& playerId) = 0;  // "" when it has none
  virtual std::optional<int64_t> AcknowledgeMessages(const std::string& playerId, const std::string& token,
                                                     std::optional<int64_t> upToId) = 0;  // gives the acknowledged id
  virtual std::optional<int64_t> AddMessage(const std::string& titleId, const std::string& from,
                                            const std::string& body, int64_t nowMs) = 0;
  virtual std::optional<std::vector<StoredMessage>> MessagesAfter(const std::string& titleId, int64_t afterId,
                                                                  int limit) = 0;
  virtual std::optional<int64_t> LastMessageId(const std::string& titleId) = 0;

  // A named server secret, created from `fresh` the first time (shared by every process that
  // uses the same database).
  virtual std::optional<std::string> Secret(const std::string& name, const std::string& fresh) = 0;

  // A sliding rate window shared by several processes: counts the key's hits in the buckets that
  // start at sinceMs or later and, when they are fewer than limit, adds one to the bucket that
  // starts at bucketMs. Gives the count from before the hit and the oldest counted bucket.
  // Engines that serve one process may answer nullopt: the caller then counts in memory.
  struct WindowCount {
    int64_t hits = 0;
    int64_t oldestBucketMs = 0;
  };
  virtual std::optional<WindowCount> WindowHit(const std::string& key, int64_t bucketMs, int64_t sinceMs,
                                               int64_t limit) = 0;
};

// SQLite in dir/backend.db (WAL, every commit synced). A file that SQLite reports as not a
// database, or that fails its integrity check, is moved aside as backend.db.corrupt-<time> (with
// a counter when that name is taken; never over an earlier one), told in *notice, and a new one
// is started. Any other failure (full disk, I/O error, lock, read-only place) leaves the file as
// it is and gives nullptr with *error.
std::unique_ptr<Storage> OpenSqliteStorage(const std::string& dir, std::string* error, std::string* notice);

// PostgreSQL at a postgresql:// URL (libpq); nullptr with *error when it cannot connect.
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url, std::string* error);

// Opens "postgresql://..." / "postgres://..." with PostgreSQL, anything else as a data folder.
std::unique_ptr<Storage> OpenStorage(const std::string& databaseOrDir, std::string* error, std::string* notice);

}  // namespace pelangi::backend
