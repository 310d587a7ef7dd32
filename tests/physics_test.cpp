// Physics world: triggers, contacts, ray casts, layers, kinematic bodies and clean-up.
#include <gtest/gtest.h>

#include "platform/engine.h"

using namespace pelangi;

namespace {

constexpr float kStep = 0.02f;

void Steps(int n) {
  for (int i = 0; i < n; ++i) Engine::StepFrame(kStep);
}

// Writes every notification it receives as "<object> <event> <other object>".
struct Recorder : Behaviour {
  std::vector<std::string>* out = nullptr;
  void Add(const char* what, const std::string& other) {
    if (out) out->push_back(gameObject()->name + " " + what + " " + other);
  }
  void OnTriggerEnter(Collider& c) override { Add("enter", c.gameObject()->name); }
  void OnTriggerStay(Collider& c) override { Add("stay", c.gameObject()->name); }
  void OnTriggerExit(Collider& c) override { Add("exit", c.gameObject()->name); }
  void OnCollisionEnter(Collision& c) override {
    Add("hit", c.gameObject()->name);
    lastContacts = c.contacts.size();
    lastNormal = c.contacts.empty() ? glm::vec3(0.f) : c.contacts[0].normal;
    lastTag = c.tag();
  }
  void OnCollisionExit(Collision& c) override { Add("left", c.gameObject()->name); }
  size_t lastContacts = 0;
  glm::vec3 lastNormal{0.f};
  std::string lastTag;
};

GameObject* Ground() {
  GameObject* g = GameObject::Create("Ground");
  g->transform()->SetPosition({0, -0.5f, 0});
  g->AddComponent<BoxCollider>()->SetSize({200, 1, 200});
  return g;
}

GameObject* Zone(const std::string& name, const glm::vec3& pos, const glm::vec3& size) {
  GameObject* z = GameObject::Create(name);
  z->transform()->SetPosition(pos);
  auto* box = z->AddComponent<BoxCollider>();
  box->SetSize(size);
  box->SetTrigger(true);
  return z;
}

// A walker: a kinematic capsule moved with MovePosition, as the character controller does.
GameObject* Walker(const glm::vec3& pos, bool kinematic = true) {
  GameObject* w = GameObject::Create("Walker");
  w->transform()->SetPosition(pos);
  auto* cap = w->AddComponent<CapsuleCollider>();
  cap->SetRadius(0.3f);
  cap->SetHeight(1.8f);
  cap->SetCenter({0, 0.9f, 0});
  auto* rb = w->AddComponent<Rigidbody>();
  rb->SetKinematic(kinematic);
  rb->SetFreezeRotation(true);
  return w;
}

std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (auto& l : log)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override { Engine::Reset(); }
  void TearDown() override {
    Engine::Reset();
    EXPECT_EQ(Physics::bodyCount(), 0u);
    EXPECT_EQ(Physics::colliderCount(), 0u);
  }
  std::vector<std::string> log;
};

// Walking through a zone: one enter, a stay on every step inside (the entering step too), one
// exit; the walker's own behaviours hear the same story from their side.
TEST_F(PhysicsTest, TriggerSequenceAsABodyWalksThroughAZone) {
  Ground();
  GameObject* zone = Zone("Zone", {0, 1, 0}, {2, 2, 2});
  zone->AddComponent<Recorder>()->out = &log;
  GameObject* w = Walker({-3, 0, 0});
  w->AddComponent<Recorder>()->out = &log;
  auto* rb = w->GetComponent<Rigidbody>();

  int insideSteps = 0;
  for (int i = 0; i < 60; ++i) {  // 0.1 m per step: 6 m, through the 2 m zone and out
    glm::vec3 p = rb->position() + glm::vec3(0.1f, 0, 0);
    rb->MovePosition(p);
    Engine::StepFrame(kStep);
    // The capsule (radius 0.3) overlaps the zone while |x| < 1.3.
    if (std::abs(w->transform()->position().x) < 1.25f) ++insideSteps;
  }
  auto zoneLog = Only(log, "Zone");
  ASSERT_GE(zoneLog.size(), 3u);
  EXPECT_EQ(zoneLog.front(), "Zone enter Walker");
  EXPECT_EQ(zoneLog.back(), "Zone exit Walker");
  int stays = 0;
  for (size_t i = 1; i + 1 < zoneLog.size(); ++i) {
    EXPECT_EQ(zoneLog[i], "Zone stay Walker");
    ++stays;
  }
  EXPECT_NEAR(stays, insideSteps, 3);
  EXPECT_EQ(Only(log, "Walker enter").size(), 1u);
  EXPECT_EQ(Only(log, "Walker exit").size(), 1u);
  EXPECT_EQ(Only(log, "Walker enter Zone").size(), 1u);
}

