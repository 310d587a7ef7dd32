#include "platform/engine/stored_settings.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <atomic>
#include <filesystem>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "file_safety/set_aside.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"

namespace fs = std::filesystem;

namespace pelangi {
namespace {

constexpr int kLockWaitMs = 2000;

struct Value {
  StoredSettings::Type type;
  int i = 0;
  float f = 0;
  std::string s;
};
using Entries = std::unordered_map<std::string, Value>;

// What went wrong with SQLite: its result code and message.
struct Failure {
  int code = SQLITE_ERROR;
  std::string message;
  // Only these mean the file itself is damaged; everything else is about the place it is in.
  bool Damaged() const {
    int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
  }
};

struct Store {
  std::recursive_mutex mu;
  sqlite3* db = nullptr;  // open for writing, or null
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* remove = nullptr;
  bool opened = false;
  std::string dir;
  std::string path;
  Entries cache;
  StoredSettings::Status status = StoredSettings::Status::Writable;
  std::string problem;
  // Changes not on disk yet, in the order they must reach it: a wipe first, then each key's
  // newest value (nullopt: deleted).
  bool unsavedWipe = false;
  std::map<std::string, std::optional<Value>> unsaved;
  bool reported = false;  // the player has been told this run's changes are not being saved
  bool memoryOnly = false;  // a tool's in-memory store: never reaches disk
  // A group of changes saved together (BeginChanges/EndChanges): while depth > 0 writes wait in
  // memory; what each touched key held before is kept so that a group that cannot be saved is
  // undone as a whole, in memory too.
  int groupDepth = 0;
  struct Before {
    std::optional<Value> cached;                  // the value readers saw
    std::optional<std::optional<Value>> pending;  // its entry in unsaved, if it had one
  };
  std::map<std::string, Before> groupBefore;
};
Store& FileStore() {
  static Store s;
  return s;
}
std::vector<std::unique_ptr<Store>>& MemoryStores() {
  static std::vector<std::unique_ptr<Store>> stores;
  return stores;
}
std::atomic<Store*> g_store{nullptr};  // null: the file
Store& S() {
  Store* s = g_store.load();
  return s ? *s : FileStore();
}

void Finalize(sqlite3_stmt*& st) {
  if (st) sqlite3_finalize(st);
  st = nullptr;
}

void CloseDb(Store& s) {
  Finalize(s.upsert);
  Finalize(s.remove);
  if (s.db) sqlite3_close_v2(s.db);
  s.db = nullptr;
}

Failure FailureOf(sqlite3* db, const char* what) {
  Failure f;
  f.code = db ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN;
  f.message = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "cannot open");
  return f;
}

// Reads every entry of an open database.
std::optional<Failure> ReadAll(sqlite3* db, Entries& out) {
  sqlite3_stmt* all = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM settings", -1, &all, nullptr) !=
      SQLITE_OK)
    return FailureOf(db, "read");
  out.clear();
  int rc;
  while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
    const unsigned char* k = sqlite3_column_text(all, 0);
    if (!k) continue;
    Value v;
    switch (sqlite3_column_int(all, 1)) {
      case 0:
        v.type = StoredSettings::Type::Int;
        v.i = sqlite3_column_int(all, 2);
        break;
      case 1:
        v.type = StoredSettings::Type::Float;
        v.f = float(sqlite3_column_double(all, 2));
        break;
      default: {
        v.type = StoredSettings::Type::String;
        const unsigned char* t = sqlite3_column_text(all, 2);
        v.s = t ? reinterpret_cast<const char*>(t) : "";
      }
    }
    out[reinterpret_cast<const char*>(k)] = std::move(v);
  }
  sqlite3_finalize(all);
  if (rc != SQLITE_DONE) return FailureOf(db, "read");
  return std::nullopt;
}

