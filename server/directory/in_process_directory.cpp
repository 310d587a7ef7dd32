// The in-process directory: one table of rooms and workers behind a mutex, shared by the room
// servers of one process, with a queue of room-list changes per opened directory.
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "server/directory/directory.h"

namespace pelangi::rooms {

namespace {

// The state shared by all directories of one hub. Its own methods take no lock, because the mutex
// is not recursive and their callers already hold it.
struct Store {
  std::mutex mu;
  std::function<double()> clock;
  struct Worker {
    DirectoryWorker w;
    double expiresAt = 0;
  };
  std::map<std::string, Worker> workers;
  std::map<std::string, DirectoryRoom> rooms;
  // Raw pointers into the directories themselves: each one adds its queue when constructed and
  // takes it out when destroyed, both under mu, so Changed never writes to a queue that is gone.
  std::set<std::vector<std::string>*> queues;  // every open directory's pending changes

  // Heartbeat, Workers and Sweep call this with mu held, so a supplied clock must not call back
  // into a directory.
  double Now() const {
    if (clock) return clock();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }
  void Changed(const std::string& name) {  // with mu held
    for (auto* q : queues) q->push_back(name);
  }
  void DropWorker(const std::string& id) {  // with mu held
    workers.erase(id);
    for (auto it = rooms.begin(); it != rooms.end();)
      if (it->second.worker == id) {
        // Queued before the erase, which destroys the key that it->first refers to.
        Changed(it->first);
        it = rooms.erase(it);
      } else {
        ++it;
      }
  }
};

class InProcessDirectory : public Directory {
 public:
  explicit InProcessDirectory(std::shared_ptr<Store> s) : s_(std::move(s)) {
    std::lock_guard<std::mutex> l(s_->mu);
    s_->queues.insert(&changes_);
  }
  ~InProcessDirectory() override {
    std::lock_guard<std::mutex> l(s_->mu);
    s_->queues.erase(&changes_);
  }
  // A first beat registers the worker and later ones replace its entry and push the expiry on. A
  // worker that was dropped comes back this way, but without its rooms, which it has to claim
  // again.
  bool Heartbeat(const DirectoryWorker& w, double expirySeconds) override {
    std::lock_guard<std::mutex> l(s_->mu);
    auto& e = s_->workers[w.id];
    e.w = w;
    // With a beat at 100 and an expiry of 15 the worker lives until 115. At exactly 115 Workers
    // leaves it out and Sweep drops it, so the two tests never disagree.
    e.expiresAt = s_->Now() + expirySeconds;
    return true;
  }
  void RemoveWorker(const std::string& id) override {
    std::lock_guard<std::mutex> l(s_->mu);
    s_->DropWorker(id);
  }
  std::vector<DirectoryWorker> Workers() override {
    std::lock_guard<std::mutex> l(s_->mu);
    std::vector<DirectoryWorker> out;
    double now = s_->Now();
    for (auto& [id, e] : s_->workers)
      if (e.expiresAt > now) out.push_back(e.w);
    return out;
  }
  // Expiry plays no part here: a name held by a worker that has stopped beating stays taken until
  // Sweep or RemoveWorker frees it.
  bool ClaimRoom(const DirectoryRoom& r) override {
    std::lock_guard<std::mutex> l(s_->mu);
    // emplace leaves an existing entry untouched, so the holder can still be compared. A repeated
    // claim by the same worker succeeds and replaces the entry.
    auto [it, added] = s_->rooms.emplace(r.name, r);
    if (!added && it->second.worker != r.worker) return false;
    it->second = r;
    // Reaches every open directory, the caller's own included. A name is queued once per change,
    // so TakeChanges can return duplicates.
    s_->Changed(r.name);
    return true;
  }
  void UpdateRoom(const DirectoryRoom& r) override {
    std::lock_guard<std::mutex> l(s_->mu);
    auto it = s_->rooms.find(r.name);
    // A late update from a worker that no longer holds the name is dropped, so it cannot overwrite
    // the new holder's entry or bring back a removed room.
    if (it == s_->rooms.end() || it->second.worker != r.worker) return;
    it->second = r;
    s_->Changed(r.name);
  }
  void RemoveRoom(const std::string& name, const std::string& worker) override {
    std::lock_guard<std::mutex> l(s_->mu);
    auto it = s_->rooms.find(name);
    if (it == s_->rooms.end() || it->second.worker != worker) return;
    s_->rooms.erase(it);
    s_->Changed(name);
  }
  std::optional<DirectoryRoom> FindRoom(const std::string& name) override {
    std::lock_guard<std::mutex> l(s_->mu);
    auto it = s_->rooms.find(name);
    if (it == s_->rooms.end()) return std::nullopt;
    return it->second;
  }
  std::optional<DirectoryRoom> ListedRoom(const std::string& name) override {
    // Takes no lock of its own, since FindRoom locks mu and a second lock on the same thread would
    // deadlock. The shared table is always current, so no separate copy is needed.
    return FindRoom(name);
  }
  std::vector<DirectoryRoom> Rooms() override {
    std::lock_guard<std::mutex> l(s_->mu);
    std::vector<DirectoryRoom> out;
    out.reserve(s_->rooms.size());
    for (auto& [n, r] : s_->rooms) out.push_back(r);
    return out;
  }
  void Sweep() override {
    std::lock_guard<std::mutex> l(s_->mu);
    double now = s_->Now();
    // The ids are copied out first: DropWorker erases from the map being walked, and it still
    // compares against the id after the worker's entry is gone.
    std::vector<std::string> dead;
    for (auto& [id, e] : s_->workers)
      if (e.expiresAt <= now) dead.push_back(id);
    for (auto& id : dead) s_->DropWorker(id);
  }
  std::vector<std::string> TakeChanges() override {
    std::lock_guard<std::mutex> l(s_->mu);
    // Empties the vector but leaves the member at the same address, which the store's queue set
    // relies on.
    return std::exchange(changes_, {});
  }
  bool TakeForgotten() override { return false; }  // it never forgets a live worker
  bool healthy() const override { return true; }
  std::string error() const override { return {}; }

 private:
  // Shared ownership keeps the store alive for directories that outlast their hub.
  std::shared_ptr<Store> s_;
  std::vector<std::string> changes_;
};

class InProcessHub : public DirectoryHub {
 public:
  explicit InProcessHub(std::function<double()> clock) : s_(std::make_shared<Store>()) {
    s_->clock = std::move(clock);
  }
  std::unique_ptr<Directory> Open(std::string*) override {
    return std::make_unique<InProcessDirectory>(s_);
  }
  std::string describe() const override { return "in-process"; }

 private:
  std::shared_ptr<Store> s_;
};

}  // namespace

std::shared_ptr<DirectoryHub> MakeInProcessDirectory(std::function<double()> clock) {
  return std::make_shared<InProcessHub>(std::move(clock));
}

}  // namespace pelangi::rooms
