// Internal: Bullet shapes for the collider kinds, and the shared triangle meshes.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/engine/physics/physics_internal.h"

namespace pelangi::physics_detail {

struct MeshShapeData {
  std::vector<float> vertices;  // x, y, z per vertex
  std::vector<int> indices;     // three per triangle, all in range
  std::unique_ptr<btTriangleIndexVertexArray> array;
  std::unique_ptr<btBvhTriangleMeshShape> bvh;
};

// One prepared mesh per Mesh object and version, shared by every collider that uses it.
class MeshCache {
 public:
  std::shared_ptr<MeshShapeData> Get(const std::shared_ptr<Mesh>& mesh, const std::string& owner);
  void Purge();  // forgets meshes that nobody uses any more

 private:
  struct Entry {
    std::weak_ptr<Mesh> mesh;
    uint64_t version = 0;
    std::weak_ptr<MeshShapeData> data;
  };
  std::map<const Mesh*, Entry> entries_;
};

// The shape of a collider at the given absolute scale. movingBody: the collider rides a
// non-kinematic body, where a triangle mesh can only collide as its convex hull.
std::unique_ptr<btCollisionShape> BuildShape(ColliderImpl& c, const glm::vec3& scale,
                                             bool movingBody, MeshCache& meshes);

}  // namespace pelangi::physics_detail
