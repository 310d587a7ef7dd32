// Drawing: what lands on screen (offscreen OpenGL, no display needed), the camera's screen
// mapping, and the app's screenshot option.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <iterator>

#include "content/scenes/render_demo/render_demo.h"
#include "platform/engine.h"
#include "platform/engine/ui/ui_bridge.h"
#include "tests/support/fixture.h"
#include "tests/support/offscreen.h"

namespace pelangi {
namespace {

// Draws small scenes offscreen at 640 by 360 and reads single pixels back to check what hides,
// tints or clips what. A test builds its camera and boxes, may hand the interface's draw source
// its own lists, calls Draw, and then turns world points into pixels through the main camera. The
// statistics of the renderer back up the pixels where something must be left out. The camera's
// mapping and the range of the render scale are checked without drawing, and the last group starts
// the built app as a child process and judges its exit code, output and screenshot.
constexpr int kW = 640, kH = 360;

class RenderTest : public testing::OffscreenTest<kW, kH> {
 protected:
  // No interface between tests (a test may stand in its own draw source); the next widget made
  // installs the interface system again, with its own draw source.
  void SetUp() override {
    OffscreenTest::SetUp();
    UiSystem::Uninstall();
    UiBridge::SetDrawSource(nullptr);
  }
  void TearDown() override {
    UiSystem::Uninstall();
    UiBridge::SetDrawSource(nullptr);
    OffscreenTest::TearDown();
  }

  // Pixel under a screen point in pixels from the bottom-left.
  Color AtScreen(glm::vec2 s) const { return At(int(s.x), kH - 1 - int(s.y)); }

