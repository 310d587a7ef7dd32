// The SQLite file under the account service: connections opened with the settings every one
// needs (WAL, synced commits, foreign keys; the first also checks the file and lays out the
// tables), prepared statements kept per connection, (a damaged file is set aside with file_safety::SetAside).
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace pelangi::backend::sqlite_file {

struct Conn {
  sqlite3* db = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> statements;
  ~Conn() {
    for (auto& [sql, st] : statements) sqlite3_finalize(st);
    if (db) sqlite3_close_v2(db);
  }
};

// A prepared statement of a pooled connection, reset when it goes out of scope.
class Stmt {
 public:
  Stmt(Conn& c, const char* sql) : db_(c.db) {
    auto& slot = c.statements[sql];
    if (!slot && sqlite3_prepare_v3(c.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK) slot = nullptr;
    st_ = slot;
  }
  ~Stmt() {
    if (st_) sqlite3_reset(st_), sqlite3_clear_bindings(st_);
  }
  bool ok() const { return st_ != nullptr; }
  Stmt& Bind(int i, const std::string& v) {
    if (st_) sqlite3_bind_text(st_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& Bind(int i, int64_t v) {
    if (st_) sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  int Step() { return st_ ? sqlite3_step(st_) : SQLITE_ERROR; }
  bool Done() { return Step() == SQLITE_DONE; }
  std::string Text(int col) const {
    auto* t = sqlite3_column_text(st_, col);
    return t ? reinterpret_cast<const char*>(t) : "";
  }
  bool IsNull(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
  int64_t Int(int col) const { return sqlite3_column_int64(st_, col); }
  std::string error() const { return sqlite3_errmsg(db_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

// Runs SQL without results; false with the reason (and SQLite's code) when it failed.
bool Exec(sqlite3* db, const char* sql, std::string* why, int* code = nullptr);

// Only these mean the file itself is damaged; a full disk, an I/O error, a lock or a read-only
// place say nothing about the data in it.
bool Damaged(int code);

// A connection to the file at path; the first of a run also checks the file and creates the
// tables. Null with the reason (and SQLite's code) when it cannot be opened.
std::unique_ptr<Conn> OpenConn(const std::string& path, bool first, std::string* why, int* code = nullptr);


}  // namespace pelangi::backend::sqlite_file
