#include "content/scenes.h"

#include "content/render_demo.h"
#include "content/textures.h"
#include "platform/engine.h"

namespace pelangi::content {

void RegisterAll() {
  RegisterAssets();  // generated meshes, pictures, sounds and students, before any scene uses them
  // Until the menu exists, both scenes are an empty stage with a camera-less root.
  for (const char* name : {"Menu", "Play"})
    SceneManager::Register(name, [name] { GameObject::Create(std::string(name) + "Root"); });
  RegisterRenderDemo();
}

}  // namespace pelangi::content
