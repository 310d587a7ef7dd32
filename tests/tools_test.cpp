// The vehicle model preparation: what the operations do to a model, what UnPrefab says in the
// running game, and the designer's command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "content/scenes.h"
#include "platform/engine.h"
#include "tests/support/fixture.h"
#include "tools/player_generator.h"
#include "tools/prepare_vehicle.h"

namespace pelangi {
namespace {

class ToolsTest : public testing::EngineTest {};

// Creates under the parent first, then places: localPos is relative to the parent, which must not
// be null.
GameObject* Child(const std::string& name, GameObject* parent, glm::vec3 localPos = glm::vec3(0.f)) {
  GameObject* go = GameObject::Create(name, parent->transform());
  go->transform()->SetLocalPosition(localPos);
  return go;
}
MeshRenderer* Mesh(const std::string& name, GameObject* parent) {
  return Child(name, parent)->AddComponent<MeshRenderer>();
}

// The lines the preparation logs, without anything logged before it.
std::vector<std::string> Prepare(GameObject* model, int layer = 0) {
  // Only the texts are kept; a test that needs the level of a line holds its own LogCapture.
  LogCapture capture;
  VehiclePreparation::Prepare(model, layer);
  return capture.texts();
}
std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  // With start 0, rfind can match only at index 0, so this is a starts-with test.
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

TEST_F(ToolsTest, CallipersMoveToTheRootKeepingWhereTheyAre) {
  GameObject* model = GameObject::Create("Mobil_7");
  model->transform()->SetPosition({10.f, 0.f, -4.f});
  GameObject* axle = Child("FrontAxle", model, {0.f, 0.3f, 1.2f});
  // The turned axle and the offsets make the world position depend on the whole chain. The
  // calliper sits at height 0.3 + 0.1 = 0.4; reparenting that kept its local values would drop it
  // to 0.1, and the distance check would fail.
  axle->transform()->SetLocalRotation(EulerToQuat({0.f, 30.f, 0.f}));
  GameObject* wheel = Child("Wheel_FL", axle, {-0.8f, 0.f, 0.f});
  GameObject* hub = Child("Hub", wheel, {0.1f, 0.f, 0.f});
  GameObject* deep = Child("CalliperFL", hub, {0.05f, 0.1f, 0.f});  // three levels below the root
  // Taken before the preparation runs, since that changes the parent.
  const glm::vec3 where = deep->transform()->position();
  Child("CalliperFR", Child("Wheel_FR", axle, {0.8f, 0.f, 0.f}));

  const std::vector<std::string> lines = Starting(Prepare(model), "Calliper ");
  EXPECT_EQ(deep->transform()->parent(), model->transform());
  const glm::vec3 now = deep->transform()->position();
  // The tolerance allows for float rounding when the world position is turned back into a local
  // one under the new parent.
  EXPECT_NEAR(glm::distance(now, where), 0.f, 1e-4f) << "same world position";
  // Only the front pair exists: two successes and two warnings, in table order.
  const std::vector<std::string> expected = {
      "Calliper CalliperFL berhasil dipindahkan ke Mobil_7",
      "Calliper CalliperFR berhasil dipindahkan ke Mobil_7",
      "Calliper CalliperRL tidak ditemukan dalam Mobil_7.",
      "Calliper CalliperRR tidak ditemukan dalam Mobil_7.",
  };
  EXPECT_EQ(lines, expected);
}

TEST_F(ToolsTest, TheMissingCallipersAreWarnings) {
  GameObject* model = GameObject::Create("Mobil_3");
  LogCapture capture;
  VehiclePreparation::Prepare(model, 0);
  int warnings = 0;
  // Adds 1 only for a calliper line at warning level, so the same text logged at another level
  // leaves the count short of 4.
  for (const LogLine& l : capture.lines())
    if (l.text.rfind("Calliper ", 0) == 0) warnings += l.level == LogLevel::Warning;
  EXPECT_EQ(warnings, 4);
}

TEST_F(ToolsTest, ShadowOptionsOfEveryMeshInactiveOnesToo) {
  GameObject* model = GameObject::Create("Mobil_2");
  GameObject* interior = Child("Interior", model);
  // receives is the value expected after the preparation, and line is the exact text it should log
  // for that mesh.
  struct Case {
    const char* name;
    GameObject* parent;
    bool receives;
    const char* line;
  };
  GameObject* hidden = Child("Hidden", model);
  hidden->SetActive(false);
  const Case cases[] = {
      {"Body", model, true, "Body -> Receive Shadows: ON"},
      {"body", model, false, "body -> Cast Shadows: OFF, Receive Shadows: OFF"},  // the match is exact
      {"Dashboard", interior, true, "Dashboard -> Receive Shadows: ON"},
      {"Seat", hidden, false, "Seat -> Cast Shadows: OFF, Receive Shadows: OFF"},  // below an inactive object
  };
  std::vector<MeshRenderer*> renderers;
  for (const Case& c : cases) {
    renderers.push_back(Mesh(c.name, c.parent));
    renderers.back()->castShadows = true;
    // Each flag starts opposite to its expected value, so a mesh the preparation skips fails the
    // test. Body, for example, starts at false and must end at true.
    renderers.back()->receiveShadows = !c.receives;
  }
  Child("Empty", model);  // no mesh: nothing to set, nothing logged
  const std::vector<std::string> lines = Prepare(model);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_FALSE(renderers[i]->castShadows);
    EXPECT_EQ(renderers[i]->receiveShadows, cases[i].receives);
    // Exactly one, so a mesh visited twice is caught as well as one that is missed.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), cases[i].line), 1);
  }
  // 4 + 4 = 8 lines here; a line for Empty, Interior or Hidden would make it 9.
  EXPECT_EQ(lines.size(), 4u + std::size(cases)) << "four calliper lines, one per mesh";
}

TEST_F(ToolsTest, TheWholeTreeGoesOnOneLayer) {
  GameObject* model = GameObject::Create("Mobil_1");
  GameObject* a = Child("A", model);
  GameObject* b = Child("B", a);
  // C stays active itself but hangs below an inactive object, so the walk has to pass through B to
  // reach it.
  b->SetActive(false);
  GameObject* c = Child("C", b);
  Prepare(model, 9);
  for (GameObject* go : {model, a, b, c}) EXPECT_EQ(go->layer, 9) << go->name;
}

TEST_F(ToolsTest, UnPrefabInTheRunningGameOnlyReports) {
  GameObject* model = GameObject::Create("Mobil_0");
  GameObject* wheel = Child("Wheel_RL", model);
  // CalliperRL is a name the preparation moves to the root, and it turns off castShadows on a
  // mesh. Had it run, one of the last two checks would show it.
  GameObject* calliper = Child("CalliperRL", wheel);
  MeshRenderer* body = Mesh("Body", model);
  auto* generator = GameObject::Create("Generator")->AddComponent<PlayerGenerator>();

  LogCapture capture;
  generator->UnPrefab();
  EXPECT_EQ(capture.texts(), std::vector<std::string>{"Target object belum di-assign!"});
  // Drops the message about the unassigned model, so the next check can demand exactly one line.
  capture.Clear();
  generator->PlayerModel = model;
  generator->UnPrefab();
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].level, LogLevel::Error);
  EXPECT_EQ(capture.lines()[0].text, "UnPrefab hanya bisa dijalankan di Editor.");
  EXPECT_EQ(calliper->transform()->parent(), wheel->transform()) << "the model is left as it was";
  // Relies on a new MeshRenderer casting shadows by default, as nothing here sets the flag.
  EXPECT_TRUE(body->castShadows);
}

