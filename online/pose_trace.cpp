/*
 * Writes one text line per call to the file an environment variable names, and nothing when it
 * names none or the file cannot be opened. The file is opened by the first call to either method
 * and closed by a static object's destructor when the process exits normally.
 */
#include "online/pose_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/engine.h"

namespace pelangi {
namespace {

struct TraceFile {
  std::FILE* file = nullptr;
  TraceFile() {
    const char* path = std::getenv("PELANGI_POSE_TRACE");
    if (!path || !*path) return;
    file = std::fopen(path, "w");
    if (file)
      std::setvbuf(file, nullptr, _IOLBF, 0);  // whole lines, should the game be stopped
    else
      Log::Warning("[PoseTrace] Cannot write the pose trace to " + std::string(path));
  }
  ~TraceFile() {
    if (file) std::fclose(file);
  }
};

// A function-local static is built once, on first use, even if several threads get here together.
// The environment is therefore read a single time, and a variable set later has no effect.
TraceFile& File() {
  static TraceFile f;
  return f;
}

}  // namespace

bool PoseTrace::enabled() { return File().file != nullptr; }

void PoseTrace::Write(int viewId, bool mine, const std::string& name, const glm::vec3& pos) {
  std::FILE* f = File().file;
  if (!f) return;
  // The steady clock is CLOCK_MONOTONIC on Linux, in nanoseconds.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  std::fprintf(f, "%lld %d %s %s %.3f %.3f %.3f\n", (long long)ns, viewId, mine ? "own" : "copy",
               name.c_str(), pos.x, pos.y, pos.z);
}

}  // namespace pelangi
