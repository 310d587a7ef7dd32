/*
 * Builds a scene that shows students performing side by side. The environment chooses the acts,
 * the builder lays them out in a centred row or grid with a camera to suit, and a StageDancer on
 * each student starts its act through the Animator and restarts those that end.
 */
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

// What one student on the stage does: a dance by number, or one of the other states.
struct Act {
  int dance = 0;      // 1..30, or 0 for the state below
  std::string state;  // "Idle", "Walk", "Run", "Turn", "Jump" or "DriveBike"
};

// Reads the comma-separated list in order, keeping duplicates. Entries that fit neither form are
// logged and skipped.
std::vector<Act> ChosenActs() {
  std::vector<Act> out;
  if (const char* env = std::getenv("PELANGI_STAGE")) {
    std::stringstream in(env);
    std::string item;
    while (std::getline(in, item, ',')) {
      char* end = nullptr;
      long n = std::strtol(item.c_str(), &end, 10);
      // The end checks reject an empty item and trailing characters such as "3x". strtol skips
      // leading blanks, so " 3" counts as a dance, but state names must match exactly.
      if (end != item.c_str() && *end == 0 && n >= 1 && n <= kStudentDanceCount)
        out.push_back({int(n), ""});
      else if (item == "Idle" || item == "Walk" || item == "Run" || item == "Turn" ||
               item == "Jump" || item == "DriveBike")
        out.push_back({0, item});
      else
        Log::Warning(
            "DanceStage: '" + item +
            "' is neither a dance from 1 to 30 nor Idle, Walk, Run, Turn, Jump or DriveBike");
    }
  }
  // Covers an unset variable and a list with no usable entry. An empty result would make perRow
  // zero in BuildDanceStage and divide by it.
  if (out.empty())
    for (int i = 1; i <= kStudentDanceCount; ++i) out.push_back({i, ""});
  return out;
}

// Keeps its act going: a dance settles back into Idle after two rounds and a jump lands, and
// the stage is for watching them.
class StageDancer : public Behaviour {
 public:
  Act act;
  void OnStart() override { Restart(); }
  void OnFrame() override {
    Animator* a = GetComponent<Animator>();
    if (!a) return;
    if (act.state == "Jump") {
      // The flag is dropped once the jump has begun and raised again only after Idle is fully
      // reached, so each jump lands before the next starts.
      if (a->GetCurrentStateName() == "Jump")
        a->SetBool("jump", false);
      else if (a->GetCurrentStateName() == "Idle" && !a->IsInTransition())
        a->SetBool("jump", true);
    } else if (act.dance > 0 && a->GetCurrentStateName() == "Idle") {
      Restart();
    }
  }

 private:
  // Dances are played by state name, while the other acts set the parameters that lead the
  // Animator there. "Idle" needs nothing.
  void Restart() {
    Animator* a = GetComponent<Animator>();
    if (!a) return;
    if (act.dance > 0) a->Play("Dance " + std::to_string(act.dance));
    if (act.state == "Walk") a->SetFloat("speed", 0.5f);
    if (act.state == "Run") a->SetFloat("speed", 1.f);
    if (act.state == "Turn") a->SetFloat("steer", 1.5f);
    if (act.state == "Jump") a->SetBool("jump", true);
    if (act.state == "DriveBike") a->SetBool("DriveBike", true);
  }
};

void BuildDanceStage() {
  RenderSettings::Reset();
  GameObject* sun = GameObject::Create("Sun");
  sun->transform()->SetEulerAngles({50.f, -30.f, 0.f});
  sun->AddComponent<Light>();

  const std::vector<Act> dances = ChosenActs();
  const bool grid = dances.size() > 6;
  const int perRow = grid ? 6 : int(dances.size());
  const float spacing = grid ? 2.2f : 2.f;
  // Rounds up: 30 acts in rows of 6 give 35 / 6 = 5 rows, and 8 acts give 2.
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
    // The last row may be short, and it is centred on its own count. With 8 acts the second row
    // holds 2, placed at x 1.1 and -1.1.
    int inRow = std::min(perRow, int(dances.size()) - row * perRow);
    glm::vec3 pos((float(col) - float(inRow - 1) * 0.5f) * -spacing, 0.f,
                  (float(row) - float(rows - 1) * 0.5f) * -spacing);
    // Students are reused from the first when there are more acts than templates.
    GameObject* s = Instantiate(StudentTemplate(int(i) % StudentCount()), pos);
    const Act& act = dances[i];
    s->name = act.dance > 0 ? "Dancer_" + std::to_string(act.dance) : "Dancer_" + act.state;
    if (const char* view = std::getenv("PELANGI_STAGE_VIEW")) {  // "side": turned to the right
      if (std::string(view) == "side") s->transform()->SetEulerAngles({0.f, 90.f, 0.f});
      if (std::string(view) == "quarter") s->transform()->SetEulerAngles({0.f, 40.f, 0.f});
    }
    // The act is set after the component is added, so OnStart must run later than this line for
    // Restart to see it.
    s->AddComponent<StageDancer>()->act = act;
  }

  GameObject* cam = GameObject::Create("Main Camera");
  cam->tag = "MainCamera";
  const float depth = spacing * float(rows);
  // The camera backs off as the stage grows: five grid rows are 11 deep and put it at z 15.5, and
  // a single row of six puts it at 8.8.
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
