// A trace of where networked bodies are each frame, for measuring how closely copies follow
// their owners across a real network. Off unless PELANGI_POSE_TRACE names a file; then every
// frame each student and vehicle this game draws adds one line:
//
//   CLOCK_NS VIEW own|copy NAME X Y Z
//
// CLOCK_NS is CLOCK_MONOTONIC in nanoseconds, which every process on the machine shares (the
// network lab's hosts included), so an owner's trace and an observer's can be joined by time
// (scripts/pose-error). "own": the true pose of a body this game drives; "copy": the drawn pose
// of another player's body.
#pragma once

#include <string>

#include <glm/glm.hpp>

namespace pelangi {

class PoseTrace {
 public:
  static bool enabled();  // PELANGI_POSE_TRACE is set and the file opened
  static void Write(int viewId, bool mine, const std::string& name, const glm::vec3& pos);
};

}  // namespace pelangi
