#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "content/assets/meshes.h"
#include "content/templates/characters.h"
#include "content/templates/student_animator.h"
#include "platform/engine.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

using testing::EngineTest;

constexpr float kFrame = 1.f / 60.f;

// A clip that holds "Joint" turned by a fixed angle about X (and optionally a root track).
std::shared_ptr<AnimationClip> HoldClip(const std::string& name, float degrees, float length = 1.f,
                                        bool loop = true) {
  return AnimationClip::Bake(name, length, loop, 30.f, [=](float, AnimationClip::PoseWriter& w) {
    w.Rotate("Joint", glm::angleAxis(glm::radians(degrees), glm::vec3(1, 0, 0)));
  });
}

float AngleX(const Transform* t) {
  glm::quat q = t->localRotation();
  return glm::degrees(2.f * std::atan2(q.x, q.w));
}

// An object with one animated joint under it.
struct Rig {
  GameObject* root;
  Transform* joint;
  Animator* animator;
};
Rig MakeRig(std::shared_ptr<AnimatorController> ctl) {
  Rig r;
  {
    ConstructionScope scope;
    r.root = GameObject::Create("Rig");
    r.animator = r.root->AddComponent<Animator>();
    r.animator->controller = std::move(ctl);
    r.joint = GameObject::Create("Joint", r.root->transform())->transform();
  }
  return r;
}

class AnimationTest : public EngineTest {};

TEST_F(AnimationTest, ParametersDriveTheBlend) {
  auto ctl = std::make_shared<AnimatorController>();
  ctl->AddFloat("speed");
  ctl->AddFloat("steer");
  auto line = std::make_shared<BlendTree>();
  line->parameterX = "speed";
  line->Add(HoldClip("Still", 0.f), {0.f, 0.f});
  line->Add(HoldClip("Walk", 40.f), {0.5f, 0.f});
  line->Add(HoldClip("Run", 80.f), {1.f, 0.f});
  ctl->AddLayer("Base").AddState("Move", Motion(line));
  Rig rig = MakeRig(ctl);

  struct Case {
    float speed, degrees;
  } cases[] = {{0.f, 0.f},  {0.25f, 20.f}, {0.5f, 40.f}, {0.75f, 60.f},
               {1.f, 80.f}, {-1.f, 0.f},   {3.f, 80.f}};  // outside the line the end clips hold
  for (const Case& c : cases) {
    rig.animator->SetFloat("speed", c.speed);
    Frames(1, kFrame);
    EXPECT_NEAR(AngleX(rig.joint), c.degrees, 0.05f) << "speed " << c.speed;
  }

  // A plane of clips: exact on each child's point, weights always summing to one.
  BlendTree plane;
  plane.type = BlendTree::Type::Freeform2D;
  for (glm::vec2 p : {glm::vec2(0, 0), glm::vec2(0, 1), glm::vec2(-1.5f, 0.5f),
                      glm::vec2(1.5f, 0.5f), glm::vec2(0, 0.5f)})
    plane.Add(HoldClip("c", 0.f), p);
  std::vector<float> w;
  for (size_t i = 0; i < plane.children.size(); ++i) {
    plane.Weights(plane.children[i].position, w);
    EXPECT_NEAR(w[i], 1.f, 1e-5f) << "child " << i;
  }
  for (glm::vec2 p : {glm::vec2(0.3f, 0.7f), glm::vec2(-3.f, 2.f), glm::vec2(1.f, -1.f)}) {
    plane.Weights(p, w);
    float sum = 0.f;
    for (float x : w) {
      EXPECT_GE(x, 0.f);
      sum += x;
    }
    EXPECT_NEAR(sum, 1.f, 1e-5f);
  }
}