// Disabling, deactivating or destroying the collider inside a zone sends the exit at once.
TEST_F(PhysicsTest, ExitWhenTheInsideColliderGoesAway) {
  enum How { kDisable, kDeactivate, kDestroy };
  for (How how : {kDisable, kDeactivate, kDestroy}) {
    SCOPED_TRACE(int(how));
    Engine::Reset();
    log.clear();
    Ground();
    Zone("Zone", {0, 1, 0}, {4, 2, 4})->AddComponent<Recorder>()->out = &log;
    GameObject* w = Walker({0, 0, 0});
    w->AddComponent<Recorder>()->out = &log;
    Steps(3);
    ASSERT_EQ(Only(log, "Zone enter").size(), 1u);
    log.clear();
    if (how == kDisable) w->GetComponent<CapsuleCollider>()->SetEnabled(false);
    if (how == kDeactivate) w->SetActive(false);
    if (how == kDestroy) Destroy(w);
    Engine::StepFrame(kStep);  // the destroy happens at the end of this frame
    Steps(2);
    EXPECT_EQ(Only(log, "Zone exit Walker").size(), 1u);
    EXPECT_TRUE(Only(log, "Zone stay").empty() || how == kDestroy);
    // The walker's side still hears it when only its collider went off.
    EXPECT_EQ(Only(log, "Walker exit Zone").size(), how == kDisable ? 1u : 0u);
    if (how == kDisable) {
      log.clear();
      w->GetComponent<CapsuleCollider>()->SetEnabled(true);
      Steps(2);
      EXPECT_EQ(Only(log, "Zone enter Walker").size(), 1u);
    }
  }
}

// Two zones entered in the same step report in creation order, exits before enters before
// stays, and the order does not change from step to step.
TEST_F(PhysicsTest, NotificationOrderIsStable) {
  Ground();
  GameObject* b = Zone("B", {0, 1, 0}, {4, 2, 4});
  GameObject* a = Zone("A", {0, 1, 0}, {4, 2, 4});
  b->AddComponent<Recorder>()->out = &log;
  a->AddComponent<Recorder>()->out = &log;
  Walker({0, 0, 0});
  Engine::StepFrame(kStep);
  EXPECT_EQ(log, (std::vector<std::string>{"B enter Walker", "A enter Walker", "B stay Walker",
                                           "A stay Walker"}));
  log.clear();
  Engine::StepFrame(kStep);
  EXPECT_EQ(log, (std::vector<std::string>{"B stay Walker", "A stay Walker"}));
}

// A trigger on a child of a body (a vehicle's door zone) reports to the zone's object and to
// the body's object; a body that stops detecting collisions leaves the zone and falls through.
TEST_F(PhysicsTest, ChildTriggerReportsToItsBodyAndDetectCollisionsOff) {
  Ground();
  GameObject* car = GameObject::Create("Car");
  car->transform()->SetPosition({0, 0.5f, 0});
  car->AddComponent<BoxCollider>();
  car->AddComponent<Rigidbody>()->SetKinematic(true);
  car->AddComponent<Recorder>()->out = &log;
  GameObject* door = Zone("Door", {-1.5f, 1, 0}, {1, 2, 2});
  door->transform()->SetParent(car->transform());
  door->AddComponent<Recorder>()->out = &log;
  GameObject* w = Walker({-1.5f, 0, 0}, false);
  Steps(2);
  EXPECT_EQ(Only(log, "Door enter Walker").size(), 1u);
  EXPECT_EQ(Only(log, "Car enter Walker").size(), 1u);
  EXPECT_TRUE(Only(log, "Car enter Door").empty());  // a body's own colliders never pair

  log.clear();
  w->GetComponent<Rigidbody>()->SetDetectCollisions(false);
  Steps(30);
  EXPECT_EQ(Only(log, "Door exit Walker").size(), 1u);
  EXPECT_LT(w->transform()->position().y, -0.5f);  // the ground no longer holds it
}

