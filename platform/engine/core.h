// The object model: GameObject, Transform, Component, Behaviour.
//
// Life of a behaviour (the engine calls these; see engine_loop.cpp for the frame):
//   OnCreate   once, when its object is active in the hierarchy for the first time (at once
//              for an active object, after the whole tree for templates and scene builds)
//   OnEnable   each time it becomes enabled and active in the hierarchy (after OnCreate)
//   OnStart    once, before the first OnPhysicsStep/OnFrame in which it is enabled
//   OnPhysicsStep, OnFrame, OnLateFrame   every step/frame while enabled and active
//   OnDisable  each time it stops being enabled-and-active, and before OnDestroy
//   OnDestroy  once, when destroyed, if OnCreate ran
// A behaviour whose object has a pending Destroy gets no further calls except OnDisable and
// OnDestroy. Structural changes made during a walk (new objects, Destroy) are safe: new
// behaviours join the next walk, destruction happens at the end of the frame.
//
// Execution order: within each walk of OnPhysicsStep, OnFrame and OnLateFrame, behaviours run
// by their executionOrder() (lower first), then in the order they were created. A behaviour
// that reads another's output in the same step says so with its order (see ExecutionOrder):
// input relays before the controllers they feed, controllers before the cameras that follow
// them, what reads the camera's pose after the cameras. OnCreate, OnEnable and OnStart keep the
// creation order.
//
// Field or setter (the rule every engine header follows):
//   - A value that takes effect just by being read later (a tag, a layer, a component's tuning,
//     a widget's colour) is a plain public field: write it whenever you like.
//   - A value whose change must do something at once (wake a physics body, run OnEnable or
//     OnDisable, bump the transform's version so the physics world picks it up, rebuild a
//     shape) is private behind a pair: the getter named for the value, `SetX(...)` to change
//     it (`activeSelf()` / `SetActive`, `localPosition()` / `SetLocalPosition`).
//   - Values only the engine writes (the clock, a body's contacts, layout results) are
//     getters with no setter, or const views (Time).
//   - A name carries its unit when it has one and the unit is not the engine's default
//     (metres, seconds, degrees for euler angles): `speedKmh`, `forwardSpeedMs`,
//     `lengthSeconds`, `angularVelocityRadians`, `delaySeconds`.
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace pelangi {

class GameObject;
class Transform;
class Collider;
struct Collision;

class Component : public Object {
 public:
  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const;
  const std::string& name() const;
  const std::string& tag() const;
  bool CompareTag(std::string_view t) const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

 private:
  friend class GameObject;
  friend class World;
  GameObject* gameObject_ = nullptr;
};

// The orders the game's behaviours name (any int works; these leave room between them).
namespace ExecutionOrder {
inline constexpr int kInputRelay = -100;  // hands the controls to a controller
inline constexpr int kDefault = 0;        // controllers and everything else
inline constexpr int kCamera = 100;       // moves a camera after what it follows has moved
inline constexpr int kAfterCamera = 200;  // reads the camera's pose of this frame
}  // namespace ExecutionOrder

class Behaviour : public Component {
 public:
  bool enabled() const { return enabled_; }
  // Where this behaviour runs in each step (see ExecutionOrder). Read once, when it is added
  // to its object, so an override returns a constant.
  virtual int executionOrder() const { return ExecutionOrder::kDefault; }
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const;

  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void OnStart() {}
  virtual void OnPhysicsStep() {}
  virtual void OnFrame() {}
  virtual void OnLateFrame() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerStay(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  virtual void OnCollisionEnter(Collision&) {}
  virtual void OnCollisionExit(Collision&) {}
  virtual void OnAnimatorIK(int /*layer*/) {}

  // Routines (see routine.h for when they resume). Refused with a warning on an inactive object.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(const RoutineHandle& routine);
  void StopAllRoutines();

 private:
  friend class World;
  friend class GameObject;
  bool enabled_ = true;
  bool created_ = false;   // OnCreate ran
  bool started_ = false;   // OnStart ran
  bool enabledNow_ = false;  // OnEnable ran without a matching OnDisable
  int order_ = 0;            // executionOrder(), taken when added
};

class Transform : public Component {
 public:
  // Local pose, relative to the parent.
  glm::vec3 localPosition() const { return localPos_; }
  glm::quat localRotation() const { return localRot_; }
  glm::vec3 localScale() const { return localScale_; }
  void SetLocalPosition(const glm::vec3& p) { localPos_ = p; Touch(); }
  void SetLocalRotation(const glm::quat& r) { localRot_ = r; Touch(); }
  void SetLocalScale(const glm::vec3& s) { localScale_ = s; Touch(); }
  glm::vec3 localEulerAngles() const;  // degrees
  void SetLocalEulerAngles(const glm::vec3& degrees);

  // World pose.
  glm::vec3 position() const;
  glm::quat rotation() const;
  glm::vec3 lossyScale() const;
  void SetPosition(const glm::vec3& worldPos);
  void SetRotation(const glm::quat& worldRot);
  void SetPositionAndRotation(const glm::vec3& worldPos, const glm::quat& worldRot);
  glm::vec3 eulerAngles() const;  // degrees, of the world rotation
  void SetEulerAngles(const glm::vec3& degrees);
  glm::mat4 localToWorldMatrix() const;
  glm::mat4 worldToLocalMatrix() const;

  glm::vec3 forward() const;  // +Z
  glm::vec3 right() const;    // +X
  glm::vec3 up() const;       // +Y
  glm::vec3 TransformPoint(const glm::vec3& p) const;
  glm::vec3 InverseTransformPoint(const glm::vec3& worldPos) const;
  glm::vec3 TransformDirection(const glm::vec3& d) const;
  glm::vec3 InverseTransformDirection(const glm::vec3& d) const;
  void Translate(const glm::vec3& d, bool worldSpace = false);
  void Rotate(const glm::vec3& eulerDegrees, bool worldSpace = false);
  void Rotate(const glm::vec3& axis, float degrees, bool worldSpace = false);
  void LookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp = {0, 1, 0});

  // Hierarchy.
  Transform* parent() const { return parent_; }
  Transform* root() const;
  void SetParent(Transform* parent, bool keepWorld = true);
  int childCount() const { return int(children_.size()); }
  Transform* GetChild(int i) const;
  const std::vector<Transform*>& children() const { return children_; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int i);
  Transform* Find(std::string_view path) const;  // "Mods/FrontBumper_3": direct children per step
  bool IsChildOf(const Transform* t) const;       // true for itself too

  uint64_t version() const { return version_; }  // bumps on every local change (physics sync)

 private:
  friend class GameObject;
  friend class World;
  void Touch() { ++version_; }
  glm::vec3 localPos_{0.f};
  glm::quat localRot_{1.f, 0.f, 0.f, 0.f};
  glm::vec3 localScale_{1.f};
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  uint64_t version_ = 0;
};

class GameObject : public Object {
 public:
  // Creates an object in the scene being built, else the active scene, under parent if given.
  static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);
  ~GameObject() override;

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;
  bool CompareTag(std::string_view t) const { return tag == t; }

  void SetActive(bool active);
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  Transform* transform() { return &transform_; }
  const Transform* transform() const { return &transform_; }
  int sceneId() const { return sceneId_; }  // 0: survives scene loads

  template <class T, class... A>
  T* AddComponent(A&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  // Look-ups skip what is waiting for its end-of-frame destruction: a destroyed component, and
  // below the object asked, a destroyed child and its tree. An object that is itself being
  // destroyed still answers for its own components and tree (its OnDestroy can reach partners).
  template <class T>
  T* GetComponent() const {
    if constexpr (std::is_same_v<T, Transform>) {
      return const_cast<Transform*>(&transform_);
    } else {
      for (auto& c : components_)
        if (!c->destroyRequested())
          if (auto* t = dynamic_cast<T*>(c.get())) return t;
      return nullptr;
    }
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->destroyRequested())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    return FindInChildren<T>(includeInactive, destroyRequested());
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive, destroyRequested());
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent())
      if (auto* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Look-ups over active objects of every loaded scene and the survivors.
  static GameObject* Find(std::string_view name);
  static GameObject* FindWithTag(std::string_view tag);
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

 private:
  friend class World;
  friend class Transform;
  GameObject();
  void Attach(std::unique_ptr<Component> c);
  // doomed: the object asked is itself being destroyed, so its doomed children are walked too.
  template <class T>
  T* FindInChildren(bool includeInactive, bool doomed) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* ch : transform_.children()) {
      GameObject* child = ch->gameObject();
      if (child->destroyRequested() && !doomed) continue;
      if (auto* t = child->FindInChildren<T>(includeInactive, doomed)) return t;
    }
    return nullptr;
  }
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool doomed) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto& c : components_)
      if (!c->destroyRequested())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (Transform* ch : transform_.children()) {
      GameObject* child = ch->gameObject();
      if (child->destroyRequested() && !doomed) continue;
      child->CollectInChildren<T>(out, includeInactive, doomed);
    }
  }

  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool awakePending_ = false;  // built inside a construction scope, not yet woken
  int sceneId_ = 0;
};

