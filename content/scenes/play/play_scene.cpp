#include "content/scenes/play/play_scene.h"

#include "content/assets/meshes.h"
#include "content/templates/ui_helpers.h"
#include "platform/engine.h"
#include "platform/engine/render.h"
#include "platform/engine/ui.h"
#include "shell/loading_manager.h"

namespace pelangi::content {

void BuildPlayScene() {
  GameObject* cam = GameObject::Create("MainCamera");
  cam->tag = "MainCamera";
  auto* camera = cam->AddComponent<Camera>();
  camera->clearColor = kSky;
  cam->transform()->SetPosition({0.f, 6.f, -14.f});
  cam->transform()->LookAt({0.f, 0.f, 0.f});
  GameObject* sun = GameObject::Create("Sun");
  sun->AddComponent<Light>();
  sun->transform()->SetEulerAngles({50.f, -30.f, 0.f});
  GameObject* ground = GameObject::Create("Ground");
  auto* gr = ground->AddComponent<MeshRenderer>();
  gr->mesh = Plane({200.f, 200.f});
  auto gmat = std::make_shared<Material>();
  gmat->color = kGrass;
  gr->sharedMaterial = gmat;

  GameObject* canvas = Widgets::CreateCanvas("PlayCanvas", 0);
  MakeButton("TombolMenu", canvas->transform(), "MENU", {0.f, 1.f}, {24, -24}, {150, 60}, kWhite,
             [] { SceneLoading::LoadMenu(); }, 24);
}

}  // namespace pelangi::content
