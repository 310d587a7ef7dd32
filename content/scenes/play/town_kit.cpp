#include "content/scenes/play/town_kit.h"

#include "content/assets/textures.h"

namespace pelangi::content::town {

// A sign: text drawn into a texture on a thin board, facing along yaw.
void Sign(Transform* parent, const std::string& name, const std::string& text,
          const glm::vec3& centre, float width, float yaw, const Color& ink, const Color& board) {
  auto tex = TextTexture(text, 64, ink, board, 10);
  const float aspect = tex->height() > 0 ? float(tex->width()) / float(tex->height()) : 4.f;
  GameObject* go = GameObject::Create(name, parent);
  auto* mr = go->AddComponent<MeshRenderer>();
  mr->mesh = Plane({1.f, 1.f});
  auto mat = std::make_shared<Material>();
  mat->name = name;
  mat->mainTexture = tex;
  mat->unlit = true;
  mat->castShadows = false;
  mr->sharedMaterial = mat;
  mr->castShadows = false;
  go->transform()->SetPosition(centre);
  // The plane faces +Y; stand it up to face along yaw.
  go->transform()->SetEulerAngles(glm::vec3(-90.f, yaw + 180.f, 0.f));
  go->transform()->SetLocalScale(glm::vec3(width, 1.f, width / aspect));
}

// A trigger zone tagged `tag`, optionally with a marker as the first child of its parent.
GameObject* Zone(Transform* parent, const std::string& name, const std::string& tag,
                 const glm::vec3& centre, const glm::vec3& size) {
  GameObject* zone = GameObject::Create(name, parent);
  zone->transform()->SetPosition(centre);
  zone->tag = tag;
  zone->layer = Physics::kIgnoreRaycastLayer;  // never stops a ray: not ground, not a wall
  auto* box = zone->AddComponent<BoxCollider>();
  box->SetSize(size);
  box->SetTrigger(true);
  return zone;
}

// A glowing ring with a floating arrow: how the game shows a place to walk or drive to.
GameObject* Marker(Transform* parent, const std::string& name, const glm::vec3& at,
                   const Color& color, float radius) {
  GameObject* marker = GameObject::Create(name, parent);
  marker->transform()->SetPosition(at);
  auto mat = std::make_shared<Material>();
  mat->name = name;
  mat->color = color;
  mat->unlit = true;
  mat->castShadows = false;
  std::vector<MeshPart> parts;
  parts.push_back({Torus(radius, 0.12f, 40, 8), TRS(glm::vec3(0.f, 0.1f, 0.f)), Color(1.f)});
  parts.push_back({Cylinder(radius, 0.02f, 40), TRS(glm::vec3(0.f, 0.03f, 0.f)),
                   Color(1.f, 1.f, 1.f, 1.f) * 0.8f});
  parts.push_back({Cone(0.5f, 1.f, 16), TRS(glm::vec3(0.f, 2.6f, 0.f), glm::vec3(180.f, 0.f, 0.f),
                                            glm::vec3(0.9f, 1.2f, 0.9f)), Color(1.f)});
  auto* mr = marker->AddComponent<MeshRenderer>();
  mr->mesh = Merge(parts, name);
  mr->sharedMaterial = mat;
  mr->castShadows = false;
  return marker;
}

}  // namespace pelangi::content::town
