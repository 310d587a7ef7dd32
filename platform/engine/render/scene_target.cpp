/*
 * Keeps one offscreen colour and depth target and stretches its colour over the screen with a
 * single triangle. Bind comes before the world is drawn and rebuilds the target only when the size
 * changes; Stretch comes after it, once the caller has bound the destination framebuffer. A failed
 * build is remembered in unavailable_ until the next Start.
 */
#include "platform/engine/render/scene_target.h"

#include "platform/engine/log.h"
#include "platform/engine/render/shaders.h"

namespace pelangi::render {

bool SceneTarget::Start(std::string& error) {
  prog_ = LinkProgram(kUpscaleShader, gl::kShaderHeader, error);
  if (!prog_) return false;
  tex_ = gl::GetUniformLocation(prog_, "uTex");
  gl::GenVertexArrays(1, &vao_);  // no attributes, but a core context draws only with one bound
  unavailable_ = false;
  return true;
}

void SceneTarget::Stop() {
  if (gl::DeleteProgram) {
    Free();
    if (vao_) gl::DeleteVertexArrays(1, &vao_);
    if (prog_) gl::DeleteProgram(prog_);
  }
  prog_ = vao_ = fbo_ = color_ = depth_ = 0;
  width_ = height_ = 0;
}

void SceneTarget::Free() {
  if (fbo_) gl::DeleteFramebuffers(1, &fbo_);
  if (color_) gl::DeleteTextures(1, &color_);
  if (depth_) gl::DeleteTextures(1, &depth_);
  fbo_ = color_ = depth_ = 0;
  width_ = height_ = 0;
}

bool SceneTarget::Bind(int width, int height) {
  if (unavailable_) return false;
  if (fbo_ && width == width_ && height == height_) {
    gl::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    return true;
  }
  Free();
  auto texture = [](GLuint& id, GLint format, GLenum layout, GLenum type, int w, int h) {
    gl::GenTextures(1, &id);
    gl::BindTexture(GL_TEXTURE_2D, id);
    gl::TexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, layout, type, nullptr);
    // Without this the default minifying filter expects mipmaps, and a texture with one level
    // would be incomplete.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  };
  texture(color_, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, width, height);
  texture(depth_, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, width, height);
  gl::GenFramebuffers(1, &fbo_);
  gl::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
  gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_, 0);
  GLenum drawTo = GL_COLOR_ATTACHMENT0;
  gl::DrawBuffers(1, &drawTo);
  if (gl::CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    Log::Warning("renderer: this GPU cannot draw the world at a lower resolution; drawing it at full size");
    // Unbound before the target is freed; the failure is then remembered so that later frames go
    // straight to full size rather than retrying.
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    Free();
    unavailable_ = true;
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

void SceneTarget::Stretch(int screenWidth, int screenHeight) {
  gl::Viewport(0, 0, screenWidth, screenHeight);
  gl::Disable(GL_DEPTH_TEST);
  gl::Disable(GL_BLEND);
  // With clockwise fronts the triangle below winds the other way, so back-face culling would drop
  // it.
  gl::Disable(GL_CULL_FACE);
  gl::DepthMask(GL_FALSE);
  gl::UseProgram(prog_);
  gl::Uniform1i(tex_, 0);
  gl::ActiveTexture(GL_TEXTURE0);
  gl::BindTexture(GL_TEXTURE_2D, color_);
  gl::BindVertexArray(vao_);
  // Vertex numbers 0, 1 and 2 become the corners (-1,-1), (3,-1) and (-1,3), which enclose the
  // whole -1 to 1 screen square; the parts outside are clipped.
  gl::DrawArrays(GL_TRIANGLES, 0, 3);
  gl::BindVertexArray(0);
  gl::DepthMask(GL_TRUE);
}

}  // namespace pelangi::render
