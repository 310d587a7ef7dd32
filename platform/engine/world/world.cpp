/*
 * Creates game objects, wakes and starts their behaviours, calls them step by step, runs their
 * routines and finally frees them. Objects enter through NewObject and Attach. OnCreate and
 * OnEnable follow at once, or later if a construction scope or an inactive parent holds them back,
 * and OnStart comes from RunPendingStarts. A destroy request just marks and queues;
 * ProcessDestroys later runs the callbacks, purges the lists of raw pointers and releases the
 * memory, in that order. The state is static and unlocked, so calls have to come from one thread.
 */
#include "platform/engine/world/world.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/time.h"

namespace pelangi {

int World::buildSceneId = 1;
std::vector<GameObject*> World::objects;
std::vector<Behaviour*> World::behaviours;

namespace {
std::vector<std::unique_ptr<GameObject>> g_owned;  // parallel to World::objects
// Entries are held by pointer so that their addresses survive growth of the vector: a routine may
// start another while Resume still holds a reference to its own entry.
std::vector<std::unique_ptr<World::RoutineEntry>> g_routines;
// Filled when a behaviour gets OnCreate, drained by RunPendingStarts once it is live.
std::vector<Behaviour*> g_pendingStart;
std::vector<Ref<Object>> g_destroyQueue;
struct Delayed {
  Ref<Object> obj;
  // Due moment on the Time::time clock, not a remaining duration.
  double at;
};
std::vector<Delayed> g_delayed;
// Counts nested construction scopes; while it is above zero, new objects are not woken.
int g_constructDepth = 0;
std::vector<GameObject*> g_constructed;
bool g_tornDown = false;  // something died this frame: compact the lists
std::vector<Behaviour*> g_runOrder;  // see World::RunOrder
bool g_runOrderStale = false;

// Says nothing about started_, so the frame steps test that separately.
bool Live(const Behaviour* b) {
  return !b->destroyRequested() && b->enabled() && b->gameObject()->activeInHierarchy() &&
         !b->gameObject()->destroyRequested();
}
}  // namespace

namespace detail {
const std::vector<GameObject*>& AllObjects() { return World::objects; }
}  // namespace detail

// ---- objects --------------------------------------------------------------------------------

GameObject* World::NewObject(std::string name, Transform* parent) {
  auto owned = std::unique_ptr<GameObject>(new GameObject());
  GameObject* go = owned.get();
  go->name = std::move(name);
  g_owned.push_back(std::move(owned));
  objects.push_back(go);
  go->sceneId_ = buildSceneId;
  if (parent) {
    go->transform_.parent_ = parent;
    parent->children_.push_back(&go->transform_);
    // A child takes its parent's scene rather than the active one, because it will be destroyed or
    // survive together with that parent.
    go->sceneId_ = parent->gameObject()->sceneId_;
    go->activeInHierarchy_ = parent->gameObject()->activeInHierarchy_;
  }
  if (g_constructDepth > 0) {
    // Callbacks wait until the outermost EndConstruction, when the object has its components and
    // fields.
    go->awakePending_ = true;
    g_constructed.push_back(go);
  }
  return go;
}

void World::Attach(GameObject* go, std::unique_ptr<Component> c) {
  c->gameObject_ = go;
  Component* raw = c.get();
  go->components_.push_back(std::move(c));
  auto* b = dynamic_cast<Behaviour*>(raw);
  if (!b) return;
  // The order is read once here; RunOrder sorts by this stored copy.
  b->order_ = b->executionOrder();
  behaviours.push_back(b);
  g_runOrderStale = true;
  // The behaviour is registered but gets no callbacks yet: EndConstruction wakes a pending object,
  // and Propagate wakes an inactive one when it becomes active.
  if (go->awakePending_ || !go->activeInHierarchy_ || go->destroyRequested()) return;
  // Set before the callback, so that an OnCreate which toggles the object's active state cannot
  // lead Wake to call it a second time.
  b->created_ = true;
  g_pendingStart.push_back(b);
  b->OnCreate();
  // OnCreate may have disabled, deactivated or destroyed things, or already caused OnEnable
  // through a toggle, so every condition is tested again.
  if (b->enabled_ && !b->enabledNow_ && go->activeInHierarchy_ && !b->destroyRequested() &&
      !go->destroyRequested()) {
    b->enabledNow_ = true;
    b->OnEnable();
  }
}

// Runs OnCreate/OnEnable of an object that is now active in the hierarchy.
void World::Wake(GameObject* go) {
  // Walks by index because a callback may add components and reallocate the vector. Additions were
  // already handled by Attach, and their created_ and enabledNow_ flags keep this loop from
  // repeating the callbacks.
  for (size_t i = 0; i < go->components_.size(); ++i) {
    if (go->destroyRequested() || !go->activeInHierarchy_) return;
    auto* b = dynamic_cast<Behaviour*>(go->components_[i].get());
    if (!b || b->destroyRequested()) continue;
    if (!b->created_) {
      b->created_ = true;
      g_pendingStart.push_back(b);
      b->OnCreate();
      if (go->destroyRequested() || b->destroyRequested() || !go->activeInHierarchy_) continue;
    }
    // Also reached by behaviours created earlier: reactivating an object gives them OnEnable again
    // but not OnCreate.
    if (b->enabled_ && !b->enabledNow_) {
      b->enabledNow_ = true;
      b->OnEnable();
    }
  }
}

void World::Propagate(GameObject* go, bool active) {
  // Ends the recursion where nothing changes. A child with activeSelf_ false stays inactive when
  // its parent is switched on, so its own subtree is not visited either.
  if (go->activeInHierarchy_ == active) return;
  go->activeInHierarchy_ = active;
  // An object under construction changes just its flag; EndConstruction reads that flag to decide
  // whether to wake it.
  if (!go->awakePending_) {
    if (active) {
      Wake(go);
    } else {
      for (size_t i = 0; i < go->components_.size(); ++i) {
        auto* b = dynamic_cast<Behaviour*>(go->components_[i].get());
        if (!b) continue;
        // Deactivating the object ends its routines for good, whereas SetEnabled(false) leaves
        // them running.
        StopRoutines(b);
        if (b->enabledNow_) {
          b->enabledNow_ = false;
          b->OnDisable();
        }
      }
    }
  }
  auto children = go->transform_.children_;  // callbacks may reparent
  for (Transform* ch : children) {
    GameObject* c = ch->gameObject();
    // A child moved elsewhere by a callback already got its state from SetParent.
    if (c->transform_.parent_ != &go->transform_) continue;
    // Reads the flag again instead of using the parameter, since a callback may have switched this
    // object back meanwhile.
    Propagate(c, go->activeInHierarchy_ && c->activeSelf_);
  }
}

// Stores the object's own wish and combines it with the parent's state. Switching on a child of an
// inactive parent sets activeSelf_ but propagates false, so the callbacks come when the parent is
// activated.
void World::SetActive(GameObject* go, bool active) {
  if (go->activeSelf_ == active) return;
  go->activeSelf_ = active;
  Transform* p = go->transform_.parent_;
  bool parentActive = !p || p->gameObject()->activeInHierarchy_;
  Propagate(go, parentActive && active);
}

void World::SetEnabled(Behaviour* b, bool on) {
  if (b->enabled_ == on) return;
  b->enabled_ = on;
  GameObject* go = b->gameObject();
  // Before creation or while inactive, only the wish is recorded; Wake acts on it later.
  if (!b->created_ || go->awakePending_ || !go->activeInHierarchy_) return;
  if (on && !b->enabledNow_ && !b->destroyRequested()) {
    b->enabledNow_ = true;
    b->OnEnable();
  } else if (!on && b->enabledNow_) {
    b->enabledNow_ = false;
    b->OnDisable();
  }
}

void World::SetParent(Transform* t, Transform* parent) {
  if (parent == t->parent_) return;
  // Climbs from the new parent to its root. Meeting t on the way, including parent == t, would
  // close a loop and make the tree walks endless.
  for (Transform* p = parent; p; p = p->parent_)
    if (p == t) {
      Log::Error("SetParent: an object cannot become a child of its own descendant");
      return;
    }
  if (t->parent_) {
    auto& sib = t->parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), t), sib.end());
  }
  t->parent_ = parent;
  GameObject* go = t->gameObject();
  if (parent) {
    parent->children_.push_back(t);
    // The whole subtree moves to the new parent's scene. With a null parent the scene ids stay as
    // they were.
    int scene = parent->gameObject()->sceneId_;
    std::vector<Transform*> stack{t};
    while (!stack.empty()) {
      Transform* x = stack.back();
      stack.pop_back();
      x->gameObject()->sceneId_ = scene;
      for (Transform* c : x->children_) stack.push_back(c);
    }
  }
  t->Touch();
  bool parentActive = !parent || parent->gameObject()->activeInHierarchy_;
  // Moving under an inactive parent disables the subtree, and moving out can wake it, so callbacks
  // may run before SetParent returns.
  Propagate(go, parentActive && go->activeSelf_);
}

