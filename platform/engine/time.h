// Frame time, written by the engine at the start of each frame and read by the game.
//
// The clock is read-only to game code: `Time::deltaTime` and the rest read as plain values but
// are const references to the engine's own clock, so `Time::deltaTime = 0.1f` does not compile.
// Only the settings at the end (time scale, frame-rate cap and quality level) are the game's to
// write. Every time here is in seconds.
//
// The time scale slows or stops the world: deltaTime, time, the physics steps and every routine
// wait follow the scaled clock, so at 0 (a paused offline game) nothing in the town moves. The
// interface, input, sound playback and the script runner follow the unscaled clock, so a paused
// game's dialogs still answer, fade and click.
#pragma once
#include <cstdint>

namespace pelangi {

namespace time_detail {
struct Clock {  // written by the frame loop only (engine_loop.cpp)
  float deltaTime = 0.f;
  float fixedDeltaTime = 0.02f;
  float unscaledDeltaTime = 0.f;
  double time = 0.0;
  double unscaledTime = 0.0;
  int64_t frameCount = 0;
  bool inPhysicsStep = false;
};
}  // namespace time_detail

class Time {
  static inline time_detail::Clock clock_;
  friend struct TimeControl;  // the frame loop's writer

 public:
  static inline const float& deltaTime = clock_.deltaTime;  // this frame's step; fixedDeltaTime in OnPhysicsStep
  static inline const float& fixedDeltaTime = clock_.fixedDeltaTime;  // the physics step
  static inline const float& unscaledDeltaTime = clock_.unscaledDeltaTime;  // the frame's real step
  static inline const double& time = clock_.time;  // scaled seconds since the engine started, at frame start
  static inline const double& unscaledTime = clock_.unscaledTime;  // real seconds, whatever the scale
  static inline const int64_t& frameCount = clock_.frameCount;  // frames begun so far
  static inline const bool& inPhysicsStep = clock_.inPhysicsStep;

  // Settings the game may change.
  static inline float timeScale = 1.f;     // 0 stops the world (pause), 1 normal; clamped to 0..100
  static inline int targetFrameRate = -1;  // frames per second the real app caps at; -1: the platform default
  static inline int qualityLevel = 0;
};

}  // namespace pelangi