// A static trigger and a static solid never report to each other: a pair needs a body.
TEST_F(PhysicsTest, TriggersNeedABody) {
  Ground();
  Zone("Zone", {0, 0, 0}, {4, 4, 4})->AddComponent<Recorder>()->out = &log;
  Steps(3);
  EXPECT_TRUE(log.empty());
}

// A ball dropped on the ground: one contact enter with a normal pointing up at the ball, and
// one exit when it is lifted away.
TEST_F(PhysicsTest, CollisionEnterAndExit) {
  GameObject* g = Ground();
  g->tag = "Road";
  g->AddComponent<Recorder>()->out = &log;
  GameObject* ball = GameObject::Create("Ball");
  ball->transform()->SetPosition({0, 2, 0});
  ball->AddComponent<SphereCollider>()->SetRadius(0.5f);
  ball->AddComponent<Rigidbody>()->SetMass(2.f);
  auto* rec = ball->AddComponent<Recorder>();
  rec->out = &log;
  Steps(60);
  EXPECT_NEAR(ball->transform()->position().y, 0.5f, 0.05f);
  EXPECT_EQ(Only(log, "Ball hit Ground").size(), 1u);
  EXPECT_EQ(Only(log, "Ground hit Ball").size(), 1u);
  EXPECT_GT(rec->lastContacts, 0u);
  EXPECT_GT(rec->lastNormal.y, 0.9f);
  EXPECT_EQ(rec->lastTag, "Road");
  EXPECT_TRUE(Only(log, "Ball left").empty());

  ball->transform()->SetPosition({0, 5, 0});  // a teleport moves the body
  Steps(2);
  EXPECT_EQ(Only(log, "Ball left Ground").size(), 1u);
  EXPECT_EQ(Only(log, "Ground left Ball").size(), 1u);
}

TEST_F(PhysicsTest, RaycastDistanceLayersAndTriggers) {
  Ground();
  GameObject* wall = GameObject::Create("Wall");
  wall->transform()->SetPosition({0, 1, 10});
  wall->AddComponent<BoxCollider>()->SetSize({4, 2, 1});  // front face at z = 9.5
  GameObject* zone = Zone("Zone", {0, 1, 5}, {2, 2, 2});   // front face at z = 4
  GameObject* hidden = GameObject::Create("Hidden");
  hidden->layer = Physics::kIgnoreRaycastLayer;
  hidden->transform()->SetPosition({0, 1, 7});
  hidden->AddComponent<SphereCollider>()->SetRadius(0.5f);

  RaycastHit hit;
  // Default mask: skips the trigger and the Ignore Raycast layer.
  ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, hit, 100.f));
  EXPECT_EQ(hit.collider->gameObject(), wall);
  EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
  EXPECT_NEAR(hit.point.z, 9.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1.f, 1e-3f);
  // Too short.
  EXPECT_FALSE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, hit, 9.f));
  // Every layer: the hidden sphere is first.
  ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 100.f, Physics::kAllLayers, hit));
  EXPECT_EQ(hit.collider->gameObject(), hidden);
  EXPECT_NEAR(hit.distance, 6.5f, 1e-3f);
  // Triggers only when asked.
  ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 100.f, Physics::kAllLayers, hit, true));
  EXPECT_EQ(hit.collider->gameObject(), zone);
  EXPECT_NEAR(hit.distance, 4.f, 1e-3f);
  // A mask without the wall's layer sees nothing; a layer of its own works.
  wall->layer = 8;
  EXPECT_FALSE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 100.f, 1u << 0, hit));
  ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 100.f, 1u << 8, hit));
  EXPECT_EQ(hit.collider->gameObject(), wall);
  // All hits, nearest first.
  auto all = Physics::RaycastAll({0, 1, 0}, {0, 0, 1}, 100.f, Physics::kAllLayers, true);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].collider->gameObject(), zone);
  EXPECT_EQ(all[1].collider->gameObject(), hidden);
  EXPECT_EQ(all[2].collider->gameObject(), wall);
  // A zero direction hits nothing rather than failing oddly.
  EXPECT_FALSE(Physics::Raycast({0, 1, 0}, {0, 0, 0}, hit, 100.f));
  // Overlaps: solid colliders by default, triggers when asked, in creation order.
  auto near = Physics::OverlapSphere({0, 1.6f, 6}, 1.2f);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0]->gameObject(), hidden);
  near = Physics::OverlapSphere({0, 1.6f, 6}, 1.2f, Physics::kAllLayers, true);
  ASSERT_EQ(near.size(), 2u);
  EXPECT_EQ(near[0]->gameObject(), zone);
  EXPECT_EQ(near[1]->gameObject(), hidden);
}

