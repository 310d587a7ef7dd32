// The small scene components: the vehicle-picture list, the Ferris wheel and its level cabins,
// and the text field that runs the profanity filter while Return is held; then the fairground
// and its message board in the real town, played by a script.
#include "shell/scene_props.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/engine.h"
#include "platform/profanity.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

// Fixture for the component tests. Sprites and key state are reached through static calls rather
// than held by the fixture, so each test has to undo what it put there.
class ScenePropsTest : public testing::EngineTest {
 protected:
  // Removes the paths that Picture recorded, so a later LoadAll of the same folder doesn't find
  // this test's sprites, and resets the input so an injected key isn't still down for the next
  // test.
  void TearDown() override {
    for (auto& name : registered_) Resources::Unregister(name);
    EngineTest::TearDown();
    Input::Reset();
  }
  // Registers a tiny white sprite whose name is also its path. The order check below reads that
  // name back from the images, so the two have to stay equal.
  void Picture(const std::string& path) {
    Resources::Register<Sprite>(
        path, Sprite::FromTexture(std::make_shared<Texture2D>(2, 2, Color(1.f)), path));
    registered_.push_back(path);
  }
  // The angle in degrees between two directions.
  static float Angle(glm::vec3 a, glm::vec3 b) {
    // Rounding can carry the dot product of two unit vectors slightly past 1, where acos gives NaN
    // and every comparison with it fails, hence the clamp. The result is unsigned, from 0 to 180
    // degrees.
    return glm::degrees(
        std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.f, 1.f)));
  }
  std::vector<std::string> registered_;
};

TEST_F(ScenePropsTest, ThumbnailsComeOneACopyInTheFoldersLoadOrder) {
  // Registered out of order on purpose: Motor_10 goes in before Motor_9, and plain text order
  // would also put it first, so neither of those orders can pass the checks below.
  for (const char* p :
       {"Vehicles/Motor_10", "Vehicles/Mobil_2", "Vehicles/Motor_9", "Vehicles/Mobil_0"})
    Picture(p);
  GameObject* list = Widgets::CreateRect("List", Widgets::CreateCanvas("Canvas")->transform());
  auto* loader = GameObject::Create("Loader")->AddComponent<ThumbnailLoader>();
  loader->container = list->transform();
  loader->thumbnailPrefab =
      std::make_shared<Template>(Template{"Thumb", [](GameObject& root) {
                                            root.AddComponent<RectTransform>();
                                            root.AddComponent<Image>();
                                          }});
  Frames(1);
  // The expected list is whatever the folder holds now, not just the four pictures above, so the
  // test still stands if other sprites are registered under it.
  const auto pictures = Resources::LoadAll<Sprite>("Vehicles");
  ASSERT_EQ(list->transform()->childCount(), int(pictures.size()));
  std::vector<std::string> order;
  for (int i = 0; i < list->transform()->childCount(); ++i) {
    Image* image = list->transform()->GetChild(i)->gameObject()->GetComponent<Image>();
    ASSERT_TRUE(image && image->sprite) << i;
    EXPECT_EQ(image->sprite, pictures[size_t(i)]) << i;
    order.push_back(image->sprite->name);
  }
  // Numbers compare as numbers: 9 before 10.
  auto at = [&](const std::string& n) {
    return std::find(order.begin(), order.end(), n) - order.begin();
  };
  EXPECT_LT(at("Vehicles/Mobil_0"), at("Vehicles/Mobil_2"));
  EXPECT_LT(at("Vehicles/Motor_9"), at("Vehicles/Motor_10"));
  // Further frames would add a second set of copies if the list were filled on each update.
  Frames(2);
  EXPECT_EQ(list->transform()->childCount(), int(pictures.size()))
      << "made once, before the first frame";
}

