// The sky behind cameras: a gradient from the horizon up, with clouds, and none for a camera that
// clears to its own colour. Offscreen OpenGL, no display needed.
#include <gtest/gtest.h>

#include "content/scenes/render_demo/render_demo.h"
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

// The sky fills only what the opaque world leaves, and leaves the world as it is: every pixel of
// a lit scene with fog and clouds is either the world's (as drawn over a plain backdrop) or the
// sky's (as drawn with no world at all), never a mix and never the backdrop.
TEST_F(SkyRenderTest, TheSkyFillsWhatTheWorldLeavesAndChangesNothingElse) {
  GameObject* go = GameObject::Create("Main Camera");
  go->tag = "MainCamera";
  go->transform()->SetPosition({0.f, 2.f, -8.f});
  go->transform()->SetEulerAngles({-12.f, 0.f, 0.f});
  Camera* cam = go->AddComponent<Camera>();
  GameObject* sun = GameObject::Create("Sun");
  sun->transform()->SetEulerAngles({50.f, 30.f, 0.f});
  sun->AddComponent<Light>();
  auto grey = std::make_shared<Material>();
  grey->color = Color(0.7f, 0.6f, 0.5f, 1.f);
  std::vector<GameObject*> boxes;
  for (int i = 0; i < 4; ++i) {
    GameObject* b = GameObject::Create("Box");
    b->transform()->SetPosition({-4.5f + 3.f * float(i), 0.5f * float(i), 2.f * float(i)});
    b->transform()->SetEulerAngles({0.f, 25.f * float(i), 0.f});
    auto* r = b->AddComponent<MeshRenderer>();
    r->mesh = content::DemoBox(glm::vec3(1.5f, 1.f + float(i), 1.5f));
    r->sharedMaterial = grey;
    boxes.push_back(b);
  }
  RenderSettings::fog = true;
  RenderSettings::fogColor = Color(0.85f, 0.88f, 0.9f, 1.f);
  RenderSettings::fogStartDistance = 5.f;
  RenderSettings::fogEndDistance = 80.f;
  RenderSettings::cloudCover = 0.8f;

  RenderSettings::skyGradient = true;
  Draw();
  const std::vector<uint8_t> scene = pixels_;
  // The world alone, over a backdrop the sky never has (a camera with a colour of its own
  // gets no sky; the fog on the boxes stays as it was).
  cam->clearColor = Color(1.f, 0.f, 1.f, 1.f);
  Draw();
  const std::vector<uint8_t> world = pixels_;
  // The sky alone.
  cam->clearColor = Color(0.f, 0.f, 0.f, 0.f);
  for (GameObject* b : boxes) b->SetActive(false);
  Draw();
  const std::vector<uint8_t> sky = pixels_;

  int worldPixels = 0, skyPixels = 0, wrong = 0;
  for (size_t i = 0; i < scene.size(); i += 4) {
    const bool backdrop = world[i] == 255 && world[i + 1] == 0 && world[i + 2] == 255;
    const std::vector<uint8_t>& want = backdrop ? sky : world;
    (backdrop ? skyPixels : worldPixels)++;
    for (size_t c = 0; c < 3; ++c)
      if (std::abs(int(scene[i + c]) - int(want[i + c])) > 1) {
        ++wrong;
        break;
      }
  }
  EXPECT_GT(worldPixels, kW * kH / 10) << "the boxes cover part of the view";
  EXPECT_GT(skyPixels, kW * kH / 4) << "and the sky the rest";
  EXPECT_EQ(wrong, 0) << "pixels that are neither the world's nor the sky's";
}

}  // namespace
}  // namespace pelangi
