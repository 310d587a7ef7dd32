/*
 * Owns the framebuffer the world is drawn into and the two programs that copy it to the screen.
 * After Start, Bind builds or reuses a target for the asked size and samples, and Stretch draws
 * its colour texture over the screen. With multisampling, drawing goes to the renderbuffers of
 * msFbo_, which Stretch first resolves into fbo_, whose texture the programs read. Two flags
 * remember what the GPU refused, so that kind of target is not tried again before the next Start.
 */
#include "platform/engine/render/scene_target.h"

#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/render/shaders.h"

namespace pelangi::render {

bool SceneTarget::Start(std::string& error) {
  prog_ = LinkProgram(kUpscaleShader, gl::kShaderHeader, error);
  if (!prog_) return false;
  // If this fails, the first program stays linked; RendererSystem::Start answers a failure by
  // calling Stop, which deletes it.
  smoothProg_ = LinkProgram(kEdgeSmoothShader, gl::kShaderHeader, error);
  if (!smoothProg_) return false;
  tex_ = gl::GetUniformLocation(prog_, "uTex");
  smoothTex_ = gl::GetUniformLocation(smoothProg_, "uTex");
  smoothTexel_ = gl::GetUniformLocation(smoothProg_, "uTexel");
  gl::GenVertexArrays(1, &vao_);  // no attributes, but a core context draws only with one bound
  unavailable_ = noMultisample_ = false;
  return true;
}

void SceneTarget::Stop() {
  if (gl::DeleteProgram) {
    Free();
    if (vao_) gl::DeleteVertexArrays(1, &vao_);
    if (prog_) gl::DeleteProgram(prog_);
    if (smoothProg_) gl::DeleteProgram(smoothProg_);
  }
  prog_ = smoothProg_ = vao_ = fbo_ = color_ = depth_ = 0;
  width_ = height_ = 0;
}

// Frees both targets but keeps the programs and the refusal flags. The zeroed ids make the next
// Bind build afresh.
void SceneTarget::Free() {
  if (fbo_) gl::DeleteFramebuffers(1, &fbo_);
  if (color_) gl::DeleteTextures(1, &color_);
  if (depth_) gl::DeleteTextures(1, &depth_);
  if (msFbo_) gl::DeleteFramebuffers(1, &msFbo_);
  if (msColor_) gl::DeleteRenderbuffers(1, &msColor_);
  if (msDepth_) gl::DeleteRenderbuffers(1, &msDepth_);
  fbo_ = color_ = depth_ = msFbo_ = msColor_ = msDepth_ = 0;
  width_ = height_ = 0;
  samples_ = askedSamples_ = 1;
}

bool SceneTarget::MakeMultisampled(int width, int height, int samples) {
  GLint most = 0;
  gl::GetIntegerv(GL_MAX_SAMPLES, &most);
  if (most < 2) return false;
  // A request above the limit is lowered: 4 samples asked where the limit is 2 gives 2.
  samples = samples < most ? samples : most;
  // Colour and depth go through the same call because a framebuffer is complete only if its
  // attachments agree on the sample count.
  auto buffer = [&](GLuint& id, GLenum format) {
    gl::GenRenderbuffers(1, &id);
    gl::BindRenderbuffer(GL_RENDERBUFFER, id);
    gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
  };
  buffer(msColor_, GL_RGBA8);
  buffer(msDepth_, GL_DEPTH_COMPONENT24);
  gl::BindRenderbuffer(GL_RENDERBUFFER, 0);
  gl::GenFramebuffers(1, &msFbo_);
  gl::BindFramebuffer(GL_FRAMEBUFFER, msFbo_);
  gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor_);
  gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepth_);
  GLenum drawTo = GL_COLOR_ATTACHMENT0;
  gl::DrawBuffers(1, &drawTo);
  if (gl::CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (msFbo_) gl::DeleteFramebuffers(1, &msFbo_);
    gl::DeleteRenderbuffers(1, &msColor_);
    gl::DeleteRenderbuffers(1, &msDepth_);
    // Bind and Stretch take a nonzero msFbo_ to mean that a multisampled target is in use.
    msFbo_ = msColor_ = msDepth_ = 0;
    return false;
  }
  samples_ = samples;
  return true;
}

bool SceneTarget::Bind(int width, int height, int samples) {
  if (unavailable_) return false;
  if (samples < 1) samples = 1;
  // Compares the samples asked for, not those granted. With 4 asked and 2 granted, a test against
  // samples_ would rebuild the target on every call.
  if (fbo_ && width == width_ && height == height_ && samples == askedSamples_) {
    gl::BindFramebuffer(GL_FRAMEBUFFER, msFbo_ ? msFbo_ : fbo_);
    return true;
  }
  Free();
  auto texture = [](GLuint& id, GLint format, GLenum layout, GLenum type, int w, int h) {
    gl::GenTextures(1, &id);
    gl::BindTexture(GL_TEXTURE_2D, id);
    gl::TexImage2D(GL_TEXTURE_2D, 0, format, w, h, 0, layout, type, nullptr);
    // Only level 0 exists, so a filter that uses mipmaps would leave the texture incomplete.
    // Clamping keeps linear filtering at the border from mixing in the opposite edge.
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
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    Free();
    unavailable_ = true;
    return false;
  }
  width_ = width;
  height_ = height;
  askedSamples_ = samples;
  // On success msFbo_ is left bound, ready for the caller to draw into.
  if (samples > 1 && !noMultisample_ && !MakeMultisampled(width, height, samples)) {
    noMultisample_ = true;  // said once; the plain target serves from now on
    Log::Warning(Format("renderer: this GPU cannot draw the world with {0} samples a pixel; drawing it without",
                        samples));
    // The failed attempt can leave framebuffer 0 bound; without this line the world would go
    // straight to the screen.
    gl::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  }
  return true;
}

void SceneTarget::Stretch(int screenWidth, int screenHeight, bool smoothEdges) {
  if (msFbo_) {  // the samples of each pixel averaged into the target the stretch reads
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, msFbo_);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    // A multisample resolve needs equal rectangles and matching colour formats, here RGBA8 on both
    // sides. Depth is not copied, since the stretch reads colour alone.
    gl::BlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  gl::Viewport(0, 0, screenWidth, screenHeight);
  // The copy must replace every screen pixel, whatever depth, blend and culling state the world's
  // passes left behind.
  gl::Disable(GL_DEPTH_TEST);
  gl::Disable(GL_BLEND);
  gl::Disable(GL_CULL_FACE);
  gl::DepthMask(GL_FALSE);
  if (smoothEdges) {
    gl::UseProgram(smoothProg_);
    gl::Uniform1i(smoothTex_, 0);
    // The size of one texel in texture coordinates: a target 800 wide gives 1/800. The guard
    // avoids dividing by zero.
    gl::Uniform2f(smoothTexel_, 1.f / float(width_ > 0 ? width_ : 1), 1.f / float(height_ > 0 ? height_ : 1));
  } else {
    gl::UseProgram(prog_);
    gl::Uniform1i(tex_, 0);
  }
  gl::ActiveTexture(GL_TEXTURE0);
  gl::BindTexture(GL_TEXTURE_2D, color_);
  gl::BindVertexArray(vao_);
  gl::DrawArrays(GL_TRIANGLES, 0, 3);
  gl::BindVertexArray(0);
  // Clearing depth obeys this mask, so leaving it off would make a later depth clear do nothing.
  gl::DepthMask(GL_TRUE);
}

}  // namespace pelangi::render