  static std::shared_ptr<Material> Unlit(Color c) {
    auto m = std::make_shared<Material>();
    m->color = c;
    m->unlit = true;
    return m;
  }
};

// Alpha is not compared. The tolerance of 0.02 is about five steps of an 8-bit channel, which
// leaves room for rounding and blending.
MATCHER_P(NearColor, want, "") {
  return std::abs(arg.r - want.r) < 0.02f && std::abs(arg.g - want.g) < 0.02f && std::abs(arg.b - want.b) < 0.02f;
}

// The weights add up to 1, so a grey keeps its own value.
float Luma(const Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

TEST_F(RenderTest, WorldThenInterfaceOverSky) {
  MakeCamera({0, 0, -6}, {0, 0, 0});
  Box("Red", {0, 0, 0}, glm::vec3(2.f), Unlit({1, 0, 0, 1}));
  Box("GreenOnTheRight", {3.5f, 0, 0}, glm::vec3(1.f), Unlit({0, 1, 0, 1}));
  Box("Behind", {0, 0, -20}, glm::vec3(1.f), Unlit({1, 1, 1, 1}));
  // A flat blue square from (10,10) to (60,60), and a yellow one clipped to its left half.
  UiDrawList list;
  // Appends to one shared list, so indices are offset by the vertices already there. The second
  // quad gets base 4 and firstIndex 6, and its indices are 4, 5, 6, 4, 6, 7.
  auto quad = [&](glm::vec2 a, glm::vec2 b, Color c) {
    uint32_t base = uint32_t(list.vertices.size());
    list.vertices.push_back({{a.x, a.y}, {0, 0}, c});
    list.vertices.push_back({{b.x, a.y}, {1, 0}, c});
    list.vertices.push_back({{b.x, b.y}, {1, 1}, c});
    list.vertices.push_back({{a.x, b.y}, {0, 1}, c});
    UiDrawCmd cmd;
    cmd.firstIndex = uint32_t(list.indices.size());
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) list.indices.push_back(base + i);
    cmd.indexCount = 6;
    list.cmds.push_back(cmd);
  };
  quad({10, 10}, {60, 60}, {0, 0, 1, 1});
  quad({100, 10}, {200, 60}, {1, 1, 0, 1});
  // Left, top, width and height: x from 100 to 150 stays, so the sample at 120 is yellow and the
  // one at 180 shows the sky.
  list.cmds.back().clip = {100, 0, 50, kH};
  // Only a pointer is handed over, so the list has to stay alive and in place until Draw returns.
  UiBridge::SetDrawSource([&](std::vector<const UiDrawList*>& out) { out.push_back(&list); });
  Draw();

  EXPECT_THAT(At(kW / 2, kH / 2), NearColor(Color(1, 0, 0, 1)));
  Camera* cam = Camera::main();
  glm::vec3 green = cam->WorldToScreenPoint({3.5f, 0, 0});
  EXPECT_GT(green.x, kW / 2.f);  // +X is on the right of the screen
  EXPECT_THAT(AtScreen(green), NearColor(Color(0, 1, 0, 1)));
  EXPECT_THAT(At(30, 30), NearColor(Color(0, 0, 1, 1)));
  EXPECT_THAT(At(120, 30), NearColor(Color(1, 1, 0, 1)));
  EXPECT_THAT(At(180, 30), NearColor(RenderSettings::skyColor)) << "the clip rect cuts the right half";
  EXPECT_THAT(At(kW - 5, 5), NearColor(RenderSettings::skyColor));
  // The camera stands at z -6 and looks towards +z, so the box at z -20 is behind it; the red and
  // green ones remain.
  EXPECT_EQ(Renderer::stats().objectsCulled, 1);
  EXPECT_EQ(Renderer::stats().objectsDrawn, 2);
}

// Two screen lists go up in one upload, the second's indices still finding its own vertices;
// a wholly transparent picture and a picture drawn at alpha 0 are left out and change nothing.
TEST_F(RenderTest, InterfaceListsShareOneUploadAndInvisiblePicturesAreLeftOut) {
  MakeCamera({0, 0, -6}, {0, 0, 0});
  auto clear = std::make_shared<Texture2D>(8, 8, Color(1.f, 1.f, 1.f, 0.f));
  UiDrawList first, second;
  auto quad = [](UiDrawList& list, glm::vec2 a, glm::vec2 b, Color c, const Texture2D* tex) {
    uint32_t base = uint32_t(list.vertices.size());
    list.vertices.push_back({{a.x, a.y}, {0, 0}, c});
    list.vertices.push_back({{b.x, a.y}, {1, 0}, c});
    list.vertices.push_back({{b.x, b.y}, {1, 1}, c});
    list.vertices.push_back({{a.x, b.y}, {0, 1}, c});
    UiDrawCmd cmd;
    cmd.texture = tex;
    cmd.firstIndex = uint32_t(list.indices.size());
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) list.indices.push_back(base + i);
    cmd.indexCount = 6;
    list.cmds.push_back(cmd);
  };
  quad(first, {10, 10}, {60, 60}, {0, 0, 1, 1}, nullptr);
  quad(first, {0, 0}, {float(kW), float(kH)}, {1, 1, 1, 1}, clear.get());  // a blank picture
  quad(second, {100, 10}, {150, 60}, {1, 1, 0, 1}, nullptr);
  quad(second, {0, 0}, {float(kW), float(kH)}, {1, 0, 0, 0}, nullptr);  // at alpha 0
  first.sortOrder = 0;
  second.sortOrder = 1;
  UiBridge::SetDrawSource([&](std::vector<const UiDrawList*>& out) {
    out.push_back(&first);
    out.push_back(&second);
  });
  Draw();
  EXPECT_THAT(At(30, 30), NearColor(Color(0, 0, 1, 1)));
  EXPECT_THAT(At(120, 30), NearColor(Color(1, 1, 0, 1))) << "the second list's own square";
  EXPECT_THAT(At(kW - 5, kH - 5), NearColor(RenderSettings::skyColor));
  EXPECT_EQ(Renderer::stats().uiUploads, 1);
  EXPECT_EQ(Renderer::stats().uiDrawCalls, 2);
  EXPECT_EQ(Renderer::stats().uiSkipped, 2);
}

TEST_F(RenderTest, OwnMaterialTextureEditsAndTransparency) {
  MakeCamera({0, 0, -6}, {0, 0, 0});
  auto grey = Unlit({0.5f, 0.5f, 0.5f, 1});
  MeshRenderer* left = Box("Left", {-1.5f, 0, 0}, glm::vec3(1.5f), grey);
  MeshRenderer* right = Box("Right", {1.5f, 0, 0}, glm::vec3(1.5f), grey);
  auto tex = std::make_shared<Texture2D>(1, 1, Color(1, 0, 0, 1));
  // Asking for material() gives this renderer its own copy, and the next call must return that
  // same copy or the texture set here would be lost.
  right->material()->mainTexture = tex;
  // The copy starts out with the shared grey; white lets the texture's red through at full
  // strength.
  right->material()->color = Color(1.f);
  ASSERT_EQ(right->sharedMaterial, grey);
  ASSERT_EQ(grey->mainTexture, nullptr) << "the own copy leaves the shared material alone";
  // Half-transparent white glass in front of the left box.
  auto glass = Unlit({1, 1, 1, 0.5f});
  glass->transparent = true;
  Box("Glass", {-1.5f, 0, -2.f}, {1.f, 1.f, 0.05f}, glass);
  Draw();
  Camera* cam = Camera::main();
  // Both points lie on the near faces: boxes 1.5 m deep around z 0 begin at z -0.75.
  glm::vec2 l(cam->WorldToScreenPoint({-1.5f, 0, -0.75f})), r(cam->WorldToScreenPoint({1.5f, 0, -0.75f}));
  // Half of white plus half of the grey behind it: 0.5 * 1 + 0.5 * 0.5 = 0.75.
  EXPECT_THAT(AtScreen(l), NearColor(Color(0.75f, 0.75f, 0.75f, 1))) << "grey behind 50% white";
  EXPECT_THAT(AtScreen(r), NearColor(Color(1, 0, 0, 1)));
  // The line of sight to y 0.7 at 5.25 m ahead crosses the glass, 4 m ahead, at y 0.7 * 4 / 5.25 =
  // 0.53, just over its top edge at 0.5.
  EXPECT_THAT(AtScreen(glm::vec2(cam->WorldToScreenPoint({-1.5f, 0.7f, -0.75f}))),
              NearColor(Color(0.5f, 0.5f, 0.5f, 1)))
      << "above the glass";

  tex->SetPixel(0, 0, Color(0, 0, 1, 1));
  tex->Apply();
  Draw();
  EXPECT_THAT(AtScreen(r), NearColor(Color(0, 0, 1, 1))) << "an applied edit is uploaded again";
  EXPECT_EQ(left->sharedMaterial, right->sharedMaterial);
}

TEST_F(RenderTest, SunCastsShadowOnTheGround) {
  MakeCamera({0, 10, -10}, {0, 0, 0});
  GameObject* sun = GameObject::Create("Sun");
  sun->transform()->SetEulerAngles({90, 0, 0});  // straight down
  sun->AddComponent<Light>()->shadowStrength = 1.f;
  auto white = std::make_shared<Material>();
  // The top face lies at y 0, where the samples are taken. It casts no shadow itself, so any shade
  // on it comes from the floating box.
  Box("Ground", {0, -0.1f, 0}, {30, 0.2f, 30}, white)->castShadows = false;
  Box("Floating", {0, 3, 0}, glm::vec3(2.f), white);
  Draw();
  Camera* cam = Camera::main();
  // With the light straight down, the 2 m box shades x and z from -1 to 1. This point is inside
  // that square and the camera sees it beneath the box; x 4 is well outside.
  Color shade = AtScreen(glm::vec2(cam->WorldToScreenPoint({0, 0, -0.8f})));
  Color lit = AtScreen(glm::vec2(cam->WorldToScreenPoint({4, 0, -0.8f})));
  EXPECT_LT(Luma(shade), Luma(lit) * 0.7f) << "shade " << Luma(shade) << " lit " << Luma(lit);
  EXPECT_GT(Renderer::stats().shadowDrawCalls, 0);

  // Without shadows on the light both points are lit alike.
  sun->GetComponent<Light>()->shadows = false;
  Draw();
  shade = AtScreen(glm::vec2(cam->WorldToScreenPoint({0, 0, -0.8f})));
  // The lit value is still the one from the first frame, so switching shadows off must bring the
  // shaded point up to it.
  EXPECT_NEAR(Luma(shade), Luma(lit), 0.02f);
}

// A straight shadow edge at 17 degrees to the map's texels, seen from close by (a texel of the
// default map spans about nine pixels): where each row of the picture crosses from shade to light
// stays on one line, with no stair steps where the map's rows change (one filtered 2x2 lookup of
// that map strayed 4.6 px).
TEST_F(RenderTest, ShadowEdgeHasNoStairSteps) {
  ShadowEdgeScene();
  Draw();
  float lo = 1.f, hi = 0.f;
  for (int x = 0; x < kW; ++x) {
    lo = std::min(lo, Luma(At(x, kH / 2)));
    hi = std::max(hi, Luma(At(x, kH / 2)));
  }
  ASSERT_GT(hi - lo, 0.3f) << "no shadow edge in view";
  const float mid = 0.5f * (lo + hi);
  // Each row's crossing, to a fraction of a pixel, then the line through them.
  std::vector<glm::vec2> cross;
  for (int y = kH / 6; y < kH * 5 / 6; ++y)
    for (int x = kW - 1; x > 0; --x) {  // from the lit side
      const float a = Luma(At(x - 1, y)), b = Luma(At(x, y));
      if ((a - mid) * (b - mid) <= 0.f && a != b) {
        cross.emplace_back(float(x - 1) + (a - mid) / (a - b), float(y));
        break;
      }
    }
  ASSERT_GT(cross.size(), size_t(kH / 2));
  double sy = 0, sx = 0, syy = 0, sxy = 0, n = double(cross.size());
  for (glm::vec2 c : cross) sy += c.y, sx += c.x, syy += c.y * c.y, sxy += c.x * c.y;
  const double slope = (n * sxy - sx * sy) / (n * syy - sy * sy), at0 = (sx - slope * sy) / n;
  double worst = 0;
  for (glm::vec2 c : cross) worst = std::max(worst, std::abs(double(c.x) - (at0 + slope * c.y)));
  EXPECT_LT(worst, 1.0) << "the edge strays " << worst << " px from a straight line";
  EXPECT_GT(std::abs(slope), 0.1) << "the edge runs at an angle to the picture's rows";
}

TEST_F(RenderTest, ButtonIsDrawnWhereItIsPressed) {
  MakeCamera({0, 0, -6}, {0, 0, 0});
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  Button* b = Widgets::CreateButton("Go", canvas->transform(), "", Color(1, 0, 1, 1));
  b->rectTransform()->SetRect({0, 1}, {200, -150}, {160, 80});  // reference pixels
  Draw();
  Draw();
  glm::vec2 centre;
  // The press target comes back in pixels from the bottom-left, as AtScreen takes them. Stop here
  // if there is none, since centre would hold nothing useful.
  ASSERT_TRUE(UiBridge::FindPressTarget("Go", centre));
  Color c = AtScreen(centre);
  EXPECT_GT(c.r, 0.6f);
  EXPECT_LT(c.g, 0.3f);
  EXPECT_GT(c.b, 0.6f);
  EXPECT_GT(Renderer::stats().uiDrawCalls, 0);
}

// White letters on a white card: only their dark edge (an outline, or a shadow) shows them.
TEST_F(RenderTest, ATextsEdgeShowsItOnABackgroundOfItsOwnColour) {
  MakeCamera({0, 0, -6}, {0, 0, 0});
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  Image* card = Widgets::CreateImage("Card", canvas->transform(), Color(1.f));
  card->rectTransform()->SetFullStretch();
  Text* t = Widgets::CreateText("Name", canvas->transform(), "BUDI", 80, TextAnchor::MiddleCenter, Color(1.f));
  t->fontStyle = FontStyle::Bold;
  t->rectTransform()->SetFullStretch();
  auto darkPixels = [&] {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) n += At(x, y).r < 0.5f ? 1 : 0;
    return n;
  };
  Draw();
  EXPECT_EQ(darkPixels(), 0);
  for (TextEffect e : {TextEffect::Outline, TextEffect::Shadow}) {
    t->effect = e;
    t->effectDistance = glm::vec2(2.f, -2.f);
    Draw();
    EXPECT_GT(darkPixels(), 50) << int(e);
  }
}

