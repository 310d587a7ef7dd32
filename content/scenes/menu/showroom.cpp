#include "content/scenes/menu/showroom.h"

#include "content/templates/ui_helpers.h"
#include "platform/engine.h"
#include "shell/showroom_camera.h"

namespace pelangi::content {

void BuildShowroomCamera(GameObject* camera, Transform* spawnPointCar) {
  auto* orbit = camera->AddComponent<CameraMenu>();
  orbit->SpawnPointCar = spawnPointCar;
  orbit->AutoRotate = false;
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
    const glm::vec2 anchor{s.x > 0 ? 0.f : 1.f, 0.f};
    Button* b = MakeButton(s.name, parent, "", anchor, {s.x, 150}, {76, 76}, kWhite, [] {});
    Image* icon = Widgets::CreateImage("Icon", b->transform(), kInk, Resources::Load<Sprite>(s.icon));
    icon->raycastTarget = false;
    Place(RT(icon), {0.5f, 0.5f}, {0, 0}, {44, 44});
    auto* relay = b->gameObject()->AddComponent<EventTrigger>();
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
