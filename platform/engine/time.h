// Frame time, written by the engine at the start of each frame and read by the game.
#pragma once
#include <cstdint>

namespace pelangi {

struct Time {
  static inline float deltaTime = 0.f;          // this frame's step; fixedDeltaTime in OnPhysicsStep
  static inline float fixedDeltaTime = 0.02f;   // the physics step
  static inline float unscaledDeltaTime = 0.f;
  static inline double time = 0.0;              // seconds since the engine started, at frame start
  static inline int64_t frameCount = 0;         // frames begun so far
  static inline int targetFrameRate = -1;       // -1: the platform default
  static inline int qualityLevel = 0;
  static inline bool inPhysicsStep = false;
};

}  // namespace pelangi