void World::Survive(GameObject* go) {
  // Starts at the root, because DestroyScene picks roots by scene id and takes their children
  // along. Marking just a nested object would not save it from its root.
  Transform* root = go->transform_.root();
  std::vector<Transform*> stack{root};
  while (!stack.empty()) {
    Transform* x = stack.back();
    stack.pop_back();
    x->gameObject()->sceneId_ = 0;
    for (Transform* c : x->children_) stack.push_back(c);
  }
}

// ---- construction ---------------------------------------------------------------------------

void World::BeginConstruction() { ++g_constructDepth; }
bool World::constructing() { return g_constructDepth > 0; }

// Nested scopes merge into the outermost one. With depth going 1, 2, 1, 0, objects built at either
// level wake at the final step, in creation order.
void World::EndConstruction() {
  if (--g_constructDepth > 0) return;
  // The list is taken over first, so a callback that instantiates something opens a scope with a
  // fresh list of its own.
  auto built = std::move(g_constructed);
  g_constructed.clear();
  std::vector<Ref<GameObject>> refs(built.begin(), built.end());
  // Every flag is cleared before the first callback, so a callback can activate or extend an
  // object further down the list as usual. Wake then skips whatever has already been done.
  for (GameObject* go : built) go->awakePending_ = false;
  for (auto& r : refs) {
    GameObject* go = r.get();
    if (go && go->activeInHierarchy_ && !go->destroyRequested()) Wake(go);
  }
}

