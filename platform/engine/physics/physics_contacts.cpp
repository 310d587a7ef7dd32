// Trigger and collision reports: after each step the touching pairs are compared with the last
// step's, and enters, stays and exits go to the behaviours of both sides.
#include <algorithm>
#include <vector>

#include "platform/engine/physics/physics_world_state.h"

namespace pelangi {
using namespace physics_detail;

// Turns Bullet's contact manifolds into trigger and collision callbacks. Notify reduces contact
// points to sorted, unique collider pairs, walks them alongside the stored list from the step
// before, and queues an event for each difference. Nothing is delivered until the queue is
// complete, because callbacks run game code that may disable or destroy colliders; delivery
// therefore checks its handles and the inWorld flags again as it goes. ExitPairsOf ends the pairs
// of one collider outside that comparison and edits the same stored list, so the two must agree on
// what it holds.
Collider* PhysicsWorld::ColliderOf(const btCollisionObject* obj, int childIndex) const {
  auto* w = static_cast<const WorldObject*>(obj->getUserPointer());
  if (!w) return nullptr;
  if (w->kind == WorldObject::kBody) {
    const auto& ch = w->body->children;
    if (ch.empty()) return nullptr;
    if (childIndex >= 0 && size_t(childIndex) < ch.size()) return ch[size_t(childIndex)]->owner;
    return ch.front()->owner;
  }
  return w->collider ? w->collider->owner : nullptr;
}

namespace {
// The children are in compound order, so Bullet's child index picks the collider; an index outside
// the list, such as -1, falls back to the first child.
ColliderImpl* ImplOf(const btCollisionObject* obj, int childIndex) {
  auto* w = static_cast<const WorldObject*>(obj->getUserPointer());
  if (!w) return nullptr;
  if (w->kind == WorldObject::kBody) {
    const auto& ch = w->body->children;
    if (ch.empty()) return nullptr;
    if (childIndex >= 0 && size_t(childIndex) < ch.size()) return ch[size_t(childIndex)];
    return ch.front();
  }
  return w->collider;
}

bool Dynamic(const BodyImpl* b) { return b && !b->kinematic; }

// Linear velocity only, so surface speed from spin is not counted; a collider without a Bullet
// body counts as still.
glm::vec3 VelocityOf(const ColliderImpl* c) {
  if (c->attached && c->attached->body) return ToGlm(c->attached->body->getLinearVelocity());
  return glm::vec3(0.f);
}

// The order is the delivery order, since Notify uses the value as an index into its groups. A new
// value needs a larger groups array.
enum class ContactEvent { TriggerExit, TriggerEnter, TriggerStay, CollisionExit, CollisionEnter };

// The handles tell whether the colliders still exist; ia and ib are raw and may be followed only
// after both handles have tested non-null.
struct Queued {
  ContactEvent event;
  Ref<Collider> a, b;
  ColliderImpl* ia;
  ColliderImpl* ib;
  std::vector<ContactPoint> contacts;  // a's side, for collision enters
};

// One side of a pair: the collider's object, then its body's object when that is another.
void DeliverSide(ContactEvent ev, ColliderImpl* self, ColliderImpl* other,
                 const std::vector<ContactPoint>* contactsFromSelf) {
  GameObject* targets[2] = {self->owner->gameObject(), nullptr};
  // The second target stays null when collider and body share an object, so its behaviours are not
  // called twice.
  if (self->attached && self->attached->owner->gameObject() != targets[0])
    targets[1] = self->attached->owner->gameObject();
  Collision col;
  const bool collision = ev == ContactEvent::CollisionEnter || ev == ContactEvent::CollisionExit;
  if (collision) {
    col.collider = other->owner;
    col.rigidbody = other->attached ? other->attached->owner : nullptr;
    // Self minus other, so the sign flips between the sides: speeds of 10 and 4 along one axis
    // give 6 to the first and -6 to the second.
    col.relativeVelocity = VelocityOf(self) - VelocityOf(other);
    if (contactsFromSelf) col.contacts = *contactsFromSelf;
  }
  Ref<Collider> otherRef(other->owner);
  for (GameObject* go : targets) {
    if (!go || go->destroyRequested()) continue;
    // Handles are collected first because a callback may add or remove components, which would
    // upset a loop over the live list.
    std::vector<Ref<Behaviour>> receivers;
    for (auto& comp : go->components())
      if (auto* b = dynamic_cast<Behaviour*>(comp.get())) receivers.emplace_back(b);
    for (auto& r : receivers) {
      Behaviour* b = r.get();
      // Tested before each call, as an earlier receiver may have disabled this one or destroyed
      // the other collider.
      if (!b || !b->isActiveAndEnabled() || !otherRef) continue;
      switch (ev) {
        case ContactEvent::TriggerEnter: b->OnTriggerEnter(*other->owner); break;
        case ContactEvent::TriggerStay: b->OnTriggerStay(*other->owner); break;
        case ContactEvent::TriggerExit: b->OnTriggerExit(*other->owner); break;
        case ContactEvent::CollisionEnter: b->OnCollisionEnter(col); break;
        case ContactEvent::CollisionExit: b->OnCollisionExit(col); break;
      }
    }
  }
}

void Deliver(Queued& q) {
  if (!q.a || !q.b) return;
  // Exits are left out because a collider leaving the world is itself a reason for one; enters and
  // stays are dropped if either side has left.
  const bool needInWorld = q.event == ContactEvent::TriggerEnter || q.event == ContactEvent::TriggerStay ||
                           q.event == ContactEvent::CollisionEnter;
  if (needInWorld && (!q.ia->inWorld || !q.ib->inWorld)) return;
  std::vector<ContactPoint> flipped;
  if (q.event == ContactEvent::CollisionEnter) {
    flipped = q.contacts;
    for (auto& p : flipped) {
      p.normal = -p.normal;
      std::swap(p.thisCollider, p.otherCollider);
    }
  }
  DeliverSide(q.event, q.ia, q.ib, q.event == ContactEvent::CollisionEnter ? &q.contacts : nullptr);
  // The first side's callbacks may have destroyed or disabled either collider, so both tests are
  // repeated.
  if (!q.a || !q.b) return;
  if (needInWorld && (!q.ia->inWorld || !q.ib->inWorld)) return;
  DeliverSide(q.event, q.ib, q.ia, q.event == ContactEvent::CollisionEnter ? &flipped : nullptr);
}
}  // namespace

void PhysicsWorld::Notify() {
  auto& next = impl_->next;
  auto& contacts = impl_->contacts;
  next.clear();
  contacts.clear();
  const int n = dispatcher_->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
    const int pts = m->getNumContacts();
    if (pts == 0) continue;
    for (int j = 0; j < pts; ++j) {
      const btManifoldPoint& p = m->getContactPoint(j);
      ColliderImpl* c0 = ImplOf(m->getBody0(), p.m_index0);
      ColliderImpl* c1 = ImplOf(m->getBody1(), p.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      const bool trigger = c0->trigger || c1->trigger;
      if (trigger) {
        // Bullet also keeps points across a small gap, with positive distance; a negative distance
        // means penetration.
        if (p.getDistance() >= 0.f) continue;  // triggers need a real overlap
      } else if (!Dynamic(c0->attached) && !Dynamic(c1->attached)) {
        continue;  // solid contacts report only with a moving body
      }
      // Ordering by serial gives two colliders the same pair whichever one Bullet lists first;
      // otherwise a swap between steps would look like an exit and an enter.
      const bool swap = c1->serial < c0->serial;
      ColliderImpl* a = swap ? c1 : c0;
      ColliderImpl* b = swap ? c0 : c1;
      next.push_back(Pair{a, b, trigger});
      if (!trigger) {
        ContactPoint cp;
        cp.point = ToGlm((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f);
        // Bullet's normal points from body1 toward body0; turn it toward a.
        glm::vec3 nrm = ToGlm(p.m_normalWorldOnB);
        cp.normal = swap ? -nrm : nrm;
        cp.separation = p.getDistance();
        cp.thisCollider = a->owner;
        cp.otherCollider = b->owner;
        contacts.push_back(Impl::Contact{a, b, cp});
      }
    }
  }
  // A pair is added once per contact point, so a box resting on four points gives four copies.
  // Sorting puts them side by side for unique and also prepares the merge below.
  std::sort(next.begin(), next.end());
  next.erase(std::unique(next.begin(), next.end()), next.end());

  auto& cur = impl_->current;
  std::vector<Queued> groups[5];
  auto queue = [&](ContactEvent ev, const Pair& p) {
    Queued q{ev, Ref<Collider>(p.a->owner), Ref<Collider>(p.b->owner), p.a, p.b, {}};
    if (ev == ContactEvent::CollisionEnter)
      for (auto& c : contacts)
        if (c.a == p.a && c.b == p.b) q.contacts.push_back(c.pt);
    groups[int(ev)].push_back(std::move(q));
  };
  size_t i = 0, j = 0;
  while (i < cur.size() || j < next.size()) {
    // Merge of two sorted lists: a pair only in the old one has ended, a pair only in the new one
    // has begun. From {AB, AC} to {AC, AD}, AB exits, AD enters and AC queues nothing here.
    if (j == next.size() || (i < cur.size() && cur[i] < next[j])) {
      queue(cur[i].trigger ? ContactEvent::TriggerExit : ContactEvent::CollisionExit, cur[i]);
      ++i;
    } else if (i == cur.size() || next[j] < cur[i]) {
      queue(next[j].trigger ? ContactEvent::TriggerEnter : ContactEvent::CollisionEnter, next[j]);
      ++j;
    } else {
      if (next[j].trigger != cur[i].trigger) {  // a collider turned trigger or back
        queue(cur[i].trigger ? ContactEvent::TriggerExit : ContactEvent::CollisionExit, cur[i]);
        queue(next[j].trigger ? ContactEvent::TriggerEnter : ContactEvent::CollisionEnter, next[j]);
      }
      ++i;
      ++j;
    }
  }
  // Pairs that entered in this step get a stay as well, delivered after their enter. Solid pairs
  // have no stay event.
  for (const Pair& p : next)
    if (p.trigger) queue(ContactEvent::TriggerStay, p);
  // Swapped before delivery, so a callback that leads to ExitPairsOf finds this step's pairs.
  cur.swap(next);
  for (auto& g : groups)
    for (auto& q : g) Deliver(q);
}

void PhysicsWorld::ExitPairsOf(ColliderImpl* c) {
  auto& cur = impl_->current;
  std::vector<Pair> gone;
  for (const Pair& p : cur)
    if (p.a == c || p.b == c) gone.push_back(p);
  if (gone.empty()) return;
  // Erased before anything is delivered, so neither a nested call nor the next Notify reports
  // these exits a second time.
  std::erase_if(cur, [c](const Pair& p) { return p.a == c || p.b == c; });
  std::vector<Queued> q;
  // Two passes keep trigger exits ahead of collision exits, the same order Notify delivers them
  // in.
  for (const Pair& p : gone)
    if (p.trigger)
      q.push_back(Queued{ContactEvent::TriggerExit, Ref<Collider>(p.a->owner), Ref<Collider>(p.b->owner),
                         p.a, p.b, {}});
  for (const Pair& p : gone)
    if (!p.trigger)
      q.push_back(Queued{ContactEvent::CollisionExit, Ref<Collider>(p.a->owner),
                         Ref<Collider>(p.b->owner), p.a, p.b, {}});
  for (auto& e : q) Deliver(e);
}
}  // namespace pelangi
