// Moving a damaged database file out of the way without ever overwriting anything: the game's
// stored settings and the account service both keep their data in SQLite, and both set a file
// they cannot read aside (with its write-ahead log) before starting a new one. Standard library
// and POSIX only, so the servers include it without the engine.
#pragma once
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

namespace pelangi::file_safety {

// Now in UTC as 20261224-013000.
inline std::string Stamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// Moves from to to unless to exists; never replaces a file.
inline bool MoveNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link cannot replace either.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

// Moves the damaged file (with its log files) to a free name beside it, "<path>.corrupt-<stamp>"
// or that with "-2", "-3", ...; returns that name, or "" when it could not (errno says why).
inline std::string SetAside(const std::string& path) {
  namespace fs = std::filesystem;
  const std::string base = path + ".corrupt-" + Stamp();
  std::error_code ec;
  for (int n = 1; n < 1000; ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    if (fs::exists(name, ec) || fs::exists(name + "-wal", ec) || fs::exists(name + "-shm", ec)) continue;
    if (!MoveNoReplace(path, name)) {
      if (errno == EEXIST) continue;
      return "";
    }
    // The log must leave with its database: replayed into a fresh file it would damage it.
    for (const char* suffix : {"-wal", "-shm"})
      if (fs::exists(path + suffix, ec) && !MoveNoReplace(path + suffix, name + suffix)) fs::remove(path + suffix, ec);
    return name;
  }
  return "";
}

}  // namespace pelangi::file_safety
