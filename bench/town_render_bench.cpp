// A drawn frame of the play town from the walking camera, at 1280x720 on this machine's
// renderer (Mesa's llvmpipe: no GPU), at the game's default render scale and at 1.0. The
// student walks down the school yard with W held, so the camera, culling and the shadow box
// move as they do in play. The ratio of the two is what the render scale buys.
//
//   build/town_render_bench                     (each scale five times, mean/median/stddev)
//   build/town_render_bench --benchmark_filter=16Vehicles   (the same with 16 vehicles in view)
//   build/town_render_bench --benchmark_filter=Beach   (from the jetty's end over the sea to the beach)
//   build/town_render_bench --benchmark_filter=Fairground   (walking up to the Ferris wheel)
//   build/town_render_bench --benchmark_filter=Street   (up a street to a lit crossing, without and
//                                                    with 8 traffic cars and 12 walkers in view)
//   PELANGI_AA=msaa4 build/town_render_bench   (another edge smoothing: off, filter, msaa2, msaa4)
//   PELANGI_SOFT_SHADOWS=0 build/town_render_bench   (close shadows without their soft edge)
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "content/scenes.h"
#include "content/scenes/play/town_traffic.h"
#include "platform/app/window.h"
#include "platform/engine.h"
#include "platform/engine/render.h"
#include "shell/settings_keys.h"