TEST_F(AnimationTest, PlayIsImmediateAndCrossFadesBlend) {
  LogCapture log;
  auto ctl = std::make_shared<AnimatorController>();
  ctl->name = "Test";
  ctl->AddBool("go");
  ctl->AddTrigger("back");
  auto& layer = ctl->AddLayer("Base");
  layer.AddState("A", HoldClip("A", 0.f))
      .AddTransition("B", 0.2f)
      .When("go", AnimatorCondition::Mode::If);
  auto& b = layer.AddState("B", HoldClip("B", 60.f));
  b.AddTransition("A", 0.f).When("back", AnimatorCondition::Mode::If);
  layer.AddState("C", HoldClip("C", 90.f, 0.5f, false)).AddTransition("A", 0.f).hasExitTime = true;
  Rig rig = MakeRig(ctl);
  EXPECT_EQ(rig.animator->GetCurrentStateName(), "A");  // the first state is the default

  // A bool starts a 0.2 s cross-fade; the name reads the destination from its first frame.
  Frames(2, kFrame);
  rig.animator->SetBool("go", true);
  Frames(1, 0.1f);
  EXPECT_EQ(rig.animator->GetCurrentStateName(), "B");
  EXPECT_TRUE(rig.animator->IsInTransition());
  EXPECT_NEAR(AngleX(rig.joint), 30.f, 0.5f);
  Frames(1, 0.1f);
  EXPECT_NEAR(AngleX(rig.joint), 60.f, 0.05f);
  EXPECT_FALSE(rig.animator->IsInTransition());

  // A trigger fires its transition once and is used up.
  rig.animator->SetTrigger("back");
  Frames(1, kFrame);
  EXPECT_EQ(rig.animator->GetCurrentStateName(), "A");
  EXPECT_FALSE(rig.animator->GetBool("back"));

  // Play switches at once, mid-fade too, with no blend from what played before.
  rig.animator->Play("C");
  EXPECT_EQ(rig.animator->GetCurrentStateName(), "C");
  EXPECT_EQ(rig.animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.f);
  Frames(1, kFrame);
  EXPECT_NEAR(AngleX(rig.joint), 90.f, 0.05f);
  // C leaves for A by itself at its end.
  rig.animator->SetBool("go", false);
  Frames(30, kFrame);
  EXPECT_EQ(rig.animator->GetCurrentStateName(), "A");

  // Unknown names are reported (once per parameter) and change nothing.
  rig.animator->Play("Nowhere");
  EXPECT_EQ(rig.animator->GetCurrentStateName(), "A");
  EXPECT_TRUE(log.ContainsSubstring("no state 'Nowhere' on layer 0 of 'Test'"));
  rig.animator->SetFloat("missing", 1.f);
  rig.animator->SetFloat("missing", 2.f);
  EXPECT_EQ(log.Count("Animator: no float parameter 'missing' in 'Test'"), 1);
  rig.animator->SetFloat("go", 1.f);  // a bool is not a float
  EXPECT_FALSE(rig.animator->GetBool("go"));
}

TEST_F(AnimationTest, EnabledSwitchFreezesThePose) {
  auto ctl = std::make_shared<AnimatorController>();
  ctl->AddLayer("Base").AddState(
      "Swing",
      AnimationClip::Bake("Swing", 1.f, true, 30.f, [](float t, AnimationClip::PoseWriter& w) {
        w.Rotate("Joint", glm::angleAxis(t, glm::vec3(1, 0, 0)));
      }));
  Rig rig = MakeRig(ctl);
  Frames(10, kFrame);
  float before = AngleX(rig.joint);
  EXPECT_GT(before, 5.f);
  rig.animator->SetEnabled(false);
  Frames(10, kFrame);
  EXPECT_EQ(AngleX(rig.joint), before);
  rig.animator->SetEnabled(true);
  Frames(10, kFrame);
  EXPECT_GT(AngleX(rig.joint), before + 5.f);
}

TEST_F(AnimationTest, RootMotionMovesTheObjectOrOnlyTheBody) {
  // One loop walks 1 m forward and turns 90 degrees left.
  auto clip =
      AnimationClip::Bake("Stroll", 1.f, true, 30.f, [](float t, AnimationClip::PoseWriter& w) {
        w.Rotate("Hips", glm::quat(1, 0, 0, 0));
        w.Root({0, 0, t}, glm::angleAxis(glm::radians(90.f * t), glm::vec3(0, 1, 0)));
      });
  auto ctl = std::make_shared<AnimatorController>();
  ctl->AddLayer("Base").AddState("Stroll", clip);
  for (bool rootMotion : {true, false}) {
    SCOPED_TRACE(rootMotion ? "root motion" : "in place");
    GameObject* go;
    Transform* hips;
    {
      ConstructionScope scope;
      go = GameObject::Create("Walker");
      auto* a = go->AddComponent<Animator>();
      a->controller = ctl;
      a->applyRootMotion = rootMotion;
      hips = GameObject::Create("Hips", go->transform())->transform();
      hips->SetLocalPosition({0, 0.9f, 0});
    }
    Frames(90, kFrame);  // one and a half loops
    if (rootMotion) {
      // 1 m along +Z, turn to face +X, then half a metre along +X, half way round again.
      EXPECT_NEAR(go->transform()->position().x, 0.5f, 0.02f);
      EXPECT_NEAR(go->transform()->position().z, 1.f, 0.02f);
      EXPECT_NEAR(go->transform()->eulerAngles().y, 135.f, 0.5f);
      EXPECT_NEAR(hips->localPosition().z, 0.f, 1e-5f);
    } else {
      EXPECT_NEAR(glm::length(go->transform()->position()), 0.f, 1e-6f);
      EXPECT_NEAR(hips->localPosition().z, 0.5f, 0.02f);
      EXPECT_NEAR(hips->localPosition().y, 0.9f, 1e-5f);
    }
    Destroy(go);
    Frames(1, kFrame);
  }
}

