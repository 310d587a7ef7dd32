/*
 * Opens SQLite connections and reports failures as text plus a result code. OpenConn configures
 * each connection and, when asked to treat it as the first, also checks the file and creates the
 * tables. Damaged sorts the resulting codes, separating a corrupt file from other failures.
 */
#include "server/backend/sqlite_file.h"

namespace pelangi::backend::sqlite_file {
namespace {

// Every statement is IF NOT EXISTS, so a rerun keeps existing data, but a column edited here does
// not reach a table already created. The partial index makes name_key unique within a title while
// letting many accounts have none.
const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  player_id TEXT PRIMARY KEY NOT NULL,
  title_id TEXT NOT NULL,
  display_name TEXT,
  name_key TEXT,
  created_ms INTEGER NOT NULL,
  ticket_generation INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX IF NOT EXISTS accounts_by_name ON accounts (title_id, name_key) WHERE name_key IS NOT NULL;
CREATE TABLE IF NOT EXISTS devices (
  title_id TEXT NOT NULL,
  device_digest TEXT NOT NULL,
  player_id TEXT NOT NULL,
  PRIMARY KEY (title_id, device_digest)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS statistics (
  player_id TEXT NOT NULL, name TEXT NOT NULL, value INTEGER NOT NULL,
  PRIMARY KEY (player_id, name)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS config (
  title_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, updated_ms INTEGER NOT NULL,
  PRIMARY KEY (title_id, key)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS tokens (
  player_id TEXT NOT NULL, token TEXT NOT NULL, registered_ms INTEGER NOT NULL, acked_id INTEGER NOT NULL,
  PRIMARY KEY (player_id, token)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT, title_id TEXT NOT NULL, sender TEXT NOT NULL, body TEXT NOT NULL,
  sent_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS messages_by_title ON messages (title_id, id);
CREATE TABLE IF NOT EXISTS secrets (name TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID;
)sql";

}  // namespace

// Runs one or more statements, stopping at the first that fails. Both outputs may be null and are
// written only on failure.
bool Exec(sqlite3* db, const char* sql, std::string* why, int* code) {
  char* msg = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
  if (rc == SQLITE_OK) return true;
  if (why) *why = msg ? msg : sqlite3_errmsg(db);
  if (code) *code = rc;
  sqlite3_free(msg);
  return false;
}

bool Damaged(int code) {
  // Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_INDEX is 779, and 779 &
  // 0xff gives 11, SQLITE_CORRUPT.
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Returns null on failure with the reason in why, which must not be null; code may be.
std::unique_ptr<Conn> OpenConn(const std::string& path, bool first, std::string* why, int* code) {
  int ignored = SQLITE_OK;
  if (!code) code = &ignored;
  *code = SQLITE_OK;
  auto c = std::make_unique<Conn>();
  if (const int rc = sqlite3_open_v2(path.c_str(), &c->db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
      rc != SQLITE_OK) {
    *why = c->db ? sqlite3_errmsg(c->db) : "cannot open";
    *code = rc;
    return nullptr;
  }
  sqlite3_busy_timeout(c->db, 10000);
  // FULL: a commit is synced to disk before it returns, so an acknowledged write survives a
  // power cut too, not only a crash.
  if (!Exec(c->db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;", why, code))
    return nullptr;
  if (first) {
    sqlite3_stmt* check = nullptr;
    int rc = sqlite3_prepare_v2(c->db, "PRAGMA quick_check", -1, &check, nullptr);
    // One step is enough: a sound file yields the single row "ok", a faulty one starts with a
    // problem description.
    if (rc == SQLITE_OK) rc = sqlite3_step(check);
    const bool ok = rc == SQLITE_ROW && std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
    if (!ok) {
      // A check that ran and found faults is damage; one that could not run is about the place.
      *code = rc == SQLITE_ROW ? SQLITE_CORRUPT : rc;
      *why = rc == SQLITE_ROW ? "integrity check failed" : sqlite3_errmsg(c->db);
    }
    // Comes after sqlite3_errmsg, so the failure text is read first; a null statement from a
    // failed prepare is a no-op.
    sqlite3_finalize(check);
    if (!ok) return nullptr;
    if (!Exec(c->db, kSchema, why, code)) return nullptr;
  }
  return c;
}

}  // namespace pelangi::backend::sqlite_file