// ---- destruction ----------------------------------------------------------------------------

void World::RequestDestroy(Object* obj, float delay) {
  if (!obj || obj->destroyRequested_) return;
  // A delayed request does not mark the object, which stays fully live until ProcessDestroys finds
  // it due.
  if (delay > 0.f) {
    g_delayed.push_back(Delayed{Ref<Object>(obj), Time::time + delay});
    return;
  }
  if (dynamic_cast<Transform*>(obj)) {
    Log::Error("Destroy: a Transform cannot be destroyed; destroy its GameObject instead");
    return;
  }
  obj->destroyRequested_ = true;
  if (auto* go = dynamic_cast<GameObject*>(obj)) {
    // Marks the whole subtree at once so that Live turns false for its behaviours within the same
    // step. Only the top object is queued, since Teardown gathers the children.
    std::vector<Transform*> stack{go->transform()};
    while (!stack.empty()) {
      Transform* x = stack.back();
      stack.pop_back();
      x->gameObject()->destroyRequested_ = true;
      for (Transform* c : x->children_) stack.push_back(c);
    }
  }
  g_destroyQueue.push_back(Ref<Object>(obj));
}

// Collects the subtree with parents ahead of their children and changes nothing, so callbacks run
// later over a fixed list.
void World::Teardown(GameObject* go, std::vector<GameObject*>& order) {
  order.push_back(go);
  for (Transform* c : go->transform_.children_) Teardown(c->gameObject(), order);
}

