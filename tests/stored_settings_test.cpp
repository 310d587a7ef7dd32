/*
 * Exercises the settings store directly and through the game's command line, in good health and
 * with its file or folder broken. The plain tests write, close and reopen a store to show that
 * values reached the disk. The failure tests build a small healthy store, break it in one chosen
 * way inside a forked child, and send a text summary back through a pipe for the parent to
 * compare. The command tests start the real binary, which inherits the child's user id, mounts and
 * limits, and check its exit code and output.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "platform/engine.h"
#include "shell/settings_keys.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

namespace fs = std::filesystem;
using testing::EngineTest;
using testing::TempDir;

TEST_F(EngineTest, EmptyStoreGivesTheAbsentValues) {
  EXPECT_EQ(StoredSettings::GetInt(keys::kCharacterID), 0);
  // Checks only that an absent character does not read as unlocked.
  EXPECT_NE(StoredSettings::GetInt(keys::Character(0)), keys::kUnlocked);
  EXPECT_EQ(StoredSettings::GetString(keys::kGameType), "");
  EXPECT_EQ(StoredSettings::GetInt(keys::kFrameSelected, -1), -1);
  EXPECT_EQ(StoredSettings::GetInt(keys::PartSelected("Winch", 4), -1), -1);
  EXPECT_FALSE(StoredSettings::HasKey(keys::kUsername));
  StoredSettings::DeleteKey("NotThere");  // no effect, no error
  EXPECT_TRUE(StoredSettings::List().empty());
}

// The expected names are spelled out as literals because they are what is stored: a builder that
// changed its spelling would no longer find entries saved under the old one.
TEST(SettingsKeysTest, KeysAreWrittenInFull) {
  struct Case {
    std::string got, want;
  };
  for (auto& c : {Case{keys::Character(12), "Character12"}, Case{keys::Character(1), "Character1"},
                  Case{keys::CharacterDR(3), "CharacterDR3"},
                  Case{keys::PartUnlock("FrontBumper", 3, 0), "FrontBumper_v3_0"},
                  Case{keys::PartSelected("FrontBumper", 0), "FrontBumper_Selected_0"},
                  Case{keys::Dance(1), "Animation_v1"}, Case{keys::Card(0), "Card_v0"},
                  Case{keys::Frame(2), "Frame_v2"}, Case{keys::Selected("Frame"), "Frame_Selected"},
                  Case{keys::LiveryReady(5), "LiveryReady5"}, Case{keys::Livery(5), "Livery5"},
                  Case{keys::RimsColor(7), "RimsColor7"}, Case{keys::ModelRims(7), "ModelRims7"}})
    EXPECT_EQ(c.got, c.want);
  EXPECT_EQ(keys::kPartKeys.front(), "FootStep");
  EXPECT_EQ(keys::kPartKeys.back(), "Winch");
}

TEST_F(EngineTest, ValuesRoundTripAndSurviveReopening) {
  StoredSettings::SetInt(keys::Character(12), 3);
  StoredSettings::SetFloat(keys::kFarClip, 250.5f);
  StoredSettings::SetString(keys::kGameType, "Offline");
  // The quotes and the SQL inside the value have to come back as plain text, which fails if a
  // value is ever spliced into a statement.
  StoredSettings::SetString(keys::kUsername, "Budi's \"car\"; DROP TABLE settings; --");
  EXPECT_FALSE(StoredSettings::HasKey(keys::Character(1))) << "12 and 1 are different keys";
  // Closing and opening again makes the reads below depend on what reached the folder.
  StoredSettings::Close();
  StoredSettings::Open(data_.path());
  EXPECT_EQ(StoredSettings::GetInt(keys::Character(12)), 3);
  EXPECT_FLOAT_EQ(StoredSettings::GetFloat(keys::kFarClip), 250.5f);
  EXPECT_EQ(StoredSettings::GetString(keys::kGameType), "Offline");
  EXPECT_EQ(StoredSettings::GetString(keys::kUsername), "Budi's \"car\"; DROP TABLE settings; --");
  // A key read as another type gives that type's absent value.
  EXPECT_EQ(StoredSettings::GetInt(keys::kGameType, -1), -1);
  EXPECT_EQ(StoredSettings::GetString(keys::Character(12)), "");
  EXPECT_FLOAT_EQ(StoredSettings::GetFloat(keys::kGameType), 0.f);
  // Overwriting with another type replaces the entry.
  StoredSettings::SetInt(keys::kGameType, 1);
  // A key holds one entry whatever its type, so the earlier "Offline" must not still be readable
  // as a string.
  EXPECT_EQ(StoredSettings::GetString(keys::kGameType), "");
  EXPECT_EQ(StoredSettings::GetInt(keys::kGameType), 1);
}

TEST_F(EngineTest, DeleteKeyAndDeleteAll) {
  StoredSettings::SetInt("a", 1);
  StoredSettings::SetInt("b", 2);
  StoredSettings::DeleteKey("a");
  EXPECT_FALSE(StoredSettings::HasKey("a"));
  EXPECT_TRUE(StoredSettings::HasKey("b"));
  StoredSettings::DeleteAll();
  // "b" was still present before DeleteAll, so an empty list after reopening shows that the
  // deletion was stored too.
  StoredSettings::Close();
  StoredSettings::Open(data_.path());
  EXPECT_TRUE(StoredSettings::List().empty());
}

TEST(StoredSettingsDurability, WriteSurvivesAKilledProcess) {
  TempDir dir;
  // The writes happen in a forked child, so that the kill ends that process and the test runner
  // lives to read the result.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    StoredSettings::Open(dir.path());
    StoredSettings::SetInt("Character5", 3);
    StoredSettings::SetString("GameType", "Online");
    kill(getpid(), SIGKILL);  // no close, no flush, no exit handlers
    _exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Confirms that the child reached the kill. Had it stopped any other way, the checks below would
  // prove nothing about sudden death.
  ASSERT_TRUE(WIFSIGNALED(status));
  StoredSettings::Open(dir.path());
  EXPECT_EQ(StoredSettings::GetInt("Character5"), 3);
  EXPECT_EQ(StoredSettings::GetString("GameType"), "Online");
  StoredSettings::Close();
}

// ---- the store when the disk or its place fails ----------------------------------------------

// Runs fn in a child process and returns what it reports. Each case breaks its store in its own
// process: a mount namespace of its own (so its mounts vanish with it), a dropped user id or a
// file-size limit never reach the test runner.
std::string InChild(const std::function<std::string()>& fn) {
  // The pipe carries the child's answer back. A gtest failure recorded inside the child would be
  // lost with it, so callers return text and compare it in the parent.
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string r = fn();
    // write may take only part of the data, so the loop goes on from where the last call stopped.
    for (size_t at = 0; at < r.size();) {
      ssize_t n = write(fds[1], r.data() + at, r.size() - at);
      if (n <= 0) break;
      at += size_t(n);
    }
    // _exit skips the exit handlers and static destructors that the child inherited from the test
    // runner.
    _exit(0);
  }
  // The read loop ends only when no write end is open, so the parent has to close its own copy
  // first.
  close(fds[1]);
  std::string out;
  char buf[4096];
  // Reads to the end before waiting. In the other order, a child with more output than the pipe
  // holds would block on write while the parent waited for it.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // The added text makes a crashed child fail the caller's comparison even if it had already sent
  // the right answer.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += " (the child died)";
  return out;
}

// Real tmpfs mounts need a mount namespace of our own (root with CAP_SYS_ADMIN). Elsewhere a
// file-size limit gives the same write errors as a full disk, and the read-only mount is skipped.
bool CanMount() {
  // The probe calls unshare in a child, so the test runner keeps its own mount namespace. The
  // static keeps the answer, and children forked later inherit it.
  static const bool can = InChild([] { return unshare(CLONE_NEWNS) == 0 ? "yes" : "no"; }) == "yes";
  return can;
}

// Name() uses these values as indexes, so a new kind has to be added at the same position in its
// table.
enum class Kind {
  Healthy, NotADatabase, Truncated, FolderInPlace, DataDirIsAFile, ReadOnlyFolder, ReadOnlyFile,
  ReadOnlyMount, FullDisk, Locked
};
const char* Name(Kind k) {
  static const char* names[] = {"Healthy",        "NotADatabase",   "Truncated",
                                "FolderInPlace",  "DataDirIsAFile", "ReadOnlyFolder",
                                "ReadOnlyFile",   "ReadOnlyMount",  "FullDisk", "Locked"};
  return names[int(k)];
}
bool NeedsMount(Kind k) { return k == Kind::ReadOnlyMount; }

// A store of three character unlocks (and a long note so it spans several pages) in root/data,
// then broken the way kind says. Runs in the child; Undo() mends what can be mended.
class BrokenStore {
 public:
  BrokenStore(Kind kind, const std::string& root) : kind_(kind), dir_(root + "/data") {
    fs::create_directories(dir_);
    // The tmpfs has to be in place before the store is written, or mounting it would hide the
    // database underneath.
    const bool mount = CanMount() && (kind == Kind::ReadOnlyMount || kind == Kind::FullDisk);
    if (mount) {
      // A new namespace starts as a copy whose mounts may still propagate to the old one. Making
      // the whole tree private stops that before the tmpfs is mounted.
      unshare(CLONE_NEWNS);
      ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
      ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, kind == Kind::FullDisk ? "size=256k" : "");
    }
    StoredSettings::Open(dir_);
    for (int i = 1; i <= 3; ++i) StoredSettings::SetInt(keys::Character(i), keys::kUnlocked);
    StoredSettings::SetString("Notes", std::string(6000, 'n'));
    // The store is written and closed while still healthy, so the damage below is done to a
    // complete file.
    StoredSettings::Close();
    db_ = dir_ + "/settings.db";
    // Taken before the switch, because the read-only cases change the effective user id.
    const bool asRoot = geteuid() == 0;
    switch (kind) {
      case Kind::Healthy: break;
      case Kind::NotADatabase: std::ofstream(db_, std::ios::binary) << "the player's own file"; break;
      // Keeps the first third, so the file still begins like a database but its later pages are
      // gone.
      case Kind::Truncated: fs::resize_file(db_, fs::file_size(db_) / 3); break;
      case Kind::FolderInPlace:
        fs::remove(db_);
        fs::create_directory(db_);
        break;
      case Kind::DataDirIsAFile:
        fs::remove_all(dir_);
        std::ofstream(dir_) << "a file";
        break;
      case Kind::ReadOnlyFolder:
      case Kind::ReadOnlyFile:
        // Root writes anywhere, so root tests as nobody (keeping the way back to root).
        if (asRoot) {
          chmod(root_of(dir_).c_str(), 0755);
          // With the folder handed to user 65534, only the root-owned file refuses writes. For
          // ReadOnlyFolder the folder stays with root as well.
          if (kind == Kind::ReadOnlyFile) chown(dir_.c_str(), 65534, 65534);
          // The group goes first: once the effective user is no longer root, the process may not
          // switch to an arbitrary group.
          setresgid(65534, 65534, 0);
          setresuid(65534, 65534, 0);
        } else {
          chmod(kind == Kind::ReadOnlyFolder ? dir_.c_str() : db_.c_str(), 0555);
        }
        break;
      case Kind::ReadOnlyMount:
        ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "");
        break;
      case Kind::FullDisk:
        if (mount) {
          int fd = ::open((dir_ + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
          char block[1024] = {};
          // Writes blocks until one fails, which uses up the 256 KB tmpfs.
          while (::write(fd, block, sizeof block) > 0) {
          }
          ::close(fd);
        } else {
          // Growing a file past the limit raises SIGXFSZ, which kills the process by default. With
          // the signal ignored, the write fails with an error instead.
          signal(SIGXFSZ, SIG_IGN);
          struct rlimit lim {};
          getrlimit(RLIMIT_FSIZE, &lim);
          // The limit is the database's present size, so the file cannot grow. Only the soft limit
          // is lowered, which lets Undo() raise it again.
          lim.rlim_cur = fs::file_size(db_);
          setrlimit(RLIMIT_FSIZE, &lim);
        }
        break;
      case Kind::Locked:
        // Another program in the middle of a long write.
        sqlite3_open(db_.c_str(), &holder_);
        // The transaction is left open, so its lock is held until Undo() commits or the destructor
        // closes the connection.
        sqlite3_exec(holder_, "BEGIN EXCLUSIVE; INSERT INTO settings VALUES ('Other', 0, 1)",
                     nullptr, nullptr, nullptr);
        break;
    }
    // Taken after the damage, as the state that opening must not alter. It is empty when a folder,
    // or nothing at all, stands at the path.
    original_ = fs::is_regular_file(db_) ? testing::ReadFile(db_) : "";
  }
  const std::string& dir() const { return dir_; }
  const std::string& db() const { return db_; }
  const std::string& original() const { return original_; }
  // Returns true once the store should accept writes again. Healthy, NotADatabase and Truncated
  // return false, having nothing here to mend.
  bool Undo() {
    switch (kind_) {
      case Kind::FolderInPlace: fs::remove(db_); return true;
      case Kind::DataDirIsAFile: fs::remove(dir_); return true;
      case Kind::ReadOnlyFolder:
      case Kind::ReadOnlyFile:
        // The user id comes back before the group, since changing the group needs root again. If
        // it cannot come back, the process never was root and had changed file modes instead.
        if (geteuid() != 0 && setresuid(0, 0, 0) != 0) {
          chmod(dir_.c_str(), 0755);
          chmod(db_.c_str(), 0644);
        }
        setresgid(0, 0, 0);
        return true;
      case Kind::ReadOnlyMount:
        return ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT, "") == 0;
      case Kind::FullDisk: {
        struct rlimit lim {};
        getrlimit(RLIMIT_FSIZE, &lim);
        // Undoes both forms of a full disk without asking which was used: raising the soft limit
        // to the hard one needs no privilege, and removing an absent filler is no error.
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_FSIZE, &lim);
        fs::remove(dir_ + "/filler");
        return true;
      }
      case Kind::Locked:
        sqlite3_exec(holder_, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(holder_);
        // Cleared so that the destructor does not close the connection a second time.
        holder_ = nullptr;
        return true;
      default: return false;
    }
  }
  ~BrokenStore() {
    // Closing without a commit rolls the open transaction back, so the 'Other' row is not kept.
    if (holder_) sqlite3_close(holder_);
  }

 private:
  static std::string root_of(const std::string& dir) { return fs::path(dir).parent_path(); }
  Kind kind_;
  std::string dir_, db_, original_;
  sqlite3* holder_ = nullptr;
};

// Counts how many of characters 1 to 3, the ones BrokenStore saved, read as unlocked.
int Unlocks() {
  int n = 0;
  for (int i = 1; i <= 3; ++i) n += StoredSettings::GetInt(keys::Character(i)) == keys::kUnlocked;
  return n;
}

int AsideCount(const std::string& dir) {
  int n = 0;
  std::error_code ec;
  // With an error code, a missing folder or a file in its place gives an empty range and a count
  // of 0 instead of an exception.
  for (auto& e : fs::directory_iterator(dir, ec))
    n += e.path().filename().string().rfind("settings.db.corrupt-", 0) == 0;
  return n;
}

TEST(StoredSettingsFailures, EachKindOfFailure) {
  using Status = StoredSettings::Status;
  // The expected outcome for one kind. The status alone does not settle whether a write is saved:
  // Locked opens as Writable, yet its write fails.
  struct Case {
    Kind kind;
    Status status;  // right after opening
    int unlocksRead;
    bool setAside;  // else the file is left exactly as it was
    bool writeSaved;
  };
  const Case cases[] = {
      {Kind::NotADatabase, Status::Writable, 0, true, true},
      {Kind::Truncated, Status::Writable, 0, true, true},
      {Kind::FolderInPlace, Status::Unreadable, 0, false, false},
      {Kind::DataDirIsAFile, Status::Unreadable, 0, false, false},
      {Kind::ReadOnlyFolder, Status::ReadOnly, 3, false, false},
      {Kind::ReadOnlyFile, Status::ReadOnly, 3, false, false},
      {Kind::ReadOnlyMount, Status::ReadOnly, 3, false, false},
      {Kind::FullDisk, Status::ReadOnly, 3, false, false},
      {Kind::Locked, Status::Writable, 3, false, false},
  };
  for (const Case& c : cases) {
    if (NeedsMount(c.kind) && !CanMount()) {
      std::printf("skipped %s: no mount namespace here\n", Name(c.kind));
      continue;
    }
    TempDir root;
    const std::string seen = InChild([&] {
      BrokenStore store(c.kind, root.path());
      // Capturing starts before Open, so the lines=1 expected below covers the opening, the reads
      // and the first write together.
      LogCapture log;
      StoredSettings::Open(store.dir());
      std::string r = "status=" + std::to_string(int(StoredSettings::CurrentStatus())) +
                      " unlocks=" + std::to_string(Unlocks());
      // Character 4 lies outside the three that Unlocks() counts. Every kind expects kept=1: the
      // new value can be read back even when saving it failed.
      const bool saved = StoredSettings::SetInt(keys::Character(4), keys::kUnlocked);
      r += " saved=" + std::to_string(saved) + " kept=" +
           std::to_string(StoredSettings::GetInt(keys::Character(4)) == keys::kUnlocked);
      r += " lines=" + std::to_string(log.lines().size());
      r += " asides=" + std::to_string(AsideCount(store.dir()));
      // After a file is set aside, a new database stands in its place, so this is false for those
      // kinds. For a non-file it holds only if no regular file has appeared at the path.
      const bool untouched = fs::is_regular_file(store.db())
                                 ? testing::ReadFile(store.db()) == store.original()
                                 : store.original().empty();
      r += " untouched=" + std::to_string(untouched);
      // Once the trouble is over, the next write saves the one that failed as well.
      if (!saved && store.Undo()) {
        // Only character 5 is written here, yet after reopening character 4 has to be in the file
        // too. The last check shows that the old unlocks are neither lost nor invented: 3 stay 3,
        // and 0 stay 0.
        const bool next = StoredSettings::SetInt(keys::Character(5), keys::kUnlocked);
        StoredSettings::Close();
        StoredSettings::Open(store.dir());
        r += " retried=" + std::to_string(next && StoredSettings::HasKey(keys::Character(4)) &&
                                          StoredSettings::HasKey(keys::Character(5)) &&
                                          Unlocks() == c.unlocksRead);
      }
      StoredSettings::Close();
      return r;
    });
    // For Locked this gives unlocks=3 saved=0 kept=1 lines=1 asides=0 untouched=1 retried=1 after
    // the status. The retried part appears only where the first write was expected to fail.
    std::string want = "status=" + std::to_string(int(c.status)) +
                       " unlocks=" + std::to_string(c.unlocksRead) +
                       " saved=" + std::to_string(c.writeSaved) + " kept=1 lines=1" +
                       " asides=" + std::to_string(c.setAside) +
                       " untouched=" + std::to_string(!c.setAside) +
                       (c.writeSaved ? "" : " retried=1");
    EXPECT_EQ(seen, want) << Name(c.kind);
  }
}

TEST(StoredSettingsFailures, AsideNamesNeverCollide) {
  TempDir dir;
  const std::string db = dir.path() + "/settings.db";
  // Whatever second this runs in, the plain aside names of it and the next are already taken.
  std::vector<std::string> taken;
  // Takes the names for now and the next two seconds, in UTC, so the clock may tick during the
  // test without reaching a free plain name.
  for (int ahead = 0; ahead < 3; ++ahead) {
    std::time_t t = std::time(nullptr) + ahead;
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::gmtime(&t));
    taken.push_back(db + ".corrupt-" + stamp);
    std::ofstream(taken.back()) << "taken " << ahead;
  }
  // Each round puts a damaged file in place, and opening has to move it aside under a name that is
  // still free, including those used by earlier rounds.
  for (int i = 0; i < 3; ++i) {
    std::ofstream(db, std::ios::binary) << "damaged copy " << i;
    LogCapture log;
    StoredSettings::Open(dir.path());
    StoredSettings::Close();
  }
  // Three files placed beforehand plus three set aside. A smaller number would mean that one had
  // replaced another.
  EXPECT_EQ(AsideCount(dir.path()), 6);
  for (int ahead = 0; ahead < 3; ++ahead)
    EXPECT_EQ(testing::ReadFile(taken[size_t(ahead)]), "taken " + std::to_string(ahead));
  std::set<std::string> copies;
  for (auto& e : fs::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("settings.db.corrupt-", 0) == 0)
      copies.insert(testing::ReadFile(e.path()));
  // Compares contents rather than names, so the test does not depend on how a free name is made
  // up.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(copies.count("damaged copy " + std::to_string(i))) << i;
}

// ---- the `pelangi settings` command ----------------------------------------------------------

struct Ran {
  // Stays -1 when the pipes cannot be made, and is also the result when the program dies from a
  // signal.
  int code = -1;
  std::string out, err;
};
// Runs the game binary with args, no shell in between (the args may hold any byte).
Ran RunPelangi(const std::vector<std::string>& args) {
  int out[2], err[2];
  Ran r;
  if (pipe(out) != 0 || pipe(err) != 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    std::string bin = std::string(PELANGI_BINARY_DIR) + "/pelangi";
    // argv holds bare pointers into bin and copy, so both have to stay unchanged until execv. The
    // copy is needed because execv wants writable strings and args is const.
    std::vector<char*> argv{bin.data()};
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    // Reached only if execv fails. The tests expect 0, 1 or 2, so 127 cannot pass for an answer
    // from the program.
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) r.out.append(buf, size_t(n));
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) r.err.append(buf, size_t(n));
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(SettingsCommand, ListGetSetDelete) {
  TempDir dir;
  auto run = [&](std::vector<std::string> args) {
    // Each call is a new process on the same folder, so every command sees only what earlier ones
    // saved there.
    args.insert(args.begin(), {"settings", "--data-dir", dir.path()});
    return RunPelangi(args);
  };
  EXPECT_EQ(run({"set-int", "Character12", "3"}).code, 0);
  EXPECT_EQ(run({"set-string", "GameType", "Offline"}).code, 0);
  EXPECT_EQ(run({"set-float", "farClip", "300.5"}).code, 0);
  // The entries come in byte order of their keys, so the capitals of Character12 and GameType sort
  // before the small f of farClip.
  EXPECT_EQ(run({"list"}).out,
            "Character12\tint\t3\nGameType\tstring\tOffline\nfarClip\tfloat\t300.5\n");
  EXPECT_EQ(run({"get", "GameType"}).out, "Offline\n");
  EXPECT_EQ(run({"delete", "GameType"}).code, 0);
  EXPECT_EQ(run({"get", "GameType"}).code, 1);
  EXPECT_EQ(run({"delete-all"}).code, 0);
  EXPECT_EQ(run({"list"}).out, "");
}

// 2 for a mistake in the command line, 1 for an operation that failed, 0 only for success.
TEST(SettingsCommand, ExitCodes) {
  struct Case {
    Kind kind;
    std::vector<std::string> args;
    int code;
    const char* says;  // on standard output for 0, else on standard error
  };
  // The rows expecting 2 use a healthy store, so only the arguments can be at fault. 99999999999
  // does not fit a 32-bit int, and deleting an absent key counts as success while getting one does
  // not.
  const Case cases[] = {
      {Kind::Healthy, {}, 2, "usage:"},
      {Kind::Healthy, {"frobnicate"}, 2, "unknown command"},
      {Kind::Healthy, {"get"}, 2, "usage:"},
      {Kind::Healthy, {"set-int", "Character4"}, 2, "usage:"},
      {Kind::Healthy, {"set-int", "Character4", "three"}, 2, "whole number"},
      {Kind::Healthy, {"set-int", "Character4", "99999999999"}, 2, "whole number"},
      {Kind::Healthy, {"set-float", "farClip", "nan"}, 2, "finite number"},
      {Kind::Healthy, {"set-int", "", "3"}, 2, "cannot be empty"},
      {Kind::Healthy, {"set-int", "Char\tacter4", "3"}, 2, "control characters"},
      {Kind::Healthy, {"set-string", "Game\nType", "Online"}, 2, "control characters"},
      {Kind::Healthy, {"get", "\x1b[2J"}, 2, "escape, ...): '\\x1b[2J'"},
      {Kind::Healthy, {"delete", ""}, 2, "cannot be empty"},
      {Kind::Healthy, {"set-int", "Character4", "3"}, 0, ""},
      {Kind::Healthy, {"get", "Character1"}, 0, "3\n"},
      {Kind::Healthy, {"get", "Character9"}, 1, "no stored setting named 'Character9'"},
      {Kind::Healthy, {"delete", "Character9"}, 0, ""},
      {Kind::ReadOnlyFolder, {"set-int", "Character4", "3"}, 1, "could not save Character4"},
      {Kind::ReadOnlyFolder, {"get", "Character1"}, 0, "3\n"},
      {Kind::ReadOnlyFolder, {"list"}, 0, "Character1\tint\t3\n"},
      {Kind::ReadOnlyFolder, {"delete-all"}, 1, "could not delete every setting"},
      {Kind::ReadOnlyFile, {"set-int", "Character4", "3"}, 1, "could not save"},
      {Kind::ReadOnlyFile, {"get", "Character2"}, 0, "3\n"},
      {Kind::ReadOnlyMount, {"set-int", "Character4", "3"}, 1, "could not save"},
      {Kind::ReadOnlyMount, {"get", "Character3"}, 0, "3\n"},
      {Kind::FullDisk, {"set-int", "Character4", "3"}, 1, "could not save"},
      {Kind::FullDisk, {"get", "Character3"}, 0, "3\n"},
      {Kind::Locked, {"set-int", "Character4", "3"}, 1, "locked"},
      {Kind::DataDirIsAFile, {"set-int", "Character4", "3"}, 1, "is a file, not a folder"},
      {Kind::DataDirIsAFile, {"list"}, 1, "could not read"},
      {Kind::FolderInPlace, {"get", "Character1"}, 1, "could not read"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(Name(c.kind)) + ": " +
                             (c.args.empty() ? std::string("(nothing)") : c.args[0]);
    if (NeedsMount(c.kind) && !CanMount()) {
      std::printf("skipped %s: no mount namespace here\n", what.c_str());
      continue;
    }
    TempDir root;
    const std::string seen = InChild([&] {
      // The store is broken in this child, and the game started from it inherits the broken
      // conditions. The lock stays with the child, so the game meets it as another process.
      BrokenStore store(c.kind, root.path());
      std::vector<std::string> args = c.args;
      // A row without arguments runs as bare "settings". The others become, for example, settings
      // --data-dir <dir> get Character1.
      if (!args.empty()) args.insert(args.begin(), {"--data-dir", store.dir()});
      args.insert(args.begin(), "settings");
      Ran r = RunPelangi(args);
      const std::string& text = r.code == 0 ? r.out : r.err;
      // An empty says matches any text. On a mismatch the real output is appended, so the failure
      // message shows what the program printed.
      return std::to_string(r.code) + (text.find(c.says) != std::string::npos ? " says it" : " " + text);
    });
    EXPECT_EQ(seen, std::to_string(c.code) + " says it") << what;
  }
}

TEST(SettingsCommand, ListShowsOneEntryALineWithControlCharactersEscaped) {
  TempDir dir;
  // Entries an older release let through, and a value with every kind of awkward byte.
  StoredSettings::Open(dir.path());
  // These entries are written through the store itself, because the command refuses keys that are
  // empty or hold control characters.
  StoredSettings::SetInt("tab\there", 1);
  StoredSettings::SetInt("line\nbreak", 2);
  // The literal is split before 31m because a hex escape swallows every hex digit after it. The
  // bytes c2 9b are the UTF-8 form of a control character, so they have to be escaped as well.
  StoredSettings::SetString("Username", "evil\x1b]0;owned\x07\r\nfake\tline \\ \xc2\x9b" "31m");
  StoredSettings::SetInt("", 4);
  StoredSettings::Close();
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"settings", "--data-dir", dir.path()});
    return RunPelangi(args);
  };
  Ran list = run({"list"});
  ASSERT_EQ(list.code, 0) << list.err;
  // The empty key sorts first and leaves its line starting with a tab. The value's own backslash
  // is doubled, which keeps it distinct from the escapes around it.
  EXPECT_EQ(list.out,
            "\tint\t4\n"
            "Username\tstring\tevil\\x1b]0;owned\\x07\\r\\nfake\\tline \\\\ \\xc2\\x9b31m\n"
            "line\\nbreak\tint\t2\n"
            "tab\\there\tint\t1\n");
  // What list prints names the entry for get and delete.
  EXPECT_EQ(run({"get", "tab\\there"}).out, "1\n");
  EXPECT_EQ(run({"delete", "line\\nbreak"}).code, 0);
  EXPECT_EQ(run({"get", "line\\nbreak"}).code, 1);
  // The other awkward key is still there, so the delete removed only the entry it named.
  EXPECT_EQ(run({"get", "tab\\there"}).code, 0);
}

}  // namespace
}  // namespace pelangi
