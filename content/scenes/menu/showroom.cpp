/*
 * Dresses the menu's showroom: an orbit on the menu camera, a ring of hedge and trees, and two
 * held buttons that turn the turntable. The grounds are collected as placed, coloured parts and
 * merged into a single mesh, so the colours travel with the parts and one plain material serves
 * them. The buttons do no turning themselves; they pass pointer down and up on to the CameraRotate
 * handed in by the caller, through a Ref tested at each event.
 */
#include "content/scenes/menu/showroom.h"

#include <cmath>
#include <vector>

#include "content/assets/meshes.h"
#include "content/templates/ui_helpers.h"
#include "platform/engine.h"
#include "shell/showroom_camera.h"

namespace pelangi::content {

void BuildShowroomCamera(GameObject* camera, Transform* spawnPointCar) {
  auto* orbit = camera->AddComponent<CameraMenu>();
  orbit->SpawnPointCar = spawnPointCar;
  orbit->AutoRotate = false;
}

void BuildShowroomGrounds(float groundY) {
  // A clipped hedge round the lawn and trees beyond it, all far enough out that the orbiting
  // camera never meets them: one mesh, one draw.
  const std::shared_ptr<Mesh> box = Box(glm::vec3(1.f)), trunk = Cylinder(0.5f, 1.f, 7),
                              crown = Sphere(0.5f, 10, 6), pine = Cone(0.5f, 1.f, 10);
  const Color bark(0.44f, 0.31f, 0.2f, 1.f), hedge(0.2f, 0.45f, 0.22f, 1.f);
  const Color leaves[] = {{0.23f, 0.52f, 0.24f, 1.f}, {0.36f, 0.62f, 0.27f, 1.f}, {0.18f, 0.43f, 0.3f, 1.f}};
  std::vector<MeshPart> parts;
  constexpr float kDegrees = 57.29578f;
  constexpr int kHedges = 62;
  constexpr float kHedgeRadius = 34.f;
  for (int i = 0; i < kHedges; ++i) {
    // Going round by sine and cosine, the same angle as yaw lays each box along the circle. At
    // radius 34 the ring is about 213.6 long, so 62 pieces stand 3.45 apart and their 3.5 length
    // just overlaps. A larger radius needs more or longer pieces, or gaps open.
    const float a = 6.2831853f * float(i) / float(kHedges);
    const glm::vec3 at(kHedgeRadius * std::sin(a), groundY + 0.45f, kHedgeRadius * std::cos(a));
    parts.push_back({box, TRS(at, {0.f, a * kDegrees, 0.f}, {3.5f, 0.9f, 0.9f}), hedge});
  }
  constexpr int kTrees = 40;
  for (int i = 0; i < kTrees; ++i) {
    // The i % 3 term breaks the even 9 degree spacing: trees 1, 2 and 3 stand at steps 1.37, 2.74
    // and 3. The radius varies separately, from 40 to 50, so close neighbours differ in depth.
    const float a = 6.2831853f * (float(i) + 0.37f * float(i % 3)) / float(kTrees);
    const float r = 40.f + float((i * 7) % 5) * 2.5f;
    const glm::vec3 base(r * std::sin(a), groundY, r * std::cos(a));
    const Color& leaf = leaves[i % 3];
    if (i % 4 == 3) {  // a pine
      parts.push_back({trunk, TRS(base + glm::vec3(0.f, 0.6f, 0.f), {}, {0.4f, 1.2f, 0.4f}), bark});
      parts.push_back({pine, TRS(base + glm::vec3(0.f, 3.7f, 0.f), {}, {3.4f, 5.5f, 3.4f}), leaf});
    } else {  // a round shade tree of three crowns
      const float size = 3.4f + float(i % 3) * 0.6f;
      parts.push_back({trunk, TRS(base + glm::vec3(0.f, 1.3f, 0.f), {}, {0.45f, 2.6f, 0.45f}), bark});
      parts.push_back({crown, TRS(base + glm::vec3(0.f, 3.6f, 0.f), {}, glm::vec3(size)), leaf});
      parts.push_back({crown, TRS(base + glm::vec3(0.9f, 3.1f, 0.4f), {}, glm::vec3(size * 0.7f)), leaf});
      parts.push_back({crown, TRS(base + glm::vec3(-0.8f, 3.2f, -0.5f), {}, glm::vec3(size * 0.65f)), leaf});
    }
  }
  GameObject* grounds = GameObject::Create("ShowroomGrounds");
  auto* renderer = grounds->AddComponent<MeshRenderer>();
  renderer->mesh = Merge(parts, "ShowroomGrounds");
  renderer->sharedMaterial = std::make_shared<Material>();
}

void BuildTurnButtons(Transform* parent, CameraRotate* turntable) {
  Ref<CameraRotate> t = turntable;
  struct Side {
    const char* name;
    const char* icon;
    float x;
    void (CameraRotate::*away)();
    void (CameraRotate::*back)();
  } sides[] = {{"KeKiri", "UI/Icons/TurnLeft", 40.f, &CameraRotate::KeKiri, &CameraRotate::NoKiri},
               {"KeKanan", "UI/Icons/TurnRight", -40.f, &CameraRotate::KeKanan, &CameraRotate::NoKanan}};
  for (const Side& s : sides) {
    // The sign of x picks the corner: 40 is measured from the left edge, -40 from the right.
    const glm::vec2 anchor{s.x > 0 ? 0.f : 1.f, 0.f};
    // The click action is empty because the turning needs both the press and the release, which
    // the EventTrigger below supplies.
    Button* b = MakeButton(s.name, parent, "", anchor, {s.x, 150}, {76, 76}, kWhite, [] {});
    Image* icon = Widgets::CreateImage("Icon", b->transform(), kInk, Resources::Load<Sprite>(s.icon));
    icon->raycastTarget = false;
    Place(RT(icon), {0.5f, 0.5f}, {0, 0}, {44, 44});
    auto* relay = b->gameObject()->AddComponent<EventTrigger>();
    // Copied out of s, which refers to the local array; the listeners run long after that array is
    // gone.
    auto away = s.away, back = s.back;
    relay->AddListener(EventTriggerType::PointerDown, [t, away](PointerEventData&) {
      if (t) (t.get()->*away)();
    });
    relay->AddListener(EventTriggerType::PointerUp, [t, back](PointerEventData&) {
      if (t) (t.get()->*back)();
    });
    Themed(b, ButtonGroup::Navbar);
  }
}

}  // namespace pelangi::content