void World::ProcessDestroys() {
  for (size_t i = 0; i < g_delayed.size();) {
    // The small slack absorbs rounding. A delay of 0.5 requested at time 10 gives 10.5 and falls
    // due at the first call where the time is at least 10.499999.
    if (Time::time + 1e-6 >= g_delayed[i].at) {
      Ref<Object> r = g_delayed[i].obj;
      // The index stays put because the next entry slides into this slot.
      g_delayed.erase(g_delayed.begin() + long(i));
      if (r) RequestDestroy(r.get(), 0.f);
      continue;
    }
    ++i;
  }
  // OnDestroy may destroy more: keep going until the queue is empty.
  for (size_t qi = 0; qi < g_destroyQueue.size(); ++qi) {
    // Fetched by index, as callbacks can append to the queue and move its storage.
    Object* obj = g_destroyQueue[qi].get();
    // Skips repeats, such as a component queued after its object, which has already died with it.
    if (!obj || obj->dead_) continue;
    if (auto* go = dynamic_cast<GameObject*>(obj)) {
      std::vector<GameObject*> order;
      Teardown(go, order);
      // First pass: the whole subtree is disabled before any of it gets OnDestroy, so an OnDestroy
      // finds the other members still allocated but already switched off.
      for (GameObject* g : order) {
        g->dead_ = true;
        for (size_t k = 0; k < g->components_.size(); ++k)
          if (auto* b = dynamic_cast<Behaviour*>(g->components_[k].get())) {
            StopRoutines(b);
            if (b->enabledNow_) {
              b->enabledNow_ = false;
              b->OnDisable();
            }
          }
      }
      for (GameObject* g : order)
        for (size_t k = 0; k < g->components_.size(); ++k)
          if (auto* b = dynamic_cast<Behaviour*>(g->components_[k].get())) {
            // Routines were stopped above, and none can start on an object being destroyed.
            if (b->created_ && !b->dead_) {
              b->dead_ = true;
              b->OnDestroy();
            }
          }
      for (GameObject* g : order)
        for (auto& c : g->components_) c->dead_ = true;
      // Only the link to a surviving parent needs cutting; links inside the subtree are freed
      // together.
      if (Transform* p = go->transform_.parent_) {
        auto& sib = p->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), &go->transform_), sib.end());
        go->transform_.parent_ = nullptr;
      }
      g_tornDown = true;
    } else if (auto* c = dynamic_cast<Component*>(obj)) {
      if (auto* b = dynamic_cast<Behaviour*>(c)) {
        StopRoutines(b);
        if (b->enabledNow_) {
          b->enabledNow_ = false;
          b->OnDisable();
        }
        if (b->created_) b->OnDestroy();
      }
      c->dead_ = true;
      g_tornDown = true;
    }
  }
  g_destroyQueue.clear();
  // Frames in which nothing died skip the compaction.
  if (!g_tornDown) return;
  g_tornDown = false;

  // These purges read the behaviours and their objects, so they must come before anything is freed
  // below.
  auto deadBehaviour = [](Behaviour* b) { return b->dead_ || b->gameObject()->dead_; };
  std::erase_if(behaviours, deadBehaviour);
  // Removing entries leaves the rest sorted, so the order need not be marked stale.
  std::erase_if(g_runOrder, deadBehaviour);
  std::erase_if(g_pendingStart, deadBehaviour);
  // A null owner tells RunRoutines to finish the entry.
  for (auto& e : g_routines)
    if (e && e->owner && deadBehaviour(e->owner)) e->owner = nullptr;
  // Components destroyed on their own leave their object's list here.
  for (GameObject* go : objects) {
    if (go->dead_) continue;
    std::erase_if(go->components_, [](const std::unique_ptr<Component>& c) { return c->dead_; });
  }
  std::vector<std::unique_ptr<GameObject>> keep;
  keep.reserve(g_owned.size());
  std::vector<std::unique_ptr<GameObject>> doomed;
  // Only the owning pointers move, not the objects, and creation order is kept. The doomed ones
  // outlive the rebuild of objects, so that list holds no freed pointer when their destructors
  // run.
  for (auto& o : g_owned) (o->dead_ ? doomed : keep).push_back(std::move(o));
  g_owned = std::move(keep);
  objects.clear();
  for (auto& o : g_owned) objects.push_back(o.get());
  doomed.clear();  // frees components and nulls every Ref to them
}

