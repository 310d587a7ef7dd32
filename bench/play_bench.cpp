// Headless play frames in the town: logic, physics and animation (with IK goals on the feet)
// for 16 walking students, and for 16 students each driving a vehicle; and the walking frame with
// the town's traffic about (8 cars and 12 pavement walkers).
//
//   build/play_bench
//   build/play_bench --benchmark_filter='16Students'   (without and with the traffic)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "content/scenes.h"
#include "content/scenes/play/town_traffic.h"
#include "content/templates/characters.h"
#include "content/templates/play_characters.h"
#include "character/character_manager.h"
#include "vehicle/game_input.h"
#include "platform/engine.h"
#include "shell/settings_keys.h"

namespace pelangi {
namespace {

// Plants both feet where they stand, so the IK pass has goals to solve every frame.
struct PlantFeet : Behaviour {
  Ref<Animator> animator;
  void OnCreate() override { animator = GetComponentInChildren<Animator>(); }
  void OnAnimatorIK(int) override {
    if (!animator) return;
    for (AvatarIKGoal g : {AvatarIKGoal::LeftFoot, AvatarIKGoal::RightFoot}) {
      Transform* foot = animator->GetBoneTransform(g == AvatarIKGoal::LeftFoot ? "LeftFoot" : "RightFoot");
      if (!foot) continue;
      glm::vec3 p = foot->position();
      p.y = std::max(p.y, 0.08f);
      animator->SetIKPosition(g, p);
      animator->SetIKPositionWeight(g, 1.f);
    }
  }
};

// A fresh store in a folder of its own, offline mode, the first student, the town loaded and
// settled for a few frames; the town's traffic as asked (none unless a case wants it). Returns the
// store's folder, removed by the caller at the end.
std::filesystem::path StartOfflinePlay(const char* folder, int trafficCars = 0, int trafficWalkers = 0) {
  const auto dir = std::filesystem::temp_directory_path() / folder;
  std::filesystem::remove_all(dir);
  Engine::Reset();
  StoredSettings::Open(dir.string());
  content::RegisterAll();
  StoredSettings::SetString(keys::kGameType, keys::kOffline);
  StoredSettings::SetInt(keys::kCharacterID, 0);
  StoredSettings::SetInt(content::kTrafficCarsKey, trafficCars);
  StoredSettings::SetInt(content::kTrafficWalkersKey, trafficWalkers);
  SceneManager::LoadScene("Play");
  for (int i = 0; i < 5; ++i) Engine::StepFrame(1.f / 60.f);
  return dir;
}

void BM_PlayFrame16Students(benchmark::State& state) {
  const int cars = int(state.range(0)), walkers = int(state.range(1));
  const auto dir = StartOfflinePlay("pelangi-bench-play", cars, walkers);
  // The traffic comes in a few at a time, out of view: all of it there before the timing.
  auto* traffic = FindObjectOfType<content::TownTraffic>();
  for (int i = 0; traffic && i < 60 * 30 &&
                  (int(traffic->cars().size()) < cars || int(traffic->walkers().size()) < walkers);
       ++i)
    Engine::StepFrame(1.f / 60.f);

  // Fifteen more students beside the player in the school yard, all walking in a wide curve.
  std::vector<GameObject*> students = GameObject::FindGameObjectsWithTag("Player");
  for (int i = 1; i < 16; ++i)
    students.push_back(Instantiate(content::PlayCharacterTemplate(i % content::StudentCount()),
                                   glm::vec3(20.f + float(i % 4) * 4.f, 0.f, 14.f + float(i / 4) * 4.f)));
  std::vector<glm::vec3> home;
  for (GameObject* s : students) {
    s->AddComponent<PlantFeet>();
    home.push_back(s->transform()->position());
  }
  int animated = 0;
  for (GameObject* s : students) animated += s->GetComponentInChildren<Animator>() ? 1 : 0;
  Input::SetAxis("VerticalJoystick", 1.f);
  Input::SetAxis("HorizontalJoystick", 0.35f);
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 600 == 0) {  // back to the yard before they reach the fence
      state.PauseTiming();
      for (size_t i = 0; i < students.size(); ++i) students[i]->transform()->SetPosition(home[i]);
      state.ResumeTiming();
    }
    Engine::StepFrame(1.f / 60.f);
  }
  int64_t triangles = 0;
  for (MeshRenderer* mr : MeshRenderer::all())
    if (mr->mesh) triangles += int64_t(mr->mesh->triangleCount());
  state.counters["scene_triangles"] = double(triangles);
  state.counters["renderers"] = double(MeshRenderer::all().size());
  state.counters["students"] = double(students.size());
  state.counters["animated"] = double(animated);
  state.counters["traffic_cars"] = traffic ? double(traffic->cars().size()) : 0.;
  state.counters["traffic_walkers"] = traffic ? double(traffic->walkers().size()) : 0.;
  Input::SetAxis("VerticalJoystick", 0.f);
  Input::SetAxis("HorizontalJoystick", 0.f);
  Engine::Reset();
  std::filesystem::remove_all(dir);
}
// Args: traffic cars, pavement walkers.
BENCHMARK(BM_PlayFrame16Students)->Args({0, 0})->Args({8, 12})->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Sixteen students, each driving a vehicle of its own down the town's streets (two lanes of the
// seven east-west streets, and two lanes of the middle north-south one), put back at the start
// every ten seconds: the input relays, vehicle physics, engine sound, the seated students' IK
// and the chase camera.
void BM_PlayFrame16Drivers(benchmark::State& state) {
  const auto dir = StartOfflinePlay("pelangi-bench-drive");

  std::vector<GameObject*> students = GameObject::FindGameObjectsWithTag("Player");
  for (int i = 1; i < 16; ++i)
    students.push_back(Instantiate(content::PlayCharacterTemplate(i % content::StudentCount()), glm::vec3(0.f)));
  std::vector<std::pair<glm::vec3, float>> starts;  // position, yaw
  for (float street : {-240.f, -160.f, -80.f, 0.f, 80.f, 160.f, 240.f})
    for (float lane : {-2.5f, 2.5f}) starts.push_back({{-280.f, 0.f, street + lane}, 90.f});
  for (float lane : {-2.5f, 2.5f}) starts.push_back({{lane, 0.f, -230.f}, 0.f});
  for (size_t i = 0; i < students.size(); ++i)
    students[i]->transform()->SetPositionAndRotation(starts[i].first,
                                                     EulerToQuat({0.f, starts[i].second, 0.f}));
  Engine::StepFrame(1.f / 60.f);
  std::vector<CharacterManager*> drivers;
  for (size_t i = 0; i < students.size(); ++i) {
    auto* cm = students[i]->GetComponent<CharacterManager>();
    if (!cm) continue;
    cm->SpawnVehicle(int(i % cm->vehicleNames.size()));  // a few metres ahead of the student
    drivers.push_back(cm);
  }
  for (int i = 0; i < 30; ++i) Engine::StepFrame(1.f / 60.f);  // settled on their wheels
  int seated = 0;
  for (CharacterManager* cm : drivers) {
    cm->Car = cm->Vehicle;
    cm->naikKendaraan();
    seated += cm->Driving ? 1 : 0;
  }
  struct Parked {
    Transform* t;
    glm::vec3 at;
    glm::quat rot;
    Rigidbody* body;
  };
  std::vector<Parked> parked;
  for (CharacterManager* cm : drivers)
    if (cm->Vehicle)
      parked.push_back({cm->Vehicle->transform(), cm->Vehicle->transform()->position(),
                        cm->Vehicle->transform()->rotation(), cm->Vehicle->GetComponent<Rigidbody>()});
  GameInput::accelAmount = 0.6f;
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 600 == 0) {  // back to the start before anyone reaches the end of the street
      state.PauseTiming();
      for (Parked& p : parked) {
        p.t->SetPositionAndRotation(p.at, p.rot);
        if (p.body) {
          p.body->SetVelocity(glm::vec3(0.f));
          p.body->SetAngularVelocityRadians(glm::vec3(0.f));
        }
      }
      state.ResumeTiming();
    }
    Engine::StepFrame(1.f / 60.f);
  }
  float fastest = 0.f;
  for (CharacterManager* cm : drivers)
    if (cm->Vehicle)
      if (auto* rb = cm->Vehicle->GetComponent<Rigidbody>()) {
        fastest = std::max(fastest, glm::length(rb->velocity()));
        if (std::getenv("PELANGI_BENCH_VERBOSE")) {
          const glm::vec3 p = cm->Vehicle->transform()->position();
          std::fprintf(stderr, "%s at %.1f %.1f %.1f, %.1f m/s\n", cm->Vehicle->name.c_str(), p.x, p.y, p.z,
                       glm::length(rb->velocity()));
        }
      }
  state.counters["drivers"] = double(seated);
  state.counters["fastest_m_s"] = double(fastest);
  GameInput::accelAmount = 0.f;
  Engine::Reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PlayFrame16Drivers)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
}  // namespace pelangi