TEST_F(RenderTest, WorldCanvasSitsInTheSceneBehindWalls) {
  MakeCamera({0, 0, -6}, {0, 0, 0});
  // Covers x from -2 to 0 about a metre nearer than the label, so depth, not drawing order, must
  // decide what is seen there.
  Box("Wall", {-1.f, 0, -1.f}, {2.f, 4.f, 0.2f}, Unlit({0, 0, 0.5f, 1}));  // in front of the left half
  // A 2 m square label facing the camera at the origin: 200 canvas units, y up.
  UiDrawList label;
  label.worldSpace = true;
  label.model = glm::scale(glm::mat4(1.f), glm::vec3(0.01f));
  const Color orange(1, 0.5f, 0, 1);
  label.vertices = {{{-100, -100}, {0, 0}, orange}, {{100, -100}, {1, 0}, orange},
                    {{100, 100}, {1, 1}, orange},   {{-100, 100}, {0, 1}, orange}};
  label.indices = {0, 1, 2, 0, 2, 3};
  UiDrawCmd cmd;
  cmd.indexCount = 6;
  label.cmds.push_back(cmd);
  UiBridge::SetDrawSource([&](std::vector<const UiDrawList*>& out) { out.push_back(&label); });
  Draw();
  Camera* cam = Camera::main();
  EXPECT_THAT(AtScreen(glm::vec2(cam->WorldToScreenPoint({0.5f, 0.5f, 0}))), NearColor(orange));
  EXPECT_THAT(AtScreen(glm::vec2(cam->WorldToScreenPoint({-0.5f, 0.5f, 0}))), NearColor(Color(0, 0, 0.5f, 1)))
      << "the wall hides the label";
  // Scaled by 0.01, the label ends at x 1, so this point is beside it.
  EXPECT_THAT(AtScreen(glm::vec2(cam->WorldToScreenPoint({1.5f, 0.5f, 0}))), NearColor(RenderSettings::skyColor));
}

