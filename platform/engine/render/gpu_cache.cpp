/*
 * Uploads meshes and textures to the GPU on first use and hands back the stored copy until the
 * asset's version changes. MeshFor and TextureFor stamp each entry with the current frame, and
 * Sweep uses that stamp to free what has gone unused. A single white texture stands in wherever
 * there is no usable picture, so drawing code has a texture to bind. Start, Stop and the calls
 * between them need the same OpenGL context current.
 */
#include "platform/engine/render/gpu_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace pelangi::render {

bool GpuCache::Start() {
  const uint8_t whitePx[4] = {255, 255, 255, 255};
  gl::GenTextures(1, &white_);
  gl::BindTexture(GL_TEXTURE_2D, white_);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whitePx);
  // The default minifying filter reads mipmaps, and with only level 0 present the texture would be
  // incomplete and sample as black.
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return white_ != 0;
}

void GpuCache::Stop() {
  // The pointer is null when the OpenGL functions were never loaded; there is then nothing on the
  // GPU to free, and only the maps are cleared.
  if (gl::DeleteBuffers) {
    for (auto& [m, g] : meshes_) {
      gl::DeleteVertexArrays(1, &g.vao);
      gl::DeleteBuffers(1, &g.vbo);
      gl::DeleteBuffers(1, &g.ibo);
    }
    for (auto& [t, g] : textures_) gl::DeleteTextures(1, &g.id);
    if (white_) gl::DeleteTextures(1, &white_);
  }
  meshes_.clear();
  textures_.clear();
  white_ = 0;
}

// The pointer returned points into the map. Adding other meshes does not move it, but Sweep or
// Stop may erase the entry, so do not keep it past the frame.
GpuMesh* GpuCache::MeshFor(Mesh* mesh, const std::shared_ptr<Mesh>& owner, RenderStats& stats) {
  GpuMesh& g = meshes_[mesh];
  g.lastUsed = Time::frameCount;
  // The map is keyed by address, and a new mesh may be created where a freed one lay, even with
  // the same version number. The expired owner gives that away and forces a fresh upload.
  if (g.vao && g.version == mesh->version() && !g.owner.expired()) return g.valid ? &g : nullptr;
  g.version = mesh->version();
  g.owner = owner;
  const size_t n = mesh->positions.size();
  // An index must be below the vertex count: with 3 positions, index 3 rejects the mesh. Without
  // this check the GPU could read past the vertex buffer.
  g.valid = n > 0 && !mesh->indices.empty() && mesh->indices.size() % 3 == 0 &&
            std::all_of(mesh->indices.begin(), mesh->indices.end(), [&](uint32_t i) { return i < n; });
  if (!g.valid) {
    Log::Warning("renderer: mesh '" + mesh->name + "' has no triangles or an index out of range; not drawn");
    return nullptr;
  }
  scratch_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    MeshVertex& v = scratch_[i];
    std::memcpy(v.pos, &mesh->positions[i], sizeof v.pos);
    // Normals, uvs and colours may be shorter than positions; the missing ones become straight up,
    // (0, 0) and white.
    glm::vec3 nrm = i < mesh->normals.size() ? mesh->normals[i] : glm::vec3(0, 1, 0);
    std::memcpy(v.normal, &nrm, sizeof v.normal);
    glm::vec2 uv = i < mesh->uvs.size() ? mesh->uvs[i] : glm::vec2(0.f);
    std::memcpy(v.uv, &uv, sizeof v.uv);
    Color c = i < mesh->colors.size() ? glm::clamp(mesh->colors[i], 0.f, 1.f) : Color(1.f);
    // The clamp above keeps the value within a byte. Rounding takes 0.5 to 127.5 and then 128, and
    // attribute 3 is normalized back to 0..1 in the shader.
    for (int k = 0; k < 4; ++k) v.color[k] = uint8_t(std::lround(c[k] * 255.f));
  }
  if (!g.vao) {
    gl::GenVertexArrays(1, &g.vao);
    gl::GenBuffers(1, &g.vbo);
    gl::GenBuffers(1, &g.ibo);
  }
  gl::BindVertexArray(g.vao);
  gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
  gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(n * sizeof(MeshVertex)), scratch_.data(), GL_STATIC_DRAW);
  gl::EnableVertexAttribArray(0);
  gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, pos));
  gl::EnableVertexAttribArray(1);
  gl::VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, normal));
  gl::EnableVertexAttribArray(2);
  gl::VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, uv));
  gl::EnableVertexAttribArray(3);
  gl::VertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, color));
  // The index buffer binding is stored in the vertex array, so this must happen while g.vao is
  // bound, and the vertex array is released before other code binds an index buffer.
  gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh->indices.size() * 4), mesh->indices.data(), GL_STATIC_DRAW);
  // Attributes 4 to 7 advance once per instance instead of once per vertex. Only that is set here;
  // their buffer pointers are not, so they must be set before a draw.
  for (GLuint a = 4; a <= 7; ++a) {
    gl::EnableVertexAttribArray(a);
    gl::VertexAttribDivisor(a, 1);
  }
  gl::BindVertexArray(0);
  g.indexCount = GLsizei(mesh->indices.size());
  ++stats.uploads;
  return &g;
}