// ---- IK ---------------------------------------------------------------------------------------

// Puts the right hand on a target object in the IK pass, as a rider's hands take the handlebars.
class Reach : public Behaviour {
 public:
  Transform* target = nullptr;
  float weight = 1.f, rotationWeight = 0.f;
  std::vector<int> layers;
  void OnAnimatorIK(int layer) override {
    layers.push_back(layer);
    auto* a = GetComponent<Animator>();
    if (!target) return;
    a->SetIKPositionWeight(AvatarIKGoal::RightHand, weight);
    a->SetIKRotationWeight(AvatarIKGoal::RightHand, rotationWeight);
    a->SetIKPosition(AvatarIKGoal::RightHand, target->position());
    a->SetIKRotation(AvatarIKGoal::RightHand, target->rotation());
  }
};

struct Arm {
  GameObject* root;
  Transform *upper, *lower, *hand, *target;
  Reach* reach;
};
// An arm hanging from a shoulder at (0.2, 1.3, 0): 0.26 m upper arm, 0.24 m forearm.
Arm MakeArm() {
  auto ctl = std::make_shared<AnimatorController>();
  auto& layer = ctl->AddLayer("Base");
  layer.ikPass = true;
  layer.AddState(
      "Idle", AnimationClip::Bake("Idle", 1.f, true, 30.f, [](float, AnimationClip::PoseWriter& w) {
        // elbow slightly bent, as a relaxed arm hangs
        w.Rotate("RightLowerArm", glm::angleAxis(glm::radians(-10.f), glm::vec3(1, 0, 0)));
      }));
  Arm arm;
  ConstructionScope scope;
  arm.root = GameObject::Create("Student");
  auto* a = arm.root->AddComponent<Animator>();
  a->controller = ctl;
  arm.reach = arm.root->AddComponent<Reach>();
  arm.upper = GameObject::Create("RightUpperArm", arm.root->transform())->transform();
  arm.upper->SetLocalPosition({0.2f, 1.3f, 0});
  arm.lower = GameObject::Create("RightLowerArm", arm.upper)->transform();
  arm.lower->SetLocalPosition({0, -0.26f, 0});
  arm.hand = GameObject::Create("RightHand", arm.lower)->transform();
  arm.hand->SetLocalPosition({0, -0.24f, 0});
  arm.target = GameObject::Create("Target")->transform();
  arm.reach->target = arm.target;
  return arm;
}

TEST_F(AnimationTest, TwoBoneIKReachesTargetsOrStretchesTowardsThem) {
  Arm arm = MakeArm();
  arm.root->transform()->SetPosition({3, 0, -2});
  arm.root->transform()->SetRotation(glm::angleAxis(glm::radians(30.f), glm::vec3(0, 1, 0)));
  const glm::vec3 shoulderLocal(0.2f, 1.3f, 0);
  struct Case {
    glm::vec3 local;  // target in the student's space
    bool reachable;
  } cases[] = {
      {{0.2f, 1.3f - 0.45f, 0.05f}, true},  // nearly hanging
      {{0.35f, 1.2f, 0.35f}, true},         // in front, elbow well bent
      {{0.2f, 1.75f, 0.1f}, true},          // above the shoulder
      {{0.25f, 1.3f, 0.12f}, true},         // close to the shoulder
      {{0.2f, 1.3f, 0.499f}, true},         // at the edge of reach
      {{0.2f, 1.3f, 1.5f}, false},          // far in front
      {{2.f, 3.f, -1.f}, false},            // far up and behind
  };
  for (const Case& c : cases) {
    const glm::vec3 world = arm.root->transform()->TransformPoint(c.local);
    arm.target->SetPosition(world);
    Frames(1, kFrame);
    const glm::vec3 hand = arm.hand->position();
    const glm::vec3 shoulder = arm.root->transform()->TransformPoint(shoulderLocal);
    if (c.reachable) {
      EXPECT_LT(glm::distance(hand, world), 0.01f)
          << c.local.x << "," << c.local.y << "," << c.local.z;
    } else {
      // As close as the arm allows: stretched out along the line to the target.
      EXPECT_NEAR(glm::distance(hand, shoulder), 0.5f, 0.002f);
      EXPECT_NEAR(glm::distance(hand, world), glm::distance(shoulder, world) - 0.5f, 0.01f);
    }
    // The bones keep their lengths.
    EXPECT_NEAR(glm::distance(arm.upper->position(), arm.lower->position()), 0.26f, 1e-4f);
    EXPECT_NEAR(glm::distance(arm.lower->position(), arm.hand->position()), 0.24f, 1e-4f);
  }
  EXPECT_FALSE(arm.reach->layers.empty());
  EXPECT_EQ(arm.reach->layers.back(), 0);
}

