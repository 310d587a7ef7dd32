#include "content/scenes.h"

#include "content/menu_scene.h"
#include "content/render_demo.h"
#include "content/textures.h"
#include "platform/engine.h"

namespace pelangi::content {

void RegisterAll() {
  RegisterAssets();  // generated meshes, pictures, sounds and students, before any scene uses them
  SceneManager::Register("Menu", BuildMenuScene);
  SceneManager::Register("Play", BuildPlayScene);
  RegisterRenderDemo();
}

}  // namespace pelangi::content
