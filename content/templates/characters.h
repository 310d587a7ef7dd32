// The students: playable characters in school uniforms, built from code.
//
// Each student is a Template whose tree is a skeleton of named joints, every joint carrying
// its own body part (a MeshRenderer with vertex-coloured meshes and the shared student
// material), so an animator turns the joints and the parts follow:
//
//   <Name>                      root at the feet, facing +Z
//     Hips
//       Spine
//         Chest
//           Neck
//             Head              (hair, face, hijab when worn)
//           LeftUpperArm > LeftLowerArm > LeftHand
//           RightUpperArm > RightLowerArm > RightHand
//       LeftUpperLeg > LeftLowerLeg > LeftFoot
//       RightUpperLeg > RightLowerLeg > RightFoot
//
// Templates are registered as "Characters/<index> <Name>" (so LoadAll<Template>("Characters")
// lists them in index order) with a thumbnail Sprite under the same path.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace pelangi::content {

enum class SchoolLevel { Primary, JuniorHigh, SeniorHigh, Scout, Batik, Sports };
enum class LowerWear { Shorts, Trousers, Skirt, LongSkirt, TrackPants };
enum class HairStyle { Short, Spiky, Bob, Ponytail, Pigtails, Long, None };  // None: under a hijab

struct StudentLook {
  std::string name;  // object name of the root, e.g. "Budi"
  SchoolLevel level;
  bool girl = false;
  float height = 1.5f;  // metres, feet to the top of the head
  Color skin, hair;
  HairStyle hairStyle = HairStyle::Short;
  Color shirt, lower;  // shirt (or batik base) and trousers/skirt
  Color accent;        // tie, scarf, batik pattern, sports trim
  LowerWear lowerWear = LowerWear::Trousers;
  bool hijab = false;
  Color hijabColor{1.f};
  Color shoes{0.1f, 0.1f, 0.1f, 1.f};
};

int StudentCount();
const StudentLook& Student(int index);       // 0..StudentCount()-1
std::string StudentResourcePath(int index);  // "Characters/<index> <Name>"
Template StudentTemplate(int index);
// Software-drawn portrait (head and shoulders, transparent background), size x size.
std::shared_ptr<Sprite> StudentThumbnail(int index, int size = 128);
// The joint names every student has under its root, parents before children ("Hips" first).
const std::vector<std::string>& StudentJointNames();
// The town's own people (walkers, passers-by) draw a coarser body from this many metres away;
// players' students keep their full one at every distance.
inline constexpr float kStudentDistantFrom = 12.f;
// Gives every body part under `student` (made from a student template) its coarser stand-in,
// drawn from `from` metres on.
void UseDistantBodies(GameObject& student, float from = kStudentDistantFrom);

void RegisterCharacters();

}  // namespace pelangi::content
