// The frame loop of the app: events and script in, one engine frame, screenshots, present.
#pragma once
#include <cstdint>
#include <string>

namespace pelangi {

class Window;
class ScriptRunner;

struct LoopOptions {
  Window* window = nullptr;        // null: headless
  ScriptRunner* script = nullptr;  // null: no script
  bool simulatedTime = true;       // fixed 1/60 s frames as fast as the machine goes
  bool realtime = false;           // simulated time, but each frame waits for the wall clock
  int64_t frames = -1;             // stop after this many frames (-1: until quit)
  std::string screenshot;          // PNG of the final frame
  std::string firstScene;          // loaded once the loop's input pump is in place
};

// Runs frames until quit, the frame limit, or (on simulated time) the end of the script.
// Returns the exit code: 0, 1 when the script or a screenshot failed, 2 for an unknown scene.
int RunMainLoop(const LoopOptions& options);

}  // namespace pelangi
