// Locomotion, jump and driving clips of the students, and the controller that plays them.
#include "content/templates/student_animator.h"

#include <cmath>

#include "content/templates/student_pose.h"

namespace pelangi::content {
namespace {
using namespace motion;
using Mode = AnimatorCondition::Mode;

// One stride cycle. amount: 0 stepping on the spot, 0.5 walking, 1 running; turn: -1 left .. 1
// right. The right leg passes under the body going forward at phase 0.
BodyPose Stride(float phase, float amount, float turn) {
  const float walk = std::min(amount * 2.f, 1.f), run = std::max(amount * 2.f - 1.f, 0.f);
  const float thigh = 6.f + 20.f * walk + 18.f * run;  // forward/back swing of the thighs
  const float c = std::cos(6.2831853f * phase), s = std::sin(6.2831853f * phase);
  BodyPose p;
  // The knee folds most early in the swing, as the foot leaves the ground behind.
  const float lead = 0.06f * 6.2831853f;
  const float cl = std::cos(lead), sl = std::sin(lead);
  auto leg = [&](float sn, float cs) {
    float fwd = thigh * sn;
    float swing = std::max(cs * cl - sn * sl, 0.f);  // cos of the phase a little ahead
    float knee = 5.f + (15.f + 22.f * walk + 60.f * run) * swing * std::sqrt(swing) + 10.f * run;
    return SwingLeg(fwd, knee, fwd * 0.6f - knee * 0.6f + 12.f * std::max(-sn, 0.f));
  };
  p.rightLeg = leg(s, c);
  p.leftLeg = leg(-s, -c);
  const float arm = 5.f + 18.f * walk + 22.f * run;
  p.rightArm = SwingArm(-arm * s, 15.f + 10.f * walk + 65.f * run);
  p.leftArm = SwingArm(arm * s, 15.f + 10.f * walk + 65.f * run);
  p.pelvis = {0.f, 6.f * walk * s, 0.f};
  p.chest = {0.f, -8.f * walk * s, 0.f};
  p.spine = {3.f + 4.f * walk + 8.f * run, 0.f, 10.f * turn * (0.3f + 0.7f * walk)};
  p.head = {-2.f - 4.f * run, 18.f * turn, -4.f * turn};
  // A run floats between steps; a walk bobs with each step (grounding does the rest).
  p.hips.y = 0.05f * run * std::fabs(c);
  p.grounded = true;
  return p;
}

BodyPose IdlePose(float t) {
  BodyPose p;
  const float breath = Wave(t / 4.f), sway = Wave(t / 8.f);
  p.chest = {1.5f * breath, 0.f, 0.f};
  p.spine = {0.5f * breath, 0.f, 0.f};
  p.pelvis = {0.f, 0.f, 2.5f * sway};
  p.hips.x = 0.012f * sway;
  p.leftLeg.knee = 4.f + 4.f * std::max(sway, 0.f);
  p.rightLeg.knee = 4.f + 4.f * std::max(-sway, 0.f);
  // Looks about now and then: left, ahead, right, ahead.
  p.head = {-2.f * breath,
            25.f * Smooth(std::clamp(Wave(t / 8.f + 0.1f) * 2.f, -1.f, 1.f) * 0.5f + 0.5f) - 12.5f,
            0.f};
  p.leftArm.raise = p.rightArm.raise = 7.f + 1.f * breath;
  p.leftArm.elbow = p.rightArm.elbow = 12.f;
  return p;
}

BodyPose JumpPose(float t) {
  BodyPose stand, push, tuck, land;
  push.leftLeg = push.rightLeg = SwingLeg(-5.f, 5.f, 35.f);
  push.leftArm = push.rightArm = SwingArm(150.f, 20.f, 20.f);
  push.spine = {-5.f, 0.f, 0.f};
  push.grounded = false;
  tuck.leftLeg = tuck.rightLeg = SwingLeg(50.f, 80.f, 10.f);
  tuck.leftArm = tuck.rightArm = SwingArm(120.f, 40.f, 35.f);
  tuck.spine = {10.f, 0.f, 0.f};
  tuck.grounded = false;
  land.leftLeg = land.rightLeg = SwingLeg(35.f, 60.f);
  land.leftArm = land.rightArm = SwingArm(40.f, 45.f, 30.f);
  land.spine = {18.f, 0.f, 0.f};
  Keyed k;
  k.At(0.f, push).At(0.12f, push).At(0.35f, tuck).At(0.55f, tuck).At(0.62f, land).At(0.8f, stand);
  return k.Sample(t);
}

BodyPose DrivePose(float t) {
  BodyPose p;
  p.grounded = false;
  p.hips.y = -0.78f;  // the bottom rests on the root: the seat
  p.leftLeg = p.rightLeg = SwingLeg(80.f, 85.f, -5.f);
  p.leftLeg.lift = p.rightLeg.lift = 80.f;
  p.leftLeg.swing = p.rightLeg.swing = 82.f;  // knees a little apart
  ArmPose grip;
  grip.raise = 55.f;
  grip.swing = 78.f;
  grip.elbow = 35.f;
  p.leftArm = p.rightArm = grip;
  p.spine = {12.f + 1.f * Wave(t / 3.f), 0.f, 0.f};
  p.head = {-10.f, 0.f, 0.f};
  return p;
}

// Chatting on the spot: the idle stance with a hand that talks, nods and a turn to the listener.
BodyPose TalkPose(float t) {
  BodyPose p = IdlePose(t);
  const float beat = Wave(t / 1.6f), nod = Wave(t / 0.9f);
  p.rightArm = Arm(28.f + 14.f * std::max(beat, 0.f), 70.f, 70.f + 20.f * beat, 20.f);
  p.leftArm.raise = 10.f + 6.f * std::max(-beat, 0.f);
  p.head = {-3.f + 5.f * nod, 10.f * Wave(t / 6.f), 3.f * beat};
  p.chest.y = 4.f * Wave(t / 6.f);
  return p;
}

// Sitting on a bench, chair or wall: as in DriveBike the root is the seat (the hips 0.1 m above
// it), here a little behind its front edge; thighs level, shins down, hands on the knees.
BodyPose SitPose(float t) {
  BodyPose p;
  p.grounded = false;
  p.hips = {0.f, -0.78f, -0.05f};
  p.leftLeg = p.rightLeg = Leg(88.f, 86.f, 90.f, -5.f);
  p.leftArm = p.rightArm = Arm(35.f, 80.f, 45.f);
  const float breath = Wave(t / 4.f);
  p.spine = {6.f + 1.f * breath, 0.f, 0.f};
  p.chest = {1.5f * breath, 0.f, 0.f};
  p.head = {-4.f, 20.f * Smooth(std::clamp(Wave(t / 10.f) * 1.5f, -1.f, 1.f) * 0.5f + 0.5f) - 10.f, 0.f};
  return p;
}

std::shared_ptr<BlendTree> LocomotionTree() {
  auto tree = std::make_shared<BlendTree>();
  tree->type = BlendTree::Type::Freeform2D;
  tree->parameterX = "steer";
  tree->parameterY = "speed";
  struct Entry {
    const char* name;
    float amount, turn, length;
  };
  // Positions: x = steer (radians), y = speed. Turning on the spot takes the stick's full
  // sideways turn (about ±π/2); walking turns are gentler.
  const Entry entries[] = {
      {"Step", 0.f, 0.f, 0.8f},       {"Walk", 0.5f, 0.f, 0.7f},     {"Run", 1.f, 0.f, 0.6f},
      {"TurnLeft", 0.f, -1.f, 0.8f},  {"TurnRight", 0.f, 1.f, 0.8f}, {"WalkLeft", 0.5f, -1.f, 0.7f},
      {"WalkRight", 0.5f, 1.f, 0.7f}, {"RunLeft", 1.f, -1.f, 0.6f},  {"RunRight", 1.f, 1.f, 0.6f},
  };
  for (const Entry& e : entries) {
    float amount = e.amount, turn = e.turn, len = e.length;
    auto clip = BakeBody(e.name, len, true, [=](float t) {
      BodyPose p = Stride(t / len, amount, turn);
      if (amount == 0.f) {  // stepping round on the spot: the hips lead the turn
        p.pelvis.y += 12.f * turn;
        p.chest.y += 6.f * turn;
      }
      return p;
    });
    glm::vec2 at(turn * (amount == 0.f ? 1.5f : 1.f), amount * 2.f > 1.f ? 1.f : amount);
    tree->Add(std::move(clip), at);
  }
  return tree;
}

void LeaveWhenMoving(AnimatorState& s, float fade) {
  s.AddTransition("Locomotion", fade).When("speed", Mode::Greater, 0.1f);
  s.AddTransition("Locomotion", fade).When("steer", Mode::Greater, 0.25f);
  s.AddTransition("Locomotion", fade).When("steer", Mode::Less, -0.25f);
}

std::shared_ptr<AnimatorController> Build() {
  auto ctl = std::make_shared<AnimatorController>();
  ctl->name = "Student";
  ctl->AddFloat("speed");
  ctl->AddFloat("steer");
  ctl->AddBool("jump");
  ctl->AddBool("DriveBike");
  AnimatorLayer& base = ctl->AddLayer("Base Layer");
  base.ikPass = true;
  base.defaultState = "Idle";

  LeaveWhenMoving(base.AddState("Idle", BakeBody("Idle", 8.f, true, IdlePose)), 0.2f);

  AnimatorState& loco = base.AddState("Locomotion", LocomotionTree());
  loco.AddTransition("Idle", 0.25f)
      .When("speed", Mode::Less, 0.1f)
      .When("steer", Mode::Less, 0.25f)
      .When("steer", Mode::Greater, -0.25f);

  AnimatorState& jump = base.AddState("Jump", BakeBody("Jump", 0.8f, false, JumpPose));
  auto& toMove = jump.AddTransition("Locomotion", 0.15f).When("speed", Mode::Greater, 0.1f);
  toMove.hasExitTime = true;
  toMove.exitTime = 0.85f;
  auto& toIdle = jump.AddTransition("Idle", 0.2f);
  toIdle.hasExitTime = true;
  toIdle.exitTime = 0.85f;

  base.AddState("DriveBike", BakeBody("DriveBike", 3.f, true, DrivePose))
      .AddTransition("Idle", 0.25f)
      .When("DriveBike", Mode::IfNot);

  // Poses for the students who sit and chat about the town; nothing enters them by itself.
  base.AddState("Talk", BakeBody("Talk", 4.8f, true, TalkPose));
  base.AddState("Sit", BakeBody("Sit", 10.f, true, SitPose));

  for (const auto& clip : StudentDanceClips()) {
    AnimatorState& d = base.AddState(clip->name, clip);
    LeaveWhenMoving(d, 0.3f);
    auto& settle = d.AddTransition("Idle", 0.5f);
    settle.hasExitTime = true;
    settle.exitTime = 2.f;
  }

  base.AddAnyStateTransition("DriveBike", 0.25f).When("DriveBike", Mode::If);
  base.AddAnyStateTransition("Jump", 0.1f).When("jump", Mode::If).When("DriveBike", Mode::IfNot);
  return ctl;
}

}  // namespace

std::shared_ptr<const AnimatorController> StudentAnimatorController() {
  static const std::shared_ptr<const AnimatorController> ctl = Build();
  return ctl;
}

}  // namespace pelangi::content