// Bodies on layers set to ignore each other pass through; the ground still holds them.
TEST_F(PhysicsTest, IgnoredLayersDoNotTouch) {
  Ground();
  auto drop = [](const char* name, int layer, float y) {
    GameObject* o = GameObject::Create(name);
    o->layer = layer;
    o->transform()->SetPosition({0, y, 0});
    o->AddComponent<BoxCollider>();
    o->AddComponent<Rigidbody>();
    return o;
  };
  Physics::IgnoreLayerCollision(9, 10);
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(10, 9));
  GameObject* lower = drop("Lower", 9, 0.5f);
  GameObject* upper = drop("Upper", 10, 2.0f);
  Steps(80);
  EXPECT_NEAR(lower->transform()->position().y, 0.5f, 0.05f);
  EXPECT_NEAR(upper->transform()->position().y, 0.5f, 0.05f);  // fell through onto the ground
  Physics::IgnoreLayerCollision(9, 10, false);
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(9, 10));
}

// Kinematic on and off at run time keeps the body and its pose; off again it falls.
TEST_F(PhysicsTest, KinematicSwitchKeepsThePose) {
  Ground();
  GameObject* w = Walker({2, 3, 1}, false);
  auto* rb = w->GetComponent<Rigidbody>();
  Steps(5);
  const float fallenY = w->transform()->position().y;
  EXPECT_LT(fallenY, 3.f);
  rb->SetKinematic(true);
  Steps(20);
  EXPECT_FLOAT_EQ(w->transform()->position().y, fallenY);
  EXPECT_FLOAT_EQ(rb->position().y, fallenY);
  w->transform()->SetPosition({5, 4, 5});  // a hand-placed kinematic body
  Steps(3);
  EXPECT_EQ(w->transform()->position(), glm::vec3(5, 4, 5));
  rb->SetKinematic(false);
  EXPECT_EQ(rb->position(), glm::vec3(5, 4, 5));
  Steps(100);
  EXPECT_NEAR(w->transform()->position().y, 0.f, 0.05f);  // standing on the ground
  EXPECT_NEAR(w->transform()->position().x, 5.f, 1e-3f);
  EXPECT_EQ(Physics::bodyCount(), 1u);
}

// A kinematic body parented to a moving body (a driver in a car) follows it, and the world
// agrees with the scene: a ray finds the rider where the scene shows it.
TEST_F(PhysicsTest, ParentedKinematicBodyFollowsItsParent) {
  GameObject* cart = GameObject::Create("Cart");
  cart->AddComponent<BoxCollider>()->SetSize({2, 0.5f, 2});
  auto* cartRb = cart->AddComponent<Rigidbody>();
  cartRb->SetUseGravity(false);
  cartRb->SetVelocity({0, 0, 5});
  GameObject* rider = Walker({0, 0.25f, 0});
  rider->transform()->SetParent(cart->transform());
  Steps(50);  // one second at 5 m/s
  EXPECT_NEAR(cart->transform()->position().z, 5.f, 0.05f);
  EXPECT_NEAR(rider->transform()->position().z, 5.f, 0.05f);
  EXPECT_NEAR(rider->GetComponent<Rigidbody>()->position().z, 5.f, 0.05f);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({3, 1.2f, rider->transform()->position().z}, {-1, 0, 0}, hit, 10.f));
  EXPECT_EQ(hit.collider->gameObject(), rider);
}