std::optional<Failure> QuickCheck(sqlite3* db) {
  sqlite3_stmt* check = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK)
    return FailureOf(db, "check");
  int rc = sqlite3_step(check);
  std::optional<Failure> out;
  if (rc != SQLITE_ROW) {
    out = FailureOf(db, "check");
  } else {
    const unsigned char* t = sqlite3_column_text(check, 0);
    std::string result = t ? reinterpret_cast<const char*>(t) : "";
    if (result != "ok") out = Failure{SQLITE_CORRUPT, "integrity check: " + result};
  }
  sqlite3_finalize(check);
  return out;
}

// Opens the file for writing and reads it. On success s.db is open and entries holds the file.
std::optional<Failure> OpenWritable(Store& s, Entries& entries) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(s.path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           nullptr);
  auto fail = [&](std::optional<Failure> f) {
    Finalize(s.upsert);
    Finalize(s.remove);
    if (db) sqlite3_close_v2(db);
    s.db = nullptr;
    return f;
  };
  if (rc != SQLITE_OK) return fail(FailureOf(db, "open"));
  sqlite3_busy_timeout(db, kLockWaitMs);
  sqlite3_extended_result_codes(db, 1);
  // A file or a mount SQLite could only open for reading: no point going further.
  if (sqlite3_db_readonly(db, "main") == 1)
    return fail(Failure{SQLITE_READONLY, "open: the file or its place is read-only"});
  // WAL with NORMAL sync: a commit is in the log file before the call returns, so it survives
  // the process being killed; only a power cut can lose the newest writes.
  if (sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                   nullptr) != SQLITE_OK)
    return fail(FailureOf(db, "journal"));
  if (auto f = QuickCheck(db)) return fail(f);
  if (sqlite3_exec(db,
                   "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, "
                   "type INTEGER NOT NULL, value) WITHOUT ROWID",
                   nullptr, nullptr, nullptr) != SQLITE_OK)
    return fail(FailureOf(db, "schema"));
  if (auto f = ReadAll(db, entries)) return fail(f);
  if (sqlite3_prepare_v2(db,
                         "INSERT INTO settings (key, type, value) VALUES (?1, ?2, ?3) "
                         "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = "
                         "excluded.value",
                         -1, &s.upsert, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, "DELETE FROM settings WHERE key = ?1", -1, &s.remove, nullptr) !=
          SQLITE_OK)
    return fail(FailureOf(db, "prepare"));
  s.db = db;
  return std::nullopt;
}

// Reads what it can without writing anything. With no log beside the file nobody is writing
// it and everything is in it, so it is read as an unchanging file: a reader would create the
// shared-memory and log files, and left behind with the file's read-only mode they would block
// every later write. Otherwise as a normal reader first, and not past a lock held by a writer.
std::optional<Failure> ReadOnly(const std::string& path, Entries& entries) {
  // The path goes in as a URI, so the characters with a meaning there are escaped.
  std::string uri = "file:";
  for (char c : path) {
    if (c == '?' || c == '#' || c == '%') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
      uri += buf;
    } else {
      uri += c;
    }
  }
  std::error_code ec;
  const bool settled = !fs::exists(path + "-wal", ec) && !fs::exists(path + "-journal", ec);
  std::optional<Failure> first;
  for (const char* mode : {"?mode=ro", "?immutable=1"}) {
    if (settled && mode[1] == 'm') continue;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2((uri + mode).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                             nullptr);
    std::optional<Failure> f;
    if (rc != SQLITE_OK) {
      f = FailureOf(db, "open");
    } else {
      sqlite3_busy_timeout(db, kLockWaitMs);
      sqlite3_extended_result_codes(db, 1);
      f = ReadAll(db, entries);
    }
    if (db) sqlite3_close_v2(db);
    if (!f) return std::nullopt;
    if (!first) first = f;
    int primary = f->code & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) break;
  }
  return first;
}

Store& Ready() {
  Store& s = S();
  if (!s.opened) StoredSettings::Open(StoredSettings::DefaultDataDir());
  return s;
}

void Report(Store& s, LogLevel level, const std::string& line) {
  if (s.reported) return;
  s.reported = true;
  Log::Write(level, line);
}