// The wheel turns rotationSpeed degrees a second about its own sideways axis however it stands,
// and every cabin hangs level, facing along that axis, wherever the wheel has got to.
TEST_F(ScenePropsTest, TheWheelTurnsAtItsSpeedAndItsCabinsHangLevel) {
  struct Case {
    float speed, yaw, seconds;
  };
  // The turns come to 5, 60, -36 and 150 degrees. Keep any new case under 180 either way: Angle
  // can't report more, and the sign check at the end of the loop would flip.
  for (const Case& c : {Case{5.f, 0.f, 1.f}, Case{30.f, 90.f, 2.f}, Case{-12.f, 37.f, 3.f},
                        Case{30.f, 200.f, 5.f}}) {
    SCOPED_TRACE(::testing::Message() << "speed " << c.speed << " yaw " << c.yaw);
    GameObject* wheel = GameObject::Create("Wheel");
    wheel->transform()->SetPosition({3.f, 12.f, -4.f});
    wheel->transform()->SetEulerAngles({0.f, c.yaw, 0.f});
    wheel->AddComponent<FerrisWheelRotator>()->rotationSpeed = c.speed;
    std::vector<Transform*> cabins;
    for (int i = 0; i < 8; ++i) {
      GameObject* cabin = GameObject::Create("Cabin", wheel->transform());
      const float r = glm::radians(45.f * float(i));
      // Eight cabins 45 degrees apart on a circle of radius 10 in the wheel's local y-z plane,
      // square to its sideways axis: number 0 sits at the top, number 2 at (0, 0, 10).
      cabin->transform()->SetLocalPosition({0.f, 10.f * std::cos(r), 10.f * std::sin(r)});
      cabin->AddComponent<CabinBalancer>()->ferrisWheel = wheel->transform();
      cabins.push_back(cabin->transform());
    }
    // Both directions are taken before the first frame, as the references that the finished turn
    // is measured against.
    const glm::vec3 axle = wheel->transform()->right(), up0 = wheel->transform()->up();
    const int frames = int(std::lround(c.seconds * 60.f));
    for (int f = 0; f < frames; ++f) {
      Frames(1);
      // Checked after every frame, not just at the end, so a cabin levelled one frame late is
      // caught: at 30 degrees a second one frame turns the wheel 0.5 degrees, ten times the
      // tolerance.
      for (Transform* cabin : cabins) {
        ASSERT_LT(Angle(cabin->up(), {0.f, 1.f, 0.f}), 0.05f) << "frame " << f;
        ASSERT_LT(Angle(cabin->forward(), axle), 0.05f) << "frame " << f;
      }
    }
    EXPECT_LT(Angle(wheel->transform()->right(), axle), 0.01f) << "turns about its sideways axis";
    EXPECT_NEAR(Angle(wheel->transform()->up(), up0), std::fabs(c.speed * c.seconds), 0.05f);
    // The turn's direction: positive speeds lift the wheel's top toward its forward side.
    const float side = glm::dot(glm::cross(up0, wheel->transform()->up()), axle);
    // The cross product of the old and new up points along the axle for a positive turn and
    // against it for a negative one, which the unsigned angle above can't tell apart.
    EXPECT_EQ(side > 0.f, c.speed > 0.f) << side;
    Destroy(wheel);
    Frames(1);
  }
}

TEST_F(ScenePropsTest, TheFieldIsFilteredOnlyWhileReturnIsHeld) {
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  InputField* field = Widgets::CreateInputField("Field", canvas->transform(), "Your message");
  GameObject* holder = GameObject::Create("Board");
  auto* example = holder->AddComponent<Example_FilterAnInputField>();
  example->textToFilter = field;
  example->censor = holder->AddComponent<ProfanityFilter>();
  field->text = "kamu anjing!";
  Frames(3);
  EXPECT_EQ(field->text, "kamu anjing!") << "nothing without Return";
  Input::InjectKey(Key::Enter, true);
  Frames(1);
  Input::InjectKey(Key::Enter, false);
  EXPECT_EQ(field->text, "kamu anjing!") << "Enter is not Return";
  Input::InjectKey(Key::Return, true);
  Frames(1);
  EXPECT_EQ(field->text, "kamu ******!");
  // No new key press happens here, so this passes only if the filter runs on each frame the key is
  // down. The digit in the word doesn't hide it, and each of its seven characters becomes a star.
  field->text = "b4ngsat lagi";  // typed while it is still held
  Frames(1);
  EXPECT_EQ(field->text, "******* lagi");
  Input::InjectKey(Key::Return, false);
  // This frame passes with the key up before the new text is set, so the text is never in the
  // field while Return counts as held.
  Frames(1);
  field->text = "anjing";
  Frames(2);
  EXPECT_EQ(field->text, "anjing") << "released";
  example->censor = nullptr;
  Input::InjectKey(Key::Return, true);
  Frames(1);
  EXPECT_EQ(field->text, "anjing") << "no filter, nothing done";
}

