#include "platform/engine/stored_settings.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/engine/format.h"
#include "platform/engine/log.h"

namespace fs = std::filesystem;

namespace pelangi {
namespace {

struct Value {
  StoredSettings::Type type;
  int i = 0;
  float f = 0;
  std::string s;
};

struct Store {
  std::recursive_mutex mu;
  sqlite3* db = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* remove = nullptr;
  bool opened = false;
  std::string dir;
  std::string path;
  std::unordered_map<std::string, Value> cache;
};
Store& S() {
  static Store s;
  return s;
}

void CloseDb(Store& s) {
  if (s.upsert) sqlite3_finalize(s.upsert);
  if (s.remove) sqlite3_finalize(s.remove);
  s.upsert = s.remove = nullptr;
  if (s.db) sqlite3_close_v2(s.db);
  s.db = nullptr;
}

// Opens path and loads every entry; on failure returns the SQLite message.
std::optional<std::string> TryOpen(Store& s, const std::string& path) {
  int rc = sqlite3_open_v2(path.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           nullptr);
  auto fail = [&](const char* what) -> std::optional<std::string> {
    std::string msg = std::string(what) + ": " + (s.db ? sqlite3_errmsg(s.db) : "cannot open");
    CloseDb(s);
    return msg;
  };
  if (rc != SQLITE_OK) return fail("open");
  sqlite3_busy_timeout(s.db, 2000);
  // WAL with NORMAL sync: a commit is in the log file before the call returns, so it survives
  // the process being killed; only a power cut can lose the newest writes.
  if (sqlite3_exec(s.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                   nullptr) != SQLITE_OK)
    return fail("journal");
  sqlite3_stmt* check = nullptr;
  if (sqlite3_prepare_v2(s.db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK)
    return fail("check");
  bool ok = sqlite3_step(check) == SQLITE_ROW &&
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
  sqlite3_finalize(check);
  if (!ok) return fail("integrity check");
  if (sqlite3_exec(s.db,
                   "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, "
                   "type INTEGER NOT NULL, value) WITHOUT ROWID",
                   nullptr, nullptr, nullptr) != SQLITE_OK)
    return fail("schema");
  sqlite3_stmt* all = nullptr;
  if (sqlite3_prepare_v2(s.db, "SELECT key, type, value FROM settings", -1, &all, nullptr) !=
      SQLITE_OK)
    return fail("read");
  s.cache.clear();
  while ((rc = sqlite3_step(all)) == SQLITE_ROW) {
    std::string key(reinterpret_cast<const char*>(sqlite3_column_text(all, 0)));
    int type = sqlite3_column_int(all, 1);
    Value v;
    if (type == 0) {
      v.type = StoredSettings::Type::Int;
      v.i = sqlite3_column_int(all, 2);
    } else if (type == 1) {
      v.type = StoredSettings::Type::Float;
      v.f = float(sqlite3_column_double(all, 2));
    } else {
      v.type = StoredSettings::Type::String;
      const unsigned char* t = sqlite3_column_text(all, 2);
      v.s = t ? reinterpret_cast<const char*>(t) : "";
    }
    s.cache[key] = std::move(v);
  }
  sqlite3_finalize(all);
  if (rc != SQLITE_DONE) return fail("read");
  if (sqlite3_prepare_v2(s.db,
                         "INSERT INTO settings (key, type, value) VALUES (?1, ?2, ?3) "
                         "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = "
                         "excluded.value",
                         -1, &s.upsert, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(s.db, "DELETE FROM settings WHERE key = ?1", -1, &s.remove, nullptr) !=
          SQLITE_OK)
    return fail("prepare");
  return std::nullopt;
}

std::string Stamp() {
  std::time_t t = std::time(nullptr);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", std::gmtime(&t));
  return buf;
}

Store& Ready() {
  Store& s = S();
  if (!s.opened) StoredSettings::Open(StoredSettings::DefaultDataDir());
  return s;
}

void WriteValue(const std::string& key, const Value& v) {
  Store& s = Ready();
  s.cache[key] = v;
  if (!s.db) return;
  sqlite3_reset(s.upsert);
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
  if (sqlite3_step(s.upsert) != SQLITE_DONE)
    Log::Error("Stored settings: could not save '" + key + "': " + sqlite3_errmsg(s.db));
  sqlite3_reset(s.upsert);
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

bool StoredSettings::Open(const std::string& dir) {
  Store& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  CloseDb(s);
  s.cache.clear();
  s.opened = true;
  s.dir = dir;
  std::error_code ec;
  fs::create_directories(dir, ec);
  s.path = (fs::path(dir) / "settings.db").string();
  auto err = TryOpen(s, s.path);
  if (!err) return true;
  // Never overwrite what the player has: move the unreadable file aside and start empty.
  std::string aside = s.path + ".corrupt-" + Stamp();
  bool moved = false;
  if (fs::exists(s.path, ec)) {
    fs::rename(s.path, aside, ec);
    moved = !ec;
    for (const char* suffix : {"-wal", "-shm"})
      if (fs::exists(s.path + suffix, ec)) fs::rename(s.path + suffix, aside + suffix, ec);
  }
  if (moved) {
    Log::Error("Stored settings: " + s.path + " could not be read (" + *err + "); moved it to " +
               aside + " and started with empty settings");
    if (!TryOpen(s, s.path)) return true;
  } else {
    Log::Error("Stored settings: " + s.path + " could not be opened (" + *err +
               "); settings of this run will not be saved");
  }
  s.cache.clear();
  return false;
}

void StoredSettings::Close() {
  Store& s = S();
  std::lock_guard<std::recursive_mutex> lock(s.mu);
  CloseDb(s);
  s.cache.clear();
  s.opened = false;
}

std::string StoredSettings::DataDir() { return Ready().dir; }
std::string StoredSettings::FilePath() { return Ready().path; }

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
void StoredSettings::SetInt(const std::string& key, int value) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Value v{Type::Int, value, 0, {}};
  WriteValue(key, v);
}
void StoredSettings::SetFloat(const std::string& key, float value) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Value v{Type::Float, 0, value, {}};
  WriteValue(key, v);
}
void StoredSettings::SetString(const std::string& key, const std::string& value) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Value v{Type::String, 0, 0, value};
  WriteValue(key, v);
}
bool StoredSettings::HasKey(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  return Find(key) != nullptr;
}
void StoredSettings::DeleteKey(const std::string& key) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Store& s = Ready();
  if (!s.cache.erase(key) || !s.db) return;
  sqlite3_reset(s.remove);
  sqlite3_bind_text(s.remove, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(s.remove) != SQLITE_DONE)
    Log::Error("Stored settings: could not delete '" + key + "': " + sqlite3_errmsg(s.db));
  sqlite3_reset(s.remove);
}
void StoredSettings::DeleteAll() {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Store& s = Ready();
  s.cache.clear();
  if (s.db && sqlite3_exec(s.db, "DELETE FROM settings", nullptr, nullptr, nullptr) != SQLITE_OK)
    Log::Error(std::string("Stored settings: could not delete all: ") + sqlite3_errmsg(s.db));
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
