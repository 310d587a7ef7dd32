// Thirty dances for the students, each its own choreography: claps, points, waves, jumps,
// spins, steps, martial and Indonesian moves. Every dance is written in beats at its own tempo
// and returns to where and how it started, so it loops without a seam. The moves and the
// choreographies are in dance_moves.h and the student_dances_*.cpp files; this is the line-up and
// its baking into looping clips.
#include <string>

#include "content/templates/dance_moves.h"
#include "content/templates/student_animator.h"

namespace pelangi::content {
namespace {
using namespace dances;

struct Dance {
  float bpm;
  float beats;
  bool travels;  // has a root track (turns or steps away and back)
  BodyPose (*pose)(float beat);
};

const Dance kDances[kStudentDanceCount] = {
    {112, 16, false, ClapStep},    {118, 16, false, Disco},        {90, 16, false, HandsInTheAir},
    {100, 16, false, Robot},       {120, 16, false, JumpingJacks}, {100, 16, true, Spin},
    {130, 16, false, Floss},       {126, 16, false, Chicken},      {140, 16, false, Twist},
    {103, 16, false, ArmSequence}, {120, 16, false, RunningMan},   {95, 16, false, Bounce},
    {96, 16, true, Silat},         {84, 16, false, Jaipong},       {132, 16, false, Saman},
    {100, 16, false, Kecak},       {100, 16, true, Moonwalk},      {120, 16, false, ChaCha},
    {96, 16, false, ArmWave},      {140, 16, false, AirGuitar},    {116, 16, false, Cheer},
    {108, 16, true, StarJumps},    {128, 16, true, Shuffle},       {100, 16, true, Salsa},
    {112, 16, true, Penguin},      {120, 16, false, ShadowBox},    {100, 16, true, Airplane},
    {126, 16, false, KneeSlap},    {132, 16, false, Celebrate},    {120, 32, true, PocoPoco},
};

}  // namespace

const std::vector<std::shared_ptr<AnimationClip>>& StudentDanceClips() {
  static const std::vector<std::shared_ptr<AnimationClip>> clips = [] {
    std::vector<std::shared_ptr<AnimationClip>> out;
    for (int i = 0; i < kStudentDanceCount; ++i) {
      const Dance& d = kDances[i];
      const float secondsPerBeat = 60.f / d.bpm;
      auto fn = d.pose;
      out.push_back(BakeBody(
          "Dance " + std::to_string(i + 1), d.beats * secondsPerBeat, true,
          [fn, secondsPerBeat](float t) { return fn(t / secondsPerBeat); }, d.travels));
    }
    return out;
  }();
  return clips;
}

}  // namespace pelangi::content

