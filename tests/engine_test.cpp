/*
 * Checks the engine's contract with game code by building small object trees, advancing frames by
 * hand and comparing what the behaviours observed. The lifecycle tests share one global event log:
 * probe behaviours append to it, and each expectation drains it, so a check sees only what
 * happened since the last drain. The routine, scene, physics and clock tests count frames or read
 * the engine's time instead, with step lengths chosen so that the expected counts can be worked
 * out on paper. Destroy only marks its target, so tests that need the removal carried out step a
 * frame afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/engine.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

using testing::EngineTest;

// Shared by the probe behaviours below, which are created by type and so have no constructor
// argument through which to receive a log. It outlives each test, hence the clearing in
// LifecycleTest::SetUp.
std::vector<std::string> g_events;

// Records every lifecycle call as "<object>.<step>".
class Recorder : public Behaviour {
 public:
  void OnCreate() override { Note("Create"); }
  void OnEnable() override { Note("Enable"); }
  void OnStart() override { Note("Start"); }
  void OnFrame() override {
    if (logFrames) Note("Frame");
  }
  void OnLateFrame() override {
    if (logFrames) Note("Late");
  }
  void OnDisable() override { Note("Disable"); }
  void OnDestroy() override { Note("Destroy"); }
  // Off by default, so that a test about transitions is not flooded with an entry per frame. In
  // the parent and child test only P turns it on, which is why C shows no Frame or Late entries
  // there.
  bool logFrames = false;

 private:
  // Reads the object's name at the moment of the call, OnDestroy included, so the owning object
  // must still be readable while its components are being destroyed.
  void Note(const char* step) { g_events.push_back(gameObject()->name + "." + step); }
};

class LifecycleTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Cleared after the base set-up, so that nothing left by an earlier test or logged during
    // set-up counts towards the first expectation.
    g_events.clear();
  }
  // Returns the events since the previous call and empties the log. Calling it twice in a row
  // gives an empty second result, so a test may also use it just to discard entries.
  std::vector<std::string> Take() {
    auto out = g_events;
    g_events.clear();
    return out;
  }
};

TEST_F(LifecycleTest, OrderOfOneObjectAndOfAParentChildPair) {
  using V = std::vector<std::string>;
  GameObject* parent = nullptr;
  GameObject* child = nullptr;
  {
    // Holds back OnCreate and OnEnable until the scope closes. The inner braces therefore matter:
    // leaving them wakes the tree, parent first, and the "built" step then finds those four events
    // already in the log.
    ConstructionScope scope;  // as a scene or template builds them
    parent = GameObject::Create("P");
    parent->AddComponent<Recorder>()->logFrames = true;
    child = GameObject::Create("C", parent->transform());
    child->AddComponent<Recorder>();
    EXPECT_TRUE(g_events.empty()) << "nothing wakes before the tree is complete";
  }
  // One row of the script: act runs, then the events it caused must equal expected exactly. Rows
  // build on the state left by earlier ones, so they can't be reordered or removed independently.
  struct Step {
    const char* what;
    std::function<void()> act;
    V expected;
  };
  // Both OnStart calls come before the first OnFrame, and they are not repeated after the parent
  // is switched off and on. The last row has no C.Disable because the row before it already
  // disabled that component; C still gets its Destroy.
  std::vector<Step> steps = {
      {"built", [] {}, V{"P.Create", "P.Enable", "C.Create", "C.Enable"}},
      {"first frame", [] { Engine::StepFrame(0.01f); }, V{"P.Start", "C.Start", "P.Frame", "P.Late"}},
      {"second frame", [] { Engine::StepFrame(0.01f); }, V{"P.Frame", "P.Late"}},
      {"parent off", [&] { parent->SetActive(false); }, V{"P.Disable", "C.Disable"}},
      {"frame while off", [] { Engine::StepFrame(0.01f); }, V{}},
      {"parent on", [&] { parent->SetActive(true); }, V{"P.Enable", "C.Enable"}},
      {"child disabled", [&] { child->GetComponent<Recorder>()->SetEnabled(false); }, V{"C.Disable"}},
      {"destroy waits for frame end",
       [&] {
         // Destroy only marks the tree. The Take inside this step proves that nothing was called
         // at once, and the loop's own Take then sees what the following frame did.
         Destroy(parent);
         EXPECT_TRUE(Take().empty());
         Engine::StepFrame(0.01f);
       },
       V{"P.Disable", "P.Destroy", "C.Destroy"}},
  };
  for (auto& s : steps) {
    s.act();
    EXPECT_EQ(Take(), s.expected) << s.what;
  }
}

// A behaviour of a given execution order that notes each step as "<object>.<step>".
template <int Order>
class Ordered : public Behaviour {
 public:
  // Each Order value makes a separate type, so one template can play the relay, the controller and
  // the camera. Lower values run earlier, as the expected lists show for relay, default and
  // camera.
  int executionOrder() const override { return Order; }
  void OnPhysicsStep() override { Note("Physics"); }
  void OnFrame() override { Note("Frame"); }
  void OnLateFrame() override { Note("Late"); }

 private:
  void Note(const char* step) { g_events.push_back(gameObject()->name + "." + step); }
};

TEST_F(LifecycleTest, StepsRunByExecutionOrderThenCreationWhateverTheCreationOrder) {
  using V = std::vector<std::string>;
  // A camera, a controller and a relay, made in the worst order: cameras first. Two of the same
  // order (the controllers) keep their creation order; behaviours on one object sort too.
  GameObject* cam = GameObject::Create("Cam");
  cam->AddComponent<Ordered<ExecutionOrder::kCamera>>();
  GameObject* walker = GameObject::Create("Walker");
  walker->AddComponent<Ordered<ExecutionOrder::kDefault>>();
  GameObject* second = GameObject::Create("Second");
  second->AddComponent<Ordered<ExecutionOrder::kDefault>>();
  // Added after Walker's default behaviour yet expected to run before it. The log holds object
  // names only, so the pair appears as two equal Walker entries; what shows the sorting is that
  // both come before Second, where creation order alone would give Cam, Walker, Second, Walker.
  walker->AddComponent<Ordered<ExecutionOrder::kInputRelay>>();
  // A frame of exactly one fixed step leaves no physics backlog, so each behaviour logs one
  // Physics entry per frame. A shorter frame could log none and a longer one several, and the
  // exact lists would no longer match.
  Engine::StepFrame(Time::fixedDeltaTime);  // one physics step, one frame
  EXPECT_EQ(Take(), (V{"Walker.Physics", "Walker.Physics", "Second.Physics", "Cam.Physics",
                       "Walker.Frame", "Walker.Frame", "Second.Frame", "Cam.Frame",
                       "Walker.Late", "Walker.Late", "Second.Late", "Cam.Late"}));
  const auto relayFirst = [](const V& events) {
    return !events.empty() && events.front() == "Walker.Physics";
  };
  // A relay that joins later takes its place among the earlier ones from its first step.
  GameObject* late = GameObject::Create("Late");
  // Same order as Walker's relay but created later, so it belongs second: after that relay and
  // ahead of Walker's default behaviour, although the latter is older.
  late->AddComponent<Ordered<ExecutionOrder::kInputRelay>>();
  Engine::StepFrame(Time::fixedDeltaTime);
  V events = Take();
  // Stops the test here if too little was logged, since events[1] below would otherwise read past
  // the end.
  ASSERT_GE(events.size(), 2u);
  EXPECT_TRUE(relayFirst(events));
  EXPECT_EQ(events[1], "Late.Physics");
  // Once the first relay's object is gone, the others keep their order.
  Destroy(walker);
  // This frame carries out the removal, and its events are thrown away. The next frame shows the
  // settled order: three remaining behaviours times three steps gives nine entries.
  Engine::StepFrame(Time::fixedDeltaTime);
  Take();
  Engine::StepFrame(Time::fixedDeltaTime);
  EXPECT_EQ(Take(), (V{"Late.Physics", "Second.Physics", "Cam.Physics", "Late.Frame", "Second.Frame",
                       "Cam.Frame", "Late.Late", "Second.Late", "Cam.Late"}));
}

TEST_F(LifecycleTest, ComponentOnInactiveObjectWakesWhenFirstActivated) {
  GameObject* go = GameObject::Create("X");
  go->SetActive(false);
  // Held as a Ref and not a raw pointer, because it is tested after the component has been
  // destroyed, when a raw pointer would dangle.
  Ref<Recorder> r = go->AddComponent<Recorder>();
  Engine::StepFrame(0.01f);
  EXPECT_TRUE(Take().empty());
  go->SetActive(true);
  EXPECT_EQ(Take(), (std::vector<std::string>{"X.Create", "X.Enable"}));
  // OnStart does not come with activation; it waits for the next frame. The frame stepped while
  // the object was inactive did not use it up.
  Engine::StepFrame(0.01f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"X.Start"}));
  Destroy(go);
  Engine::StepFrame(0.01f);
  EXPECT_FALSE(r) << "a reference to a destroyed component reads as null";
}

// Destroying the object from inside OnCreate suppresses OnEnable, OnStart and OnFrame, but
// OnDestroy still pairs with the OnCreate that ran. The second frame shows that nothing trails in
// after the removal.
TEST_F(LifecycleTest, DestroyedInOnCreateGetsNoFurtherCalls) {
  struct SelfRemover : Behaviour {
    void OnCreate() override {
      g_events.push_back("create");
      Destroy(gameObject());
    }
    void OnEnable() override { g_events.push_back("enable"); }
    void OnStart() override { g_events.push_back("start"); }
    void OnFrame() override { g_events.push_back("frame"); }
    void OnDestroy() override { g_events.push_back("destroy"); }
  };
  GameObject::Create("S")->AddComponent<SelfRemover>();
  Engine::StepFrame(0.01f);
  Engine::StepFrame(0.01f);
  EXPECT_EQ(Take(), (std::vector<std::string>{"create", "destroy"}));
}

// ---- routines -----------------------------------------------------------------------------

class Runner : public Behaviour {};

// Writes through a plain pointer, so the caller's variable must outlive the routine. Callers
// preset it to -1, which no frame count equals, to tell "still waiting" from "resumed".
Routine WaitThenMark(float seconds, int64_t* frameAtEnd) {
  co_await Seconds{seconds};
  *frameAtEnd = Time::frameCount;
}

TEST_F(EngineTest, SecondsWaitsMeasuredInFramesAtAFixedStep) {
  // A wait ends on the first frame at which the time has passed: 0.5 s at 1/60 s takes 30 frames
  // and at 0.02 s takes 25. 1 s at 0.3 s rounds up from 3.33 to 4, and a wait of 0 still costs one
  // frame.
  struct Case {
    float seconds, dt;
    int64_t frames;  // frames after the start frame until it resumes
  };
  for (Case c : {Case{0.5f, 1.f / 60.f, 30}, Case{0.5f, 0.02f, 25}, Case{0.f, 0.02f, 1},
                 Case{1.f, 0.3f, 4}}) {
    // Gives each case a fresh engine, so objects, routines and clock values from one do not carry
    // into the next.
    Engine::Reset();
    Runner* r = GameObject::Create("R")->AddComponent<Runner>();
    Engine::StepFrame(c.dt);
    int64_t start = Time::frameCount, end = -1;
    r->StartRoutine(WaitThenMark(c.seconds, &end));
    // The limit of 200 frames turns a wait that never ends into a failed comparison instead of a
    // hanging test; the longest case needs 30.
    for (int i = 0; i < 200 && end < 0; ++i) Engine::StepFrame(c.dt);
    EXPECT_EQ(end - start, c.frames) << c.seconds << "s at dt " << c.dt;
  }
}

// Counts before it waits, so the total is one for the start plus one for each frame in which it
// was resumed. It has no end of its own and runs until its owner stops it.
Routine CountFrames(int* n) {
  for (;;) {
    ++*n;
    co_await NextFrame{};
  }
}

TEST_F(EngineTest, RoutineStopsWithItsObjectAndWithDeactivation) {
  int a = 0, b = 0;
  GameObject* ga = GameObject::Create("A");
  GameObject* gb = GameObject::Create("B");
  ga->AddComponent<Runner>()->StartRoutine(CountFrames(&a));
  gb->AddComponent<Runner>()->StartRoutine(CountFrames(&b));
  EXPECT_EQ(a, 1) << "runs at once up to its first wait";
  Frames(3);
  EXPECT_EQ(a, 4);
  // Called between frames, so the next frame is the one that removes the object. The count staying
  // at 4 shows that the routine isn't resumed in that frame either.
  Destroy(ga);
  gb->SetActive(false);
  Frames(3);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 4);
  gb->SetActive(true);
  Frames(3);
  EXPECT_EQ(b, 4) << "a stopped routine does not come back with the object";
}

// The two writes differ so that order and loss both show. With values 1 and 10, the first frame
// writes 1 and then 10, leaving 10; the second adds both, 10 + 1 + 10 = 21. The opposite order
// would leave 1 after the first frame, and a lost routine would miss 21.
Routine WriteField(int* field, int value) {
  co_await NextFrame{};
  *field = value;
  co_await NextFrame{};
  *field += value;
}

TEST_F(EngineTest, TwoRoutinesWritingOneFieldInOneFrameBothRun) {
  int field = 0;
  Runner* r = GameObject::Create("R")->AddComponent<Runner>();
  r->StartRoutine(WriteField(&field, 1));
  r->StartRoutine(WriteField(&field, 10));
  Frames(1);
  EXPECT_EQ(field, 10) << "resumed in start order";
  Frames(1);
  EXPECT_EQ(field, 21);
}

// Documents where in the frame routines resume: after OnFrame, before OnLateFrame.
TEST_F(EngineTest, RoutinesResumeBetweenFrameAndLateFrame) {
  struct Probe : Behaviour {
    std::vector<std::string> log;
    void OnFrame() override { log.push_back("frame"); }
    void OnLateFrame() override { log.push_back("late"); }
  };
  Probe* p = GameObject::Create("P")->AddComponent<Probe>();
  Frames(1);
  // Drops the entries of the warm-up frame, so the log starts level with the routine.
  p->log.clear();
  // Takes the probe as a parameter and captures nothing: a coroutine copies its parameters into
  // its own state, whereas captures stay in the lambda object and are lost with it.
  auto routine = [](Probe* probe) -> Routine {
    for (;;) {
      co_await NextFrame{};
      probe->log.push_back("routine");
    }
  };
  p->StartRoutine(routine(p));
  Frames(2);
  EXPECT_EQ(p->log,
            (std::vector<std::string>{"frame", "routine", "late", "frame", "routine", "late"}));
}

// Samples the progress once per frame until the load is done, then also awaits the finished
// operation, which must let it continue and not wait for ever. The shared pointer is taken by
// value to keep the operation alive across the waits.
Routine AwaitLoad(std::shared_ptr<AsyncOperation> op, std::vector<float>* seen, bool* done) {
  while (!op->isDone()) {
    seen->push_back(op->progress());
    co_await NextFrame{};
  }
  co_await op;
  *done = true;
}

// ---- scenes -------------------------------------------------------------------------------

struct Keeper : Behaviour {
  // The first keeper claims this and survives scene loads. A later copy finds it taken, marks its
  // own object for destruction and returns before it can claim the pointer.
  static inline Keeper* Instance = nullptr;
  int state = 0;
  void OnCreate() override {
    if (Instance && Instance != this) {
      Destroy(gameObject());
      return;
    }
    Instance = this;
    SurviveSceneLoads(gameObject());
  }
  void OnStart() override { ++starts; }
  void OnDestroy() override {
    // The rejected second copy also gets here. Without the comparison its destruction would clear
    // the pointer to the keeper that is still alive.
    if (Instance == this) Instance = nullptr;
  }
  // Shows that a scene load does not start the survivor again: it is still 1 after two further
  // loads.
  int starts = 0;
};

TEST_F(EngineTest, SceneLoadKeepsSurvivorsAndDropsTheSecondCopy) {
  // The pointer is static and could still hold a keeper from earlier use, which would make the new
  // one destroy itself.
  Keeper::Instance = nullptr;
  SceneManager::Register("One", [] {
    GameObject::Create("Keeper")->AddComponent<Keeper>();
    GameObject::Create("OnlyInOne");
  });
  SceneManager::Register("Two", [] { GameObject::Create("OnlyInTwo"); });
  ASSERT_TRUE(SceneManager::LoadScene("One"));
  Frames(1);
  Keeper* first = Keeper::Instance;
  ASSERT_NE(first, nullptr);
  // An arbitrary mark, read back at the end to show that the surviving object kept its data and
  // was not rebuilt.
  first->state = 42;

  std::vector<float> seen;
  bool done = false;
  auto op = SceneManager::LoadSceneAsync("Two");
  ASSERT_TRUE(op);
  // Runs on the survivor, because a routine stops with its object and one owned by something in
  // scene One would never see the end of the load. It runs at once to its first wait, so the first
  // progress sample, 0, is taken before any frame has passed.
  first->StartRoutine(AwaitLoad(op, &seen, &done));
  EXPECT_FALSE(op->isDone()) << "completes on a later frame";
  Frames(3);
  EXPECT_TRUE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 1.f);
  EXPECT_TRUE(done);
  EXPECT_EQ(seen.front(), 0.f);
  EXPECT_EQ(SceneManager::ActiveSceneName(), "Two");
  EXPECT_EQ(GameObject::Find("OnlyInOne"), nullptr);
  EXPECT_NE(GameObject::Find("OnlyInTwo"), nullptr);

  // Back to One: its fresh keeper removes itself before its first frame.
  auto back = SceneManager::LoadSceneAsync("One");
  Frames(3);
  EXPECT_TRUE(back->isDone());
  EXPECT_EQ(Keeper::Instance, first);
  EXPECT_EQ(first->state, 42);
  // One keeper and not two: the copy that scene One's builder made has already been removed.
  EXPECT_EQ(FindObjectsOfType<Keeper>().size(), 1u);
  EXPECT_EQ(first->starts, 1);
}

TEST_F(EngineTest, UnknownSceneIsAnErrorNotACrash) {
  // Must exist before the load is attempted, so that the message naming the unknown scene is
  // captured.
  LogCapture log;
  EXPECT_EQ(SceneManager::LoadSceneAsync("Nowhere"), nullptr);
  EXPECT_TRUE(log.ContainsSubstring("Nowhere"));
}

// ---- look-ups, templates, resources, format ------------------------------------------------

// The clock is the engine's to write; the game reads it and sets only the frame-rate cap and quality.
static_assert(!std::is_assignable_v<decltype((Time::deltaTime)), float>);
// The double parentheses matter: decltype((x)) is a reference to the variable, so the trait asks
// whether the variable itself can be assigned. With single ones it would be asked about a plain
// value of type double, which is never assignable, and the check would pass whatever the
// declaration.
static_assert(!std::is_assignable_v<decltype((Time::time)), double>);
static_assert(!std::is_assignable_v<decltype((Time::frameCount)), int64_t>);
static_assert(!std::is_assignable_v<decltype((Time::fixedDeltaTime)), float>);
// The positive case also shows that this form of the check can come out true.
static_assert(std::is_assignable_v<decltype((Time::targetFrameRate)), int>);

TEST_F(EngineTest, LookupsAndTemplates) {
  // Local to this test, so the type-wide look-ups below can't match a component from another one.
  struct Tagged : Behaviour {};
  Template t{"Car", [](GameObject& root) {
               root.tag = "Car";
               GameObject* mods = GameObject::Create("Mods", root.transform());
               GameObject* bumper = GameObject::Create("FrontBumper_3", mods->transform());
               bumper->AddComponent<Tagged>();
               // Switched off while the template is still being built. The rest of the test
               // depends on it: a path look-up through the transform still reaches the bumper,
               // while component searches skip it unless passed true, and GameObject::Find skips
               // it altogether.
               bumper->SetActive(false);
             }};
  GameObject* car = Instantiate(t, glm::vec3(1, 2, 3));
  EXPECT_EQ(car->name, "Car");
  EXPECT_EQ(car->transform()->position(), glm::vec3(1, 2, 3));
  ASSERT_NE(car->transform()->Find("Mods/FrontBumper_3"), nullptr);
  EXPECT_EQ(car->transform()->Find("Mods/Nope"), nullptr);
  EXPECT_EQ(GameObject::FindWithTag("Car"), car);
  EXPECT_EQ(car->GetComponentInChildren<Tagged>(), nullptr) << "inactive child skipped";
  EXPECT_NE(car->GetComponentInChildren<Tagged>(true), nullptr);
  EXPECT_EQ(car->GetComponentsInChildren<Tagged>(true).size(), 1u);
  EXPECT_EQ(FindObjectOfType<Tagged>(), nullptr);
  EXPECT_EQ(GameObject::Find("FrontBumper_3"), nullptr) << "Find sees active objects only";
}

// Between Destroy and the end of the frame every look-up already treats the target as gone.
struct Part : Behaviour {
  // Optional; left null, OnDestroy records nothing. When set, it must point to something that
  // outlives the component. The count starts at the component's own object and includes the
  // component itself.
  int* partsSeenAtDestroy = nullptr;
  void OnDestroy() override {
    if (partsSeenAtDestroy) *partsSeenAtDestroy = int(GetComponentsInChildren<Part>().size());
  }
};

TEST_F(EngineTest, EveryLookupSkipsWhatWaitsToBeDestroyed) {
  struct Tree {
    GameObject* root;
    GameObject* child;
    Part* part;
  };
  // kPart destroys only the component and leaves its object alive; kChild destroys the object that
  // carries it. A look-up can handle one and miss the other, so several appear in the table with
  // both.
  enum Target { kPart, kChild };
  struct Case {
    const char* lookup;
    Target destroyed;
    std::function<bool(const Tree&)> finds;
  };
  // Each look-up must succeed before Destroy and fail right after it. Rows that pass true also
  // accept inactive objects, so there the miss can't be put down to the target merely counting as
  // inactive.
  const Case cases[] = {
      {"GetComponent", kPart, [](const Tree& t) { return t.child->GetComponent<Part>() != nullptr; }},
      {"GetComponents", kPart, [](const Tree& t) { return !t.child->GetComponents<Part>().empty(); }},
      {"GetComponentInParent", kPart, [](const Tree& t) { return t.child->GetComponentInParent<Part>() != nullptr; }},
      {"GetComponentInChildren", kPart, [](const Tree& t) { return t.root->GetComponentInChildren<Part>() != nullptr; }},
      {"GetComponentInChildren", kChild, [](const Tree& t) { return t.root->GetComponentInChildren<Part>(true) != nullptr; }},
      {"GetComponentsInChildren", kPart, [](const Tree& t) { return !t.root->GetComponentsInChildren<Part>().empty(); }},
      {"GetComponentsInChildren", kChild, [](const Tree& t) { return !t.root->GetComponentsInChildren<Part>(true).empty(); }},
      {"FindObjectOfType", kPart, [](const Tree&) { return FindObjectOfType<Part>(true) != nullptr; }},
      {"FindObjectOfType", kChild, [](const Tree&) { return FindObjectOfType<Part>() != nullptr; }},
      {"FindObjectsOfType", kPart, [](const Tree&) { return !FindObjectsOfType<Part>(true).empty(); }},
      {"FindObjectsOfType", kChild, [](const Tree&) { return !FindObjectsOfType<Part>().empty(); }},
      {"Find", kChild, [](const Tree&) { return GameObject::Find("Child") != nullptr; }},
      {"Find path", kChild, [](const Tree&) { return GameObject::Find("Root/Child") != nullptr; }},
      {"Transform::Find", kChild, [](const Tree& t) { return t.root->transform()->Find("Child") != nullptr; }},
      {"FindWithTag", kChild, [](const Tree&) { return GameObject::FindWithTag("Penumpang") != nullptr; }},
      {"FindGameObjectsWithTag", kChild, [](const Tree&) { return !GameObject::FindGameObjectsWithTag("Penumpang").empty(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lookup) + (c.destroyed == kPart ? " after Destroy(component)" : " after Destroy(child)"));
    Tree t;
    t.root = GameObject::Create("Root");
    t.child = GameObject::Create("Child", t.root->transform());
    t.child->tag = "Penumpang";
    t.part = t.child->AddComponent<Part>();
    ASSERT_TRUE(c.finds(t)) << "found while alive";
    // The cast gives the conditional a common type: Part* and GameObject* do not convert to each
    // other, but both convert to Object*.
    Destroy(c.destroyed == kPart ? static_cast<Object*>(t.part) : t.child);
    EXPECT_FALSE(c.finds(t)) << "skipped in the frame of Destroy";
    Engine::StepFrame(0.01f);
    // In the kPart rows the child object outlives the frame, so the look-ups that start from
    // t.child can still be called here.
    if (c.destroyed == kPart) EXPECT_FALSE(c.finds(t)) << "and once it is gone";
    // Clears the tree before the next row. Otherwise its global searches by name, tag or type
    // could find this row's leftovers and fail after their own Destroy.
    Destroy(t.root);
    Engine::StepFrame(0.01f);
  }
}

// The same pending tree looks different from inside and outside: a search starting at a doomed
// object still finds its doomed partners, whereas a scene-wide search finds none. The expected 2
// is the root's own Part plus the child's, so OnDestroy can still reach components below it for
// clean-up.
TEST_F(EngineTest, AnObjectBeingDestroyedStillFindsItsOwnTree) {
  GameObject* root = GameObject::Create("Root");
  GameObject* child = GameObject::Create("Child", root->transform());
  // Stays -1 if OnDestroy never runs, which differs from a run that found nothing.
  int seen = -1;
  root->AddComponent<Part>()->partsSeenAtDestroy = &seen;
  child->AddComponent<Part>();
  Destroy(root);
  EXPECT_EQ(root->GetComponentsInChildren<Part>().size(), 2u);
  EXPECT_EQ(FindObjectsOfType<Part>().size(), 0u) << "the scene no longer sees it";
  Engine::StepFrame(0.01f);
  EXPECT_EQ(seen, 2) << "OnDestroy reaches the partners below it";
}

TEST(ResourcesTest, LoadAllOrdersByNameWithNumbersAsNumbers) {
  // There is no fixture here, so the test empties the shared registry itself, before and after.
  Resources::Clear();
  for (const char* name : {"Frame/10", "Frame/2", "Frame/1", "Frame/a", "Frame/sub/3", "Card/0"})
    Resources::Register<std::string>(name, std::make_shared<std::string>(name));
  std::vector<std::string> got;
  for (auto& s : Resources::LoadAll<std::string>("Frame")) got.push_back(*s);
  // Runs of digits compare as numbers, so 2 comes before 10, and digits come before letters.
  // Frame/sub/3 is left out because it lies one level deeper, Card/0 because it is in another
  // folder.
  EXPECT_EQ(got, (std::vector<std::string>{"Frame/1", "Frame/2", "Frame/10", "Frame/a"}));
  EXPECT_EQ(Resources::Load<int>("Frame/1"), nullptr) << "type is part of the key";
  // Plain string comparison would say the opposite, since '1' sorts before '2'.
  EXPECT_TRUE(NaturalLess("Character2", "Character12"));
  EXPECT_FALSE(NaturalLess("Character12", "Character2"));
  Resources::Clear();
}

TEST(FormatTest, NumberedPlaceholders) {
  EXPECT_EQ(Format("{0}_v{1}_{2}", "FrontBumper", 3, 0), "FrontBumper_v3_0");
  // Placeholders may repeat and come in any order; a bool prints with a capital letter.
  EXPECT_EQ(Format("{1}-{0}-{1}", std::string("a"), true), "True-a-True");
  EXPECT_EQ(Format("{0} {1}", 2.5f, 0.1), "2.5 0.1");
  EXPECT_EQ(Format("{{0}} {3}", 1), "{0} {3}") << "braces escape; a missing argument stays";
}

// ---- frame ---------------------------------------------------------------------------------

TEST_F(EngineTest, PhysicsStepsCatchUpAtMostFivePerFrame) {
  struct Counter : Behaviour {
    int steps = 0;
    void OnPhysicsStep() override {
      ++steps;
      // Inside a physics step the delta reads as the fixed step, not as the length of the
      // surrounding frame, which here ranges from 0.01 to 1 s.
      EXPECT_FLOAT_EQ(Time::deltaTime, 0.02f);
    }
  };
  Counter* c = GameObject::Create("C")->AddComponent<Counter>();
  // The backlog runs 0.01, then 0.02 for one step, then 0.05 for two steps with 0.01 left over.
  // The 1 s frame would then be worth about 50 steps but is cut to five, so the total goes from 3
  // to 8.
  Engine::StepFrame(0.01f);
  EXPECT_EQ(c->steps, 0) << "backlog below one step";
  Engine::StepFrame(0.01f);
  EXPECT_EQ(c->steps, 1);
  Engine::StepFrame(0.05f);
  EXPECT_EQ(c->steps, 3) << "catches up two steps, keeps 0.01 s";
  Engine::StepFrame(1.f);
  EXPECT_EQ(c->steps, 8) << "at most five per frame";
}

// A time scale of 0 (a paused offline game) stops the world's clock, its physics steps and its
// timed waits; the real clock goes on, and the world takes up exactly where it stood.
TEST_F(EngineTest, TimeScaleZeroStopsTheWorldButNotTheRealClock) {
  struct Counter : Behaviour {
    int steps = 0;
    // Sums the delta of each frame, to be compared with the world clock at the end.
    float frameTime = 0.f;
    void OnPhysicsStep() override { ++steps; }
    void OnFrame() override { frameTime += Time::deltaTime; }
  };
  Counter* c = GameObject::Create("C")->AddComponent<Counter>();
  int64_t resumed = -1;
  c->StartRoutine(WaitThenMark(0.5f, &resumed));
  for (int i = 0; i < 15; ++i) Engine::StepFrame(0.02f);  // 0.3 s
  const int steps = c->steps;
  // Taken just before the pause. The world clock is later compared for exact equality, since a
  // stopped clock adds nothing and leaves no rounding error.
  const double world = Time::time, real = Time::unscaledTime;
  Time::timeScale = 0.f;
  for (int i = 0; i < 100; ++i) Engine::StepFrame(0.02f);  // 2 s of real time
  EXPECT_EQ(c->steps, steps);
  EXPECT_EQ(Time::time, world);
  EXPECT_NEAR(Time::unscaledTime, real + 2.0, 1e-6);
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime, 0.02f);
  EXPECT_EQ(resumed, -1) << "a timed wait ran on while the world stood still";
  Time::timeScale = 1.f;
  // 0.3 s of the 0.5 s wait passed before the pause, leaving 0.2 s or ten frames. Nine must not be
  // enough; the loop below then allows one frame more than the tenth for rounding in the summed
  // time.
  for (int i = 0; i < 9; ++i) Engine::StepFrame(0.02f);
  EXPECT_EQ(resumed, -1);
  for (int i = 0; i < 2 && resumed < 0; ++i) Engine::StepFrame(0.02f);
  EXPECT_GE(resumed, 0) << "the wait's last 0.2 s after the pause";
  EXPECT_NEAR(c->frameTime, float(Time::time), 1e-4f);  // the world saw only its own time
  Time::timeScale = -3.f;  // nonsense reads as a stop, never as time running backwards
  Engine::StepFrame(0.02f);
  EXPECT_EQ(Time::deltaTime, 0.f);
  // Reset must also restore the time scale, or a test that left the world stopped would stop it
  // for the next one.
  Engine::Reset();
  EXPECT_EQ(Time::timeScale, 1.f);
}

TEST_F(EngineTest, MainThreadQueueRunsPostedWorkInTheNextFrame) {
  int ran = 0;
  // Joining first means the post has finished before ran is read. The count is still 0 then, which
  // shows that Post queues the work and does not run it on the posting thread.
  std::thread([&] { MainThread::Post([&] { ++ran; }); }).join();
  EXPECT_EQ(ran, 0);
  Engine::StepFrame(0.01f);
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace pelangi
