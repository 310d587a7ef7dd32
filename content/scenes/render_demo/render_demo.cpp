/*
 * Builds a small outdoor stage from coloured boxes and registers its builder with the scene
 * manager under "RenderDemo". The builder first sets the global render settings, then places the
 * sun, the camera, the boxes and a canvas with two buttons. DemoBox supplies the shapes, Flat the
 * colours, and Block joins the two into a scene object. One button flips the sun's shadows, the
 * other the global fog flag.
 */
#include "content/scenes/render_demo/render_demo.h"

#include "platform/engine.h"

namespace pelangi::content {

std::shared_ptr<Mesh> DemoBox(const glm::vec3& size) {
  auto m = std::make_shared<Mesh>();
  m->name = "DemoBox";
  const glm::vec3 h = size * 0.5f;
  // Each face: its normal n and an in-plane axis v; u = cross(n, v) makes cross(v, u) == n, so
  // the corners (-u-v), (-u+v), (+u+v), (+u-v) wind outward.
  struct Face {
    glm::vec3 n, v;
  };
  // Each v is a unit axis at right angles to its n; a parallel one would make u zero and collapse
  // the face to a line.
  const Face faces[6] = {
      {{1, 0, 0}, {0, 1, 0}}, {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}},
      {{0, -1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}},
  };
  for (const Face& f : faces) {
    const glm::vec3 u = glm::cross(f.n, f.v);
    uint32_t base = uint32_t(m->positions.size());
    const glm::vec2 corners[4] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (const glm::vec2& c : corners) {
      // The product is per component: for the road's size {6, 0.02, 120}, h is {3, 0.01, 60}, and
      // the first corner of the +X face, (1, -1, -1), becomes (3, -0.01, -60).
      m->positions.push_back((f.n + u * c.x + f.v * c.y) * h);
      m->normals.push_back(f.n);
      m->uvs.push_back(c * 0.5f + 0.5f);
    }
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m->indices.push_back(base + i);
  }
  m->RecalculateBounds();
  return m;
}

namespace {

std::shared_ptr<Material> Flat(const char* name, Color c) {
  auto m = std::make_shared<Material>();
  m->name = name;
  m->color = c;
  return m;
}

GameObject* Block(const char* name, const std::shared_ptr<Mesh>& mesh, const std::shared_ptr<Material>& mat,
                  glm::vec3 pos, float yaw = 0.f) {
  GameObject* go = GameObject::Create(name);
  go->transform()->SetPosition(pos);
  go->transform()->SetEulerAngles({0.f, yaw, 0.f});
  auto* r = go->AddComponent<MeshRenderer>();
  r->mesh = mesh;
  r->sharedMaterial = mat;
  return go;
}

void BuildRenderDemo() {
  RenderSettings::Reset();
  RenderSettings::fog = true;
  RenderSettings::fogStartDistance = 40.f;
  RenderSettings::fogEndDistance = 160.f;
  RenderSettings::fogColor = RenderSettings::skyColor;

  GameObject* sun = GameObject::Create("Sun");
  sun->transform()->SetEulerAngles({50.f, -30.f, 0.f});
  Light* light = sun->AddComponent<Light>();

  GameObject* cam = GameObject::Create("Main Camera");
  cam->tag = "MainCamera";
  cam->transform()->SetPosition({0.f, 9.f, -18.f});
  cam->transform()->LookAt({0.f, 1.f, 2.f});
  cam->AddComponent<Camera>()->fieldOfView = 55.f;

  auto ground = DemoBox({120.f, 0.2f, 120.f});
  // Meshes are centred on their origin, so the 0.2 thick ground sits at -0.1 to put its top at y =
  // 0, and whatever stands on it is placed at half its own height.
  Block("Ground", ground, Flat("Grass", {0.45f, 0.62f, 0.36f, 1.f}), {0.f, -0.1f, 0.f})
      ->GetComponent<MeshRenderer>()->castShadows = false;
  auto road = DemoBox({6.f, 0.02f, 120.f});
  Block("Road", road, Flat("Asphalt", {0.3f, 0.3f, 0.32f, 1.f}), {0.f, 0.01f, 0.f});

  auto unit = DemoBox(glm::vec3(2.f));
  auto red = Flat("Red", {0.86f, 0.2f, 0.18f, 1.f});
  auto blue = Flat("Blue", {0.2f, 0.4f, 0.85f, 1.f});
  auto yellow = Flat("Yellow", {0.95f, 0.8f, 0.2f, 1.f});
  Block("RedBox", unit, red, {-5.f, 1.f, 2.f}, 20.f);
  Block("BlueBox", unit, blue, {5.f, 1.f, 4.f}, -15.f);
  Block("YellowBox", unit, yellow, {0.f, 1.f, 8.f}, 45.f);
  auto tower = DemoBox({3.f, 10.f, 3.f});
  Block("Tower", tower, Flat("Plaster", {0.92f, 0.9f, 0.85f, 1.f}), {-9.f, 5.f, 14.f});
  // A row of houses down the street, to show fog and culling.
  auto house = DemoBox({5.f, 4.f, 6.f});
  auto walls = Flat("Walls", {0.85f, 0.72f, 0.6f, 1.f});
  for (int i = 0; i < 12; ++i) {
    // All the houses share one mesh and material. They run from z = 24 to 134, which is 42 to 152
    // ahead of the camera at z = -18, so the row spans nearly the whole fog range of 40 to 160.
    Block("House", house, walls, {-10.f, 2.f, 24.f + i * 10.f});
    Block("House", house, walls, {10.f, 2.f, 24.f + i * 10.f});
  }
  auto glass = Flat("Glass", {0.6f, 0.85f, 1.f, 0.45f});
  // Flat sets only a name and a colour, so the flag is set here beside the 0.45 alpha.
  glass->transparent = true;
  Block("GlassPane", DemoBox({4.f, 3.f, 0.1f}), glass, {2.f, 1.5f, -2.f});

  // Two switches, so that a look at the stage shows the interface over the world too.
  GameObject* canvas = Widgets::CreateCanvas("DemoCanvas");
  Text* title = Widgets::CreateText("Title", canvas->transform(), "RenderDemo", 32, TextAnchor::UpperLeft,
                                    Color(1.f));
  title->rectTransform()->SetRect({0.f, 1.f}, {20.f, -20.f}, {400.f, 50.f}, {0.f, 1.f});
  Button* shadows = Widgets::CreateButton("ToggleShadows", canvas->transform(), "Shadows",
                                          Color(0.98f, 0.78f, 0.2f, 1.f));
  shadows->rectTransform()->SetRect({1.f, 1.f}, {-20.f, -20.f}, {200.f, 64.f}, {1.f, 1.f});
  Ref<Light> sunRef(light);
  // The listener keeps a Ref and tests it on each click, so a null light makes the click do
  // nothing.
  shadows->onClick.AddListener([sunRef] {
    if (Light* l = sunRef.get()) l->shadows = !l->shadows;
  });
  Button* fog = Widgets::CreateButton("ToggleFog", canvas->transform(), "Fog", Color(0.6f, 0.85f, 1.f, 1.f));
  // The first button ends 84 below the top edge (20 + 64), so -100 leaves a gap of 16.
  fog->rectTransform()->SetRect({1.f, 1.f}, {-20.f, -100.f}, {200.f, 64.f}, {1.f, 1.f});
  fog->onClick.AddListener([] { RenderSettings::fog = !RenderSettings::fog; });
}

}  // namespace

void RegisterRenderDemo() { SceneManager::Register("RenderDemo", BuildRenderDemo); }

}  // namespace pelangi::content
