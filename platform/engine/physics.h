// Physics: bodies, colliders, triggers, contacts, ray casts and layers (Bullet inside).
//
// Hidden start-up state: the physics world starts itself the first time a body or collider
// becomes active or a Physics:: call is made, and joins the frame as an EngineSystem.
// Physics::Start() does the same explicitly and may be called any number of times.
//
// One physics step (Time::fixedDeltaTime, run by the engine after every OnPhysicsStep):
//   1. sync: transforms moved since the last step (by hand, by a parent, or by a teleport)
//      move their bodies and colliders; pending MovePosition/MoveRotation are applied
//   2. vehicles read their inputs and drive their wheels
//   3. one Bullet step of exactly the fixed step (no sub-stepping of its own)
//   4. non-kinematic bodies (and kinematic ones given a MovePosition) write their pose back to
//      their transforms, parents before children; kinematic bodies whose parent moved follow it
//   5. notifications, in this stable order:
//        trigger exits, trigger enters, trigger stays, collision exits, collision enters;
//      within each group, pairs are sorted by the creation order of their two colliders (the
//      older collider first), and each pair notifies the older collider's side, then the other.
//      A side is every active and enabled behaviour on the collider's object, then those on
//      its rigidbody's object when that is another object. A trigger stay is reported on every
//      step the pair overlaps, the step of its enter included.
// A collider that is disabled, deactivated or destroyed while touching sends its exits at
// once (from its OnDisable), to both sides where they are still active. Behaviours of objects
// being destroyed receive nothing.
//
// Pairs: a pair needs a rigidbody on at least one side. Trigger pairs report with any body,
// kinematic or not; collision (solid) pairs report only when one side is a non-kinematic body.
// Colliders of one rigidbody never pair with each other. Colliders attach to the nearest
// enabled Rigidbody on their object or above it; their solid shapes then move with it, and
// for contacts they take the layer of the body's object (ray casts still see each collider's
// own layer). Standalone boxes are ray cast exactly whatever their size; for the other shapes
// keep single pieces of ground within a few hundred metres, or use a triangle mesh.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/assets.h"
#include "platform/engine/core.h"

namespace pelangi {

class Rigidbody;
namespace physics_detail {
struct BodyImpl;
struct ColliderImpl;
}  // namespace physics_detail

// ---- layers -------------------------------------------------------------------------------
// GameObject::layer is 0..31. Layers 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast",
// 4 "Water" and 5 "UI" are named from the start.
struct LayerMask {
  static int NameToLayer(std::string_view name);          // -1 when no layer has that name
  static std::string LayerToName(int layer);              // "" for an unnamed layer
  static void SetLayerName(int layer, std::string name);  // names a layer (project set-up)
  static uint32_t GetMask(std::initializer_list<std::string_view> names);  // unknown: ignored
};

// ---- colliders ----------------------------------------------------------------------------
// A collider is a Behaviour: its enabled switch takes it out of the world and back.
// Shapes follow the object's scale (lossyScale); `center` is an offset in the object's space.
class Collider : public Behaviour {
 public:
  Collider();
  ~Collider() override;

  bool isTrigger() const;
  void SetTrigger(bool trigger);          // a trigger reports overlaps and pushes nothing
  glm::vec3 center() const;
  void SetCenter(const glm::vec3& localOffset);
  float friction() const;
  void SetFriction(float friction);       // 0.6 by default
  float bounciness() const;
  void SetBounciness(float bounciness);   // 0 by default
  Rigidbody* attachedRigidbody() const;   // the body this collider moves with, or null
  uint64_t creationIndex() const;         // creation order, used for the notification order

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  void ShapeChanged();  // subclasses call this when a dimension changes

 private:
  friend struct physics_detail::ColliderImpl;
  friend class PhysicsWorld;
  std::unique_ptr<physics_detail::ColliderImpl> impl_;
};

class BoxCollider : public Collider {
 public:
  glm::vec3 size() const { return size_; }
  void SetSize(const glm::vec3& size);  // full extents in the object's space, 1 by default

 private:
  glm::vec3 size_{1.f};
};

class SphereCollider : public Collider {
 public:
  float radius() const { return radius_; }
  void SetRadius(float radius);  // 0.5 by default; scaled by the largest scale axis

 private:
  float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
 public:
  float radius() const { return radius_; }
  void SetRadius(float radius);  // 0.5 by default
  float height() const { return height_; }
  void SetHeight(float height);  // 2 by default: end to end, caps included
  int direction() const { return direction_; }
  void SetDirection(int axis);   // 0 = X, 1 = Y (default), 2 = Z

 private:
  float radius_ = 0.5f;
  float height_ = 2.f;
  int direction_ = 1;
};

// A triangle mesh. Static meshes (no body, or a kinematic one) collide as triangles, so the
// town's ground and buildings can use their own meshes; a mesh on a moving body must be
// `convex` and collides as the hull of its vertices. Meshes shared by many colliders are
// prepared once. Call SetMesh again after changing the mesh's triangles.
class MeshCollider : public Collider {
 public:
  const std::shared_ptr<Mesh>& mesh() const { return mesh_; }
  void SetMesh(std::shared_ptr<Mesh> mesh);
  bool convex() const { return convex_; }
  void SetConvex(bool convex);

