/*
 * Splits a frame's time among its render passes: CPU time is summed from a steady clock, GPU time
 * from elapsed-time queries. BeginFrame resets the totals, has LoadQueries settle whether queries
 * work, and lets Collect fetch finished results. Each change of pass through Mark then closes the
 * running pass and opens the next, until EndFrame writes the CPU figures and moves to the next
 * slot. The slots form a ring, so one frame's queries can finish while later frames record theirs.
 * RenderPassScope bypasses all this and adds its CPU time straight to the frame stats.
 */
#include "platform/engine/render/pass_timer.h"

#include <SDL.h>

#include <chrono>

namespace pelangi {

const char* RenderPassName(RenderPass pass) {
  switch (pass) {
    case RenderPass::kShadow: return "shadow";
    case RenderPass::kOpaque: return "opaque";
    case RenderPass::kSky: return "sky";
    case RenderPass::kWater: return "water";
    case RenderPass::kTransparent: return "transparent";
    case RenderPass::kStretch: return "stretch";
    case RenderPass::kInterface: return "interface";
    case RenderPass::kPresent: return "present";
    case RenderPass::kCount: break;
  }
  return "?";
}

namespace render {
namespace {

// The timer-query entry points: not in gl.h's list, which is what every context must have.
PFNGLGENQUERIESPROC GenQueries = nullptr;
PFNGLDELETEQUERIESPROC DeleteQueries = nullptr;
PFNGLBEGINQUERYPROC BeginQuery = nullptr;
PFNGLENDQUERYPROC EndQuery = nullptr;
PFNGLGETQUERYOBJECTIVPROC GetQueryObjectiv = nullptr;
PFNGLGETQUERYOBJECTUI64VPROC GetQueryObjectui64v = nullptr;

}  // namespace

PassTimer& Passes() {
  static PassTimer t;
  return t;
}

int64_t PassTimer::NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool PassTimer::LoadQueries() {
  // The answer is kept, failure included, until Stop sets the state back to 0 for a new context.
  // Starting from -1 lets the early returns below count as a refusal.
  if (queriesState_ != 0) return queriesState_ > 0;
  queriesState_ = -1;
#ifndef PELANGI_GLES
  auto get = [](const char* n) { return SDL_GL_GetProcAddress(n); };
  GenQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(get("glGenQueries"));
  DeleteQueries = reinterpret_cast<PFNGLDELETEQUERIESPROC>(get("glDeleteQueries"));
  BeginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(get("glBeginQuery"));
  EndQuery = reinterpret_cast<PFNGLENDQUERYPROC>(get("glEndQuery"));
  GetQueryObjectiv = reinterpret_cast<PFNGLGETQUERYOBJECTIVPROC>(get("glGetQueryObjectiv"));
  GetQueryObjectui64v = reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(get("glGetQueryObjectui64v"));
  if (!GenQueries || !DeleteQueries || !BeginQuery || !EndQuery || !GetQueryObjectiv || !GetQueryObjectui64v)
    return false;
  // A context below 3.3 may hand out the names yet not know the query: try one.
  while (gl::GetError() != GL_NO_ERROR) {
  }
  GLuint q = 0;
  GenQueries(1, &q);
  BeginQuery(GL_TIME_ELAPSED, q);
  EndQuery(GL_TIME_ELAPSED);
  const bool ok = gl::GetError() == GL_NO_ERROR;
  DeleteQueries(1, &q);
  if (ok) queriesState_ = 1;
  return ok;
#else
  return false;
#endif
}

void PassTimer::SetEnabled(bool on) {
  if (on == enabled_) return;
  if (!on) {
    // Must come before enabled_ is cleared: Mark does nothing once timing is off, and the open
    // query would never be ended.
    Mark(RenderPass::kCount);
    // Results still in flight are dropped, but the pools keep their query names for reuse.
    for (Slot& s : slots_) s.pending = false, s.used.clear();
    lastGpuFrame_ = -1;
    inFrame_ = false;
  }
  enabled_ = on;
}

void PassTimer::Stop() {
  if (queriesState_ > 0 && DeleteQueries) {
    if (queryOpen_) EndQuery(GL_TIME_ELAPSED);
    for (Slot& s : slots_)
      if (!s.pool.empty()) DeleteQueries(GLsizei(s.pool.size()), s.pool.data());
  }
  slots_ = {};
  queryOpen_ = false;
  queriesState_ = 0;
  lastGpuFrame_ = -1;
  current_ = base_ = RenderPass::kCount;
  inFrame_ = false;
}

// Charges the time since the last mark to the pass that was running, then starts the new one. A
// repeated mark of the same pass changes nothing. Time before a frame's first mark belongs to no
// pass, as current_ is then kCount.
void PassTimer::Mark(RenderPass pass) {
  if (!enabled_ || !inFrame_) return;
  if (pass == current_) return;
  const int64_t now = NowNs();
  if (current_ != RenderPass::kCount) cpuNs_[size_t(current_)] += double(now - since_);
  since_ = now;
  current_ = pass;
  // Water never becomes the base, so Water(false) can return to the pass it interrupted: opaque,
  // water, opaque gives three queries, two of them opaque.
  if (pass != RenderPass::kWater) base_ = pass;
  if (queriesState_ <= 0) return;
  // OpenGL allows one active GL_TIME_ELAPSED query at a time, so the old one ends before the next
  // begins.
  if (queryOpen_) EndQuery(GL_TIME_ELAPSED);
  queryOpen_ = false;
  if (pass == RenderPass::kCount) return;
  Slot& s = slots_[size_t(slot_)];
  // The pool grows only when a frame changes pass more often than any earlier frame in this slot;
  // used.size() is the index of the next free query.
  if (s.used.size() == s.pool.size()) {
    GLuint q = 0;
    GenQueries(1, &q);
    s.pool.push_back(q);
  }
  const GLuint q = s.pool[s.used.size()];
  s.used.emplace_back(pass, q);
  BeginQuery(GL_TIME_ELAPSED, q);
  queryOpen_ = true;
}

void PassTimer::Water(bool on) {
  if (!enabled_) return;
  Mark(on ? RenderPass::kWater : base_);
}

void PassTimer::Collect(RenderStats& stats) {
  // The newest frame whose every query is done; older ones are passed over.
  for (int back = 1; back < kSlots; ++back) {
    // Steps backwards round the ring: with slot_ at 0, back 1 gives slot 3. The loop stops short
    // of slot_ itself, which BeginFrame handles.
    Slot& s = slots_[size_t((slot_ - back + kSlots) % kSlots)];
    if (!s.pending) continue;
    GLint ready = 0;
    // Queries finish in the order they were issued, so the last one being ready means the whole
    // frame is.
    if (!s.used.empty()) GetQueryObjectiv(s.used.back().second, GL_QUERY_RESULT_AVAILABLE, &ready);
    if (!s.used.empty() && !ready) continue;
    lastGpuMs_.fill(0.f);
    for (auto& [pass, q] : s.used) {
      GLuint64 ns = 0;
      GetQueryObjectui64v(q, GL_QUERY_RESULT, &ns);
      // Added rather than assigned, because a pass interrupted by water has several queries.
      lastGpuMs_[size_t(pass)] += float(double(ns) / 1e6);
    }
    lastGpuFrame_ = s.frame;
    // This and every older frame are done with.
    for (int older = back; older < kSlots; ++older) {
      Slot& o = slots_[size_t((slot_ - older + kSlots) % kSlots)];
      o.pending = false;
      o.used.clear();
    }
    break;
  }
  // Until a first result arrives, -1 stands for no figure. Later, a frame with nothing new to read
  // shows the previous figures again.
  if (lastGpuFrame_ < 0) {
    for (float& v : stats.passGpuMs) v = -1.f;
    return;
  }
  for (int i = 0; i < kRenderPassCount; ++i) stats.passGpuMs[i] = lastGpuMs_[size_t(i)];
  stats.passGpuMs[int(RenderPass::kPresent)] = -1.f;
  // BeginFrame has already raised frame_, so reading frame 7 while frame 9 begins gives 2.
  stats.gpuFramesBehind = int(frame_ - lastGpuFrame_);
}

void PassTimer::BeginFrame(RenderStats& stats) {
  if (!enabled_) return;
  LoadQueries();
  stats.passTiming = true;
  cpuNs_.fill(0.0);
  ++frame_;
  if (queriesState_ > 0) {
    Collect(stats);
    // The slot this frame takes must be free: a driver four frames behind is waited for here.
    Slot& s = slots_[size_t(slot_)];
    if (s.pending) {
      for (auto& [pass, q] : s.used) {
        GLuint64 ns = 0;
        // Asking for the result blocks until the GPU has it; the value itself is thrown away.
        GetQueryObjectui64v(q, GL_QUERY_RESULT, &ns);
      }
      s.pending = false;
    }
    s.used.clear();
  } else {
    for (float& v : stats.passGpuMs) v = -1.f;
  }
  inFrame_ = true;
  current_ = base_ = RenderPass::kCount;
  frameStart_ = since_ = NowNs();
}

void PassTimer::EndFrame(RenderStats& stats) {
  if (!enabled_ || !inFrame_) return;
  Mark(RenderPass::kCount);
  inFrame_ = false;
  const int64_t now = NowNs();
  // kPresent is left alone because RenderPassScope adds to it directly, and a write here would
  // erase that time.
  for (int i = 0; i < kRenderPassCount; ++i)
    if (RenderPass(i) != RenderPass::kPresent) stats.passCpuMs[i] = float(cpuNs_[size_t(i)] / 1e6);
  stats.frameCpuMs = float(double(now - frameStart_) / 1e6);
  if (queriesState_ > 0) {
    Slot& s = slots_[size_t(slot_)];
    s.pending = true;
    s.frame = frame_;
    slot_ = (slot_ + 1) % kSlots;
  }
}

}  // namespace render

RenderPassScope::RenderPassScope(RenderPass pass) : pass_(pass) {
  if (render::Passes().enabled()) startNs_ = render::PassTimer::NowNs();
}

RenderPassScope::~RenderPassScope() {
  // Counts only when a start was taken and timing is still on at the end.
  if (startNs_ < 0 || !render::Passes().enabled()) return;
  render::FrameStats().passCpuMs[int(pass_)] +=
      float(double(render::PassTimer::NowNs() - startNs_) / 1e6);
}

}  // namespace pelangi
