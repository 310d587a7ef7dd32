#include <cstdio>

#include "platform/app/app.h"
#include "platform/engine.h"

namespace pelangi {

int RunApp(const AppOptions& o) {
  if (!o.logFile.empty() && !Log::OpenFile(o.logFile)) {
    std::fprintf(stderr, "pelangi: cannot open log file %s\n", o.logFile.c_str());
    return 2;
  }
  StoredSettings::Open(o.dataDir.empty() ? StoredSettings::DefaultDataDir() : o.dataDir);
  if (!SceneManager::LoadScene(o.firstScene)) return 2;
  const float dt = 1.f / 60.f;
  for (int64_t f = 0; (o.frames < 0 || f < o.frames) && !Engine::quitRequested(); ++f)
    Engine::StepFrame(dt);
  Engine::Reset();
  StoredSettings::Close();
  Log::CloseFile();
  return 0;
}

}  // namespace pelangi