 private:
  std::shared_ptr<Mesh> mesh_;
  bool convex_ = false;
};

// ---- bodies -------------------------------------------------------------------------------
enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

namespace RigidbodyConstraints {
constexpr uint32_t None = 0;
constexpr uint32_t FreezePositionX = 1u << 1, FreezePositionY = 1u << 2, FreezePositionZ = 1u << 3;
constexpr uint32_t FreezeRotationX = 1u << 4, FreezeRotationY = 1u << 5, FreezeRotationZ = 1u << 6;
constexpr uint32_t FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ;
constexpr uint32_t FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ;
constexpr uint32_t FreezeAll = FreezePosition | FreezeRotation;
}  // namespace RigidbodyConstraints

// A simulated body. Settings made before the body is in the world are kept and applied when it
// enters. Disabling the component takes the body out of the world (its colliders then stand
// still as static colliders); switching kinematic on and off keeps the same body and its pose.
class Rigidbody : public Behaviour {
 public:
  Rigidbody();
  ~Rigidbody() override;

  float mass() const;
  void SetMass(float kg);                   // 1 by default
  float drag() const;
  void SetDrag(float drag);                 // linear drag per second, 0 by default
  float angularDrag() const;
  void SetAngularDrag(float drag);          // 0.05 by default
  bool useGravity() const;
  void SetUseGravity(bool on);
  bool isKinematic() const;
  void SetKinematic(bool on);               // kinematic: moved only by its transform or Move*
  bool detectCollisions() const;
  void SetDetectCollisions(bool on);        // off: no contacts and no triggers at all
  uint32_t constraints() const;
  void SetConstraints(uint32_t flags);      // RigidbodyConstraints, world axes
  bool freezeRotation() const;
  void SetFreezeRotation(bool on);          // all three rotation axes
  glm::vec3 centerOfMass() const;
  void SetCenterOfMass(const glm::vec3& localPoint);  // in the object's space, 0 by default

  glm::vec3 velocity() const;               // world units per second
  void SetVelocity(const glm::vec3& v);
  glm::vec3 angularVelocityRadians() const;  // radians per second, world axes
  void SetAngularVelocityRadians(const glm::vec3& w);
  // Drawn poses: during OnLateFrame (where cameras follow) and drawing, the object's transform
  // shows the body between the poses of its last two physics steps, by how far the frame's time
  // has run past the last step (at most one 20 ms step behind), so walking, driving and cameras
  // look smooth at any frame rate. The rest of the frame, the transform, position() and
  // rotation() hold the last step's pose. On by default; a transform set by hand since the step
  // is a teleport and stands.
  bool interpolate() const;
  void SetInterpolate(bool on);
  glm::vec3 position() const;               // the body's pose as of the last physics step
  glm::quat rotation() const;
  glm::vec3 GetPointVelocity(const glm::vec3& worldPoint) const;

  void MovePosition(const glm::vec3& worldPos);  // applied at the next physics step, no force
  void MoveRotation(const glm::quat& worldRot);
  void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
  void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint,
                          ForceMode mode = ForceMode::Force);

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend struct physics_detail::BodyImpl;
  friend class PhysicsWorld;
  std::unique_ptr<physics_detail::BodyImpl> impl_;
};

// ---- notifications ------------------------------------------------------------------------
struct ContactPoint {
  glm::vec3 point{0.f};     // world position
  glm::vec3 normal{0.f};    // world normal, pointing from the other collider toward this one
  float separation = 0.f;   // negative when penetrating
  Collider* thisCollider = nullptr;
  Collider* otherCollider = nullptr;
};

// What OnCollisionEnter/Exit receive: everything about the other side. The pointers are valid
// during the call; keep a Ref<> to hold on to them.
struct Collision {
  Collider* collider = nullptr;     // the other collider
  Rigidbody* rigidbody = nullptr;   // its body, or null for a static collider
  std::vector<ContactPoint> contacts;  // empty on exit
  glm::vec3 relativeVelocity{0.f};  // this side's velocity minus the other's
  // The other side as an object: its body's object when it has one (a vehicle's root, whose
  // colliders may sit on child parts), else the collider's own object; tag() is that object's.
  GameObject* gameObject() const;
  Transform* transform() const;
  const std::string& tag() const;
};

struct RaycastHit {
  glm::vec3 point{0.f};
  glm::vec3 normal{0.f};
  float distance = 0.f;
  Collider* collider = nullptr;
  Rigidbody* rigidbody() const;
  Transform* transform() const;
};

// ---- the world ----------------------------------------------------------------------------
class Physics {
 public:
  static constexpr int kIgnoreRaycastLayer = 2;
  static constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
  static constexpr uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);

  static void Start();  // optional: the world also starts on first use

  static glm::vec3 gravity();                     // (0, -9.81, 0) by default
  static void SetGravity(const glm::vec3& g);

  // Layer pairs that never touch (contacts and triggers). Symmetric; project-wide.
  static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layerA, int layerB);

  // Closest hit along the ray within maxDistance on the layers of layerMask. Trigger colliders
  // are skipped unless hitTriggers. Sees poses as of the last physics step (or SyncTransforms).
  static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                      uint32_t layerMask, RaycastHit& hit, bool hitTriggers = false);
  static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                      float maxDistance = 1e6f);  // default ray mask
  static std::vector<RaycastHit> RaycastAll(const glm::vec3& origin, const glm::vec3& direction,
                                            float maxDistance,
                                            uint32_t layerMask = kDefaultRaycastLayers,
                                            bool hitTriggers = false);  // nearest first
  // Colliders overlapping a sphere (solid ones, plus triggers when asked), in creation order.
  static std::vector<Collider*> OverlapSphere(const glm::vec3& center, float radius,
                                              uint32_t layerMask = kAllLayers,
                                              bool hitTriggers = false);
  // Pushes moved transforms to the world now instead of at the next physics step.
  static void SyncTransforms();

  static size_t bodyCount();       // rigidbodies in the world
  static size_t colliderCount();   // colliders in the world
};

}  // namespace pelangi
