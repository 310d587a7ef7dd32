// Batches: the objects a pass draws, grouped into one instanced draw per material, mesh and
// facing (a mirrored transform turns the winding round). The per-object matrices of a pass go
// into one instance buffer, written once; each batch draws its slice of it.
#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <vector>

#include "platform/engine/render.h"
#include "platform/engine/render/gpu_cache.h"

namespace pelangi::render {

struct DrawItem {
  MeshRenderer* renderer;
  Material* material;
  Mesh* mesh;
  bool mirrored;
  bool receiveShadows;
  float distance;  // from the camera, for ordering
  glm::mat4 model;
};

struct Batch {
  MeshRenderer* first;  // holds the mesh alive for the cache's liveness check
  Material* material;
  Mesh* mesh;
  bool mirrored;
  bool receiveShadows;
  size_t firstInstance;
  size_t count;
};

// Sorts items into batch order and groups them. The shadow pass ignores materials.
void MakeBatches(std::vector<DrawItem>& items, std::vector<Batch>& batches, bool shadowPass);
// One batch per item, in the items' order (transparent objects, already sorted far to near).
void SingleBatches(const std::vector<DrawItem>& items, size_t first, std::vector<Batch>& batches);

class InstanceBuffer {
 public:
  void Upload(const std::vector<DrawItem>& items);  // the matrices of a pass, in item order
  void Bind(size_t firstInstance);                   // attributes 4..7 of the bound vertex array
  void Free();

 private:
  struct Instance {
    float rows[12];  // the object's matrix without its last row (0 0 0 1)
    float invScale2[3];
  };
  static_assert(sizeof(Instance) == 60);
  GLuint vbo_ = 0;
  size_t capacity_ = 0;
  std::vector<Instance> data_;
};

// Draws the batches with the program in use. setMaterial runs when the material or the shadow
// switch changes between batches (never in the shadow pass).
using MaterialSetter = std::function<void(const Material&, bool receiveShadows)>;
void DrawBatches(const std::vector<Batch>& batches, InstanceBuffer& instances, GpuCache& cache,
                 RenderStats& stats, bool shadowPass, const MaterialSetter& setMaterial);

}  // namespace pelangi::render
