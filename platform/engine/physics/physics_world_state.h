// What the physics world's parts share beyond its class: the pairs of touching colliders, the
// scratch lists of a step, and the signatures that tell whether a transform chain has moved.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/engine/physics/physics_internal.h"
#include "platform/engine/physics/physics_shapes.h"

namespace pelangi {

struct PhysicsWorld::Pair {
  physics_detail::ColliderImpl* a;  // older collider
  physics_detail::ColliderImpl* b;
  bool trigger;
  bool operator<(const Pair& o) const {
    if (a->serial != o.a->serial) return a->serial < o.a->serial;
    return b->serial < o.b->serial;
  }
  bool operator==(const Pair& o) const { return a == o.a && b == o.b; }
};

struct PhysicsWorld::Impl {
  std::vector<Pair> current;  // sorted
  std::vector<Pair> next;
  struct Contact {
    physics_detail::ColliderImpl* a;
    physics_detail::ColliderImpl* b;
    ContactPoint pt;  // from a's side
  };
  std::vector<Contact> contacts;
  std::vector<physics_detail::BodyImpl*> order;
  std::vector<physics_detail::BodyImpl*> between;  // bodies whose drawn pose is (or was) interpolated
  physics_detail::MeshCache meshes;
  bool pendingSync = false;
};

namespace physics_detail {

inline uint64_t Mix(uint64_t h, uint64_t v) {
  h = (h ^ v) * 0x100000001b3ull;
  return h ^ (h >> 29);
}
inline uint64_t NonZero(uint64_t h) { return h ? h : 1; }
constexpr uint64_t kSeed = 0x51ed270b27a1f3c5ull;

// Change detection for a transform: versions bump on every local change and SetParent, so a
// hash of (transform, version) along the chain changes whenever the world pose may have.
// `stop` ends the walk before that transform (a collider's pose relative to its body).
inline uint64_t ChainSig(const Transform* t, const Transform* stop = nullptr) {
  uint64_t h = kSeed;
  for (const Transform* x = t; x && x != stop; x = x->parent()) {
    h = Mix(h, reinterpret_cast<uintptr_t>(x));
    h = Mix(h, x->version());
  }
  return NonZero(h);  // 0 means "unknown"
}
inline uint64_t StructSig(const Transform* t, int& depth) {
  uint64_t h = kSeed;
  depth = 0;
  for (const Transform* x = t; x; x = x->parent()) {
    h = Mix(h, reinterpret_cast<uintptr_t>(x));
    ++depth;
  }
  return NonZero(h);
}

// Parents before children (then by age), so each child's world pose is set after its parent's.
inline bool ParentsFirst(const BodyImpl* x, const BodyImpl* y) {
  return x->depth != y->depth ? x->depth < y->depth : x->serial < y->serial;
}

}  // namespace physics_detail
}  // namespace pelangi
