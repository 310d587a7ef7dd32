// The picture of the 3D world before it reaches the screen. With a render scale below 1 the
// cameras draw into this smaller colour and depth target, which is then stretched over the
// screen (filtered) before the screen interface is drawn on top at full resolution. On a
// software rasterizer the cost of a frame goes with its pixels, so 0.75 costs about half of 1.0.
//
// Edges are smoothed here too, when asked: either the world is drawn into a multisampled target
// that is resolved (a blit) into the stretched one, or the stretch itself smooths the stair
// steps it finds (kEdgeSmoothShader). Either needs the target, so it is used at full size too.
#pragma once
#include <string>

#include "platform/engine/render/gl.h"

namespace pelangi::render {

class SceneTarget {
 public:
  bool Start(std::string& error);  // links the stretch programs
  void Stop();
  // Makes (or keeps) a target of width x height with this many samples per pixel (1: none) and
  // binds it; false, with the target freed, when this GPU cannot draw into one (the caller then
  // draws at full size, straight to the screen). A GPU without multisampled targets gets a plain one.
  bool Bind(int width, int height, int samples = 1);
  // Draws the target over the bound framebuffer of screenWidth x screenHeight, smoothing its
  // edges on the way when smoothEdges is set.
  void Stretch(int screenWidth, int screenHeight, bool smoothEdges = false);
  bool unavailable() const { return unavailable_; }
  int samples() const { return samples_; }  // of the target last bound

 private:
  void Free();
  bool MakeMultisampled(int width, int height, int samples);
  GLuint prog_ = 0, smoothProg_ = 0, vao_ = 0, fbo_ = 0, color_ = 0, depth_ = 0;
  GLuint msFbo_ = 0, msColor_ = 0, msDepth_ = 0;  // the multisampled target, when asked for
  GLint tex_ = -1, smoothTex_ = -1, smoothTexel_ = -1;
  int width_ = 0, height_ = 0, samples_ = 1, askedSamples_ = 1;
  bool unavailable_ = false, noMultisample_ = false;
};

}  // namespace pelangi::render