// Said once per run: what was read, and that changes wait for the store to take them.
void NotWritable(Store& s, const std::string& why) {
  s.problem = why;
  if (s.status == StoredSettings::Status::Unreadable) {
    Report(s, LogLevel::Error,
           "Stored settings: could not read " + s.path + " (" + why +
               "); the game goes on with empty settings, leaves the file as it is and tries to "
               "save again at each change");
    return;
  }
  const size_t n = s.cache.size();
  Report(s, LogLevel::Warning,
         "Stored settings: cannot save to " + s.path + " (" + why + "); the game goes on with the " +
             std::to_string(n) + (n == 1 ? " setting" : " settings") +
             " it read and tries to save again at each change");
}

// The store could not be opened for writing at first: try again, keeping what is unsaved.
bool Reopen(Store& s) {
  std::error_code ec;
  if (fs::exists(s.dir, ec) && !fs::is_directory(s.dir, ec)) return false;
  fs::create_directories(s.dir, ec);
  Entries disk;
  if (auto f = OpenWritable(s, disk)) {
    s.problem = f->message;
    return false;
  }
  // What the file holds now, with this run's unsaved changes on top.
  if (s.unsavedWipe) disk.clear();
  for (auto& [k, v] : s.unsaved) {
    if (v) disk[k] = *v;
    else disk.erase(k);
  }
  s.cache = std::move(disk);
  s.status = StoredSettings::Status::Writable;
  return true;
}

bool Step(sqlite3_stmt* st) {
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return rc == SQLITE_DONE;
}

