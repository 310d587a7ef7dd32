/*
 * Draws the interface canvases in batches taken from their draw lists. Collect gathers and sorts
 * the lists once per frame, and Draw is then called for the world-space or the screen lists,
 * joining those that match into one vertex and one index buffer before issuing a draw call per
 * visible command. Start must succeed before Draw is used. Draw sets the blend, depth and scissor
 * state it needs and puts back depth writing, blending and scissoring at the end.
 */
#include "platform/engine/render/interface_pass.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/engine/log.h"
#include "platform/engine/render/shaders.h"

namespace pelangi::render {

bool InterfacePass::Start(std::string& error) {
  prog_ = LinkProgram(kInterfaceShader, gl::kShaderHeader, error);
  if (!prog_) return false;
  mvp_ = gl::GetUniformLocation(prog_, "uMvp");
  tex_ = gl::GetUniformLocation(prog_, "uTex");
  gl::GenVertexArrays(1, &vao_);
  gl::GenBuffers(1, &vbo_);
  gl::GenBuffers(1, &ibo_);
  gl::BindVertexArray(vao_);
  gl::BindBuffer(GL_ARRAY_BUFFER, vbo_);
  // Binding the index buffer while vao_ is bound records it there. The attribute pointers below
  // likewise remember vbo_, so Draw can refill both buffers without describing the layout again.
  gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  gl::EnableVertexAttribArray(0);
  gl::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, pos));
  gl::EnableVertexAttribArray(1);
  gl::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, uv));
  gl::EnableVertexAttribArray(2);
  gl::VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, color));
  gl::BindVertexArray(0);
  return true;
}

void InterfacePass::Stop() {
  // Guards against a Stop before the OpenGL functions were loaded. Zeroing the names afterwards
  // makes a second Stop harmless.
  if (gl::DeleteBuffers) {
    if (vbo_) gl::DeleteBuffers(1, &vbo_);
    if (ibo_) gl::DeleteBuffers(1, &ibo_);
    if (vao_) gl::DeleteVertexArrays(1, &vao_);
    if (prog_) gl::DeleteProgram(prog_);
  }
  prog_ = vao_ = vbo_ = ibo_ = 0;
  lists_.clear();
}

// Only pointers to the lists are kept, so this must run again each frame before Draw, while the
// lists they refer to still exist.
void InterfacePass::Collect() {
  lists_.clear();
  UiBridge::CollectDrawLists(lists_);
  // The sort is stable, so canvases with the same sortOrder keep the order in which they were
  // gathered and do not flicker over one another.
  std::stable_sort(lists_.begin(), lists_.end(), [](const UiDrawList* a, const UiDrawList* b) {
    if (a->worldSpace != b->worldSpace) return a->worldSpace;  // world lists under screen ones
    return a->sortOrder < b->sortOrder;
  });
}

namespace {

// A command whose vertices are all wholly transparent draws nothing (an image at alpha 0).
bool Invisible(const UiDrawList& list, const UiDrawCmd& c) {
  // The command's range must lie within list.indices and the indices within the vertices; Draw
  // checks both before calling. The loop ends at the first vertex that shows.
  for (uint32_t i = c.firstIndex; i < c.firstIndex + c.indexCount; ++i)
    if (list.vertices[list.indices[i]].color.a > 0.f) return false;
  return true;
}

}  // namespace