// The designer's command, on the game's own vehicle templates.
struct Output {
  // Temporary files stand in for the command's two output streams; the system deletes them when
  // they are closed. Each run uses its own Output, so no text carries over.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ~Output() {
    std::fclose(out);
    std::fclose(err);
  }
  static std::vector<std::string> Lines(std::FILE* f) {
    // The command leaves the position at the end of what it wrote; going back to the start is also
    // required between writing and reading one stream.
    std::rewind(f);
    std::vector<std::string> lines;
    // A line longer than 511 characters would come back as several entries.
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) {
      std::string l(buf);
      if (!l.empty() && l.back() == '\n') l.pop_back();
      lines.push_back(l);
    }
    return lines;
  }
};

TEST_F(ToolsTest, PrepareVehicleCommand) {
  // Registration comes before the names are asked for, and the check on names protects the use of
  // names[0] below.
  content::RegisterAll();
  const std::vector<std::string> names = VehiclePreparation::TemplateNames();
  ASSERT_FALSE(names.empty());
  {
    Output o;
    EXPECT_EQ(RunToolCommand({"prepare-vehicle"}, o.out, o.err), 0);
    EXPECT_EQ(Output::Lines(o.out), names) << "no name: the templates, one per line";
  }
  {
    Output o;
    EXPECT_EQ(RunToolCommand({"prepare-vehicle", names[0]}, o.out, o.err), 0);
    const std::vector<std::string> lines = Output::Lines(o.out);
    // Four calliper lines and at least one mesh line; this also guards the access to lines[0].
    ASSERT_GE(lines.size(), 5u);
    // The first template has no CalliperFL, the first name in the table, so its warning opens the
    // output. Warnings are expected on the output stream, as the error stream must stay empty.
    EXPECT_EQ(lines[0], "Calliper CalliperFL tidak ditemukan dalam " + names[0] + ".");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Body -> Receive Shadows: ON"), lines.end());
    // Indices 0 to 3 are the calliper lines; from 4 on, each line must be a mesh report.
    for (size_t i = 4; i < lines.size(); ++i) EXPECT_NE(lines[i].find(" -> "), std::string::npos) << lines[i];
    EXPECT_TRUE(Output::Lines(o.err).empty());
  }
  // An unknown template, a name shaped like a path, an unknown command and no command at all: each
  // must return 2 and write only to the error stream.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"prepare-vehicle", "Mobil_99"}, {"prepare-vehicle", "../Card/0"}, {"paint"}, {}}) {
    Output o;
    EXPECT_EQ(RunToolCommand(bad, o.out, o.err), 2);
    EXPECT_TRUE(Output::Lines(o.out).empty());
    EXPECT_FALSE(Output::Lines(o.err).empty()) << "a message says why";
  }
}

}  // namespace
}  // namespace pelangi
