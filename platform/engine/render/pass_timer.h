// The time each pass of a frame takes, when asked for (Renderer::SetPassTiming): the CPU time of
// issuing it, from a steady clock, and the GPU time from GL_TIME_ELAPSED queries where the
// driver has them (desktop OpenGL 3.3; not OpenGL ES 3.0). The passes mark where they begin;
// whatever follows a mark belongs to that pass until the next. Query results are read a few
// frames later, once the driver says they are ready, so timing never stalls the frame.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/engine/render.h"
#include "platform/engine/render/gl.h"

namespace pelangi::render {

class PassTimer {
 public:
  void SetEnabled(bool on);
  bool enabled() const { return enabled_; }
  void Stop();  // frees the queries (the context is going)

  // Around Renderer's frame: BeginFrame fills in the GPU times of the newest finished frame.
  void BeginFrame(RenderStats& stats);
  void EndFrame(RenderStats& stats);
  // From here on the frame's work is `pass`'s (kCount: nobody's).
  void Mark(RenderPass pass);
  // Water's batches fall among the opaque or the transparent ones: on, they go to kWater; off,
  // back to the pass they interrupted.
  void Water(bool on);

  static int64_t NowNs();

 private:
  struct Slot {
    std::vector<std::pair<RenderPass, GLuint>> used;  // queries begun this frame, in order
    std::vector<GLuint> pool;
    bool pending = false;
    int64_t frame = 0;
  };
  bool LoadQueries();
  void Collect(RenderStats& stats);

  bool enabled_ = false;
  bool inFrame_ = false;
  RenderPass current_ = RenderPass::kCount, base_ = RenderPass::kCount;
  int64_t since_ = 0, frameStart_ = 0, frame_ = 0;
  std::array<double, kRenderPassCount> cpuNs_{};
  // GPU side: a ring of frames in flight, each with its queries.
  int queriesState_ = 0;  // 0 not tried, 1 loaded, -1 none on this driver
  bool queryOpen_ = false;
  static constexpr int kSlots = 4;
  std::array<Slot, kSlots> slots_{};
  int slot_ = 0;
  std::array<float, kRenderPassCount> lastGpuMs_{};
  int64_t lastGpuFrame_ = -1;
};

PassTimer& Passes();       // the renderer's one timer
RenderStats& FrameStats();  // the stats Renderer::stats() shows

}  // namespace pelangi::render