GLuint GpuCache::TextureFor(const Texture2D* tex, RenderStats& stats) {
  // Four bytes are needed per pixel, so a 2x2 texture with fewer than 16 falls back to white
  // instead of letting TexImage2D read past the data.
  if (!tex || tex->width() <= 0 || tex->height() <= 0 ||
      tex->pixels().size() < size_t(tex->width()) * size_t(tex->height()) * 4)
    return white_;
  GpuTexture& g = textures_[tex];
  g.lastUsed = Time::frameCount;
  if (g.id && g.version == tex->version()) return g.id;
  if (!g.id) gl::GenTextures(1, &g.id);
  gl::BindTexture(GL_TEXTURE_2D, g.id);
  gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width(), tex->height(), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, tex->pixels().data());
  GLint mag = tex->filterLinear ? GL_LINEAR : GL_NEAREST;
  // Without mipmaps the minifying filter must be a plain one, or the texture would be incomplete.
  GLint min = tex->mipmaps ? (tex->filterLinear ? (tex->blendMipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                                : GL_NEAREST_MIPMAP_NEAREST)
                           : mag;
  if (tex->mipmaps) gl::GenerateMipmap(GL_TEXTURE_2D);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  GLint wrap = tex->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  g.version = tex->version();
  const auto& px = tex->pixels();
  // Looks at the alpha bytes 3, 7, 11 and so on, stopping at the first that is not zero. It runs
  // only on upload, so Blank costs just a map lookup.
  g.blank = true;
  for (size_t i = 3; i < px.size() && g.blank; i += 4) g.blank = px[i] == 0;
  ++stats.uploads;
  return g.id;
}

// Unknown textures count as not blank, so call TextureFor first, as InterfacePass::Draw does.
bool GpuCache::Blank(const Texture2D* tex) const {
  if (!tex) return false;
  auto it = textures_.find(tex);
  return it != textures_.end() && it->second.blank;
}

void GpuCache::Sweep() {
  // Every second or so: free GPU copies of assets that are gone or unused for ten seconds.
  if (Time::frameCount % 60 != 0) return;
  // Counted in frames, so the ten seconds hold at 60 frames a second. At frame 1200 the limit is
  // 600: an entry last used in frame 599 goes, one used in 600 stays.
  const int64_t old = Time::frameCount - 600;
  for (auto it = meshes_.begin(); it != meshes_.end();) {
    if (it->second.owner.expired() || it->second.lastUsed < old) {
      gl::DeleteVertexArrays(1, &it->second.vao);
      gl::DeleteBuffers(1, &it->second.vbo);
      gl::DeleteBuffers(1, &it->second.ibo);
      // erase returns the next entry, so the iterator moves on only in the other branch.
      it = meshes_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->second.lastUsed < old) {
      gl::DeleteTextures(1, &it->second.id);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace pelangi::render
