/*
 * Turns box, sphere, capsule and mesh colliders into Bullet shapes at a given scale. BuildShape
 * picks the shape from the collider's type; for meshes that are neither convex nor on a moving
 * body it asks MeshCache for a triangle tree, which colliders of the same mesh share. The collider
 * holds that data through c.mesh while the cache just watches it, so it must keep c.mesh for as
 * long as it uses the shape. A null result means there is nothing to collide with.
 */
#include "platform/engine/physics/physics_shapes.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <algorithm>

#include "platform/engine/log.h"

namespace pelangi::physics_detail {

std::shared_ptr<MeshShapeData> MeshCache::Get(const std::shared_ptr<Mesh>& mesh,
                                              const std::string& owner) {
  if (!mesh) return nullptr;
  // The key is a bare address, which a new mesh may reuse after the old one is gone; the expired
  // and version tests catch that and edited meshes. The data may be gone as well, and is then
  // rebuilt.
  auto it = entries_.find(mesh.get());
  if (it != entries_.end() && !it->second.mesh.expired() &&
      it->second.version == mesh->version())
    if (auto data = it->second.data.lock()) return data;

  auto data = std::make_shared<MeshShapeData>();
  const size_t nv = mesh->positions.size();
  // Bullet does not copy these arrays but reads them through pointers, so they live in
  // MeshShapeData beside the tree and must not be resized once it is built.
  data->vertices.reserve(nv * 3);
  for (const glm::vec3& p : mesh->positions) {
    data->vertices.push_back(p.x);
    data->vertices.push_back(p.y);
    data->vertices.push_back(p.z);
  }
  size_t skipped = 0;
  // One or two leftover indices are ignored: 8 indices make 2 triangles.
  for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
    uint32_t a = mesh->indices[i], b = mesh->indices[i + 1], c = mesh->indices[i + 2];
    // Such an index would make Bullet read past the vertex array.
    if (a >= nv || b >= nv || c >= nv) {
      ++skipped;
      continue;
    }
    data->indices.push_back(int(a));
    data->indices.push_back(int(b));
    data->indices.push_back(int(c));
  }
  if (skipped > 0)
    Log::Warning("MeshCollider on '" + owner + "': " + std::to_string(skipped) +
                 " triangles point past the mesh's vertices and were left out");
  if (data->indices.empty()) {
    Log::Warning("MeshCollider on '" + owner + "': the mesh has no triangles, so it collides "
                 "with nothing");
    return nullptr;
  }
  btIndexedMesh part;
  part.m_numTriangles = int(data->indices.size() / 3);
  part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(data->indices.data());
  part.m_triangleIndexStride = 3 * sizeof(int);
  part.m_numVertices = int(nv);
  part.m_vertexBase = reinterpret_cast<const unsigned char*>(data->vertices.data());
  part.m_vertexStride = 3 * sizeof(float);
  part.m_indexType = PHY_INTEGER;
  part.m_vertexType = PHY_FLOAT;
  data->array = std::make_unique<btTriangleIndexVertexArray>();
  data->array->addIndexedMesh(part, PHY_INTEGER);
  data->bvh = std::make_unique<btBvhTriangleMeshShape>(data->array.get(), true, true);
  // Replaces any outdated entry for this address.
  entries_[mesh.get()] = Entry{mesh, mesh->version(), data};
  return data;
}

// Drops entries whose mesh is gone or whose data no collider holds any more; shapes in use are not
// affected.
void MeshCache::Purge() {
  std::erase_if(entries_, [](const auto& e) {
    return e.second.mesh.expired() || e.second.data.expired();
  });
}

namespace {
// Keeps round shapes at least a thousandth of a unit in radius, even at zero scale.
float Floor(float v) { return std::max(v, 1e-3f); }
}  // namespace

std::unique_ptr<btCollisionShape> BuildShape(ColliderImpl& c, const glm::vec3& scale,
                                             bool movingBody, MeshCache& meshes) {
  c.mesh.reset();
  Collider* owner = c.owner;
  if (auto* box = dynamic_cast<BoxCollider*>(owner)) {
    glm::vec3 half = glm::max(glm::abs(box->size()) * scale * 0.5f, glm::vec3(1e-3f));
    auto shape = std::make_unique<btBoxShape>(ToBt(half));
    // Bullet keeps the margin inside the box; thin boxes need a thinner one.
    float minHalf = std::min({half.x, half.y, half.z});
    // For size (2, 0.1, 4) at scale 1 the smallest half is 0.05, so the margin is 0.01 instead of
    // 0.04.
    shape->setMargin(std::min(0.04f, 0.2f * minHalf));
    return shape;
  }
  if (auto* sphere = dynamic_cast<SphereCollider*>(owner)) {
    // A sphere cannot stretch, so the largest scale decides and it covers the scaled object.
    float s = std::max({scale.x, scale.y, scale.z});
    return std::make_unique<btSphereShape>(Floor(std::abs(sphere->radius()) * s));
  }
  if (auto* cap = dynamic_cast<CapsuleCollider*>(owner)) {
    const int axis = std::clamp(cap->direction(), 0, 2);
    // The radius follows the larger scale of the two axes across the capsule, the height the one
    // along it.
    float radialScale = 0.f;
    for (int i = 0; i < 3; ++i)
      if (i != axis) radialScale = std::max(radialScale, scale[i]);
    float r = Floor(std::abs(cap->radius()) * radialScale);
    float h = std::abs(cap->height()) * scale[axis];
    // The collider's height includes both caps, Bullet's does not: height 2 and radius 0.5 leave
    // 1. A height below two radii gives 0, a plain sphere.
    float cylinder = std::max(0.f, h - 2.f * r);
    if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, cylinder);
    if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, cylinder);
    return std::make_unique<btCapsuleShape>(r, cylinder);
  }
  if (auto* mc = dynamic_cast<MeshCollider*>(owner)) {
    if (!mc->mesh()) return nullptr;
    const std::string& name = owner->gameObject()->name;
    // Bullet's triangle tree shapes are for static geometry, so a mesh on a moving body has to be
    // a hull.
    if (mc->convex() || movingBody) {
      if (!mc->convex())
        Log::Warning("MeshCollider on '" + name + "' rides a moving body and collides as its "
                     "convex hull; mark it convex to say so");
      auto hull = std::make_unique<btConvexHullShape>();
      // The false puts off recomputing the bounds at each point; recalcLocalAabb does it once
      // after the loop.
      for (const glm::vec3& p : mc->mesh()->positions) hull->addPoint(ToBt(p), false);
      if (hull->getNumPoints() == 0) {
        Log::Warning("MeshCollider on '" + name + "': the mesh has no vertices");
        return nullptr;
      }
      hull->recalcLocalAabb();
      hull->optimizeConvexHull();
      hull->setLocalScaling(ToBt(scale));
      return hull;
    }
    c.mesh = meshes.Get(mc->mesh(), name);
    if (!c.mesh) return nullptr;
    // The tree is stored unscaled and the scale sits in this wrapper, so colliders of different
    // sizes can share it.
    return std::make_unique<btScaledBvhTriangleMeshShape>(c.mesh->bvh.get(), ToBt(scale));
  }
  return nullptr;
}

}  // namespace pelangi::physics_detail
