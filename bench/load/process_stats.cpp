#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bench/load/load_common.h"

namespace pelangi::load {

// Resident memory of a process in KiB, from /proc; -1 when it cannot be read.
long ProcessRssKb(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

namespace {
// utime and stime of a process in seconds, from /proc; false when it cannot be read.
bool ProcessTimes(int pid, double& user, double& system) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return false;
  size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  if (fields.size() < 13) return false;
  double ticks = double(sysconf(_SC_CLK_TCK));
  user = std::stod(fields[11]) / ticks;
  system = std::stod(fields[12]) / ticks;
  return true;
}
}  // namespace

double ProcessSystemSeconds(int pid) {
  double u = 0, s = 0;
  return ProcessTimes(pid, u, s) ? s : -1;
}

// CPU seconds (user + system) of a process, from /proc.
double ProcessCpuSeconds(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return -1;
  size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  std::vector<std::string> fields;
  while (rest >> field) fields.push_back(field);
  if (fields.size() < 13) return -1;
  double ticks = double(sysconf(_SC_CLK_TCK));
  return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;  // utime, stime
}

double SelfCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of each room-service thread of a process (the server names them "rooms PORT").
std::map<std::string, double> RoomThreadCpuSeconds(int pid) {
  std::map<std::string, double> out;
  std::string dir = "/proc/" + std::to_string(pid) + "/task/";
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  double ticks = double(sysconf(_SC_CLK_TCK));
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream f(dir + e->d_name + "/stat");
    std::string stat;
    if (!std::getline(f, stat)) continue;
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::string name = stat.substr(open + 1, close - open - 1);
    if (name.rfind("rooms ", 0) != 0) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string x; rest >> x;) fields.push_back(x);
    if (fields.size() < 13) continue;
    out[std::to_string(pid) + " " + name] = (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
  }
  closedir(d);
  return out;
}

}  // namespace pelangi::load
