// The sky behind cameras: a gradient from the horizon up, with clouds, and none for a camera that
// clears to its own colour. Offscreen OpenGL, no display needed.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "tests/support/offscreen.h"

namespace pelangi {
namespace {

class SkyRenderTest : public testing::OffscreenTest<320, 240> {
 protected:
  // The mean colour of a band of rows.
  glm::vec3 Band(int y0, int y1) const {
    glm::vec3 sum(0.f);
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < kW; ++x) sum += glm::vec3(At(x, y));
    return sum / float((y1 - y0) * kW);
  }
};

TEST_F(SkyRenderTest, GradientFromTheHorizonUpCloudsAndCamerasWithTheirOwnColour) {
  GameObject* go = GameObject::Create("Main Camera");
  go->tag = "MainCamera";
  go->transform()->SetPosition({0.f, 2.f, 0.f});
  go->transform()->SetEulerAngles({-20.f, 0.f, 0.f});  // looking up: the horizon at row 200 of 240
  Camera* cam = go->AddComponent<Camera>();
  RenderSettings::skyColor = Color(0.1f, 0.3f, 0.9f, 1.f);
  RenderSettings::fog = true;
  RenderSettings::fogColor = Color(0.9f, 0.9f, 0.8f, 1.f);

  struct Case {
    const char* what;
    bool gradient;
    float cover;
    Color clear;
  } cases[] = {
      {"clear colour only", false, 0.f, Color(0.f)},
      {"gradient", true, 0.f, Color(0.f)},
      {"gradient and clouds", true, 1.f, Color(0.f)},
      {"a camera with its own colour", true, 1.f, Color(0.2f, 0.6f, 0.2f, 1.f)},
  };
  glm::vec3 clearTop(0.f);
  for (const Case& c : cases) {
    RenderSettings::skyGradient = c.gradient;
    RenderSettings::cloudCover = c.cover;
    cam->clearColor = c.clear;
    Draw();
    const glm::vec3 top = Band(0, 20), low = Band(197, 203);
    SCOPED_TRACE(c.what);
    if (c.clear.a > 0.f) {
      EXPECT_NEAR(top.g, 0.6f, 0.02f);
      EXPECT_NEAR(low.g, 0.6f, 0.02f);
    } else if (!c.gradient) {
      EXPECT_NEAR(glm::distance(top, low), 0.f, 0.02f) << "one flat colour";
      EXPECT_NEAR(top.r, 0.9f, 0.02f) << "the fog";
    } else if (c.cover == 0.f) {
      EXPECT_LT(top.r, 0.4f) << "deep blue overhead";
      EXPECT_GT(top.b, 0.75f);
      EXPECT_NEAR(low.r, 0.9f, 0.05f) << "the fog colour at the horizon";
      clearTop = top;
    } else {
      EXPECT_GT(top.r, clearTop.r + 0.1f) << "white clouds overhead";
    }
  }
}

}  // namespace
}  // namespace pelangi
