#include "content/scenes/dance_stage/dance_stage.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "content/scenes/render_demo/render_demo.h"
#include "content/templates/characters.h"
#include "content/templates/student_animator.h"
#include "platform/engine.h"

namespace pelangi::content {
namespace {

std::vector<int> ChosenDances() {
  std::vector<int> out;
  if (const char* env = std::getenv("PELANGI_STAGE_DANCES")) {
    std::stringstream in(env);
    std::string item;
    while (std::getline(in, item, ',')) {
      char* end = nullptr;
      long n = std::strtol(item.c_str(), &end, 10);
      if (end != item.c_str() && n >= 1 && n <= kStudentDanceCount) out.push_back(int(n));
    }
    if (out.empty()) Log::Warning("DanceStage: PELANGI_STAGE_DANCES names no dance from 1 to 30");
  }
  if (out.empty())
    for (int i = 1; i <= kStudentDanceCount; ++i) out.push_back(i);
  return out;
}

// Starts its dance before the first frame and keeps it going: a dance settles back into Idle
// after two rounds, and the stage is for watching them.
class StageDancer : public Behaviour {
 public:
  int dance = 1;
  void OnStart() override { Restart(); }
  void OnFrame() override {
    Animator* a = GetComponent<Animator>();
    if (a && a->GetCurrentStateName() == "Idle") Restart();
  }

 private:
  void Restart() {
    if (Animator* a = GetComponent<Animator>()) a->Play("Dance " + std::to_string(dance));
  }
};

void BuildDanceStage() {
  RenderSettings::Reset();
  GameObject* sun = GameObject::Create("Sun");
  sun->transform()->SetEulerAngles({50.f, -30.f, 0.f});
  sun->AddComponent<Light>();

  const std::vector<int> dances = ChosenDances();
  const bool grid = dances.size() > 6;
  const int perRow = grid ? 6 : int(dances.size());
  const float spacing = grid ? 2.2f : 2.f;
  const int rows = (int(dances.size()) + perRow - 1) / perRow;

  auto floor = std::make_shared<Material>();
  floor->name = "StageFloor";
  floor->color = Color(0.55f, 0.42f, 0.3f, 1.f);
  GameObject* stage = GameObject::Create("Stage");
  stage->transform()->SetPosition({0.f, -0.05f, 0.f});
  auto* r = stage->AddComponent<MeshRenderer>();
  r->mesh = DemoBox({spacing * float(perRow) + 2.f, 0.1f, spacing * float(rows) + 2.f});
  r->sharedMaterial = floor;

  for (size_t i = 0; i < dances.size(); ++i) {
    int row = int(i) / perRow, col = int(i) % perRow;
    int inRow = std::min(perRow, int(dances.size()) - row * perRow);
    glm::vec3 pos((float(col) - float(inRow - 1) * 0.5f) * -spacing, 0.f,
                  (float(row) - float(rows - 1) * 0.5f) * -spacing);
    GameObject* s = Instantiate(StudentTemplate(int(i) % StudentCount()), pos);
    s->name = "Dancer_" + std::to_string(dances[i]);
    s->AddComponent<StageDancer>()->dance = dances[i];
  }

  GameObject* cam = GameObject::Create("Main Camera");
  cam->tag = "MainCamera";
  const float depth = spacing * float(rows);
  cam->transform()->SetPosition(grid ? glm::vec3(0.f, 7.5f, 10.f + depth * 0.5f)
                                     : glm::vec3(0.f, 1.6f, 2.2f + 1.1f * float(perRow)));
  cam->transform()->LookAt({0.f, grid ? 0.2f : 0.9f, 0.f});
  cam->AddComponent<Camera>()->fieldOfView = grid ? 50.f : 45.f;
}

}  // namespace

void RegisterDanceStage() {
  SceneManager::Register("DanceStage", BuildDanceStage);
}

}  // namespace pelangi::content
