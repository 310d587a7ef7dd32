// The students' animator controller and clips, shared by every student template.
//
// One layer ("Base Layer", with the IK pass) and these states:
//   Idle          breathing, shifting weight, looking about (the default)
//   Locomotion    stand / walk / run on "speed" (0, 0.5, 1) and turning on "steer"
//                 (radians, right positive), in step with each other
//   Jump          entered from anywhere while "jump" is raised (unless driving); lands into
//                 Locomotion or Idle
//   DriveBike     seated, hands forward, feet down, while "DriveBike" is set. The root is the
//                 seat: the hips sit 0.1 m above it (for a 1.6 m student), so a vehicle's seat
//                 point marks the top of its seat cushion; hands and feet then go to the
//                 vehicle's limb targets by IK
//   Talk, Sit     chatting on the spot; sitting, the root on the seat as in DriveBike. Only
//                 Play enters them (the students who sit and chat about the town)
//   Dance 1..30   each a dance of its own; walking, turning or jumping leaves it, and after
//                 two rounds it settles back into Idle
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace pelangi::content {

constexpr int kStudentDanceCount = 30;

std::shared_ptr<const AnimatorController> StudentAnimatorController();  // built on first use
// The dances, "Dance 1" first; each clip's name is its state's name.
const std::vector<std::shared_ptr<AnimationClip>>& StudentDanceClips();

}  // namespace pelangi::content