void World::DestroyScene(int sceneId) {
  // Roots suffice, because children share their root's scene and are torn down with it.
  for (GameObject* go : objects)
    if (go->sceneId_ == sceneId && !go->transform_.parent_ && !go->dead_) RequestDestroy(go, 0.f);
  ProcessDestroys();
}

void World::DestroyEverything() {
  for (GameObject* go : objects)
    if (!go->transform_.parent_ && !go->dead_) {
      go->destroyRequested_ = false;  // requeue even what was already marked
      RequestDestroy(go, 0.f);
    }
  g_delayed.clear();
  ProcessDestroys();
  for (auto& e : g_routines)
    if (e && e->handle) {
      if (!e->running) e->handle.destroy();
      e->handle = {};
      if (e->done) *e->done = true;
    }
  g_routines.clear();
  g_pendingStart.clear();
  g_constructed.clear();
  g_constructDepth = 0;
}

// ---- frame steps ----------------------------------------------------------------------------

void World::RunPendingStarts() {
  if (g_pendingStart.empty()) return;
  // Takes the batch away so that behaviours created in OnStart wait for the next call. If A is
  // live, B is disabled and A's OnStart adds C, the list ends as B, C.
  auto pending = std::move(g_pendingStart);
  g_pendingStart.clear();
  std::vector<Behaviour*> waiting;
  for (size_t i = 0; i < pending.size(); ++i) {
    Behaviour* b = pending[i];
    if (b->dead_ || b->started_) continue;
    if (b->destroyRequested() || b->gameObject()->destroyRequested()) continue;
    if (!Live(b)) {
      // Inactive or disabled behaviours are tried again on each call until they can start.
      waiting.push_back(b);
      continue;
    }
    b->started_ = true;
    b->OnStart();
  }
  // Behaviours created during OnStart were appended meanwhile; keep both.
  g_pendingStart.insert(g_pendingStart.begin(), waiting.begin(), waiting.end());
}

const std::vector<Behaviour*>& World::RunOrder() {
  if (g_runOrderStale) {
    g_runOrder = behaviours;  // creation order, kept among equal orders by the stable sort
    // For A, B and C created with orders 0, -5 and 0, the walk goes B, A, C.
    std::stable_sort(g_runOrder.begin(), g_runOrder.end(),
                     [](const Behaviour* a, const Behaviour* b) { return a->order_ < b->order_; });
    g_runOrderStale = false;
  }
  return g_runOrder;
}

// Behaviours added during a walk join the next one (the list is only rebuilt between walks);
// a scene switched synchronously from inside a walk shrinks the list, hence the size check.
void World::RunPhysicsStep() {
  const std::vector<Behaviour*>& list = RunOrder();
  const size_t n = list.size();
  for (size_t i = 0; i < n && i < list.size(); ++i) {
    Behaviour* b = list[i];
    // Tested right before the call, so a behaviour disabled or destroyed earlier in this walk is
    // skipped, and none is stepped before its OnStart.
    if (b->started_ && Live(b)) b->OnPhysicsStep();
  }
}

