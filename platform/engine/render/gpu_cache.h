// GPU copies of meshes and textures, cached by the asset's address and refreshed when its
// version() changes; entries whose asset is gone, or that went unused for ten seconds, are freed.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/assets.h"
#include "platform/engine/render.h"
#include "platform/engine/render/gl.h"

namespace pelangi::render {

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
  uint64_t version = 0;
  int64_t lastUsed = 0;
  std::weak_ptr<Mesh> owner;
  bool valid = false;  // false: bad data, not drawn (reported once)
};

// Mesh vertex attributes 0..3; 4..7 are the per-object ones of the instance buffer.
#pragma pack(push, 1)
struct MeshVertex {
  float pos[3];
  float normal[3];
  float uv[2];
  uint8_t color[4];
};
#pragma pack(pop)
static_assert(sizeof(MeshVertex) == 36);

class GpuCache {
 public:
  bool Start();  // makes the 1x1 white texture that stands for "no texture"
  void Stop();   // frees everything
  // The mesh's vertex array, uploaded when new or changed; null when its data cannot be drawn.
  GpuMesh* MeshFor(Mesh* mesh, const std::shared_ptr<Mesh>& owner, RenderStats& stats);
  // The texture's GPU copy; white() for none or a texture without pixels.
  GLuint TextureFor(const Texture2D* tex, RenderStats& stats);
  // True when every pixel of the texture is wholly transparent, as of its last TextureFor:
  // whatever is drawn with it shows nothing.
  bool Blank(const Texture2D* tex) const;
  GLuint white() const { return white_; }
  void Sweep();  // call once a frame

 private:
  struct GpuTexture {
    GLuint id = 0;
    uint64_t version = 0;
    int64_t lastUsed = 0;
    bool blank = false;  // every alpha 0
  };
  std::unordered_map<const Mesh*, GpuMesh> meshes_;
  std::unordered_map<const Texture2D*, GpuTexture> textures_;
  std::vector<MeshVertex> scratch_;
  GLuint white_ = 0;
};

}  // namespace pelangi::render
