// The game executable's options and main loop.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pelangi {

struct AppOptions {
  bool headless = false;   // no window, no GPU, silent; simulated time
  bool offscreen = false;  // drawn with OpenGL through SDL's offscreen driver; simulated time
  bool fullscreen = false;
  bool realtime = false;   // with --headless/--offscreen: frames paced to the wall clock
  int64_t frames = -1;     // stop after this many frames (-1: run until quit)
  int width = 1280, height = 720;
  std::string screenshot;  // PNG of the final frame
  std::string script;      // scripted input
  std::string logFile;
  std::string dataDir;
  std::string rooms;       // HOST:PORT of the room service
  std::string backend;     // URL of the account service
  std::string firstScene = "Menu";
  float renderScale = 0.f;  // the 3D world's share of the resolution; 0: the stored "RenderScale"
  std::string antiAliasing;  // "off", "filter", "msaa2", "msaa4"; empty: the stored "AntiAliasing"
};

// The stored setting (float) of the 3D world's share of the window's resolution, 0.25 to 1;
// --render-scale overrides it for one run. Unset: Renderer::kDefaultRenderScale.
inline constexpr const char* kRenderScaleKey = "RenderScale";
// The stored setting (string) of how the 3D world's edges are smoothed: off, filter, msaa2 or
// msaa4; --anti-aliasing overrides it for one run. Unset: Renderer::kDefaultAntiAliasing.
inline constexpr const char* kAntiAliasingKey = "AntiAliasing";
// The stored setting (int) of close shadows' soft edge: 1 on, 0 off. Unset:
// Renderer::kDefaultSoftShadows.
inline constexpr const char* kSoftShadowsKey = "SoftShadows";

// Parses argv[1..]; on a bad option fills error and returns false.
bool ParseAppOptions(const std::vector<std::string>& args, AppOptions& out, std::string& error);
const char* AppUsage();

// Opens the log file and the stored settings, loads the first scene and runs frames until
// quit. Returns the process exit code.
int RunApp(const AppOptions& options);

// `pelangi settings ...`: reads and edits the stored settings from the shell.
int RunSettingsCommand(const std::vector<std::string>& args);

}  // namespace pelangi
