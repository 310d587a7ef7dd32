// The scaled picture of the 3D world: with a render scale below 1 the cameras draw into this
// smaller colour and depth target, which is then stretched over the screen (filtered) before
// the screen interface is drawn on top at full resolution. On a software rasterizer the cost
// of a frame goes with its pixels, so 0.75 costs about half of 1.0.
#pragma once
#include <string>

#include "platform/engine/render/gl.h"

namespace pelangi::render {

class SceneTarget {
 public:
  bool Start(std::string& error);  // links the stretch program
  void Stop();
  // Makes (or keeps) a target of width x height and binds it; false, with the target freed,
  // when this GPU cannot draw into one (the caller then draws at full size).
  bool Bind(int width, int height);
  // Draws the target over the bound framebuffer of screenWidth x screenHeight.
  void Stretch(int screenWidth, int screenHeight);
  bool unavailable() const { return unavailable_; }

 private:
  void Free();
  GLuint prog_ = 0, vao_ = 0, fbo_ = 0, color_ = 0, depth_ = 0;
  GLint tex_ = -1;
  int width_ = 0, height_ = 0;
  bool unavailable_ = false;
};

}  // namespace pelangi::render
