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
//   PELANGI_SOFT_SHADOWS=1 build/town_render_bench   (close shadows with their soft edge; default off)
//
// Besides the frame's time (wall and process CPU), each case reports the last frame's
// triangles and draw calls, and the time of each pass: after the timed frames, 40 more are
// drawn with the renderer's pass timing on (so the timed ones pay nothing for it), giving per
// pass the mean CPU time of issuing it (cpu_<pass>_ms) and, where the driver has timer queries,
// the GPU time (gpu_<pass>_ms; on llvmpipe the rasterizer threads' time); cpu_frame_ms is the
// renderer's whole frame. scripts/town-frame-compare runs two builds of this against each other.
// The pass figures are left out where the renderer has no pass timing (an older build).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "content/scenes.h"
#include "content/scenes/play/town_traffic.h"
#include "platform/app/window.h"
#include "platform/engine.h"
#include "platform/engine/render.h"
#include "platform/engine/render/culling.h"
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

// The renderer's passes in RenderPass order, as counter names.
constexpr const char* kPassNames[] = {"shadow", "opaque", "sky", "water", "transparent", "stretch", "interface",
                                      "present"};

// Draws `frames` more frames with pass timing on and reports each pass's mean. A template, so
// that this file still builds against a renderer without pass timing (it then reports none).
template <class R = Renderer>
void ReportPassTimes(benchmark::State& state, Window& window, int frames) {
  using Stats = std::remove_cvref_t<decltype(R::stats())>;
  if constexpr (requires(const Stats& s) {
                  R::SetPassTiming(true);
                  s.passCpuMs[0];
                  s.passGpuMs[0];
                  s.frameCpuMs;
                  s.gpuFramesBehind;
                }) {
    constexpr int n = int(std::size(kPassNames));
    static_assert(n == int(std::size(Stats{}.passCpuMs)), "a pass without a counter name");
    double cpu[n] = {}, gpu[n] = {}, frame = 0.0;
    int gpuFrames = 0;
    R::SetPassTiming(true);
    for (int i = 0; i < frames; ++i) {
      Engine::StepFrame(1.f / 60.f);
      window.Present();  // its swap is the present pass, counted into this frame's stats
      const Stats& s = R::stats();
      for (int p = 0; p < n; ++p) cpu[p] += s.passCpuMs[p];
      frame += s.frameCpuMs;
      if (s.gpuFramesBehind >= 0) {
        ++gpuFrames;
        for (int p = 0; p < n; ++p) gpu[p] += std::max(0.f, s.passGpuMs[p]);
      }
    }
    Renderer::Finish();
    R::SetPassTiming(false);
    for (int p = 0; p < n; ++p) {
      state.counters[std::string("cpu_") + kPassNames[p] + "_ms"] = cpu[p] / frames;
      if (gpuFrames > 0 && std::string_view(kPassNames[p]) != "present")
        state.counters[std::string("gpu_") + kPassNames[p] + "_ms"] = gpu[p] / gpuFrames;
    }
    state.counters["cpu_frame_ms"] = frame / frames;
  } else {
    (void)state, (void)window, (void)frames;
  }
}

// With PELANGI_BENCH_LIST=1: what the last frame drew, to stderr, by object name (digits and
// the parts after '_' dropped, so the town's tiles and the students' parts group): count,
// triangles in the camera's view and, of those, how many cast shadows. For finding what to trim.
void ListDrawn() {
  Camera* cam = Camera::main();
  if (!cam) return;
  const render::Frustum view = render::FrustumOf(cam->projectionMatrix() * cam->viewMatrix());
  struct Group {
    int count = 0;
    int64_t triangles = 0, casting = 0;
    float nearest = 1e9f;
  };
  std::map<std::string, Group> groups;
  for (MeshRenderer* r : MeshRenderer::all()) {
    if (!r->mesh || r->shadowsOnly || !view.Intersects(r->worldBounds())) continue;
    const Bounds b = r->distanceBox.min != r->distanceBox.max ? r->distanceBox : r->worldBounds();
    const glm::vec3 eye = cam->transform()->position();
    const float d = glm::length(glm::max(glm::max(b.min - eye, eye - b.max), glm::vec3(0.f)));
    if (d < r->visibleFrom || (r->visibleTo > 0.f && d >= r->visibleTo)) continue;
    std::string name = r->gameObject()->name;
    if (Transform* p = r->transform()->parent()) name = p->gameObject()->name + "/" + name;
    std::string key;
    for (char c : name) {
      if (c >= '0' && c <= '9') continue;
      key += c;
    }
    Group& g = groups[key];
    ++g.count;
    const Mesh& drawn = r->distantMesh && d >= r->distantFrom ? *r->distantMesh : *r->mesh;
    g.triangles += int64_t(drawn.triangleCount());
    const auto m = r->drawMaterial();
    if (r->castShadows && (!m || (m->castShadows && !m->transparent))) g.casting += int64_t(drawn.triangleCount());
    g.nearest = std::min(g.nearest, glm::distance(r->worldBounds().center(), cam->transform()->position()));
  }
  std::vector<std::pair<std::string, Group>> sorted(groups.begin(), groups.end());
  std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.second.triangles > b.second.triangles; });
  std::fprintf(stderr, "%-44s %6s %9s %9s %8s\n", "drawn", "count", "tris", "casting", "nearest");
  for (auto& [name, g] : sorted)
    std::fprintf(stderr, "%-44s %6d %9lld %9lld %8.1f\n", name.c_str(), g.count, (long long)g.triangles,
                 (long long)g.casting, g.nearest);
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
  // PELANGI_SOFT_SHADOWS=1: close shadows with their soft edge (0: the sampler's 2x2 filter only).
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
  state.counters["process_cpu_ms"] = (ProcessCpuMs() - cpuStart) / double(std::max<int64_t>(1, state.iterations()));
  const RenderStats s = Renderer::stats();  // of the last timed frame
  if (std::getenv("PELANGI_BENCH_LIST")) ListDrawn();
  if (!std::getenv("PELANGI_BENCH_NO_PASSES")) ReportPassTimes(state, *window, 40);
  Input::InjectKey(Key::W, false);
  state.counters["scale"] = Renderer::renderScale();
  state.counters["world_px"] = double(s.worldWidth) * double(s.worldHeight);
  state.counters["drawn_objects"] = s.objectsDrawn;
  state.counters["drawn_triangles"] = double(s.triangles);
  state.counters["shadow_triangles"] = double(s.shadowTriangles);
  state.counters["draw_calls"] = s.drawCalls + s.shadowDrawCalls + s.uiDrawCalls;
  state.counters["world_draw_calls"] = s.drawCalls;
  state.counters["shadow_draw_calls"] = s.shadowDrawCalls;
  state.counters["ui_draw_calls"] = s.uiDrawCalls;
  Engine::Reset();
  Renderer::SetRenderScale(1.f);
  Renderer::SetAntiAliasing(Renderer::kDefaultAntiAliasing);
  Renderer::SetSoftShadows(Renderer::kDefaultSoftShadows);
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
// PELANGI_BENCH_REPETITIONS=N changes the five (scripts/town-frame-compare repeats whole runs
// instead, alternating two builds).
void FrameRuns(benchmark::internal::Benchmark* b) {
  int runs = 5;
  if (const char* r = std::getenv("PELANGI_BENCH_REPETITIONS")) runs = std::clamp(std::atoi(r), 1, 100);
  b->Iterations(120)->Unit(benchmark::kMillisecond)->Repetitions(runs)->ReportAggregatesOnly(true);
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