// In the real town: the wheel by the school turns (a cabin moves along the rim, staying level),
// and at the message board the student writes a line that Return cleans up.
TEST(FairgroundEndToEnd, TheWheelTurnsAndTheBoardFiltersOnReturn) {
  testing::TempDir dir;
  const std::string bin = std::string(PELANGI_BINARY_DIR) + "/pelangi";
  int rc = 0;
  // Stores the game type in the temporary data folder. The scripted run below is given the same
  // folder, so this has to come first.
  testing::RunCommand(bin + " settings --data-dir " + dir.path() + " set-string GameType Offline",
                      &rc);
  ASSERT_EQ(rc, 0);
  const std::string script = dir.path() + "/fair.txt";
  // The script makes six reports, and the checks below rely on their order: the cabin twice, two
  // seconds apart, the panel while the player is away, the field before and after Return, and the
  // panel once the player has moved off.
  std::ofstream(script)
      << "waitfor tag:Player 10\nwait 1\nreport Cabin_3\nwait 2\nreport Cabin_3\n"
         "report MessageBoardPanel\nplace tag:Player 101 0 40 0\nwait 0.5\n"
         "waitfor MessageBoardField 3\npress MessageBoardField\nwait 0.2\ntype kamu anjing\nwait "
         "0.2\n"
         "report MessageBoardField\nkeyhold Return 0.2\nreport MessageBoardField\n"
         "place tag:Player 60 0 20 0\nwait 0.5\nreport MessageBoardPanel\nquit\n";
  const std::string out = testing::RunCommand(
      bin + " --headless --scene Play --data-dir " + dir.path() + " --script " + script, &rc);
  ASSERT_EQ(rc, 0) << out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("report ", 0) == 0) lines.push_back(l);
  // Has to stop the test when it fails, since the lines are indexed up to 5 from here on.
  ASSERT_EQ(lines.size(), 6u) << out;
  glm::vec3 a, b;
  float yawA = 0, yawB = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "report Cabin_3 active=1 pos=%f,%f,%f yaw=%f", &a.x, &a.y,
                        &a.z, &yawA),
            4)
      << lines[0];
  ASSERT_EQ(std::sscanf(lines[1].c_str(), "report Cabin_3 active=1 pos=%f,%f,%f yaw=%f", &b.x, &b.y,
                        &b.z, &yawB),
            4)
      << lines[1];
  EXPECT_GT(glm::distance(a, b), 1.f) << "the cabin went round with the wheel";
  // The remainder folds the difference into -180 to 180, so yaws of 359.9 and 0.1 count as 0.2
  // apart rather than 359.8.
  EXPECT_NEAR(std::remainder(yawA - yawB, 360.f), 0.f, 0.5f) << "and kept facing the same way";
  EXPECT_NE(lines[2].find("active=0"), std::string::npos) << "no board field far from the board";
  EXPECT_NE(lines[3].find("text=\"kamu anjing\""), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find("text=\"kamu ******\""), std::string::npos) << lines[4];
  EXPECT_NE(lines[5].find("active=0"), std::string::npos) << "gone once the student walks off";
}

}  // namespace
}  // namespace pelangi