// Euler angles in degrees (Z, then X, then Y), wrapped to 0..360 when read.
glm::quat EulerToQuat(const glm::vec3& degrees);
glm::vec3 QuatToEuler(const glm::quat& q);

// Finds enabled components of type T on active objects, in creation order; like every look-up,
// skips objects and components waiting for their end-of-frame destruction.
template <class T>
T* FindObjectOfType(bool includeInactive = false);
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive = false);

// Destroys an object (with its children) or a component at the end of this frame, or after delay.
void Destroy(Object* obj, float delaySeconds = 0.f);
inline void Destroy(GameObject* obj, float delaySeconds = 0.f) {
  Destroy(static_cast<Object*>(obj), delaySeconds);
}
// Keeps a root object (and its tree) alive across scene loads.
void SurviveSceneLoads(GameObject* obj);

// ---- inline templates -------------------------------------------------------------------
inline Transform* Component::transform() const { return gameObject_->transform(); }
inline const std::string& Component::name() const { return gameObject_->name; }
inline const std::string& Component::tag() const { return gameObject_->tag; }
inline bool Component::CompareTag(std::string_view t) const { return gameObject_->tag == t; }
template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
  return gameObject_->GetComponentsInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
  return gameObject_->GetComponentInParent<T>();
}

namespace detail {
const std::vector<GameObject*>& AllObjects();
// Calls visit(t) for every T in the scene that is not waiting to be destroyed (and, unless
// includeInactive, sits on an active object and is enabled), in scene order, until visit
// returns false.
template <class T, class Visit>
void VisitObjectsOfType(bool includeInactive, Visit&& visit) {
  for (GameObject* go : AllObjects()) {
    if (go->destroyRequested() || (!includeInactive && !go->activeInHierarchy())) continue;
    for (auto& c : go->components())
      if (auto* t = c->destroyRequested() ? nullptr : dynamic_cast<T*>(c.get())) {
        if constexpr (std::is_base_of_v<Behaviour, T>)
          if (!includeInactive && !t->enabled()) continue;
        if (!visit(t)) return;
      }
  }
}
}  // namespace detail
template <class T>
T* FindObjectOfType(bool includeInactive) {
  T* found = nullptr;
  detail::VisitObjectsOfType<T>(includeInactive, [&](T* t) {
    found = t;
    return false;
  });
  return found;
}
template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive) {
  std::vector<T*> out;
  detail::VisitObjectsOfType<T>(includeInactive, [&](T* t) {
    out.push_back(t);
    return true;
  });
  return out;
}

}  // namespace pelangi