namespace pelangi {
namespace {

double ProcessCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Sixteen vehicles parked in two rows either side of the student's walk, all in view.
void ParkVehiclesAlongTheWalk(glm::vec3 from, float yawDegrees) {
  const std::vector<std::string> names = Resources::List<Template>("Vehicles");
  if (names.empty()) return;
  const glm::quat turn = EulerToQuat({0.f, yawDegrees, 0.f});
  const glm::vec3 ahead = turn * glm::vec3(0.f, 0.f, 1.f), side = turn * glm::vec3(1.f, 0.f, 0.f);
  for (int i = 0; i < 16; ++i) {
    auto tpl = Resources::Load<Template>(names[size_t(i) % names.size()]);
    if (!tpl) continue;
    const glm::vec3 at = from + ahead * (8.f + 5.f * float(i / 2)) + side * (i % 2 ? 5.f : -5.f) + glm::vec3(0.f, 0.3f, 0.f);
    Instantiate(*tpl, at, turn);
  }
}

enum class View { kYard, kYardWithVehicles, kBeach, kFairground, kStreet, kStreetWithTraffic };

// The traffic's cars and walkers set down in view up the street x = 0 toward its lit crossing
// with the main street: cars in both lanes and on the main street, walkers on both pavements.
void PutTrafficInView() {
  auto* traffic = FindObjectOfType<content::TownTraffic>();
  if (!traffic) return;
  for (int i = 0; i < 60 * 30 && (traffic->cars().size() < size_t(traffic->carCount) || traffic->walkers().size() < size_t(traffic->walkerCount)); ++i) {
    Engine::StepFrame(1.f / 60.f);
    Renderer::Finish();
  }
  const glm::vec4 cars[8] = {{-2.5f, -28.f, 0.f, 0.f},  {-2.5f, -19.f, 0.f, 0.f}, {2.5f, -14.f, 180.f, 0.f},
                             {2.5f, 14.f, 180.f, 0.f},  {-16.f, 2.5f, 90.f, 0.f}, {-26.f, 2.5f, 90.f, 0.f},
                             {16.f, -2.5f, 270.f, 0.f}, {28.f, -2.5f, 270.f, 0.f}};
  for (size_t i = 0; i < traffic->cars().size() && i < 8; ++i) {
    GameObject* car = traffic->cars()[i].get();
    car->transform()->SetPositionAndRotation({cars[i].x, 0.4f, cars[i].y}, EulerToQuat({0.f, cars[i].z, 0.f}));
    if (auto* body = car->GetComponent<Rigidbody>()) body->SetVelocity(glm::vec3(0.f));
  }
  for (size_t i = 0; i < traffic->walkers().size() && i < 12; ++i)
    traffic->walkers()[i]->transform()->SetPosition(
        {i % 2 ? 7.f : -7.f, 0.06f, -34.f + 4.f * float(i / 2)});
}

void RunTownFrame(benchmark::State& state, View view) {
  const bool vehicles = view == View::kYardWithVehicles;
  const float scale = state.range(0) == 0 ? Renderer::kDefaultRenderScale : float(state.range(0)) / 100.f;
  Window::Options o;
  o.offscreen = true;
  o.width = 1280;
  o.height = 720;
  std::string error;
  auto window = Window::Open(o, error);
  if (!window) {
    state.SkipWithError(("no offscreen OpenGL: " + error).c_str());
    return;
  }
  const std::string dir = std::filesystem::temp_directory_path() / ("pelangi-town-bench-" + std::to_string(getpid()));
  StoredSettings::Open(dir);
  StoredSettings::SetString(keys::kGameType, "Offline");
  StoredSettings::SetInt(keys::kCharacterID, 0);
  const bool traffic = view == View::kStreetWithTraffic;  // the other views: none
  StoredSettings::SetInt(content::kTrafficCarsKey, traffic ? 8 : 0);
  StoredSettings::SetInt(content::kTrafficWalkersKey, traffic ? 12 : 0);
  static bool registered = false;
  if (!registered) content::RegisterAll();
  registered = true;
  Engine::Reset();
  SceneManager::LoadScene("Play");
  Renderer::SetRenderScale(scale);
  if (const char* px = std::getenv("PELANGI_SHADOW_MAP")) Renderer::SetShadowMapSize(std::atoi(px));
  // PELANGI_SOFT_SHADOWS=0: close shadows with the sampler's 2x2 filter only.
  if (const char* soft = std::getenv("PELANGI_SOFT_SHADOWS")) Renderer::SetSoftShadows(std::atoi(soft) != 0);
  // PELANGI_AA=off|filter|msaa2|msaa4 sets the edge smoothing (else the game's default).
  if (const char* aa = std::getenv("PELANGI_AA")) {
    const std::string m = aa;
    Renderer::SetAntiAliasing(m == "filter"  ? AntiAliasing::Filter
                              : m == "msaa2" ? AntiAliasing::Msaa2x
                              : m == "msaa4" ? AntiAliasing::Msaa4x
                                             : AntiAliasing::Off);
  }
  for (int i = 0; i < 30; ++i) {  // spawn, uploads and first layouts out of the way
    Engine::StepFrame(1.f / 60.f);
    Renderer::Finish();
  }
  if (!Camera::main()) {
    state.SkipWithError("the play scene has no main camera");
    return;
  }
  if (view == View::kFairground) {
    // From the school's side street, walking up to the Ferris wheel, its stalls and lights.
    if (GameObject* student = GameObject::FindWithTag("Player")) {
      student->transform()->SetPosition({120.f, 0.f, 8.f});
      student->transform()->SetEulerAngles({0.f, 0.f, 0.f});
    }
    for (int i = 0; i < 30; ++i) {  // the camera catches up, the new tiles are uploaded
      Engine::StepFrame(1.f / 60.f);
      Renderer::Finish();
    }
  }
  if (vehicles) {
    if (GameObject* student = GameObject::FindWithTag("Player"))
      ParkVehiclesAlongTheWalk(student->transform()->position(), student->transform()->eulerAngles().y);
    for (int i = 0; i < 30; ++i) {  // settled on their wheels, drawn once
      Engine::StepFrame(1.f / 60.f);
      Renderer::Finish();
    }
  }
  if (view == View::kStreet || traffic) {
    // On the pavement up the street x = 0, looking north to its lit crossing with the main street.
    if (GameObject* student = GameObject::FindWithTag("Player")) {
      student->transform()->SetPosition({-8.2f, 0.1f, -40.f});
      student->transform()->SetEulerAngles({0.f, 0.f, 0.f});
    }
    if (traffic) PutTrafficInView();
    for (int i = 0; i < 60; ++i) {  // the camera settles behind the student
      Engine::StepFrame(1.f / 60.f);
      Renderer::Finish();
    }
  } else if (view == View::kBeach) {
    // Standing at the far end of the jetty, looking back over the sea to the beach and the town.
    if (GameObject* student = GameObject::FindWithTag("Player")) {
      student->transform()->SetPosition({60.f, 0.4f, -403.f});
      student->transform()->SetEulerAngles({0.f, 0.f, 0.f});
    }
    for (int i = 0; i < 60; ++i) {  // the camera settles behind the student
      Engine::StepFrame(1.f / 60.f);
      Renderer::Finish();
    }
  } else {
    Input::InjectKey(Key::W, true);  // walk on through the yard and out of the gate
  }
  const double cpuStart = ProcessCpuMs();
  for (auto _ : state) {
    Engine::StepFrame(1.f / 60.f);
    Renderer::Finish();
    window->Present();
  }
  Input::InjectKey(Key::W, false);
  state.counters["process_cpu_ms"] = (ProcessCpuMs() - cpuStart) / double(std::max<int64_t>(1, state.iterations()));
  const RenderStats& s = Renderer::stats();
  state.counters["scale"] = Renderer::renderScale();
  state.counters["world_px"] = double(s.worldWidth) * double(s.worldHeight);
  state.counters["drawn_objects"] = s.objectsDrawn;
  state.counters["drawn_triangles"] = double(s.triangles);
  state.counters["shadow_triangles"] = double(s.shadowTriangles);
  state.counters["draw_calls"] = s.drawCalls + s.shadowDrawCalls + s.uiDrawCalls;
  Engine::Reset();
  Renderer::SetRenderScale(1.f);
  Renderer::SetAntiAliasing(Renderer::kDefaultAntiAliasing);
  Renderer::SetSoftShadows(true);
  StoredSettings::Close();
  std::filesystem::remove_all(dir);
}

void BM_TownWalkingFrame(benchmark::State& state) { RunTownFrame(state, View::kYard); }
void BM_TownWalkingFrame16Vehicles(benchmark::State& state) { RunTownFrame(state, View::kYardWithVehicles); }
void BM_TownBeachFrame(benchmark::State& state) { RunTownFrame(state, View::kBeach); }
void BM_TownFairgroundFrame(benchmark::State& state) { RunTownFrame(state, View::kFairground); }
void BM_TownStreetFrame(benchmark::State& state) { RunTownFrame(state, View::kStreet); }
void BM_TownStreetFrameTraffic(benchmark::State& state) { RunTownFrame(state, View::kStreetWithTraffic); }

// 0: the game's default render scale; 100: full resolution.
// Every case: 120 frames a run, five runs, their aggregates only.
void FrameRuns(benchmark::internal::Benchmark* b) {
  b->Iterations(120)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_TownWalkingFrame)
    ->Arg(0)
    ->Arg(50)
    ->Arg(100)
    ->Apply(FrameRuns);

BENCHMARK(BM_TownWalkingFrame16Vehicles)
    ->Arg(0)
    ->Arg(100)
    ->Apply(FrameRuns);

BENCHMARK(BM_TownBeachFrame)
    ->Arg(0)
    ->Arg(100)
    ->Apply(FrameRuns);

BENCHMARK(BM_TownFairgroundFrame)
    ->Arg(0)
    ->Apply(FrameRuns);

BENCHMARK(BM_TownStreetFrame)->Arg(0)->Apply(FrameRuns);
BENCHMARK(BM_TownStreetFrameTraffic)->Arg(0)->Apply(FrameRuns);

}  // namespace
}  // namespace pelangi