void World::RunFrame() {
  const std::vector<Behaviour*>& list = RunOrder();
  const size_t n = list.size();
  for (size_t i = 0; i < n && i < list.size(); ++i) {
    Behaviour* b = list[i];
    if (b->started_ && Live(b)) b->OnFrame();
  }
}

void World::RunLateFrame() {
  const std::vector<Behaviour*>& list = RunOrder();
  const size_t n = list.size();
  for (size_t i = 0; i < n && i < list.size(); ++i) {
    Behaviour* b = list[i];
    if (b->started_ && Live(b)) b->OnLateFrame();
  }
}

// ---- routines -------------------------------------------------------------------------------

void World::Finish(RoutineEntry& e) {
  if (e.handle) e.handle.destroy();
  e.handle = {};
  if (e.done) *e.done = true;
}

void World::Resume(RoutineEntry& e) {
  e.running = true;
  auto& pr = e.handle.promise();
  // Clears the previous wait, so that after resuming the promise holds only what the routine asks
  // for next.
  pr.wait = WaitKind::None;
  pr.until = nullptr;
  pr.operation = nullptr;
  pr.child = nullptr;
  e.handle.resume();
  e.running = false;
  e.suspendedFrame = Time::frameCount;
  // A stop asked for from inside the routine takes effect here, since a coroutine may be destroyed
  // only while suspended.
  if (e.stopRequested || e.handle.done()) Finish(e);
}

RoutineHandle World::StartRoutine(Behaviour* b, Routine r) {
  auto done = std::make_shared<bool>(false);
  Routine::Handle h = r.release();
  if (!h) {
    *done = true;
    return RoutineHandle(done);
  }
  GameObject* go = b->gameObject();
  // Tests the object's state but not enabled(), so a disabled behaviour may still start routines.
  if (!go->activeInHierarchy() || go->destroyRequested() || b->destroyRequested()) {
    Log::Warning("StartRoutine: the routine was not started because the object '" + go->name +
                 "' is inactive");
    // release() handed over ownership, so the frame has to be destroyed by hand.
    h.destroy();
    *done = true;
    return RoutineHandle(done);
  }
  auto e = std::make_unique<RoutineEntry>();
  e->handle = h;
  e->owner = b;
  e->done = done;
  RoutineEntry* raw = e.get();
  g_routines.push_back(std::move(e));
  // Runs the routine up to its first suspension before the caller gets the handle.
  Resume(*raw);
  return RoutineHandle(done);
}

void World::StopRoutine(Behaviour* b, const RoutineHandle& h) {
  // The shared done flag serves as the routine's identity, and a behaviour can stop just its own
  // routines.
  for (auto& e : g_routines)
    if (e && e->owner == b && e->done == h.state() && e->handle) {
      if (e->running) {
        e->stopRequested = true;
      } else {
        Finish(*e);
      }
    }
}

void World::StopRoutines(Behaviour* b) {
  for (auto& e : g_routines)
    if (e && e->owner == b && e->handle) {
      if (e->running) {
        e->stopRequested = true;
      } else {
        Finish(*e);
      }
    }
}

void World::RunRoutines() {
  // Routines started during the walk have already run their first part and are left for the next
  // call.
  const size_t n = g_routines.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineEntry* e = g_routines[i].get();
    if (!e->handle || e->running) continue;
    Behaviour* b = e->owner;
    if (!b || b->destroyRequested() || b->gameObject()->destroyRequested()) {
      Finish(*e);
      continue;
    }
    // Allows one resume per frame: a routine that suspended in frame 10 continues in frame 11 at
    // the earliest, even if its condition already holds.
    if (e->suspendedFrame >= Time::frameCount) continue;
    auto& pr = e->handle.promise();
    bool ready = false;
    switch (pr.wait) {
      case WaitKind::None:
      case WaitKind::NextFrame: ready = true; break;
      case WaitKind::Seconds: ready = Time::time + 1e-6 >= pr.resumeAt; break;
      case WaitKind::Until: ready = !pr.until || pr.until(); break;
      case WaitKind::Operation: ready = !pr.operation || pr.operation->isDone(); break;
      case WaitKind::Child: ready = !pr.child || *pr.child; break;
    }
    // The until callback may have stopped this routine, which clears the handle.
    if (ready && e->handle) Resume(*e);
  }
  // Erasing waits until the walk is over, so the indices above stay valid.
  std::erase_if(g_routines, [](const std::unique_ptr<RoutineEntry>& e) { return !e->handle; });
}