TEST_F(AnimationTest, IKWeightsRotationAndGoalsClearedEachFrame) {
  Arm arm = MakeArm();
  arm.reach->target = nullptr;
  Frames(1, kFrame);
  const glm::vec3 rest = arm.hand->position();  // as animated, no goal set
  arm.reach->target = arm.target;
  const glm::vec3 target = arm.root->transform()->TransformPoint({0.3f, 1.2f, 0.3f});
  arm.target->SetPosition(target);
  arm.target->SetRotation(glm::angleAxis(glm::radians(-90.f), glm::vec3(1, 0, 0)));

  // Half the position weight lands half way between the animated hand and the target.
  arm.reach->weight = 0.5f;
  Frames(1, kFrame);
  EXPECT_LT(glm::distance(arm.hand->position(), glm::mix(rest, target, 0.5f)), 0.01f);

  // Full rotation weight turns the hand to the target's rotation.
  arm.reach->weight = 1.f;
  arm.reach->rotationWeight = 1.f;
  Frames(1, kFrame);
  EXPECT_LT(glm::distance(arm.hand->position(), target), 0.01f);
  EXPECT_GT(std::fabs(glm::dot(arm.hand->rotation(), arm.target->rotation())), 0.9999f);

  // A behaviour that stops setting goals gets the animated pose back on the next frame.
  arm.reach->target = nullptr;
  Frames(1, kFrame);
  EXPECT_LT(glm::distance(arm.hand->position(), rest), 1e-4f);
  Animator* a = arm.root->GetComponent<Animator>();
  EXPECT_EQ(a->GetIKPositionWeight(AvatarIKGoal::RightHand), 0.f);
}

}  // namespace
}  // namespace pelangi

// ---- the students -------------------------------------------------------------------------------

namespace pelangi {
namespace {

using content::StudentAnimatorController;
using testing::EngineTest;
constexpr float kStep = 1.f / 60.f;

class StudentAnimationTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    go = Instantiate(content::StudentTemplate(4), glm::vec3(0.f));
    animator = go->GetComponent<Animator>();
    ASSERT_NE(animator, nullptr);
    Frames(1, kStep);
  }
  Transform* Joint(const char* name) { return animator->GetBoneTransform(name); }
  GameObject* go = nullptr;
  Animator* animator = nullptr;
};

TEST_F(StudentAnimationTest, EveryStudentHasTheControllerStatesAndParameters) {
  auto ctl = StudentAnimatorController();
  for (const char* p : {"speed", "steer", "jump", "DriveBike"})
    EXPECT_TRUE(animator->HasParameter(p)) << p;
  std::vector<std::string> names = {"Idle", "Locomotion", "Jump", "DriveBike"};
  for (int i = 1; i <= 30; ++i) names.push_back("Dance " + std::to_string(i));
  for (const auto& n : names) EXPECT_NE(ctl->layers[0].FindState(n), nullptr) << n;
  EXPECT_TRUE(ctl->layers[0].ikPass);
  for (int i = 0; i < content::StudentCount(); ++i) {
    GameObject* s = Instantiate(content::StudentTemplate(i));
    Animator* a = s->GetComponent<Animator>();
    ASSERT_NE(a, nullptr) << content::Student(i).name;
    EXPECT_EQ(a->controller, ctl);
    for (const auto& j : content::StudentJointNames())
      EXPECT_NE(a->GetBoneTransform(j), nullptr) << content::Student(i).name << " " << j;
  }
}

