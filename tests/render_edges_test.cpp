// Edges in the drawn world: the smoothing of the stair steps along slanted edges (the stretch's
// filter and multisampling) and the soft edge of close shadows. Offscreen OpenGL, no display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "content/scenes/play/town_kit.h"
#include "content/scenes/render_demo/render_demo.h"
#include "platform/engine.h"
#include "tests/support/fixture.h"
#include "tests/support/offscreen.h"

namespace pelangi {
namespace {

constexpr int kW = 640, kH = 360;

float Luma(const Color& c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

class RenderEdgesTest : public testing::OffscreenTest<kW, kH> {
 protected:
  void TearDown() override {
    Renderer::SetAntiAliasing(Renderer::kDefaultAntiAliasing);
    Renderer::SetSoftShadows(true);
    OffscreenTest::TearDown();
  }
  std::vector<float> Lumas() const {
    std::vector<float> l(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) l[size_t(y) * kW + x] = Luma(At(x, y));
    return l;
  }
};

// A white board turned 20 degrees about the view axis over black: drawn plainly it has two
// colours only, with stair steps along its edges. Each smoothing puts in-between values along
// the edges, in most rows that cross one, and leaves every pixel away from them as it was.
TEST_F(RenderEdgesTest, SmoothingBlendsSlantedEdgesAndLeavesTheRestAlone) {
  Camera* cam = MakeCamera({0, 0, -6}, {0, 0, 0});
  cam->clearColor = Color(0.f, 0.f, 0.f, 1.f);
  auto white = std::make_shared<Material>();
  white->unlit = true;
  MeshRenderer* board = Box("Board", {0, 0, 0}, {3.f, 2.f, 0.1f}, white);
  board->transform()->SetEulerAngles({0.f, 0.f, 20.f});
  Renderer::SetRenderScale(1.f);

  Renderer::SetAntiAliasing(AntiAliasing::Off);
  Draw();
  const std::vector<float> plain = Lumas();
  auto between = [](float l) { return l > 0.1f && l < 0.9f; };
  ASSERT_EQ(std::count_if(plain.begin(), plain.end(), between), 0) << "the plain picture has two colours";
  // Rows that cross an edge of the board, and pixels at least 3 px from any edge.
  std::vector<bool> crosses(kH, false), edge(plain.size(), false);
  for (int y = 0; y < kH; ++y)
    for (int x = 1; x < kW; ++x)
      if (std::fabs(plain[size_t(y) * kW + x] - plain[size_t(y) * kW + x - 1]) > 0.5f) {
        crosses[size_t(y)] = true;
        for (int dy = -3; dy <= 3; ++dy)
          for (int dx = -4; dx <= 3; ++dx) {
            const int ex = x + dx, ey = y + dy;
            if (ex >= 0 && ex < kW && ey >= 0 && ey < kH) edge[size_t(ey) * kW + ex] = true;
          }
      }
  for (int y = 1; y < kH; ++y)  // the top and bottom edges show as steps between rows
    for (int x = 0; x < kW; ++x)
      if (std::fabs(plain[size_t(y) * kW + x] - plain[size_t(y - 1) * kW + x]) > 0.5f)
        for (int dy = -3; dy <= 3; ++dy)
          for (int dx = -3; dx <= 3; ++dx) {
            const int ex = x + dx, ey = y + dy;
            if (ex >= 0 && ex < kW && ey >= 0 && ey < kH) edge[size_t(ey) * kW + ex] = true;
          }
  const int crossing = int(std::count(crosses.begin(), crosses.end(), true));
  ASSERT_GT(crossing, kH / 3);

  for (AntiAliasing mode : {AntiAliasing::Filter, AntiAliasing::Msaa2x, AntiAliasing::Msaa4x}) {
    SCOPED_TRACE(AntiAliasingName(mode));
    Renderer::SetAntiAliasing(mode);
    Draw();
    const std::vector<float> smooth = Lumas();
    int rowsBlended = 0;
    for (int y = 0; y < kH; ++y) {
      if (!crosses[size_t(y)]) continue;
      int n = 0;
      for (int x = 0; x < kW; ++x) n += between(smooth[size_t(y) * kW + x]) ? 1 : 0;
      rowsBlended += n > 0 ? 1 : 0;
    }
    EXPECT_GT(rowsBlended, crossing * 8 / 10) << "rows with in-between values along an edge";
    float worst = 0.f;
    for (size_t i = 0; i < plain.size(); ++i)
      if (!edge[i]) worst = std::max(worst, std::fabs(smooth[i] - plain[i]));
    EXPECT_LT(worst, 0.02f) << "away from the edges the picture changed by " << worst;
  }
}

// The sun straight down past a slab's straight edge onto white ground, seen from close by: the
// share of each row between shade and light (a tenth to nine tenths of the way) is the edge's
// width on screen. Soft shadows widen it well past the sampler's own 2x2 filter.
TEST_F(RenderEdgesTest, CloseShadowsHaveASofterEdge) {
  ShadowEdgeScene();
  Renderer::SetRenderScale(1.f);
  Renderer::SetAntiAliasing(AntiAliasing::Off);

  auto width = [&] {
    Draw();
    float lo = 1.f, hi = 0.f;
    for (int x = 0; x < kW; ++x) {
      lo = std::min(lo, Luma(At(x, kH / 2)));
      hi = std::max(hi, Luma(At(x, kH / 2)));
    }
    EXPECT_GT(hi - lo, 0.3f) << "no shadow edge in view";
    int n = 0, rows = 0;
    for (int y = kH / 6; y < kH * 5 / 6; ++y, ++rows)
      for (int x = 0; x < kW; ++x) {
        const float t = (Luma(At(x, y)) - lo) / std::max(hi - lo, 1e-3f);
        n += t > 0.1f && t < 0.9f ? 1 : 0;
      }
    return float(n) / float(rows);
  };
  Renderer::SetSoftShadows(false);
  const float hard = width();
  Renderer::SetSoftShadows(true);
  const float soft = width();
  EXPECT_GT(hard, 0.5f);
  EXPECT_GT(soft, 2.f) << "a soft edge of a few pixels";
  EXPECT_GT(soft, 2.f * hard) << "soft " << soft << " px, hard " << hard << " px";
}

// Two buildings of the town kit on plain ground, seen from above: the ground right beside a wall
// is darker than the ground 3 m out, which is as bright as open ground, and the shade of both
// buildings is one object (one draw for the tile) that casts no shadow.
TEST_F(RenderEdgesTest, GroundDarkensAlongBuildingBases) {
  GameObject* root = GameObject::Create("Town");
  content::town::Builder b(root);
  b.Flat({10.f, -0.25f, 10.f}, {60.f, 0.5f, 60.f}, Color(0.8f, 0.8f, 0.8f, 1.f));
  b.Block({10.f, 0.f, 10.f}, {6.f, 3.f, 6.f}, Color(0.5f, 0.5f, 0.9f, 1.f), 0.f, true);
  b.Block({30.f, 0.f, 10.f}, {6.f, 3.f, 6.f}, Color(0.5f, 0.5f, 0.9f, 1.f), 30.f, true);
  b.Block({20.f, 0.f, 25.f}, {0.2f, 1.4f, 8.f}, Color(0.5f, 0.5f, 0.9f, 1.f), 0.f, true);  // a fence: none
  b.Finish();
  int shades = 0;
  for (MeshRenderer* r : FindObjectsOfType<MeshRenderer>())
    if (r->sharedMaterial == content::ContactShadeMaterial()) {
      ++shades;
      EXPECT_FALSE(r->castShadows);
      EXPECT_EQ(r->gameObject()->name, "Tile_0_0_Contact");
    }
  EXPECT_EQ(shades, 1);

  Camera* cam = MakeCamera({10.f, 30.f, 9.f}, {10.f, 0.f, 10.f});
  Renderer::SetRenderScale(1.f);
  Draw();
  auto ground = [&](glm::vec3 p) {
    const glm::vec3 s = cam->WorldToScreenPoint(p);
    return Luma(At(int(s.x), kH - 1 - int(s.y)));
  };
  // Beside the building's east, south and west walls, and 3 m out from them.
  for (glm::vec3 out : {glm::vec3(1, 0, 0), glm::vec3(0, 0, -1), glm::vec3(-1, 0, 0)}) {
    const glm::vec3 wall = glm::vec3(10.f, 0.f, 10.f) + out * 3.f;
    const float beside = ground(wall + out * 0.1f), away = ground(wall + out * 3.f);
    EXPECT_LT(beside, away * 0.85f) << "beside the wall " << beside << ", 3 m out " << away;
    EXPECT_NEAR(away, ground({10.f, 0.f, 20.f}), 0.02f) << "3 m out the ground is as open ground";
  }
}

// The app's choice of smoothing: the option for one run, else the stored setting, and a clear
// word for a value it does not know.
TEST_F(RenderEdgesTest, AppAntiAliasingFromOptionOrStoredSetting) {
  testing::TempDir data;
  const std::string bin = std::string(PELANGI_BINARY_DIR) + "/pelangi ";
  int rc = 0;
  std::string out = testing::RunCommand(bin + "--headless --frames 1 --anti-aliasing msaa8 --data-dir " + data.path() + " 2>&1", &rc);
  EXPECT_EQ(rc, 2);
  EXPECT_NE(out.find("--anti-aliasing needs off, filter, msaa2 or msaa4, not 'msaa8'"), std::string::npos) << out;
  const std::string base = bin + "--offscreen --size 320x180 --scene RenderDemo --frames 2 --data-dir " + data.path();
  for (const char* mode : {"off", "filter", "msaa2", "msaa4"}) {
    out = testing::RunCommand(base + " --anti-aliasing " + mode + " 2>&1", &rc);
    EXPECT_EQ(rc, 0) << mode << ": " << out;
    EXPECT_EQ(out.find("cannot draw"), std::string::npos) << mode << ": " << out;
  }
  testing::RunCommand(bin + "settings --data-dir " + data.path() + " set-string AntiAliasing blur", &rc);
  ASSERT_EQ(rc, 0);
  out = testing::RunCommand(base + " 2>&1", &rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("the stored AntiAliasing 'blur' is not off, filter, msaa2 or msaa4; using off"), std::string::npos)
      << out;
}

}  // namespace
}  // namespace pelangi