// ---- public object API ----------------------------------------------------------------------

GameObject::GameObject() { transform_.gameObject_ = this; }
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, Transform* parent) {
  return World::NewObject(std::move(name), parent);
}
void GameObject::SetActive(bool active) { World::SetActive(this, active); }
void GameObject::Attach(std::unique_ptr<Component> c) { World::Attach(this, std::move(c)); }

GameObject* GameObject::Find(std::string_view name) {
  // A path is split at its first slash: "Hud/Panel/Label" looks for a root named "Hud" and asks
  // its transform for "Panel/Label". If one root of that name lacks the rest, the next one is
  // tried.
  if (name.find('/') != std::string_view::npos) {
    std::string_view first = name.substr(0, name.find('/'));
    std::string_view rest = name.substr(name.find('/') + 1);
    for (GameObject* go : World::objects)
      if (!go->transform_.parent_ && go->name == first && go->activeInHierarchy_ &&
          !go->destroyRequested())
        if (Transform* t = go->transform_.Find(rest))
          if (t->gameObject()->activeInHierarchy_) return t->gameObject();
    return nullptr;
  }
  // A plain name matches at any depth, and the oldest active object wins.
  for (GameObject* go : World::objects)
    if (go->name == name && go->activeInHierarchy_ && !go->destroyRequested()) return go;
  return nullptr;
}
GameObject* GameObject::FindWithTag(std::string_view tag) {
  for (GameObject* go : World::objects)
    if (go->tag == tag && go->activeInHierarchy_ && !go->destroyRequested()) return go;
  return nullptr;
}
std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  for (GameObject* go : World::objects)
    if (go->tag == tag && go->activeInHierarchy_ && !go->destroyRequested()) out.push_back(go);
  return out;
}

void Behaviour::SetEnabled(bool on) { World::SetEnabled(this, on); }
bool Behaviour::isActiveAndEnabled() const { return Live(this); }
RoutineHandle Behaviour::StartRoutine(Routine routine) {
  return World::StartRoutine(this, std::move(routine));
}
void Behaviour::StopRoutine(const RoutineHandle& routine) { World::StopRoutine(this, routine); }
void Behaviour::StopAllRoutines() { World::StopRoutines(this); }

void Destroy(Object* obj, float delaySeconds) { World::RequestDestroy(obj, delaySeconds); }
void SurviveSceneLoads(GameObject* obj) {
  if (obj) World::Survive(obj);
}

ConstructionScope::ConstructionScope() { World::BeginConstruction(); }
ConstructionScope::~ConstructionScope() { World::EndConstruction(); }

GameObject* Instantiate(const Template& t, const glm::vec3& pos, const glm::quat& rot,
                        Transform* parent) {
  // Holds back OnCreate until position and components are set. An outermost call wakes the object
  // before the caller receives it; a nested one leaves that to the enclosing scope.
  ConstructionScope scope;
  GameObject* go = GameObject::Create(t.name, parent);
  go->transform()->SetPositionAndRotation(pos, rot);
  if (t.build) t.build(*go);
  return go;
}
GameObject* Instantiate(const Template& t, Transform* parent) {
  ConstructionScope scope;
  GameObject* go = GameObject::Create(t.name, parent);
  if (t.build) t.build(*go);
  return go;
}

}  // namespace pelangi
