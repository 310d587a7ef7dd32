/*
 * Creates and reads the account service's secret files so that other users of the machine cannot
 * read them. Files and the folder get their private mode in the call that creates them, so there
 * is no moment at which they are open. Reading a secret refuses a file that others could open,
 * with a sentence that says how to mend it.
 */
#include "server/backend/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace pelangi::backend::data_files {
namespace fs = std::filesystem;

bool MakePrivateFolder(const std::string& dir, std::string* error) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  const fs::path p(dir);
  if (p.has_parent_path() && !p.parent_path().empty() && !fs::exists(p.parent_path(), ec))
    fs::create_directories(p.parent_path(), ec);
  // EEXIST counts as success because another process may create the folder between the check above
  // and this call.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = "cannot create " + dir + " (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

void CreatePrivateFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

std::string ReadableByOthers(const std::string& path) {
  struct stat file {}, folder {};
  if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return "";
  std::string parent = fs::path(path).parent_path().string();
  if (parent.empty()) parent = ".";
  if (::stat(parent.c_str(), &folder) != 0) return "";
  // Another user needs both the file's read bit and the folder's search bit: 0640 inside 0750 is
  // open to the group, 0644 inside 0700 to nobody.
  const bool group = (file.st_mode & S_IRGRP) && (folder.st_mode & S_IXGRP);
  const bool others = (file.st_mode & S_IROTH) && (folder.st_mode & S_IXOTH);
  if (!group && !others) return "";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", unsigned(file.st_mode & 07777));
  return path + " holds a secret and other users can read it (mode " + mode + "); make it private with: chmod 600 " +
         path;
}

std::optional<std::string> ReadSecretFile(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) return *error = "cannot read " + path, std::nullopt;
  if (auto why = ReadableByOthers(path); !why.empty()) return *error = why, std::nullopt;
  std::string line;
  std::getline(in, line);
  // On a blank line the search gives npos, so everything is erased and the check below reports the
  // file as empty.
  line.erase(0, line.find_first_not_of(" \t\r\n"));
  line.erase(line.find_last_not_of(" \t\r\n") + 1);
  if (line.empty()) return *error = path + " is empty", std::nullopt;
  return line;
}

bool CreateSecretFile(const std::string& path, const std::string& value) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string text = value + "\n";
  const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  // A half-written file left behind would make O_EXCL fail on the next attempt, so it is removed.
  if (!ok) ::unlink(path.c_str());
  return ok;
}

}  // namespace pelangi::backend::data_files
