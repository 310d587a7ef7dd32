// Internal to the platform: the physics world and the Bullet objects behind the components.
// Only platform .cpp files include this; game code sees platform/engine/physics.h alone.
#pragma once
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/engine_loop.h"
#include "platform/engine/physics.h"

namespace pelangi {
namespace physics_detail {

struct BodyImpl;
struct ColliderImpl;

// What the user pointer of every btCollisionObject in the world points at.
struct WorldObject {
  enum Kind { kBody, kStatic, kTrigger } kind = kStatic;
  BodyImpl* body = nullptr;          // kBody
  ColliderImpl* collider = nullptr;  // kStatic, kTrigger
  int layer = 0;                     // the layer it was filtered with when it entered
};

// Broadphase groups: a pair needs a body on at least one side.
enum : int {
  kGroupStatic = 1 << 0,
  kGroupStaticTrigger = 1 << 1,
  kGroupBody = 1 << 2,
  kGroupBodyTrigger = 1 << 3,
  kMaskStatic = kGroupBody | kGroupBodyTrigger,
  kMaskAll = kGroupStatic | kGroupStaticTrigger | kGroupBody | kGroupBodyTrigger,
};

struct MeshShapeData;  // a triangle mesh prepared once and shared by its colliders

struct ColliderImpl {
  Collider* owner = nullptr;
  Transform* transform = nullptr;  // the owner's, cached when it enters the world
  uint64_t serial = 0;
  bool trigger = false;
  glm::vec3 center{0.f};
  float friction = 0.6f;
  float bounciness = 0.f;

  bool inWorld = false;     // enabled, active, and known to the world
  bool shapeDirty = true;   // dimensions or kind changed: rebuild the shape
  std::shared_ptr<MeshShapeData> mesh;      // keeps a shared triangle mesh alive
  std::unique_ptr<btCollisionShape> shape;  // null: nothing to collide with (empty mesh)
  glm::vec3 builtScale{1.f};

  // Placement: a solid collider of a body is a child of the body's compound; every other
  // collider is a collision object of its own (static, or a trigger that may ride a body).
  BodyImpl* attached = nullptr;
  int childIndex = -1;
  std::unique_ptr<btCollisionObject> object;
  bool objectInWorld = false;
  int objectGroup = 0, objectMask = 0;
  WorldObject wo;

  // Change detection along the transform chain (see PhysicsWorld::Sync).
  uint64_t structSig = 0;   // parent pointers up to the root
  uint64_t poseSig = 0;     // pointers and versions: up to the body for children, else root
  uint64_t epochSeen = 0;   // world epoch of the last attachment look-up
  BodyImpl* resolvedBody = nullptr;
  btTransform childPose;    // relative to the body's centre of mass (children)
};

struct BodyImpl {
  Rigidbody* owner = nullptr;
  uint64_t serial = 0;
  float mass = 1.f;
  float drag = 0.f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool kinematic = false;
  bool detectCollisions = true;
  uint32_t constraints = 0;
  glm::vec3 centerOfMass{0.f};
  glm::vec3 initialVelocity{0.f}, initialAngularVelocity{0.f};  // set before it existed

  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  std::vector<ColliderImpl*> children;  // compound order
  bool compoundDirty = true;
  bool inWorld = false;
  WorldObject wo;

  bool hasMovePos = false, hasMoveRot = false;
  glm::vec3 movePos{0.f};
  glm::quat moveRot{1.f, 0.f, 0.f, 0.f};
  bool moved = false;        // a Move* this step: write the pose back even when kinematic
  uint64_t poseSig = 0;      // chain signature as of the last sync or write-back
  glm::vec3 builtScale{1.f};
  int depth = 0;
  float sweepThreshold = 0.f;  // motion per step beyond which the step is swept; 0: never

  // Interpolation of the drawn pose between the last two steps (object space, world).
  bool interpolate = true;
  bool snap = true;             // teleported or new: the next step starts a fresh motion
  bool hasMotion = false;       // from/to hold the last step's motion
  bool showingBetween = false;  // the transform shows an in-between pose
  glm::vec3 fromPos{0.f}, toPos{0.f};
  glm::quat fromRot{1.f, 0.f, 0.f, 0.f}, toRot{1.f, 0.f, 0.f, 0.f};

