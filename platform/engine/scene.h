// Scenes, templates and instantiation.
//
// A scene is built by a registered builder function; a template is a named builder for one
// object tree. Both run inside a construction scope: OnCreate/OnEnable of everything built run
// once the whole tree exists, parents before children, components in the order added.
#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>

#include "platform/engine/async.h"
#include "platform/engine/core.h"

namespace pelangi {

struct Template {
  std::string name;
  std::function<void(GameObject& root)> build;  // adds components and children to root
};

// Builds a template's tree as a new object named after the template.
GameObject* Instantiate(const Template& t, const glm::vec3& pos = glm::vec3(0.f),
                        const glm::quat& rot = glm::quat(1.f, 0.f, 0.f, 0.f),
                        Transform* parent = nullptr);
GameObject* Instantiate(const Template& t, Transform* parent);

// Defers OnCreate/OnEnable of objects created while it lives; nests.
class ConstructionScope {
 public:
  ConstructionScope();
  ~ConstructionScope();
  ConstructionScope(const ConstructionScope&) = delete;
  ConstructionScope& operator=(const ConstructionScope&) = delete;
};

class SceneManager {
 public:
  using Builder = std::function<void()>;  // creates the scene's objects with GameObject::Create
  static void Register(const std::string& name, Builder builder);
  static bool Has(const std::string& name);

  // Starts replacing every object except the survivors with the named scene. The new scene
  // becomes active at the end of the frame after the one that asked (progress 0.9 meanwhile);
  // the operation is done from then on. An unknown name logs an error and returns null.
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  // Replaces the scene at once (start-up, tests).
  static bool LoadScene(const std::string& name);
  static const std::string& ActiveSceneName();
  static int ActiveSceneId();
  static bool loading();  // a load is pending
};

}  // namespace pelangi