TEST_F(RenderTest, FogByDepthAndWhatItHides) {
  MakeCamera({0, 0, 0}, {0, 0, 1});
  RenderSettings::fog = true;
  RenderSettings::fogStartDistance = 10.f;
  RenderSettings::fogEndDistance = 20.f;
  RenderSettings::fogColor = Color(0.f, 0.f, 0.f, 1.f);
  // One wide wall from 5 m to 25 m ahead, left of the view: its near end is clear, its far end
  // fogged, whatever its few vertices are.
  Box("Wall", {-3.f, 0, 15.f}, {0.2f, 6.f, 20.f}, Unlit({1, 1, 1, 1}));
  Box("Halfway", {0.f, 0, 15.f}, glm::vec3(0.5f), Unlit({1, 1, 1, 1}));
  Box("Beyond", {2.f, 0, 40.f}, glm::vec3(1.f), Unlit({1, 1, 1, 1}));
  Draw();
  Camera* cam = Camera::main();
  // The camera sits at the origin and looks along +z, so a point's z is also its distance ahead.
  auto at = [&](glm::vec3 p) { return AtScreen(glm::vec2(cam->WorldToScreenPoint(p))); };
  EXPECT_THAT(at({-2.9f, 0, 6.f}), NearColor(Color(1, 1, 1, 1)));
  // The near face is at 15 - 0.25 = 14.75 m, so the fog takes 4.75 / 10 = 0.475 and leaves 0.525
  // of the white.
  EXPECT_THAT(at({0.f, 0, 14.75f}), NearColor(Color(0.525f, 0.525f, 0.525f, 1))) << "4.75 m into 10 m of fog";
  EXPECT_THAT(at({-2.9f, 0, 24.f}), NearColor(Color(0, 0, 0, 1)));
  // The wall runs on to 25 m, past the fog's end at 20, but starts at 5 and must still be drawn.
  // Only the box whose near face is at 39.5 m may go.
  EXPECT_EQ(Renderer::stats().objectsDrawn, 2) << "the box past the fog's end is left out";
}

