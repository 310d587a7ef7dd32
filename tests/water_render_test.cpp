// The sea's shading (materials marked water): the surface moves with time and nothing else does,
// it mirrors the sky more toward the horizon, and it foams where the mesh's vertex alpha asks.
// Offscreen OpenGL, no display needed.
#include <gtest/gtest.h>

#include "content/assets/meshes.h"
#include "content/scenes/render_demo/render_demo.h"
#include "platform/engine.h"
#include "tests/support/offscreen.h"

namespace pelangi {
namespace {

float Luma(const Color& c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

class WaterRenderTest : public testing::OffscreenTest<320, 240> {
 protected:
  // The camera looks 12 degrees down with a 60-degree view: tan 12 / tan 30 of the half height up.
  static constexpr int kHorizonRow = kH / 2 - 44;

  void SetUp() override {
    OffscreenTest::SetUp();
    GameObject* go = GameObject::Create("Main Camera");
    go->tag = "MainCamera";
    go->transform()->SetPosition({0.f, 3.f, -20.f});
    go->transform()->SetEulerAngles({12.f, 0.f, 0.f});  // looking a little down over the sea
    go->AddComponent<Camera>()->farClipPlane = 2000.f;
    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->SetEulerAngles({50.f, 30.f, 0.f});
    sun->AddComponent<Light>();
    RenderSettings::skyColor = Color(0.75f, 0.85f, 0.95f, 1.f);
  }
  // A sea of 800 m square round the origin, in 1 m cells near the camera; foam (vertex alpha 0)
  // where foamAt says.
  GameObject* Sea(bool water, bool (*foamAt)(float x, float z) = nullptr) {
    auto mesh = content::Plane({800.f, 800.f}, 400, 400);
    mesh->colors.assign(mesh->positions.size(), Color(1.f));
    if (foamAt)
      for (size_t i = 0; i < mesh->positions.size(); ++i)
        if (foamAt(mesh->positions[i].x, mesh->positions[i].z)) mesh->colors[i].a = 0.f;
    auto m = std::make_shared<Material>();
    m->color = Color(0.1f, 0.35f, 0.55f, 1.f);
    m->water = water;
    GameObject* go = GameObject::Create("Sea");
    auto* r = go->AddComponent<MeshRenderer>();
    r->mesh = mesh;
    r->sharedMaterial = m;
    r->castShadows = false;
    return go;
  }
  float MeanLuma(int y0, int y1, int x0 = 0, int x1 = kW) const {
    float sum = 0.f;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) sum += Luma(At(x, y));
    return sum / float((y1 - y0) * (x1 - x0));
  }
};

// Two frames half a second apart differ where the sea is and nowhere else; two boxes above it,
// one drawn before the sea and one after, come out exactly as they do with no sea at all.
TEST_F(WaterRenderTest, TheSeaMovesAndNothingElseChanges) {
  auto grey = std::make_shared<Material>();
  grey->color = Color(0.7f, 0.6f, 0.5f, 1.f);
  for (glm::vec3 at : {glm::vec3(-3.f, 2.5f, -12.f), glm::vec3(8.f, 6.f, 30.f)}) {
    GameObject* b = GameObject::Create("Box");
    b->transform()->SetPosition(at);
    auto* r = b->AddComponent<MeshRenderer>();
    r->mesh = content::DemoBox(glm::vec3(2.f));
    r->sharedMaterial = grey;
  }
  Draw();
  const std::vector<uint8_t> noSea = pixels_;
  Sea(true);
  Draw();
  const std::vector<uint8_t> first = pixels_;
  for (int i = 0; i < 30; ++i) Engine::StepFrame(1.f / 60.f);
  Draw();
  const std::vector<uint8_t>& second = pixels_;

  // Above the horizon there is sky (or a box); below it sea (or a box).
  const uint8_t* sky = &noSea[0];  // the top-left corner: nothing there but the clear colour
  int seaPixels = 0, moved = 0, boxPixels = 0, boxChanged = 0;
  for (size_t i = 0; i < noSea.size(); i += 4) {
    const int row = int(i / 4) / kW;
    const bool box = noSea[i] != sky[0] || noSea[i + 1] != sky[1] || noSea[i + 2] != sky[2];
    const bool changed = first[i] != second[i] || first[i + 1] != second[i + 1] || first[i + 2] != second[i + 2];
    if (box) {
      ++boxPixels;
      boxChanged += first[i] != noSea[i] || first[i + 1] != noSea[i + 1] || first[i + 2] != noSea[i + 2] || changed;
    } else if (row > kHorizonRow + 2) {
      ++seaPixels;
      moved += changed;
    } else if (row < kHorizonRow - 2) {
      EXPECT_FALSE(changed) << "a sky pixel changed at " << i / 4;
    }
  }
  EXPECT_GT(seaPixels, kW * kH / 3) << "the sea fills the lower part of the view";
  EXPECT_GT(moved, seaPixels / 2) << "and most of it moves";
  EXPECT_GT(boxPixels, 200);
  EXPECT_EQ(boxChanged, 0) << "box pixels that the sea changed";
}

// Looking down at it near the camera the sea shows its own deep colour; toward the horizon it
// mirrors the (lighter) sky. A plain material of the same colour is as dark far as near.
TEST_F(WaterRenderTest, TheSeaMirrorsTheSkyTowardTheHorizon) {
  GameObject* sea = Sea(true);
  Draw();
  const int horizon = kHorizonRow;
  const float far = MeanLuma(horizon + 4, horizon + 14), near = MeanLuma(kH - 30, kH);
  EXPECT_GT(far, near + 0.15f) << "lighter toward the horizon";
  sea->GetComponent<MeshRenderer>()->sharedMaterial->water = false;
  Draw();
  EXPECT_NEAR(MeanLuma(horizon + 4, horizon + 14), MeanLuma(kH - 30, kH), 0.05f);
}

// Foam where the vertex alpha is 0 (the left half of the sea), none where it is 1.
TEST_F(WaterRenderTest, FoamWhereTheMeshPaintsIt) {
  Sea(true, [](float x, float) { return x < 0.f; });
  Draw();
  const float foam = MeanLuma(kH - 60, kH, 0, kW / 2 - 20), clear = MeanLuma(kH - 60, kH, kW / 2 + 20, kW);
  EXPECT_GT(foam, 0.75f) << "white foam on the left";
  EXPECT_LT(clear, 0.5f) << "blue water on the right";
}

}  // namespace
}  // namespace pelangi