// Scaled objects scale their colliders; a collider on a child rides its parent's body.
TEST_F(PhysicsTest, ScaleOffsetAndChildColliders) {
  GameObject* box = GameObject::Create("Box");
  box->transform()->SetLocalScale({2, 2, 2});
  box->transform()->SetPosition({0, 0, 10});
  auto* bc = box->AddComponent<BoxCollider>();
  bc->SetCenter({0, 0, -0.25f});  // 0.5 m towards the ray in world units
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.f));
  EXPECT_NEAR(hit.distance, 8.5f, 1e-3f);

  GameObject* car = GameObject::Create("Car");
  car->transform()->SetPosition({20, 5, 0});
  auto* rb = car->AddComponent<Rigidbody>();
  rb->SetUseGravity(false);
  GameObject* bumper = GameObject::Create("Bumper", car->transform());
  bumper->transform()->SetLocalPosition({0, 0, 2});
  bumper->AddComponent<BoxCollider>();
  Steps(1);
  EXPECT_EQ(bumper->GetComponent<BoxCollider>()->attachedRigidbody(), rb);
  rb->SetVelocity({0, 0, 10});
  Steps(10);  // 2 m
  ASSERT_TRUE(Physics::Raycast({20, 5, 10}, {0, 0, -1}, hit, 100.f));
  EXPECT_EQ(hit.collider->gameObject(), bumper);
  EXPECT_NEAR(hit.point.z, 4.5f, 0.05f);

  // Something running into the bumper meets the car: the collider is the part, the object
  // and its tag are the body's.
  car->tag = "Car";
  rb->SetVelocity({0, 0, 0});
  GameObject* ball = GameObject::Create("Ball");
  ball->transform()->SetPosition({20, 5, 8});
  ball->AddComponent<SphereCollider>()->SetRadius(0.4f);
  auto* ballRb = ball->AddComponent<Rigidbody>();
  ballRb->SetUseGravity(false);
  ballRb->SetVelocity({0, 0, -10});
  auto* rec = ball->AddComponent<Recorder>();
  rec->out = &log;
  Steps(20);
  EXPECT_EQ(Only(log, "Ball hit Car").size(), 1u);
  EXPECT_EQ(rec->lastTag, "Car");
}

// The town's ground can be a triangle mesh.
TEST_F(PhysicsTest, StaticMeshGround) {
  auto mesh = std::make_shared<Mesh>();
  mesh->positions = {{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}};
  mesh->indices = {0, 2, 1, 0, 3, 2};
  GameObject* g = GameObject::Create("Ground");
  g->AddComponent<MeshCollider>()->SetMesh(mesh);
  GameObject* ball = GameObject::Create("Ball");
  ball->transform()->SetPosition({3, 2, 3});
  ball->AddComponent<SphereCollider>()->SetRadius(0.5f);
  ball->AddComponent<Rigidbody>();
  Steps(80);
  EXPECT_NEAR(ball->transform()->position().y, 0.5f, 0.05f);

  LogCapture capture;
  auto empty = std::make_shared<Mesh>();
  GameObject::Create("Nothing")->AddComponent<MeshCollider>()->SetMesh(empty);
  Steps(1);
  EXPECT_TRUE(capture.ContainsSubstring("has no triangles"));
}

// Nothing is left behind by a reset: bodies, colliders and their pairs all go.
TEST_F(PhysicsTest, ResetLeavesNoBodies) {
  Ground();
  Zone("Zone", {0, 1, 0}, {4, 2, 4});
  for (int i = 0; i < 5; ++i) Walker({float(i), 0, 0}, i % 2 == 0);
  Steps(5);
  EXPECT_EQ(Physics::bodyCount(), 5u);
  EXPECT_EQ(Physics::colliderCount(), 7u);
  Engine::Reset();
  EXPECT_EQ(Physics::bodyCount(), 0u);
  EXPECT_EQ(Physics::colliderCount(), 0u);
  RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, 100.f));
}