// The town's people draw a coarser body from a distance; a player's student never does.
TEST_F(StudentAnimationTest, DistantBodiesAreCoarserStandInsOfEveryPart) {
  for (int i = 0; i < content::StudentCount(); ++i) {
    GameObject* s = Instantiate(content::StudentTemplate(i));
    for (MeshRenderer* mr : s->GetComponentsInChildren<MeshRenderer>(true))
      EXPECT_EQ(mr->distantMesh, nullptr) << mr->gameObject()->name;
    content::UseDistantBodies(*s);
    size_t full = 0, coarse = 0;
    for (MeshRenderer* mr : s->GetComponentsInChildren<MeshRenderer>(true)) {
      if (mr->gameObject()->name == "SoftShadow") continue;
      const std::string part = content::Student(i).name + " " + mr->gameObject()->name;
      ASSERT_NE(mr->distantMesh, nullptr) << part;
      EXPECT_EQ(mr->distantFrom, content::kStudentDistantFrom) << part;
      std::string why;
      EXPECT_TRUE(content::ValidateMesh(*mr->distantMesh, &why)) << part << ": " << why;
      EXPECT_LE(mr->distantMesh->triangleCount(), mr->mesh->triangleCount()) << part;
      // The stand-in covers the same body: its box stays within a couple of centimetres.
      const Bounds a = mr->mesh->bounds(), b = mr->distantMesh->bounds();
      EXPECT_LT(glm::length(a.min - b.min) + glm::length(a.max - b.max), 0.05f) << part;
      full += mr->mesh->triangleCount();
      coarse += mr->distantMesh->triangleCount();
    }
    EXPECT_LT(coarse * 2, full) << content::Student(i).name;
  }
}

TEST_F(StudentAnimationTest, LocomotionJumpDrivingAndDancesFollowTheParameters) {
  EXPECT_EQ(animator->GetCurrentStateName(), "Idle");
  // Walking: the stride swings the legs.
  animator->SetFloat("speed", 0.5f);
  Frames(1, kStep);
  EXPECT_EQ(animator->GetCurrentStateName(), "Locomotion");
  float lo = 1.f, hi = -1.f;
  for (int i = 0; i < 60; ++i) {
    Frames(1, kStep);
    float z = go->transform()->InverseTransformPoint(Joint("RightFoot")->position()).z;
    lo = std::min(lo, z), hi = std::max(hi, z);
  }
  EXPECT_GT(hi - lo, 0.3f);
  // Turning on the spot (no forward speed) stays in locomotion.
  animator->SetFloat("speed", 0.f);
  animator->SetFloat("steer", 1.57f);
  Frames(30, kStep);
  EXPECT_EQ(animator->GetCurrentStateName(), "Locomotion");
  animator->SetFloat("steer", 0.f);
  Frames(30, kStep);
  EXPECT_EQ(animator->GetCurrentStateName(), "Idle");

  // "jump" enters Jump from anywhere; lowered there, the jump lands back into Idle.
  animator->Play("Dance 3");
  animator->SetBool("jump", true);
  Frames(1, kStep);
  EXPECT_EQ(animator->GetCurrentStateName(), "Jump");
  animator->SetBool("jump", false);
  RunFor(1.f, kStep);
  EXPECT_EQ(animator->GetCurrentStateName(), "Idle");

  // Driving: seated with the hips on the seat, whatever was playing; back to Idle after.
  animator->Play("Dance 9");
  animator->SetBool("DriveBike", true);
  animator->SetBool("jump", true);  // no jumping out of the seat
  RunFor(0.5f, kStep);
  EXPECT_EQ(animator->GetCurrentStateName(), "DriveBike");
  EXPECT_LT(Joint("Hips")->localPosition().y, 0.2f);
  animator->SetBool("jump", false);
  animator->SetBool("DriveBike", false);
  RunFor(0.5f, kStep);
  EXPECT_EQ(animator->GetCurrentStateName(), "Idle");
  EXPECT_GT(Joint("Hips")->localPosition().y, 0.8f);

  // A dance plays at once, stops when the student walks off, and settles after two rounds.
  animator->Play("Dance 7");
  EXPECT_EQ(animator->GetCurrentStateName(), "Dance 7");
  const float round = animator->GetCurrentAnimatorStateInfo().lengthSeconds;
  EXPECT_GT(round, 4.f);
  RunFor(round * 1.9f, 1.f / 30.f);
  EXPECT_EQ(animator->GetCurrentStateName(), "Dance 7");
  RunFor(round * 0.2f, 1.f / 30.f);
  EXPECT_EQ(animator->GetCurrentStateName(), "Idle");
  animator->Play("Dance 12");
  animator->SetFloat("speed", 1.f);
  Frames(1, kStep);
  EXPECT_EQ(animator->GetCurrentStateName(), "Locomotion");
}

