// The engine and its frame.
//
// Each frame, in this order:
//   1. systems' BeginFrame (platform events, input), then the main-thread queue
//   2. fixed physics steps to catch up time, 0.02 s each, at most 5 per frame (the rest of the
//      backlog is dropped): OnStart of new behaviours, every OnPhysicsStep, then systems'
//      PhysicsStep (the physics world and its trigger and collision notifications)
//   3. OnStart of newly enabled behaviours, every OnFrame, then routines (see routine.h)
//   4. every OnLateFrame (cameras follow here), then systems' LateFrame (animation with IK)
//   5. systems' Draw, then end-of-frame destruction and a pending scene switch
// Within each walk of OnPhysicsStep, OnFrame and OnLateFrame behaviours run by their
// executionOrder(), then in creation order (core.h): input relays, then controllers, then
// cameras, then what reads the camera.
#pragma once
#include <cstdint>
#include <string>

namespace pelangi {

// A platform layer that takes part in the frame (input, physics, animation, audio, drawing).
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  virtual void BeginFrame() {}
  virtual void PhysicsStep(float /*fixedDt*/) {}
  // Before OnLateFrame (cameras, animation) and drawing: stepFraction (0..1) is how far the
  // frame's time has run past the last physics step, in steps (drawn poses follow it).
  virtual void BeforeLateFrame(float /*stepFraction*/) {}
  virtual void LateFrame() {}
  virtual void Draw() {}
  virtual void EndFrame() {}
  virtual void OnSceneUnloaded() {}  // after the old scene's objects are gone
};

class Engine {
 public:
  static void StepFrame(float dt);  // one deterministic frame of dt seconds
  static void AddSystem(EngineSystem* system);  // not owned; runs in the order added
  static void RemoveSystem(EngineSystem* system);
  // Destroys every object (OnDisable/OnDestroy run), clears routines, scenes stay registered.
  static void Reset();
  static bool quitRequested();
  static void RequestQuit();
  static int64_t physicsStepCount();
  static size_t objectCount();
  static size_t behaviourCount();
};

}  // namespace pelangi
