#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/app/app.h"
#include "platform/app/main_loop.h"
#include "platform/backend.h"
#include "platform/app/script_runner.h"
#include "platform/app/window.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace pelangi {
namespace {

// The option for this run, else the stored setting, else the default; a stored value out of
// range is reported and the default used (the stored value is left for the player to mend).
float ChooseRenderScale(float fromOption) {
  if (fromOption > 0.f) return fromOption;
  if (!StoredSettings::HasKey(kRenderScaleKey)) return Renderer::kDefaultRenderScale;
  const float stored = StoredSettings::GetFloat(kRenderScaleKey, Renderer::kDefaultRenderScale);
  if (std::isfinite(stored) && stored >= Renderer::kMinRenderScale && stored <= 1.f) return stored;
  Log::Warning(Format("the stored {0} {1} is not from 0.25 to 1; drawing at {2} (pelangi settings set-float {0} F)",
                      kRenderScaleKey, stored, Renderer::kDefaultRenderScale));
  return Renderer::kDefaultRenderScale;
}

AntiAliasing ChooseAntiAliasing(const std::string& fromOption) {
  AntiAliasing mode = Renderer::kDefaultAntiAliasing;
  if (AntiAliasingFromName(fromOption, mode)) return mode;
  if (!StoredSettings::HasKey(kAntiAliasingKey)) return Renderer::kDefaultAntiAliasing;
  const std::string stored = StoredSettings::GetString(kAntiAliasingKey);
  if (AntiAliasingFromName(stored, mode)) return mode;
  Log::Warning(Format("the stored {0} '{1}' is not off, filter, msaa2 or msaa4; using {2} (pelangi settings set-string {0} M)",
                      kAntiAliasingKey, stored, AntiAliasingName(Renderer::kDefaultAntiAliasing)));
  return Renderer::kDefaultAntiAliasing;
}

}  // namespace

int RunApp(const AppOptions& o) {
  if (o.headless && o.offscreen) {
    std::fprintf(stderr, "pelangi: choose --headless or --offscreen, not both\n");
    return 2;
  }
  if (o.headless && !o.screenshot.empty()) {
    std::fprintf(stderr, "pelangi: --headless draws nothing, so --screenshot %s cannot be written "
                         "(use --offscreen or a window)\n", o.screenshot.c_str());
    return 2;
  }
  // The whole script is checked before anything starts.
  std::unique_ptr<ScriptRunner> script;
  if (!o.script.empty()) {
    script = std::make_unique<ScriptRunner>();
    std::string error;
    if (!script->Load(o.script, error)) {
      std::fprintf(stderr, "pelangi: %s\n", error.c_str());
      return 2;
    }
  }
  if (!o.rooms.empty() && !Network::IsValidServerAddress(o.rooms)) {
    std::fprintf(stderr, "pelangi: --rooms needs HOST:PORT such as 127.0.0.1:27700, not '%s'\n",
                 o.rooms.c_str());
    return 2;
  }
  if (!o.rooms.empty()) Network::SetServerAddress(o.rooms);  // else PELANGI_ROOMS, else the build's
  if (!o.backend.empty()) backend_client::AccountClient::SetServerUrl(o.backend);
  if (!o.backend.empty()) ads::MobileAds::SetCreativeServer(o.backend);  // else PELANGI_BACKEND
  if (!o.logFile.empty() && !Log::OpenFile(o.logFile)) {
    std::fprintf(stderr, "pelangi: cannot open log file %s\n", o.logFile.c_str());
    return 2;
  }
  StoredSettings::Open(o.dataDir.empty() ? StoredSettings::DefaultDataDir() : o.dataDir);

  std::unique_ptr<Window> window;
  if (!o.headless) {
    Window::Options wo;
    wo.width = o.width;
    wo.height = o.height;
    wo.fullscreen = o.fullscreen;
    wo.offscreen = o.offscreen;
    std::string error;
    window = Window::Open(wo, error);
    if (!window) {
      std::fprintf(stderr, "pelangi: %s\n", error.c_str());
      StoredSettings::Close();
      Log::CloseFile();
      return 1;
    }
  } else {
    Input::SetScreenSize(o.width, o.height);  // the interface still lays out at this size
  }
  Renderer::SetRenderScale(ChooseRenderScale(o.renderScale));
  Renderer::SetAntiAliasing(ChooseAntiAliasing(o.antiAliasing));
  Renderer::SetSoftShadows(StoredSettings::HasKey(kSoftShadowsKey) ? StoredSettings::GetInt(kSoftShadowsKey) != 0
                                                                   : Renderer::kDefaultSoftShadows);
  // A sound device only for a window a person plays in; headless and offscreen runs (tests,
  // screenshots) stay silent, while playback still advances with game time.
  Audio::Start(!o.headless && !o.offscreen);

  LoopOptions lo;
  lo.window = window.get();
  lo.script = script.get();
  lo.simulatedTime = o.headless || o.offscreen;
  lo.realtime = o.realtime;
  lo.frames = o.frames;
  lo.screenshot = o.screenshot;
  lo.firstScene = o.firstScene;
  const int code = RunMainLoop(lo);
  Network::Disconnect();  // leave the room at once rather than time out on the server
  Engine::Reset();
  Audio::Shutdown();
  window.reset();
  StoredSettings::Close();
  Log::CloseFile();
  return code;
}

}  // namespace pelangi