// Seated on a vehicle, the limbs go to its grips and footrests.
class Seat : public Behaviour {
 public:
  glm::vec3 local[4] = {{-0.15f, -0.45f, 0.35f}, {0.15f, -0.45f, 0.35f},  // feet
                        {-0.25f, 0.45f, 0.42f}, {0.25f, 0.45f, 0.42f}};   // hands
  void OnAnimatorIK(int) override {
    auto* a = GetComponent<Animator>();
    for (int g = 0; g < 4; ++g) {
      a->SetIKPositionWeight(AvatarIKGoal(g), 1.f);
      a->SetIKPosition(AvatarIKGoal(g), transform()->TransformPoint(local[g]));
    }
  }
};

TEST_F(StudentAnimationTest, SeatedLimbsReachTheVehicle) {
  go->AddComponent<Seat>();
  go->transform()->SetPositionAndRotation({4.f, 1.f, 2.f},
                                          glm::angleAxis(glm::radians(-70.f), glm::vec3(0, 1, 0)));
  animator->SetBool("DriveBike", true);
  RunFor(0.5f, kStep);
  const Seat* seat = go->GetComponent<Seat>();
  const char* ends[4] = {"LeftFoot", "RightFoot", "LeftHand", "RightHand"};
  for (int g = 0; g < 4; ++g)
    EXPECT_LT(glm::distance(Joint(ends[g])->position(), go->transform()->TransformPoint(seat->local[g])),
              0.01f)
        << ends[g];
}

// Thirty dances a person tells apart: sampled at the same points of their rounds (so that one
// motion at two speeds would match), and at every shift of one against the other, each pair
// differs by a clear angle on average over the body.
TEST(StudentDances, ThirtyDifferentDances) {
  const auto& dances = content::StudentDanceClips();
  ASSERT_EQ(dances.size(), 30u);
  const std::vector<std::string>& joints = content::StudentJointNames();
  constexpr int kSamples = 32;
  auto sample = [&](const AnimationClip& c, int s) {
    std::vector<glm::quat> pose;
    size_t keys = c.keyCount();
    size_t k = size_t(std::lround(float(s) / kSamples * float(keys - 1)));
    for (const auto& j : joints) {
      const auto* ch = c.FindChannel(j);
      pose.push_back(ch && !ch->rotations.empty() ? ch->rotations[k] : glm::quat(1, 0, 0, 0));
    }
    return pose;
  };
  std::vector<std::vector<std::vector<glm::quat>>> poses(dances.size());
  for (size_t d = 0; d < dances.size(); ++d) {
    EXPECT_EQ(dances[d]->name, "Dance " + std::to_string(d + 1));
    for (int s = 0; s < kSamples; ++s) poses[d].push_back(sample(*dances[d], s));
  }
  float closest = 1e9f;
  std::string pair;
  for (size_t a = 0; a < dances.size(); ++a)
    for (size_t b = a + 1; b < dances.size(); ++b)
      for (int shift = 0; shift < kSamples; shift += 4) {
        float sum = 0.f;
        for (int s = 0; s < kSamples; ++s)
          for (size_t j = 0; j < joints.size(); ++j) {
            const glm::quat& qa = poses[a][size_t(s)][j];
            const glm::quat& qb = poses[b][size_t((s + shift) % kSamples)][j];
            sum += glm::degrees(2.f * std::acos(std::min(std::fabs(glm::dot(qa, qb)), 1.f)));
          }
        float perSample = sum / kSamples;  // degrees summed over the joints
        if (perSample < closest)
          closest = perSample, pair = dances[a]->name + " / " + dances[b]->name;
      }
  EXPECT_GT(closest, 60.f) << "closest pair: " << pair;
  RecordProperty("closest", std::to_string(closest) + " " + pair);
  std::printf("closest pair of dances: %s, %.1f degrees over the body per sample\n", pair.c_str(),
              closest);
}

}  // namespace
}  // namespace pelangi
