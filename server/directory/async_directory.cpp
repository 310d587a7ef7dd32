// A directory that never holds up its room server's thread: every call to the engine behind it
// (Redis) is made on a thread of its own. Writes (heartbeats, room entries, removals, sweeps) are
// queued and return at once, a room's later entry replacing an earlier one still waiting; reads
// (workers, rooms, changes) answer from a copy that thread keeps up to date. Only a claim on a
// room name needs the engine's answer: it waits a short while for it, and while the engine is
// not answering it is refused at once, so a stalled Redis slows creating and listing rooms and
// never the records of the players already in them.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/engine/log.h"
#include "server/directory/directory.h"

namespace pelangi::rooms {

namespace {

using Clock = std::chrono::steady_clock;

// How long a claim (or a look-up the copy cannot answer) waits for the engine, and how long a
// call may take before the engine counts as not answering.
constexpr auto kAnswerWait = std::chrono::milliseconds(250);
constexpr auto kFirstAnswerWait = std::chrono::milliseconds(2500);  // at start-up
constexpr auto kStalledAfter = std::chrono::milliseconds(500);
// How often the copy of the workers is read again, and how long closing waits for the queue.
constexpr auto kWorkersEvery = std::chrono::milliseconds(100);
constexpr auto kDrainOnClose = std::chrono::seconds(3);

class AsyncDirectory : public Directory {
 public:
  explicit AsyncDirectory(std::unique_ptr<Directory> inner) : inner_(std::move(inner)) {
    // Filled here, before the thread exists, so the first list is there from the start.
    for (auto& r : inner_->Rooms()) rooms_[r.name] = r;
    workers_ = inner_->Workers();
    healthy_ = inner_->healthy();
    error_ = inner_->error();
    thread_ = std::thread([this] { Run(); });
  }

