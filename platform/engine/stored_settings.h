// The device's persistent key-value store: ints, floats and strings under case-sensitive keys.
//
// One SQLite file (settings.db) in the data folder: --data-dir / PELANGI_DATA_DIR, else
// $XDG_DATA_HOME/pelangi, else ~/.local/share/pelangi. Reads come from memory. Every write is
// committed to the write-ahead log before the call returns, so a crash or a kill right after
// keeps it. A read of a key that holds another type gives the absent value of the type asked for.
//
// What the player has is never thrown away:
// - Only a file that SQLite reports as not a database, or whose integrity check fails, is moved
//   aside (settings.db.corrupt-<time>, with -2, -3, ... when that name is taken; an existing file
//   is never overwritten), with one error line; the game goes on with a fresh store.
// - Anything else that stops the store from opening for writing (a read-only folder, file or
//   mount, a full disk, an I/O error, a lock held past the 2 s wait, a folder where the file
//   should be) leaves every file as it is: the game runs with what it could read, read-only, and
//   says so once in the log.
// - A write that cannot be saved stays in memory, the setter returns false, and it is saved with
//   the next write that succeeds (the store reopens itself for writing when it could not at first).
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
  // Setters and deletes return true once the change (and every earlier unsaved one) is on disk.
  static bool SetInt(const std::string& key, int value);
  static bool SetFloat(const std::string& key, float value);
  static bool SetString(const std::string& key, const std::string& value);
  static bool HasKey(const std::string& key);
  static bool DeleteKey(const std::string& key);  // no effect when absent
  static bool DeleteAll();                        // every entry, the services' own included
  // Changes that must land together (coins taken and the thing they bought): between Begin and
  // End, sets and deletes wait in memory and return true; EndChanges saves them all in one
  // transaction and returns true, or, when that fails, undoes every one of them (in memory
  // too, as if they never happened) and returns false. Groups nest: the outermost End saves.
  // DeleteAll is not part of a group. Main thread only.
  static void BeginChanges();
  static bool EndChanges();

  enum class Type { Int, Float, String };
  struct Entry {
    std::string key;
    Type type;
    std::string value;  // printable form
  };
  static std::vector<Entry> List();  // sorted by key

  // Writable: reads and writes reach the file. ReadOnly: what was on disk has been read, but
  // changes cannot be saved now. Unreadable: a store may be there but nothing of it could be read.
  enum class Status { Writable, ReadOnly, Unreadable };
  static Status CurrentStatus();
  static std::string Problem();  // why the store is not writable, or why the last write failed
  static int UnsavedChanges();   // changes held in memory that are not on disk yet

  // Opens the store in dir (created if needed); Close() tries once more to save what is unsaved,
  // then releases it. Opened on first use with the default folder if nobody opened it.
  static bool Open(const std::string& dir);  // true when the store is writable
  static void Close();
  static void DropUnsaved();  // for tools that have reported the failed change themselves
  static std::string DefaultDataDir();
  // Stores kept in memory beside the file, for a tool that plays several students in one process
  // (pelangi-bot gives each its own). Nothing of them reaches disk; Open and Close keep to the file.
  static int CreateMemoryStore();  // a new, empty store; its id (1, 2, ...)
  static void UseStore(int id);    // every read and write goes there from now on; 0: the file
  static int CurrentStore();
  static std::string DataDir();  // folder of the open store
  static std::string FilePath();
};

const char* StoredTypeName(StoredSettings::Type t);  // "int", "float", "string"

}  // namespace pelangi
