// A headless play frame in the town: logic, physics and animation (with IK goals on the feet)
// for 16 walking students.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "content/scenes.h"
#include "content/templates/characters.h"
#include "content/templates/play_characters.h"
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

void BM_PlayFrame16Students(benchmark::State& state) {
  auto dir = std::filesystem::temp_directory_path() / "pelangi-bench-play";
  std::filesystem::remove_all(dir);
  Engine::Reset();
  StoredSettings::Open(dir.string());
  content::RegisterAll();
  StoredSettings::SetString(keys::kGameType, keys::kOffline);
  StoredSettings::SetInt(keys::kCharacterID, 0);
  SceneManager::LoadScene("Play");
  for (int i = 0; i < 5; ++i) Engine::StepFrame(1.f / 60.f);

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
  Input::SetAxis("VerticalJoystick", 0.f);
  Input::SetAxis("HorizontalJoystick", 0.f);
  Engine::Reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PlayFrame16Students)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
}  // namespace pelangi