// Writes every unsaved change in one transaction. On failure everything stays unsaved.
bool Save(Store& s) {
  if (s.memoryOnly) {
    s.unsavedWipe = false;
    s.unsaved.clear();
    return true;
  }
  if (!s.unsavedWipe && s.unsaved.empty()) return true;
  if (!s.db && !Reopen(s)) return false;
  auto exec = [&](const char* sql) { return sqlite3_exec(s.db, sql, nullptr, nullptr, nullptr); };
  bool ok = exec("BEGIN IMMEDIATE") == SQLITE_OK;
  if (ok && s.unsavedWipe) ok = exec("DELETE FROM settings") == SQLITE_OK;
  for (auto it = s.unsaved.begin(); ok && it != s.unsaved.end(); ++it) {
    const std::string& key = it->first;
    if (!it->second) {
      sqlite3_bind_text(s.remove, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
      ok = Step(s.remove);
      continue;
    }
    const Value& v = *it->second;
    sqlite3_bind_text(s.upsert, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    switch (v.type) {
      case StoredSettings::Type::Int:
        sqlite3_bind_int(s.upsert, 2, 0);
        sqlite3_bind_int(s.upsert, 3, v.i);
        break;
      case StoredSettings::Type::Float:
        sqlite3_bind_int(s.upsert, 2, 1);
        sqlite3_bind_double(s.upsert, 3, double(v.f));
        break;
      case StoredSettings::Type::String:
        sqlite3_bind_int(s.upsert, 2, 2);
        sqlite3_bind_text(s.upsert, 3, v.s.data(), int(v.s.size()), SQLITE_TRANSIENT);
        break;
    }
    ok = Step(s.upsert);
  }
  if (ok) ok = exec("COMMIT") == SQLITE_OK;
  if (!ok) {
    s.problem = sqlite3_errmsg(s.db);
    if (!sqlite3_get_autocommit(s.db)) exec("ROLLBACK");
    Report(s, LogLevel::Error, "Stored settings: could not save to " + s.path + " (" + s.problem +
                  "); the change is kept in memory and saved at the next change that succeeds");
    return false;
  }
  s.unsavedWipe = false;
  s.unsaved.clear();
  s.problem.clear();
  s.status = StoredSettings::Status::Writable;
  if (s.reported) Log::Message("Stored settings: saved again to " + s.path);
  s.reported = false;
  return true;
}

// Notes what a key holds before the first change of a group touches it.
void Remember(Store& s, const std::string& key) {
  if (s.groupDepth == 0 || s.groupBefore.count(key)) return;
  Store::Before b;
  if (auto it = s.cache.find(key); it != s.cache.end()) b.cached = it->second;
  if (auto it = s.unsaved.find(key); it != s.unsaved.end()) b.pending = it->second;
  s.groupBefore.emplace(key, std::move(b));
}

// Saves now, or at the end of the group when one is open.
bool SaveOrWait(Store& s) { return s.groupDepth > 0 ? true : Save(s); }

bool WriteValue(const std::string& key, const Value& v) {
  Store& s = Ready();
  Remember(s, key);
  s.cache[key] = v;
  s.unsaved[key] = v;
  return SaveOrWait(s);
}

const Value* Find(const std::string& key) {
  Store& s = Ready();
  auto it = s.cache.find(key);
  return it == s.cache.end() ? nullptr : &it->second;
}
}  // namespace

const char* StoredTypeName(StoredSettings::Type t) {
  switch (t) {
    case StoredSettings::Type::Int: return "int";
    case StoredSettings::Type::Float: return "float";
    case StoredSettings::Type::String: return "string";
  }
  return "int";
}

std::string StoredSettings::DefaultDataDir() {
  if (const char* d = std::getenv("PELANGI_DATA_DIR"); d && *d) return d;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/pelangi";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/pelangi";
  return ".pelangi";
}

int StoredSettings::CreateMemoryStore() {
  auto s = std::make_unique<Store>();
  s->opened = true;
  s->memoryOnly = true;
  s->dir = "(memory)";
  s->path = "(memory)";
  MemoryStores().push_back(std::move(s));
  return int(MemoryStores().size());
}

void StoredSettings::UseStore(int id) {
  if (id == 0) g_store = nullptr;
  else if (id > 0 && size_t(id) <= MemoryStores().size()) g_store = MemoryStores()[size_t(id) - 1].get();
}

int StoredSettings::CurrentStore() {
  Store* cur = g_store.load();
  for (size_t i = 0; i < MemoryStores().size(); ++i)
    if (MemoryStores()[i].get() == cur) return int(i) + 1;
  return 0;
}

bool StoredSettings::Open(const std::string& dir) {
  Store& s = FileStore();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  CloseDb(s);
  s.cache.clear();
  s.unsaved.clear();
  s.unsavedWipe = false;
  s.reported = false;
  s.problem.clear();
  s.opened = true;
  s.dir = dir;
  s.path = (fs::path(dir) / "settings.db").string();
  s.status = Status::Writable;

  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
    s.status = Status::Unreadable;
    NotWritable(s, "the data folder " + dir + " is a file, not a folder");
    return false;
  }
  fs::create_directories(dir, ec);
  const bool existed = fs::exists(s.path, ec);
  if (existed && !fs::is_regular_file(s.path, ec)) {
    s.status = Status::Unreadable;
    NotWritable(s, "it is not a file");
    return false;
  }
  auto failure = OpenWritable(s, s.cache);
  if (!failure) return true;

  if (failure->Damaged() && existed) {
    // Never overwrite what the player has: move the damaged file aside and start afresh.
    std::string aside = file_safety::SetAside(s.path);
    if (!aside.empty()) {
      Log::Error("Stored settings: " + s.path + " is damaged (" + failure->message +
                 "); moved it to " + aside + " and started with empty settings");
      s.reported = true;
      s.cache.clear();
      failure = OpenWritable(s, s.cache);
      if (!failure) {
        s.reported = false;
        return true;
      }
      s.status = Status::ReadOnly;
      NotWritable(s, failure->message);
      return false;
    }
    failure->message += "; it could not be moved aside either";
  }
  // The file is fine or cannot be moved: leave it exactly as it is and read what we can.
  s.cache.clear();
  if (!existed) {
    s.status = Status::ReadOnly;  // nothing stored yet, so nothing is missing
  } else if (ReadOnly(s.path, s.cache)) {
    s.cache.clear();
    s.status = Status::Unreadable;
  } else {
    s.status = Status::ReadOnly;
  }
  s.reported = false;
  NotWritable(s, failure->message);
  return false;
}

