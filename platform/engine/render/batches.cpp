#include "platform/engine/render/batches.h"

#include <algorithm>

namespace pelangi::render {

void MakeBatches(std::vector<DrawItem>& items, std::vector<Batch>& batches, bool shadowPass) {
  // Opaque: grouped by material, then mesh; within a group near objects first, which lets the
  // depth test skip shading of what they hide.
  std::sort(items.begin(), items.end(), [shadowPass](const DrawItem& a, const DrawItem& b) {
    if (!shadowPass && a.material != b.material) return a.material < b.material;
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    if (a.mirrored != b.mirrored) return a.mirrored < b.mirrored;
    if (!shadowPass && a.receiveShadows != b.receiveShadows) return a.receiveShadows < b.receiveShadows;
    return a.distance < b.distance;
  });
  batches.clear();
  for (size_t i = 0; i < items.size(); ++i) {
    const DrawItem& it = items[i];
    if (!batches.empty()) {
      Batch& last = batches.back();
      if (last.mesh == it.mesh && last.mirrored == it.mirrored &&
          (shadowPass || (last.material == it.material && last.receiveShadows == it.receiveShadows))) {
        ++last.count;
        continue;
      }
    }
    batches.push_back({it.renderer, it.material, it.mesh, it.mirrored, it.receiveShadows, i, 1});
  }
  // Batches nearest first (by their nearest object), so that near walls hide what is behind
  // them before it is shaded; the cost is a few more material switches.
  if (!shadowPass)
    std::stable_sort(batches.begin(), batches.end(), [&items](const Batch& a, const Batch& b) {
      return items[a.firstInstance].distance < items[b.firstInstance].distance;
    });
}

void SingleBatches(const std::vector<DrawItem>& items, size_t first, std::vector<Batch>& batches) {
  batches.clear();
  for (size_t i = first; i < items.size(); ++i) {
    const DrawItem& it = items[i];
    batches.push_back({it.renderer, it.material, it.mesh, it.mirrored, it.receiveShadows, i, 1});
  }
}

void InstanceBuffer::Upload(const std::vector<DrawItem>& items) {
  data_.resize(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    Instance& in = data_[i];
    const glm::mat4& m = items[i].model;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) in.rows[r * 4 + c] = m[c][r];
    for (int a = 0; a < 3; ++a) {
      float len2 = glm::dot(glm::vec3(m[a]), glm::vec3(m[a]));
      in.invScale2[a] = len2 > 1e-20f ? 1.f / len2 : 0.f;
    }
  }
  if (!vbo_) gl::GenBuffers(1, &vbo_);
  gl::BindBuffer(GL_ARRAY_BUFFER, vbo_);
  size_t bytes = data_.size() * sizeof(Instance);
  // Grown by doubling; otherwise orphaned, so the driver need not wait for last frame's draws.
  if (bytes > capacity_) capacity_ = std::max(bytes, capacity_ * 2);
  gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity_), nullptr, GL_STREAM_DRAW);
  if (bytes) gl::BufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), data_.data());
}

void InstanceBuffer::Bind(size_t first) {
  // The bound vertex array takes its per-object attributes from this batch's slice.
  gl::BindBuffer(GL_ARRAY_BUFFER, vbo_);
  const char* base = reinterpret_cast<const char*>(first * sizeof(Instance));
  for (GLuint r = 0; r < 3; ++r)
    gl::VertexAttribPointer(4 + r, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), base + r * 16);
  gl::VertexAttribPointer(7, 3, GL_FLOAT, GL_FALSE, sizeof(Instance), base + 48);
}

void InstanceBuffer::Free() {
  if (vbo_ && gl::DeleteBuffers) gl::DeleteBuffers(1, &vbo_);
  vbo_ = 0;
  capacity_ = 0;
}

void DrawBatches(const std::vector<Batch>& batches, InstanceBuffer& instances, GpuCache& cache,
                 RenderStats& stats, bool shadowPass, const MaterialSetter& setMaterial) {
  static const Material kDefault = [] {
    Material m;
    m.color = Color(1.f, 0.f, 1.f, 1.f);  // a renderer without a material shows up magenta
    return m;
  }();
  const Material* lastMat = nullptr;
  int lastReceive = -1;
  int lastMirror = -1;
  for (const Batch& b : batches) {
    GpuMesh* g = cache.MeshFor(b.mesh, b.first->mesh.get() == b.mesh ? b.first->mesh : b.first->distantMesh, stats);
    if (!g) continue;
    if (!shadowPass) {
      const Material* m = b.material ? b.material : &kDefault;
      if (m != lastMat || int(b.receiveShadows) != lastReceive) {
        setMaterial(*m, b.receiveShadows);
        lastMat = m;
        lastReceive = b.receiveShadows;
      }
    }
    if (int(b.mirrored) != lastMirror) {
      gl::FrontFace(b.mirrored ? GL_CCW : GL_CW);
      lastMirror = b.mirrored;
    }
    gl::BindVertexArray(g->vao);
    instances.Bind(b.firstInstance);
    gl::DrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(b.count));
    const int64_t tris = int64_t(g->indexCount / 3) * int64_t(b.count);
    if (shadowPass) {
      ++stats.shadowDrawCalls;
      stats.shadowTriangles += tris;
    } else {
      ++stats.drawCalls;
      stats.objectsDrawn += int(b.count);
      stats.triangles += tris;
    }
  }
  gl::BindVertexArray(0);
}

}  // namespace pelangi::render