// ---- the camera without drawing ------------------------------------------------------------

TEST_F(RenderTest, CameraMapsWorldAndScreen) {
  Camera* cam = MakeCamera({0, 1, -10}, {0, 1, 0});
  cam->fieldOfView = 90.f;
  struct Case {
    glm::vec3 world;
    glm::vec3 screen;  // pixels from the bottom-left, z the distance ahead
  };
  // With a 90° vertical field, a point 10 m ahead and 10 m up sits on the top edge.
  const Case cases[] = {
      {{0, 1, 0}, {kW / 2.f, kH / 2.f, 10}},
      {{0, 11, 0}, {kW / 2.f, kH, 10}},
      {{10.f * kW / kH, 1, 0}, {kW, kH / 2.f, 10}},
      {{0, 1, 10}, {kW / 2.f, kH / 2.f, 20}},
  };
  // Each point goes to the screen and back by two routes. In the third case 10 * 640 / 360 = 17.8
  // m to the side is half the view's width at 10 m, so it lands on the right edge.
  for (const Case& c : cases) {
    glm::vec3 s = cam->WorldToScreenPoint(c.world);
    EXPECT_NEAR(s.x, c.screen.x, 0.01f);
    EXPECT_NEAR(s.y, c.screen.y, 0.01f);
    EXPECT_NEAR(s.z, c.screen.z, 1e-3f);
    CameraRay ray = cam->ScreenPointToRay(glm::vec2(s));
    // Measured from the ray's own origin, so the check holds wherever along the line of sight the
    // ray starts. A dot product of 0.99999 allows about a quarter of a degree.
    glm::vec3 toPoint = glm::normalize(c.world - ray.origin);
    EXPECT_GT(glm::dot(ray.direction, toPoint), 0.99999f);
    // The z of s, the distance ahead, is what lets a screen point become one world point again.
    glm::vec3 back = cam->ScreenToWorldPoint(s);
    EXPECT_NEAR(glm::distance(back, c.world), 0.f, 1e-3f);
  }
  GameObject* other = GameObject::Create("Other");
  other->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), cam) << "the tagged camera is the main one";
  // A disabled camera no longer counts, even with the tag, so the untagged one takes over.
  cam->SetEnabled(false);
  EXPECT_EQ(Camera::main(), other->GetComponent<Camera>());
}