void InterfacePass::Draw(bool worldSpace, const Camera* cam, int width, int height, GpuCache& cache,
                         RenderStats& stats) {
  if (worldSpace && !cam) return;
  // Every list of this pass goes into one vertex and one index buffer, uploaded once: a
  // separate upload per canvas cost more than drawing it.
  vertices_.clear();
  indices_.clear();
  drawn_.clear();
  for (const UiDrawList* list : lists_) {
    if (!list || list->worldSpace != worldSpace) continue;
    if (list->vertices.empty() || list->indices.empty() || list->cmds.empty()) continue;
    const size_t nv = list->vertices.size();
    // One bad index drops the whole list, because after joining it would point into the vertices
    // of another list.
    if (!std::all_of(list->indices.begin(), list->indices.end(), [nv](uint32_t i) { return i < nv; })) {
      Log::Warning("renderer: an interface draw list indexes past its vertices; skipped");
      continue;
    }
    // Indices are shifted by the vertices already stored: after a list of 4 vertices, index 2 of
    // the next one becomes 6. The start of its indices is kept in drawn_ for the draw calls below.
    const uint32_t base = uint32_t(vertices_.size());
    drawn_.emplace_back(list, uint32_t(indices_.size()));
    vertices_.insert(vertices_.end(), list->vertices.begin(), list->vertices.end());
    for (uint32_t i : list->indices) indices_.push_back(base + i);
  }
  if (drawn_.empty()) return;

  // Top and bottom are swapped so that screen coordinates start at the top left with y growing
  // downward, in pixels.
  const glm::mat4 screenProj = glm::ortho(0.f, float(width), float(height), 0.f, -1.f, 1.f);
  const glm::mat4 camVP = cam ? cam->projectionMatrix() * cam->viewMatrix() : glm::mat4(1.f);
  gl::Viewport(0, 0, width, height);
  gl::UseProgram(prog_);
  gl::Uniform1i(tex_, 0);
  gl::ActiveTexture(GL_TEXTURE0);
  gl::Disable(GL_CULL_FACE);
  gl::Enable(GL_BLEND);
  // Alpha uses a factor of one for the source, so an opaque target stays opaque: alpha 0.5 over 1
  // gives 0.5 + 0.5 = 1, where the colour factors would give 0.75.
  gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl::DepthMask(GL_FALSE);
  gl::BindVertexArray(vao_);
  if (worldSpace) {
    // World canvases are hidden by nearer objects but write no depth themselves, so coplanar
    // elements of one canvas cannot reject each other.
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
  } else {
    gl::Disable(GL_DEPTH_TEST);
  }
  gl::BindBuffer(GL_ARRAY_BUFFER, vbo_);
  gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices_.size() * sizeof(UiVertex)), vertices_.data(),
                 GL_STREAM_DRAW);
  gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices_.size() * 4), indices_.data(), GL_STREAM_DRAW);
  ++stats.uiUploads;
  for (const auto& [list, firstIndex] : drawn_) {
    glm::mat4 mvp = worldSpace ? camVP * list->model : screenProj;
    gl::UniformMatrix4fv(mvp_, 1, GL_FALSE, glm::value_ptr(mvp));
    for (const UiDrawCmd& c : list->cmds) {
      // Widened to size_t before adding, so a huge firstIndex cannot wrap round and pass the test.
      if (c.indexCount == 0 || size_t(c.firstIndex) + c.indexCount > list->indices.size()) continue;
      // clip holds x, y, width and height; a width of 0 or less means no clipping. World-space
      // lists ignore it, since a screen rectangle would not follow the camera.
      if (c.clip.z > 0.f && !worldSpace) {
        if (c.clip.w <= 0.f) continue;  // clipped to nothing
        gl::Enable(GL_SCISSOR_TEST);
        // Edges are rounded outward and y is flipped, as OpenGL counts from the bottom. With
        // height 720, a clip of (10.5, 20.25, 100, 50) spans x 10..111 and y 20..71, giving
        // Scissor(10, 649, 101, 51).
        int x0 = int(std::floor(c.clip.x)), y0 = int(std::floor(c.clip.y));
        int x1 = int(std::ceil(c.clip.x + c.clip.z)), y1 = int(std::ceil(c.clip.y + c.clip.w));
        gl::Scissor(x0, height - y1, std::max(0, x1 - x0), std::max(0, y1 - y0));
      } else {
        gl::Disable(GL_SCISSOR_TEST);
      }
      // Must come before Blank, which reads what the upload found out, and before BindTexture,
      // because an upload changes the bound texture.
      const GLuint texture = cache.TextureFor(c.texture, stats);
      // A wholly transparent picture, or one drawn at alpha 0, would blend nothing over every
      // pixel it covers.
      if (cache.Blank(c.texture) || Invisible(*list, c)) {
        ++stats.uiSkipped;
        continue;
      }
      gl::BindTexture(GL_TEXTURE_2D, texture);
      // The offset is in bytes: a list starting at index 6 and a command at index 3 give (6 + 3) *
      // 4 = 36.
      gl::DrawElements(GL_TRIANGLES, GLsizei(c.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(size_t(firstIndex + c.firstIndex) * 4));
      ++stats.uiDrawCalls;
    }
  }
  gl::Disable(GL_SCISSOR_TEST);
  gl::BindVertexArray(0);
  // Clearing the depth buffer obeys this mask, so leaving it off would keep the next clear from
  // working.
  gl::DepthMask(GL_TRUE);
  gl::Disable(GL_BLEND);
}

}  // namespace pelangi::render
