#include "platform/app/main_loop.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/app/script_runner.h"
#include "platform/app/window.h"
#include "platform/engine/engine_loop.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/render.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

namespace pelangi {
namespace {

// Step 1 of every frame: the window's events and the script's, folded into the frame's input.
class FramePump : public EngineSystem {
 public:
  Window* window = nullptr;
  ScriptRunner* script = nullptr;
  void BeginFrame() override {
    if (window) window->PumpEvents();
    if (script) script->Step();
    Input::NewFrame(Time::unscaledDeltaTime);
  }
};

bool Screenshot(const std::string& path, bool drawn) {
  if (!drawn) {
    Log::Error("screenshot: --headless draws nothing, so " + path +
               " was not written (use --offscreen or a window)");
    return false;
  }
  return Renderer::SaveScreenshot(path);
}

}  // namespace

int RunMainLoop(const LoopOptions& o) {
  FramePump pump;
  pump.window = o.window;
  pump.script = o.script;
  // The pump joins the frame before the scene's systems (the interface, ...), so they see this
  // frame's events rather than last frame's.
  Engine::AddSystem(&pump);
  if (!o.firstScene.empty() && !SceneManager::LoadScene(o.firstScene)) {
    Engine::RemoveSystem(&pump);
    std::fprintf(stderr, "pelangi: there is no scene named '%s'\n", o.firstScene.c_str());
    return 2;
  }
  const bool drawn = o.window != nullptr;
  bool failed = false;

  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  const auto start = last;
  constexpr float kFixedDt = 1.f / 60.f;
  float dt = kFixedDt;
  for (int64_t f = 0; o.frames < 0 || f < o.frames; ++f) {
    if (!o.simulatedTime) {
      auto now = Clock::now();
      // Wall time, with long stalls (a dragged window, a breakpoint) cut to a tenth of a second.
      dt = f == 0 ? kFixedDt : std::min(std::chrono::duration<float>(now - last).count(), 0.1f);
      last = now;
    }
    Engine::StepFrame(dt);
    if (o.script) {
      for (const std::string& file : o.script->TakeScreenshotRequests())
        failed |= !Screenshot(file, drawn);
    }
    const bool scriptDone = o.script && o.script->finished() && o.simulatedTime;
    const bool lastFrame = Engine::quitRequested() || scriptDone || (o.frames >= 0 && f + 1 >= o.frames);
    if (lastFrame && !o.screenshot.empty()) failed |= !Screenshot(o.screenshot, drawn);
    if (o.window) {
      if (!o.simulatedTime) o.window->SetVsync(Time::targetFrameRate <= 0);
      o.window->Present();
    }
    if (lastFrame) break;
    if (o.simulatedTime && o.realtime) {
      // Frame f ends no earlier than (f + 1) / 60 s after the start: game time keeps to the wall
      // clock, so copies of the game and a server meet as players would. A slow frame is not
      // made up by skipping; the next ones simply do not wait.
      std::this_thread::sleep_until(
          start + std::chrono::duration_cast<Clock::duration>(
                      std::chrono::duration<double>(double(f + 1) * kFixedDt)));
    }
    if (!o.simulatedTime && Time::targetFrameRate > 0) {
      // Pace to the target rate when it replaces vsync.
      auto frameEnd = last + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(1.0 / Time::targetFrameRate));
      std::this_thread::sleep_until(frameEnd);
    }
  }
  Engine::RemoveSystem(&pump);
  if (o.script && o.script->failed()) failed = true;
  return failed ? 1 : 0;
}

}  // namespace pelangi