void StoredSettings::Close() {
  Store& s = FileStore();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  if (s.opened && !Save(s))
    Log::Error("Stored settings: " + std::to_string(UnsavedChanges()) +
               " changes of this run could not be saved to " + s.path + " (" + s.problem + ")");
  CloseDb(s);
  s.cache.clear();
  s.unsaved.clear();
  s.unsavedWipe = false;
  s.opened = false;
}

void StoredSettings::DropUnsaved() {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  S().unsaved.clear();
  S().unsavedWipe = false;
}

StoredSettings::Status StoredSettings::CurrentStatus() {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return Ready().status;
}
std::string StoredSettings::Problem() {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return Ready().problem;
}
int StoredSettings::UnsavedChanges() {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Store& s = Ready();
  return int(s.unsaved.size()) + (s.unsavedWipe ? 1 : 0);
}

std::string StoredSettings::DataDir() {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return Ready().dir;
}
std::string StoredSettings::FilePath() {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return Ready().path;
}

int StoredSettings::GetInt(const std::string& key) { return GetInt(key, 0); }
int StoredSettings::GetInt(const std::string& key, int fallback) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  const Value* v = Find(key);
  return v && v->type == Type::Int ? v->i : fallback;
}
float StoredSettings::GetFloat(const std::string& key) { return GetFloat(key, 0.f); }
float StoredSettings::GetFloat(const std::string& key, float fallback) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  const Value* v = Find(key);
  return v && v->type == Type::Float ? v->f : fallback;
}
std::string StoredSettings::GetString(const std::string& key) { return GetString(key, ""); }
std::string StoredSettings::GetString(const std::string& key, const std::string& fallback) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  const Value* v = Find(key);
  return v && v->type == Type::String ? v->s : fallback;
}
bool StoredSettings::SetInt(const std::string& key, int value) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return WriteValue(key, Value{Type::Int, value, 0, {}});
}
bool StoredSettings::SetFloat(const std::string& key, float value) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return WriteValue(key, Value{Type::Float, 0, value, {}});
}
bool StoredSettings::SetString(const std::string& key, const std::string& value) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return WriteValue(key, Value{Type::String, 0, 0, value});
}
bool StoredSettings::HasKey(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return Find(key) != nullptr;
}
bool StoredSettings::DeleteKey(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Store& s = Ready();
  Remember(s, key);
  // When nothing could be read the key may still be on disk, so the delete goes there too.
  if (!s.cache.erase(key) && s.status != Status::Unreadable && !s.unsaved.count(key))
    return SaveOrWait(s);
  s.unsaved[key] = std::nullopt;
  return SaveOrWait(s);
}

void StoredSettings::BeginChanges() {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  ++Ready().groupDepth;
}

bool StoredSettings::EndChanges() {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Store& s = Ready();
  if (s.groupDepth == 0) return Save(s);
  if (--s.groupDepth > 0) return true;
  const bool saved = Save(s);
  if (!saved) {
    // Nothing of the group happened: every key it touched reads and waits as it did before.
    for (auto& [key, b] : s.groupBefore) {
      if (b.cached) s.cache[key] = *b.cached;
      else s.cache.erase(key);
      if (b.pending) s.unsaved[key] = *b.pending;
      else s.unsaved.erase(key);
    }
    Log::Warning("Stored settings: " + std::to_string(s.groupBefore.size()) +
                 " changes made together could not be saved and were undone");
  }
  s.groupBefore.clear();
  return saved;
}
bool StoredSettings::DeleteAll() {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Store& s = Ready();
  s.cache.clear();
  s.unsaved.clear();
  s.unsavedWipe = true;
  return Save(s);
}

std::vector<StoredSettings::Entry> StoredSettings::List() {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  std::map<std::string, const Value*> sorted;
  for (auto& [k, v] : Ready().cache) sorted[k] = &v;
  std::vector<Entry> out;
  for (auto& [k, v] : sorted) {
    std::string text = v->type == Type::Int     ? ToText(int64_t(v->i))
                       : v->type == Type::Float ? ToText(v->f)
                                                : v->s;
    out.push_back(Entry{k, v->type, text});
  }
  return out;
}

}  // namespace pelangi