// Fast bodies do not pass through things thinner than their motion in one step: a ball shot at
// a plate, a motorbike sliding sideways at 150 km/h into a thin wall. Each stops on the near
// side and reports the hit; a car head-on into a post is caught by the ordinary contacts.
TEST_F(PhysicsTest, FastBodiesDoNotTunnelThroughThinObstacles) {
  struct Case {
    const char* name;
    glm::vec3 bodySize;  // zero: a ball of radius 0.1
    float speed;         // m/s along +Z
    glm::vec3 wallSize;
  } cases[] = {
      {"ball at 300 m/s into a plate", glm::vec3(0.f), 300.f, {4, 4, 0.05f}},
      {"motorbike sliding sideways at 150 km/h", {1.8f, 0.6f, 0.4f}, 41.7f, {4, 4, 0.1f}},
      {"car at 150 km/h into a post", {1.8f, 0.7f, 4.2f}, 41.7f, {0.25f, 3, 0.25f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::Reset();
    Physics::SetGravity({0, 0, 0});
    GameObject* wall = GameObject::Create("Wall");
    wall->transform()->SetPosition({0, 0, 10});
    wall->AddComponent<BoxCollider>()->SetSize(c.wallSize);
    GameObject* mover = GameObject::Create("Mover");
    float halfDepth = 0.1f;
    if (c.bodySize == glm::vec3(0.f)) {
      mover->AddComponent<SphereCollider>()->SetRadius(0.1f);
    } else {
      mover->AddComponent<BoxCollider>()->SetSize(c.bodySize);
      halfDepth = c.bodySize.z * 0.5f;
    }
    auto* rb = mover->AddComponent<Rigidbody>();
    rb->SetMass(200.f);
    auto* rec = mover->AddComponent<Recorder>();
    rec->out = &log;
    log.clear();
    Steps(1);
    rb->SetVelocity({0, 0, c.speed});
    Steps(30);
    EXPECT_LT(mover->transform()->position().z, 10.f - c.wallSize.z * 0.5f - halfDepth + 0.1f);
    EXPECT_FALSE(Only(log, "Mover hit Wall").empty());
  }
  Physics::SetGravity({0, -9.81f, 0});
}

}  // namespace

// What a late-frame follower (a camera) sees of a body, frame by frame.
struct DrawnPoseProbe : Behaviour {
  Ref<Transform> target;
  std::vector<glm::vec3> seen;
  void OnLateFrame() override {
    if (target) seen.push_back(target->position());
  }
};

// Between physics steps the drawn pose glides from the step before to the last step by how far
// the frame has run past it; outside the late frame and drawing the transform holds the step's
// pose, a hand-placed transform is a teleport (no glide from the old place), and a body with
// interpolation off shows its step poses only.
TEST_F(PhysicsTest, DrawnPosesGlideBetweenSteps) {
  struct Case {
    const char* name;
    bool interpolate;
  };
  for (const Case& c : {Case{"interpolated", true}, Case{"off", false}}) {
    SCOPED_TRACE(c.name);
    Engine::Reset();
    GameObject* ball = GameObject::Create("Ball");
    ball->AddComponent<SphereCollider>();
    auto* rb = ball->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetDrag(0.f);
    rb->SetInterpolate(c.interpolate);
    rb->SetVelocity({10, 0, 0});  // 0.2 m per step
    auto* probe = GameObject::Create("Probe")->AddComponent<DrawnPoseProbe>();
    probe->target = ball->transform();
    Steps(3);
    // Frames of a quarter step: a step every fourth frame, the drawn pose a quarter step further
    // each time.
    const float stepX = ball->transform()->position().x;
    for (int i = 0; i < 8; ++i) {
      Engine::StepFrame(kStep / 4.f);
      const float lastStep = ball->transform()->position().x;  // the step's pose after the frame
      EXPECT_NEAR(lastStep, rb->position().x, 1e-5f);
      const float drawn = probe->seen.back().x;
      const float fraction = float((i + 1) % 4) / 4.f;
      const float want = c.interpolate ? lastStep - 0.2f + 0.2f * fraction : lastStep;
      EXPECT_NEAR(drawn, want, 1e-3f) << "frame " << i;
    }
    EXPECT_NEAR(ball->transform()->position().x, stepX + 0.4f, 1e-3f);
    // A teleport is drawn where it was put, never on the way there from the old place.
    ball->transform()->SetPosition({-50, 0, 0});
    Engine::StepFrame(kStep / 2.f);
    EXPECT_NEAR(probe->seen.back().x, -50.f, 1e-3f);
    Engine::StepFrame(kStep / 2.f);
    EXPECT_NEAR(probe->seen.back().x, -50.f + 0.2f, 1e-3f);
  }
}
