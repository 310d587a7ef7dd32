/*
 * Advances the game one frame at a time and replaces its scene. A frame updates the clock, then
 * drives the registered systems and the World's walks in a fixed order: physics catch-up, frame,
 * routines, late frame, drawing, destruction. Scene builders are stored by name; an asynchronous
 * load waits in a single pending slot that is checked at the end of each frame, while the
 * synchronous load switches during the call. The clock, system list, physics backlog and scene
 * state are shared by the whole process, and a reset keeps the registered systems and builders.
 */
#include "platform/engine/engine_loop.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"
#include "platform/engine/world/world.h"

namespace pelangi {

// The frame loop is the only writer of the clock that Time shows the game.
struct TimeControl {
  static time_detail::Clock& clock() { return Time::clock_; }
};

namespace {
constexpr int kMaxPhysicsSteps = 5;
time_detail::Clock& Clock() { return TimeControl::clock(); }
std::vector<EngineSystem*> g_systems;
double g_physicsBacklog = 0;
int64_t g_physicsSteps = 0;
bool g_quit = false;

// A scene load as the loop reports on it.
struct SceneLoad : AsyncOperation {
  using AsyncOperation::Finish;
  using AsyncOperation::SetProgress;
};

struct SceneState {
  std::map<std::string, SceneManager::Builder> builders;
  std::string activeName;
  int activeId = 1;
  int nextId = 2;
  struct Pending {
    std::string name;
    std::vector<std::shared_ptr<SceneLoad>> ops;
    int64_t askedFrame = 0;
  };
  std::optional<Pending> pending;
};
SceneState& Scenes() {
  static SceneState s;
  return s;
}

void SwitchScene(const std::string& name) {
  auto& sc = Scenes();
  int old = sc.activeId;
  World::DestroyScene(old);
  // Loops over a copy of the list, so a system that adds or removes systems during its call cannot
  // invalidate the iteration.
  for (EngineSystem* s : std::vector<EngineSystem*>(g_systems)) s->OnSceneUnloaded();
  sc.activeId = sc.nextId++;
  sc.activeName = name;
  World::buildSceneId = sc.activeId;
  auto it = sc.builders.find(name);
  // Stays open until this function returns, so behaviours the builder adds wake only once the
  // whole scene stands.
  ConstructionScope scope;
  if (it != sc.builders.end() && it->second) it->second();
}

void AdvanceSceneLoad() {
  auto& sc = Scenes();
  if (!sc.pending) return;
  auto& p = *sc.pending;
  // A load asked for during frame 7 reports 0.9 at the end of frame 7 and can switch at the end of
  // frame 8 at the earliest.
  if (p.askedFrame >= Time::frameCount) {
    for (auto& op : p.ops) op->SetProgress(0.9f);
    return;
  }
  // One operation that withholds activation holds back the switch for every caller sharing the
  // slot.
  for (auto& op : p.ops)
    if (!op->allowSceneActivation) return;
  // The slot is emptied before the switch, so a load requested by the new scene's builder queues
  // as a fresh request.
  auto done = std::move(p);
  sc.pending.reset();
  SwitchScene(done.name);
  for (auto& op : done.ops) op->Finish();
}
}  // namespace

void Engine::StepFrame(float dt) {
  if (dt < 0) dt = 0;
  const float unscaled = dt;
  // A negative scale pauses the game, and a non-finite one counts as 1.
  dt *= std::isfinite(Time::timeScale) ? std::clamp(Time::timeScale, 0.f, 100.f) : 1.f;
  ++Clock().frameCount;
  Clock().time += dt;
  Clock().unscaledTime += unscaled;
  Clock().deltaTime = dt;
  Clock().unscaledDeltaTime = unscaled;

  // 1. platform events and service callbacks
  for (EngineSystem* s : std::vector<EngineSystem*>(g_systems)) s->BeginFrame();
  MainThread::Drain();

  // 2. fixed physics steps
  g_physicsBacklog += dt;
  const double fixed = Time::fixedDeltaTime;
  int steps = 0;
  // The tiny tolerance keeps rounding error from postponing a step that is due.
  while (g_physicsBacklog + 1e-9 >= fixed && steps < kMaxPhysicsSteps) {
    World::RunPendingStarts();
    // Code running inside a step reads the fixed step as deltaTime; the frame's own value returns
    // after the loop.
    Clock().deltaTime = Time::fixedDeltaTime;
    Clock().inPhysicsStep = true;
    World::RunPhysicsStep();
    for (EngineSystem* s : std::vector<EngineSystem*>(g_systems)) s->PhysicsStep(float(fixed));
    Clock().inPhysicsStep = false;
    g_physicsBacklog -= fixed;
    ++steps;
    ++g_physicsSteps;
  }
  // Drops whole steps beyond the cap but keeps the remainder: with a 0.02 step and a backlog of
  // 0.15, five steps leave 0.05, which becomes 0.01.
  if (g_physicsBacklog >= fixed) g_physicsBacklog = std::fmod(g_physicsBacklog, fixed);
  Clock().deltaTime = dt;

  // 3. starts, frame, routines
  World::RunPendingStarts();
  World::RunFrame();
  World::RunRoutines();

  // 4. late frame, animation
  const float stepFraction = float(std::clamp(g_physicsBacklog / fixed, 0.0, 1.0));
  // The fraction is the progress towards the next physics step: a backlog of 0.005 with a 0.02
  // step gives 0.25.
  for (EngineSystem* s : std::vector<EngineSystem*>(g_systems)) s->BeforeLateFrame(stepFraction);
  World::RunLateFrame();
  for (EngineSystem* s : std::vector<EngineSystem*>(g_systems)) s->LateFrame();

  // 5. drawing, destruction, scene switch
  for (EngineSystem* s : std::vector<EngineSystem*>(g_systems)) s->Draw();
  for (EngineSystem* s : std::vector<EngineSystem*>(g_systems)) s->EndFrame();
  World::ProcessDestroys();
  AdvanceSceneLoad();
}

void Engine::AddSystem(EngineSystem* system) {
  if (std::find(g_systems.begin(), g_systems.end(), system) == g_systems.end())
    g_systems.push_back(system);
}
void Engine::RemoveSystem(EngineSystem* system) { std::erase(g_systems, system); }

void Engine::Reset() {
  World::DestroyEverything();
  for (EngineSystem* s : std::vector<EngineSystem*>(g_systems)) s->OnSceneUnloaded();
  auto& sc = Scenes();
  sc.pending.reset();
  sc.activeName.clear();
  // Ids keep counting up across resets, so a scene id is not reused.
  sc.activeId = sc.nextId++;
  World::buildSceneId = sc.activeId;
  MainThread::Drain();
  g_physicsBacklog = 0;
  g_quit = false;
  Clock().time = 0;
  Clock().unscaledTime = 0;
  Clock().frameCount = 0;
  Clock().deltaTime = 0;
  Clock().unscaledDeltaTime = 0;
  Time::targetFrameRate = -1;
  Time::qualityLevel = 0;
  Time::timeScale = 1.f;
}

bool Engine::quitRequested() { return g_quit; }
void Engine::RequestQuit() { g_quit = true; }
int64_t Engine::physicsStepCount() { return g_physicsSteps; }
size_t Engine::objectCount() { return World::objects.size(); }
size_t Engine::behaviourCount() { return World::behaviours.size(); }

// ---- scenes ---------------------------------------------------------------------------------

void SceneManager::Register(const std::string& name, Builder builder) {
  Scenes().builders[name] = std::move(builder);
}
bool SceneManager::Has(const std::string& name) { return Scenes().builders.count(name) > 0; }

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  auto& sc = Scenes();
  if (!Has(name)) {
    Log::Error("Scene '" + name + "' couldn't be loaded because it is not registered");
    return nullptr;
  }
  auto op = std::make_shared<SceneLoad>();
  if (sc.pending) {
    // The newest request wins; earlier callers see their operation finish with it.
    sc.pending->name = name;
    sc.pending->ops.push_back(op);
    // A newer request restarts the wait for the shared load.
    sc.pending->askedFrame = Time::frameCount;
  } else {
    sc.pending = SceneState::Pending{name, {op}, Time::frameCount};
  }
  return op;
}

bool SceneManager::LoadScene(const std::string& name) {
  if (!Has(name)) {
    Log::Error("Scene '" + name + "' couldn't be loaded because it is not registered");
    return false;
  }
  World::ProcessDestroys();
  SwitchScene(name);
  return true;
}
const std::string& SceneManager::ActiveSceneName() { return Scenes().activeName; }
int SceneManager::ActiveSceneId() { return Scenes().activeId; }
bool SceneManager::loading() { return Scenes().pending.has_value(); }

}  // namespace pelangi
