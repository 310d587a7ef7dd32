// Frame time of a town-sized scene: about 2,000 objects and 300,000 triangles in the world and
// 100 interface widgets, drawn at 1280x720 through OpenGL (offscreen, Mesa's llvmpipe here)
// versus the same frame headless. The camera drives down the main street, so culling and the
// shadow box move with it as they do in play.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "content/assets/meshes.h"
#include "platform/app/window.h"
#include "platform/engine.h"

namespace pelangi {
namespace {

struct Town {
  int objects = 0;
  int64_t triangles = 0;
  Transform* camera = nullptr;
};

std::shared_ptr<Material> Lit(Color c) {
  auto m = std::make_shared<Material>();
  m->color = c;
  return m;
}

MeshRenderer* Place(Town& t, const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& mat,
           glm::vec3 pos, float yaw = 0.f, glm::vec3 scale = glm::vec3(1.f)) {
  GameObject* go = GameObject::Create("Part");
  go->transform()->SetPosition(pos);
  go->transform()->SetEulerAngles({0.f, yaw, 0.f});
  go->transform()->SetLocalScale(scale);
  auto* r = go->AddComponent<MeshRenderer>();
  r->mesh = mesh;
  r->sharedMaterial = mat;
  ++t.objects;
  t.triangles += int64_t(mesh->triangleCount());
  return r;
}

// A 10x10 grid of blocks, 40 m apart, along streets on X and Z: houses with roofs, trees, cars
// and street lamps, plus the ground and 100 interface widgets.
Town BuildTown() {
  Engine::Reset();
  RenderSettings::Reset();
  RenderSettings::fog = true;
  RenderSettings::fogStartDistance = 80.f;
  RenderSettings::fogEndDistance = 300.f;
  Town t;
  GameObject* sun = GameObject::Create("Sun");
  sun->transform()->SetEulerAngles({50.f, -30.f, 0.f});
  sun->AddComponent<Light>();
  GameObject* cam = GameObject::Create("Main Camera");
  cam->tag = "MainCamera";
  auto* c = cam->AddComponent<Camera>();
  c->farClipPlane = 400.f;
  t.camera = cam->transform();

  auto ground = content::Plane({440.f, 440.f}, 8, 8);
  auto house = content::Box({8.f, 6.f, 10.f});
  auto roof = content::Cone(7.f, 3.f, 4);
  auto trunk = content::Cylinder(0.25f, 3.f, 8);
  auto crown = content::Sphere(1.8f, 20, 12);
  auto bench = content::Box({2.f, 0.5f, 0.6f});
  auto bin = content::Cylinder(0.3f, 0.9f, 12);
  auto car = content::RoundedBox({1.8f, 1.4f, 4.2f}, 0.3f, 3);
  auto wheel = content::Cylinder(0.35f, 0.25f, 16);
  auto lamp = content::Cylinder(0.1f, 5.f, 12);
  auto groundMat = Lit({0.45f, 0.6f, 0.38f, 1.f});
  auto walls = Lit({0.86f, 0.74f, 0.62f, 1.f});
  auto tiles = Lit({0.7f, 0.3f, 0.25f, 1.f});
  auto bark = Lit({0.45f, 0.3f, 0.2f, 1.f});
  auto leaves = Lit({0.25f, 0.55f, 0.25f, 1.f});
  auto paint = Lit({0.2f, 0.4f, 0.85f, 1.f});
  auto rubber = Lit({0.1f, 0.1f, 0.1f, 1.f});
  auto metal = Lit({0.6f, 0.6f, 0.62f, 1.f});
  Place(t, ground, groundMat, {0.f, 0.f, 0.f})->castShadows = false;
  for (int bx = 0; bx < 10; ++bx)
    for (int bz = 0; bz < 10; ++bz) {
      glm::vec3 o(-200.f + bx * 40.f + 20.f, 0.f, -200.f + bz * 40.f + 20.f);
      for (int i = 0; i < 2; ++i) {  // two houses a block
        glm::vec3 p = o + glm::vec3(i ? 7.f : -7.f, 0.f, 0.f);
        Place(t, house, walls, p + glm::vec3(0, 3.f, 0));
        Place(t, roof, tiles, p + glm::vec3(0, 7.5f, 0), 45.f);
      }
      for (int i = 0; i < 5; ++i) {  // trees
        glm::vec3 p = o + glm::vec3(-14.f + i * 7.f, 0.f, 12.f);
        Place(t, trunk, bark, p + glm::vec3(0, 1.5f, 0));
        Place(t, crown, leaves, p + glm::vec3(0, 4.2f, 0));
      }
      Place(t, bench, bark, o + glm::vec3(-10.f, 0.25f, -16.f));
      Place(t, bin, metal, o + glm::vec3(-8.f, 0.45f, -16.f));
      Place(t, lamp, metal, o + glm::vec3(-18.f, 2.5f, -18.f));
      Place(t, lamp, metal, o + glm::vec3(18.f, 2.5f, -18.f));
      if ((bx + bz) % 2 == 0) {  // a parked car with four wheels
        glm::vec3 p = o + glm::vec3(17.f, 0.f, 4.f);
        Place(t, car, paint, p + glm::vec3(0, 0.9f, 0));
        for (int w = 0; w < 4; ++w)
          Place(t, wheel, rubber, p + glm::vec3(w % 2 ? 0.95f : -0.95f, 0.35f, w < 2 ? 1.3f : -1.3f), 0.f,
                glm::vec3(1.f));
      }
    }
  // Interface: a canvas of 100 images (a minimap frame, buttons, icons).
  GameObject* canvas = Widgets::CreateCanvas("Hud");
  for (int i = 0; i < 100; ++i) {
    Image* img = Widgets::CreateImage("Icon", canvas->transform(), Color(1.f, 1.f, 1.f, 0.8f));
    img->rectTransform()->SetRect({0, 0}, {30.f + (i % 20) * 60.f, 30.f + (i / 20) * 60.f}, {48, 48});
  }
  return t;
}

void DriveCamera(Town& t, int64_t frame) {
  // Down the main street at 15 m/s, 3 m up, looking ahead and a little down.
  float z = -180.f + std::fmod(float(frame) * 0.25f, 360.f);
  t.camera->SetPosition({0.f, 3.f, z});
  t.camera->LookAt({0.f, 1.5f, z + 20.f});
}

void RunTown(benchmark::State& state, bool drawn) {
  std::unique_ptr<Window> window;
  if (drawn) {
    Window::Options o;
    o.offscreen = true;
    if (const char* w = std::getenv("PELANGI_BENCH_WIDTH")) {  // e.g. 640: how much is per pixel
      o.width = std::max(64, std::atoi(w));
      o.height = o.width * 9 / 16;
    }
    std::string error;
    window = Window::Open(o, error);
    if (!window) {
      state.SkipWithError(("no offscreen OpenGL: " + error).c_str());
      return;
    }
  } else {
    Input::SetScreenSize(1280, 720);
  }
  Town t = BuildTown();
  if (const char* px = std::getenv("PELANGI_SHADOW_MAP")) Renderer::SetShadowMapSize(std::atoi(px));
  int64_t frame = 0;
  for (int i = 0; i < 5; ++i) {  // uploads and first layouts out of the way
    DriveCamera(t, frame++);
    Engine::StepFrame(1.f / 60.f);
    Renderer::Finish();
  }
  // CPU time of the whole process (the rasterizer's threads too), a figure that a busy machine
  // disturbs less than wall time.
  auto processCpu = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
  };
  const double cpuStart = processCpu();
  for (auto _ : state) {
    DriveCamera(t, frame++);
    Engine::StepFrame(1.f / 60.f);
    if (window) {
      Renderer::Finish();
      window->Present();
    }
  }
  state.counters["process_cpu_ms"] = (processCpu() - cpuStart) / double(std::max<int64_t>(1, state.iterations()));
  state.counters["objects"] = t.objects;
  state.counters["triangles"] = double(t.triangles);
  if (drawn) {
    const RenderStats& s = Renderer::stats();
    state.counters["drawn_objects"] = s.objectsDrawn;
    state.counters["drawn_triangles"] = double(s.triangles);
    state.counters["shadow_triangles"] = double(s.shadowTriangles);
    state.counters["draw_calls"] = s.drawCalls + s.shadowDrawCalls + s.uiDrawCalls;
  }
  Engine::Reset();
}

void BM_TownFrameHeadless(benchmark::State& state) { RunTown(state, false); }
void BM_TownFrameDrawn(benchmark::State& state) { RunTown(state, true); }
BENCHMARK(BM_TownFrameHeadless)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_TownFrameDrawn)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace pelangi