// ---- the app ---------------------------------------------------------------------------------

int RunGame(const std::string& args, std::string* output = nullptr) {
  // Error output is folded into the same pipe, so callers can search it for messages.
  std::string cmd = std::string(PELANGI_BINARY_DIR) + "/pelangi " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // The output is read to its end first: a child blocked on a full pipe would never exit, and
  // pclose waits for it.
  int status = pclose(p);
  if (output) *output = out;
  // An end by signal has no exit code and gives -1, as does a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RenderTest, AppWritesScreenshotOnlyWhenDrawing) {
  const std::string png = data_.path() + "/shot.png";
  std::string out;
  ASSERT_EQ(RunGame("--offscreen --size 320x180 --scene RenderDemo --frames 3 --data-dir " + data_.path() +
                    " --screenshot " + png,
                &out),
            0)
      << out;
  std::ifstream f(png, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
  Texture2D shot;
  ASSERT_TRUE(shot.LoadImage(bytes));
  EXPECT_EQ(shot.width(), 320);
  EXPECT_EQ(shot.height(), 180);
  EXPECT_THAT(shot.GetPixel(160, 2), ::testing::Not(NearColor(Color(0, 0, 0, 1)))) << "something is drawn";

  const std::string none = data_.path() + "/none.png";
  // Asking for a picture without drawing is a usage error: exit code 2, a message and no file.
  EXPECT_EQ(RunGame("--headless --frames 1 --data-dir " + data_.path() + " --screenshot " + none, &out), 2);
  EXPECT_NE(out.find("--headless draws nothing"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(none));
}

TEST_F(RenderTest, AppRenderScaleFromOptionOrStoredSetting) {
  std::string out;
  // Below the range, above it, not a number, a number with a tail, and a word that number parsers
  // accept but no range check should.
  for (const char* bad : {"0.1", "1.5", "x", "0.5x", "nan"}) {
    EXPECT_EQ(RunGame(std::string("--headless --frames 1 --render-scale ") + bad + " --data-dir " + data_.path(), &out), 2)
        << bad;
    EXPECT_NE(out.find("--render-scale needs a number from 0.25 to 1"), std::string::npos) << out;
  }
  const std::string base = "--offscreen --size 320x180 --scene RenderDemo --frames 2 --data-dir " + data_.path();
  EXPECT_EQ(RunGame(base + " --render-scale 0.5", &out), 0) << out;
  // Stored in the same data directory the next run reads. A bad option ends the app with code 2,
  // while a bad stored value only brings a warning and the fallback of 0.75.
  ASSERT_EQ(RunGame("settings --data-dir " + data_.path() + " set-float RenderScale 3", &out), 0) << out;
  EXPECT_EQ(RunGame(base, &out), 0) << out;
  EXPECT_NE(out.find("the stored RenderScale 3 is not from 0.25 to 1; drawing at 0.75"), std::string::npos) << out;
}

// At a render scale the world is drawn smaller and stretched over the screen, while the screen
// interface keeps every pixel: a one-pixel line stays one sharp pixel wide.
TEST_F(RenderTest, RenderScaleShrinksTheWorldButNotTheInterface) {
  MakeCamera({0, 0, -6}, {0, 0, 0});
  Box("Red", {0, 0, 0}, glm::vec3(2.f), Unlit({1, 0, 0, 1}));
  UiDrawList list;
  // Covers exactly pixel column 101. Drawn at half size it would fall into column 50 and spread
  // over 100 and 101 when stretched, which the samples on both sides would show.
  list.vertices = {{{101, 0}, {0, 0}, {0, 0, 1, 1}}, {{102, 0}, {1, 0}, {0, 0, 1, 1}},
                   {{102, kH}, {1, 1}, {0, 0, 1, 1}}, {{101, kH}, {0, 1}, {0, 0, 1, 1}}};
  list.indices = {0, 1, 2, 0, 2, 3};
  UiDrawCmd cmd;
  cmd.indexCount = 6;
  list.cmds.push_back(cmd);
  UiBridge::SetDrawSource([&](std::vector<const UiDrawList*>& out) { out.push_back(&list); });

  Renderer::SetRenderScale(0.5f);
  Draw();
  EXPECT_EQ(Renderer::stats().worldWidth, kW / 2);
  EXPECT_EQ(Renderer::stats().worldHeight, kH / 2);
  EXPECT_THAT(At(kW / 2, kH / 2), NearColor(Color(1, 0, 0, 1)));
  EXPECT_THAT(At(kW - 5, 5), NearColor(RenderSettings::skyColor));
  EXPECT_THAT(At(101, 40), NearColor(Color(0, 0, 1, 1)));
  EXPECT_THAT(At(100, 40), NearColor(RenderSettings::skyColor));
  EXPECT_THAT(At(102, 40), NearColor(RenderSettings::skyColor));

  // The scale holds from one draw to the next until it is set again.
  Renderer::SetRenderScale(1.f);
  Draw();
  EXPECT_EQ(Renderer::stats().worldWidth, kW);
  EXPECT_THAT(At(kW / 2, kH / 2), NearColor(Color(1, 0, 0, 1)));
}

TEST_F(RenderTest, RenderScaleIsKeptInRange) {
  // Finite values are clamped to the nearer end, but NaN and minus infinity give full scale; a
  // plain clamp would turn minus infinity into the minimum.
  const std::pair<float, float> cases[] = {
      {0.75f, 0.75f}, {1.f, 1.f}, {0.1f, Renderer::kMinRenderScale}, {0.f, Renderer::kMinRenderScale},
      {2.f, 1.f}, {std::nanf(""), 1.f}, {-INFINITY, 1.f}};
  for (auto [asked, kept] : cases) {
    Renderer::SetRenderScale(asked);
    EXPECT_EQ(Renderer::renderScale(), kept) << asked;
  }
}

}  // namespace
}  // namespace pelangi
