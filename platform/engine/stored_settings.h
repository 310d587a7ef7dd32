// The device's persistent key-value store: ints, floats and strings under case-sensitive keys.
//
// One SQLite file (settings.db) in the data folder: --data-dir / PELANGI_DATA_DIR, else
// $XDG_DATA_HOME/pelangi, else ~/.local/share/pelangi. Reads come from memory. Every write is
// committed to the write-ahead log before the call returns, so a crash or a kill right after
// keeps it. A corrupt or unreadable file is renamed aside (settings.db.corrupt-<time>) with one
// error line and the game goes on with an empty store. A read of a key that holds another type
// gives the absent value of the type asked for.
#pragma once
#include <string>
#include <vector>

namespace pelangi {

class StoredSettings {
 public:
  static int GetInt(const std::string& key);                // 0 when absent
  static int GetInt(const std::string& key, int fallback);
  static float GetFloat(const std::string& key);            // 0 when absent
  static float GetFloat(const std::string& key, float fallback);
  static std::string GetString(const std::string& key);     // "" when absent
  static std::string GetString(const std::string& key, const std::string& fallback);
  static void SetInt(const std::string& key, int value);
  static void SetFloat(const std::string& key, float value);
  static void SetString(const std::string& key, const std::string& value);
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);  // no effect when absent
  static void DeleteAll();                        // every entry, the services' own included

  enum class Type { Int, Float, String };
  struct Entry {
    std::string key;
    Type type;
    std::string value;  // printable form
  };
  static std::vector<Entry> List();  // sorted by key

  // Opens the store in dir (created if needed); Close() releases it. Opened on first use with
  // the default folder if nobody opened it.
  static bool Open(const std::string& dir);
  static void Close();
  static std::string DefaultDataDir();
  static std::string DataDir();  // folder of the open store
  static std::string FilePath();
};

const char* StoredTypeName(StoredSettings::Type t);  // "int", "float", "string"

}  // namespace pelangi
