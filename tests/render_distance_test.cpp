// What the camera's distance changes in drawing: renderers kept to a range of distances, a near
// and a far version that swap at one distance (never both, never neither), a coarser stand-in
// mesh from a distance on, and stand-ins drawn into the shadow map only. Offscreen OpenGL. (The
// fixture is named with the other drawing suites, which the checked build runs with leak
// checking off.)
#include <gtest/gtest.h>

#include "content/assets/meshes.h"
#include "platform/engine.h"
#include "tests/support/offscreen.h"

namespace pelangi {
namespace {

class RenderTest : public testing::OffscreenTest<160, 90> {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    GameObject* cam = GameObject::Create("Main Camera");
    cam->tag = "MainCamera";
    cam->transform()->SetPosition({0.f, 2.f, 0.f});
    cam->AddComponent<Camera>()->farClipPlane = 1000.f;  // looking along +z
    camera_ = cam->transform();
    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->SetEulerAngles({60.f, 0.f, 0.f});
    sun->AddComponent<Light>();
  }
  // A unit box (12 triangles) or a sphere (more) at z metres ahead; its box's near face is
  // half a metre closer.
  MeshRenderer* Thing(float z, bool sphere = false) {
    GameObject* go = GameObject::Create("Thing");
    go->transform()->SetPosition({0.f, 2.f, z});
    auto* r = go->AddComponent<MeshRenderer>();
    r->mesh = sphere ? content::Sphere(0.5f, 8, 5) : content::Box();
    r->sharedMaterial = std::make_shared<Material>();
    return r;
  }
  // The camera `metres` from the things' near faces at z.
  void StandBack(float z, float metres) { camera_->SetPosition({0.f, 2.f, z - 0.5f - metres}); }

  Transform* camera_ = nullptr;
};

TEST_F(RenderTest, DistanceRangesAndStandIns) {
  MeshRenderer* near = Thing(50.f, true);
  MeshRenderer* far = Thing(50.f);
  near->visibleTo = far->visibleFrom = 40.f;
  MeshRenderer* standIn = Thing(50.f, true);
  standIn->transform()->SetPosition({1.5f, 2.f, 50.f});  // the same distance: the near face at z 49.5
  standIn->distantMesh = content::Box();
  standIn->distantFrom = 40.f;
  const int64_t sphere = int64_t(near->mesh->triangleCount()), box = 12;
  struct Case {
    float metres;
    int64_t triangles;  // near or far, and the stand-in or its mesh
  } cases[] = {{10.f, sphere + sphere}, {39.9f, sphere + sphere}, {40.1f, box + box}, {300.f, box + box}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metres);
    StandBack(50.f, c.metres);
    Draw();
    EXPECT_EQ(Renderer::stats().objectsDrawn, 2);
    EXPECT_EQ(Renderer::stats().triangles, c.triangles);
  }
  // A near version smaller than the far one, off to its side: measured to one shared box, they
  // still swap at one distance.
  near->mesh = content::Sphere(0.1f, 8, 5);
  near->transform()->SetPosition({0.f, 2.f, 50.4f});
  far->transform()->SetLocalScale({4.f, 1.f, 1.f});
  Bounds shared;
  shared.min = {-2.f, 1.5f, 49.5f};
  shared.max = {2.f, 2.5f, 50.5f};
  near->distanceBox = far->distanceBox = shared;
  for (float metres : {39.9f, 40.1f}) {
    SCOPED_TRACE(metres);
    StandBack(50.f, metres);
    Draw();
    EXPECT_EQ(Renderer::stats().objectsDrawn, 2);
  }

  // A range with an end: gone past it, and again before its start.
  far->visibleTo = 100.f;
  StandBack(50.f, 150.f);
  Draw();
  EXPECT_EQ(Renderer::stats().objectsDrawn, 1) << "the stand-in's renderer only";
}

TEST_F(RenderTest, ShadowOnlyRenderersCastButAreNotSeen) {
  MeshRenderer* seen = Thing(10.f);
  seen->castShadows = false;
  MeshRenderer* caster = Thing(10.f, true);
  caster->shadowsOnly = true;
  Draw();
  EXPECT_EQ(Renderer::stats().objectsDrawn, 1);
  EXPECT_EQ(Renderer::stats().triangles, 12);
  EXPECT_EQ(Renderer::stats().shadowTriangles % int64_t(caster->mesh->triangleCount()), 0);
  EXPECT_GT(Renderer::stats().shadowTriangles, 0) << "it casts, into each shadow map it falls in";
}

}  // namespace
}  // namespace pelangi