  btTransform ObjectToBody(const glm::vec3& pos, const glm::quat& rot) const;
  void BodyToObject(glm::vec3& pos, glm::quat& rot) const;
};

inline btVector3 ToBt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion ToBt(const glm::quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline glm::vec3 ToGlm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
inline glm::quat ToGlm(const btQuaternion& q) { return glm::quat(q.w(), q.x(), q.y(), q.z()); }

}  // namespace physics_detail

// Steps that run inside the physics step around the Bullet step (the vehicles).
class PhysicsStepListener {
 public:
  virtual ~PhysicsStepListener() = default;
  virtual void BeforePhysicsStep(float dt) = 0;  // after the sync, before the Bullet step
  virtual void AfterPhysicsStep(float dt) = 0;   // after the write-back, before notifications
};

class PhysicsWorld : public EngineSystem {
 public:
  static PhysicsWorld& Get();  // starts the world on first use
  static bool started();

  // EngineSystem
  void PhysicsStep(float fixedDt) override;
  void BeforeLateFrame(float stepFraction) override;
  void EndFrame() override { ShowStepPoses(); }
  void OnSceneUnloaded() override;

  btDiscreteDynamicsWorld* bullet() { return world_.get(); }
  btRigidBody* BulletBody(Rigidbody* rb);  // null unless the body is in the world
  void AddListener(PhysicsStepListener* l);
  void RemoveListener(PhysicsStepListener* l);
  // Wheel rays: the solid objects a vehicle's wheels may touch this step (never the chassis,
  // triggers or ignored layers), gathered once; then the closest hit of one ray among them.
  void GatherWheelGround(const btVector3& aabbMin, const btVector3& aabbMax,
                         const btCollisionObject* chassis, int chassisLayer,
                         std::vector<const btCollisionObject*>& out);
  static bool WheelRay(const btVector3& from, const btVector3& to,
                       const std::vector<const btCollisionObject*>& ground, btVector3& point,
                       btVector3& normal, float& fraction);

  // Component hooks.
  void AddBody(physics_detail::BodyImpl* b);
  void RemoveBody(physics_detail::BodyImpl* b, bool notify = true);
  void RefreshBody(physics_detail::BodyImpl* b);  // kinematic/filter/mass change: re-enter
  void AddCollider(physics_detail::ColliderImpl* c);
  void RemoveCollider(physics_detail::ColliderImpl* c);
  void ForgetCollider(physics_detail::ColliderImpl* c);  // the collider is being freed
  void LayerMatrixChanged();
  void Sync();
  void SyncIfPending();  // objects added since the last step become visible to queries
  void MarkPending();

  bool LayersCollide(int a, int b) const { return (layerMatrix_[a & 31] >> (b & 31)) & 1u; }
  void SetLayersCollide(int a, int b, bool collide);
  Collider* ColliderOf(const btCollisionObject* obj, int childIndex) const;

  size_t bodyCount() const { return bodies_.size(); }
  size_t colliderCount() const { return colliders_.size(); }
  uint64_t NextSerial() { return ++serial_; }

  std::shared_ptr<physics_detail::MeshShapeData> MeshShape(const std::shared_ptr<Mesh>& mesh,
                                                           const std::string& owner);

 private:
  PhysicsWorld();
  struct Pair;
  struct Impl;
  void SyncBody(physics_detail::BodyImpl* b);
  void SyncCollider(physics_detail::ColliderImpl* c);
  void Detach(physics_detail::ColliderImpl* c);
  void Attach(physics_detail::ColliderImpl* c, physics_detail::BodyImpl* body);
  void RebuildCompound(physics_detail::BodyImpl* b);
  void AddBulletBody(physics_detail::BodyImpl* b);
  void RemoveBulletBody(physics_detail::BodyImpl* b);
  void SetUpContinuousCollision(physics_detail::BodyImpl* b);
  void RememberFastBodies(float dt);
  void StopFastBodiesAtFirstHit();
  void AddColliderObject(physics_detail::ColliderImpl* c);
  void RemoveColliderObject(physics_detail::ColliderImpl* c);
  void WriteBack();
  void ShowStepPoses();  // in-between poses back to the last step's (end of frame, each step)
  void Notify();
  void ExitPairsOf(physics_detail::ColliderImpl* c);

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btBroadphaseInterface> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::unique_ptr<btOverlapFilterCallback> filter_;
  std::unique_ptr<Impl> impl_;

  std::vector<physics_detail::BodyImpl*> bodies_;        // in the world, creation order
  std::vector<physics_detail::ColliderImpl*> colliders_;  // in the world, creation order
  std::vector<PhysicsStepListener*> listeners_;
  struct SweepStart {
    physics_detail::BodyImpl* body;
    btTransform from;
  };
  std::vector<SweepStart> sweepStarts_;  // fast bodies of the current step
  uint32_t layerMatrix_[32];
  uint64_t serial_ = 0;
  uint64_t epoch_ = 1;  // bumps when a body enters or leaves: colliders look up their body again
  bool stepping_ = false;
  int staticAddedSteps_ = -1;  // steps since static colliders were last added; -1: none pending
};

}  // namespace pelangi