  ~AsyncDirectory() override {
    {
      std::unique_lock<std::mutex> l(mu_);
      // What was queued (a worker's removal on a clean stop above all) goes out if it can.
      drained_.wait_for(l, kDrainOnClose, [&] { return ops_.empty() && !busy_; });
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  bool Heartbeat(const DirectoryWorker& w, double expirySeconds) override {
    if (!beaten_) {
      // The first one is waited for, so a worker that has started is one the lobbies can see.
      beaten_ = true;
      auto taken = std::make_shared<Answer<bool>>();
      if (Ask([w, expirySeconds,
               taken](Directory& d) { taken->Set(d.Heartbeat(w, expirySeconds)); },
              taken, kFirstAnswerWait))
        return taken->value;
      return false;
    }
    std::lock_guard<std::mutex> l(mu_);
    heartbeat_ = std::make_pair(w, expirySeconds);
    wake_.notify_all();
    return lastBeat_;
  }
  void RemoveWorker(const std::string& id) override {
    Queue([id](Directory& d) { d.RemoveWorker(id); });
  }
  std::vector<DirectoryWorker> Workers() override {
    {
      std::lock_guard<std::mutex> l(mu_);
      if (!workers_.empty()) return workers_;
    }
    // None in the copy: one may have started since it was read, so ask, briefly.
    auto found = std::make_shared<Answer<std::vector<DirectoryWorker>>>();
    if (!Ask([found](Directory& d) { found->Set(d.Workers()); }, found)) return {};
    return found->value;
  }
  bool ClaimRoom(const DirectoryRoom& r) override {
    auto claim = std::make_shared<Answer<bool>>();
    // The engine may still take a claim nobody waits for any more: it is given back then.
    claim->onLate = [this, name = r.name, worker = r.worker](bool taken) {
      if (taken) inner_->RemoveRoom(name, worker);
    };
    if (!Ask([r, claim](Directory& d) { claim->Set(d.ClaimRoom(r)); }, claim)) return false;
    if (claim->value) {
      std::lock_guard<std::mutex> l(mu_);
      rooms_[r.name] = r;
    }
    return claim->value;
  }
  void UpdateRoom(const DirectoryRoom& r) override {
    std::lock_guard<std::mutex> l(mu_);
    // One entry per room waits at a time: the newest counts, in the place of the first.
    if (auto it = pendingEntry_.find(r.name); it != pendingEntry_.end()) {
      it->second = r;
      return;
    }
    pendingEntry_[r.name] = r;
    std::string name = r.name;
    ops_.push_back([this, name](Directory& d) {
      DirectoryRoom entry;
      {
        std::lock_guard<std::mutex> l2(mu_);
        auto it = pendingEntry_.find(name);
        if (it == pendingEntry_.end()) return;
        entry = std::move(it->second);
        pendingEntry_.erase(it);
      }
      d.UpdateRoom(entry);
    });
    wake_.notify_all();
  }
  void RemoveRoom(const std::string& name, const std::string& worker) override {
    Queue([name, worker](Directory& d) { d.RemoveRoom(name, worker); });
  }
  std::optional<DirectoryRoom> FindRoom(const std::string& name) override {
    {
      std::lock_guard<std::mutex> l(mu_);
      if (auto it = rooms_.find(name); it != rooms_.end()) return it->second;
    }
    // Not in the copy: it may be newer than the last change heard, so ask, briefly.
    auto found = std::make_shared<Answer<std::optional<DirectoryRoom>>>();
    if (!Ask([name, found](Directory& d) { found->Set(d.FindRoom(name)); }, found))
      return std::nullopt;
    return found->value;
  }
  std::optional<DirectoryRoom> ListedRoom(const std::string& name) override {
    std::lock_guard<std::mutex> l(mu_);
    if (auto it = rooms_.find(name); it != rooms_.end()) return it->second;
    return std::nullopt;
  }
  std::vector<DirectoryRoom> Rooms() override {
    std::lock_guard<std::mutex> l(mu_);
    std::vector<DirectoryRoom> out;
    out.reserve(rooms_.size());
    for (auto& [n, r] : rooms_) out.push_back(r);
    return out;
  }
  void Sweep() override {
    std::lock_guard<std::mutex> l(mu_);
    sweep_ = true;
    wake_.notify_all();
  }
  std::vector<std::string> TakeChanges() override {
    std::lock_guard<std::mutex> l(mu_);
    return std::exchange(changes_, {});
  }
  bool TakeForgotten() override {
    std::lock_guard<std::mutex> l(mu_);
    return std::exchange(forgotten_, false);
  }
  bool healthy() const override {
    std::lock_guard<std::mutex> l(mu_);
    return healthy_ && !StalledLocked();
  }
  std::string error() const override {
    std::lock_guard<std::mutex> l(mu_);
    if (StalledLocked()) return "the directory is not answering";
    return error_;
  }

 private:
  // An answer the service thread waits for; onLate runs on the directory's thread when the
  // answer comes after the waiter gave up.
  template <typename T>
  struct Answer {
    T value{};
    bool done = false, abandoned = false;
    std::function<void(T)> onLate;
    void Set(T v) { value = std::move(v); }
  };

  void Queue(std::function<void(Directory&)> op) {
    std::lock_guard<std::mutex> l(mu_);
    ops_.push_back(std::move(op));
    wake_.notify_all();
  }

  // Runs op on the directory's thread and waits for it; false when the engine is not answering
  // (now, or within the wait), and the answer then counts as abandoned.
  template <typename T>
  bool Ask(std::function<void(Directory&)> op, std::shared_ptr<Answer<T>> answer,
           std::chrono::milliseconds wait = kAnswerWait) {
    std::unique_lock<std::mutex> l(mu_);
    if (StalledLocked()) return false;
    ops_.push_back([this, op = std::move(op), answer](Directory& d) {
      op(d);
      std::function<void(T)> late;
      {
        std::lock_guard<std::mutex> l2(mu_);
        answer->done = true;
        if (answer->abandoned) late = answer->onLate;
      }
      answered_.notify_all();
      if (late) late(answer->value);
    });
    wake_.notify_all();
    if (answered_.wait_for(l, wait, [&] { return answer->done; })) return true;
    answer->abandoned = true;
    return false;
  }

  bool StalledLocked() const { return busy_ && Clock::now() - busySince_ > kStalledAfter; }

  void Run() {
    bool reported = false;
    auto nextWorkers = Clock::now() + kWorkersEvery;
    for (;;) {
      std::deque<std::function<void(Directory&)>> ops;
      std::optional<std::pair<DirectoryWorker, double>> beat;
      bool sweep = false;
      {
        std::unique_lock<std::mutex> l(mu_);
        wake_.wait_for(l, std::chrono::milliseconds(50),
                       [&] { return stop_ || !ops_.empty() || heartbeat_ || sweep_; });
        if (stop_) return;
        ops.swap(ops_);
        beat = std::exchange(heartbeat_, std::nullopt);
        sweep = std::exchange(sweep_, false);
        busy_ = true;
        busySince_ = Clock::now();
      }
      auto started = Clock::now();
      bool beatTaken = true, forgotten = false;
      if (beat) {
        beatTaken = inner_->Heartbeat(beat->first, beat->second);
        forgotten = inner_->TakeForgotten();
      }
      for (auto& op : ops) op(*inner_);
      if (sweep) inner_->Sweep();
      std::vector<std::string> changed = inner_->TakeChanges();
      std::vector<std::pair<std::string, std::optional<DirectoryRoom>>> entries;
      for (auto& n : changed) entries.emplace_back(n, inner_->ListedRoom(n));
      std::optional<std::vector<DirectoryWorker>> workers;
      // Rooms come and go with workers: a change is a reason to read the workers again too.
      if (Clock::now() >= nextWorkers || !changed.empty() || sweep) {
        workers = inner_->Workers();
        nextWorkers = Clock::now() + kWorkersEvery;
      }
      auto took = Clock::now() - started;
      if (took > kStalledAfter && !reported) {
        Log::Warning(
            "[directory] a directory call took " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
            " ms; rooms are listed and placed from the last copy meanwhile");
        reported = true;
      } else if (took <= kStalledAfter) {
        reported = false;
      }
      {
        std::lock_guard<std::mutex> l(mu_);
        busy_ = false;
        if (beat) lastBeat_ = beatTaken;
        forgotten_ = forgotten_ || forgotten;
        for (auto& [n, e] : entries) {
          if (e)
            rooms_[n] = std::move(*e);
          else
            rooms_.erase(n);
        }
        changes_.insert(changes_.end(), changed.begin(), changed.end());
        if (workers) workers_ = std::move(*workers);
        healthy_ = inner_->healthy();
        error_ = inner_->error();
      }
      drained_.notify_all();
    }
  }

  std::unique_ptr<Directory> inner_;  // used by the directory's thread alone once it runs
  mutable std::mutex mu_;
  std::condition_variable wake_, answered_, drained_;
  std::deque<std::function<void(Directory&)>> ops_;
  std::map<std::string, DirectoryRoom> pendingEntry_;
  std::optional<std::pair<DirectoryWorker, double>> heartbeat_;
  bool sweep_ = false, stop_ = false, busy_ = false;
  bool beaten_ = false;  // the service thread's own
  Clock::time_point busySince_{};
  // The copy the service thread reads.
  std::map<std::string, DirectoryRoom> rooms_;
  std::vector<DirectoryWorker> workers_;
  std::vector<std::string> changes_;
  bool lastBeat_ = true, forgotten_ = false, healthy_ = true;
  std::string error_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Directory> MakeAsyncDirectory(std::unique_ptr<Directory> inner) {
  if (!inner) return nullptr;
  return std::make_unique<AsyncDirectory>(std::move(inner));
}

}  // namespace pelangi::rooms
