// The Redis directory, for lobby and workers in separate processes or on separate machines.
//
//   pelangi:workers            set of worker ids
//   pelangi:worker:<id>        the worker's entry, set with an expiry: its heartbeat
//   pelangi:room-worker        hash: room name -> worker id (the claim on the name)
//   pelangi:rooms              hash: room name -> the room's entry
//   pelangi:room-changes       pub/sub channel: the name of every room that changed
//
// Each opened directory holds two connections: one for commands, used from the thread of the
// directory that wraps it (async_directory.cpp: the room server never waits on Redis), and one
// subscribed to the changes, read by a thread of its own. The room list is kept as a local copy
// refreshed from the changes, so listing rooms costs no round trip.
#include <hiredis/hiredis.h>
#include <sys/socket.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/engine/log.h"
#include "protocol/wire.h"
#include "server/directory/directory.h"

namespace pelangi::rooms {

namespace {

constexpr const char* kWorkers = "pelangi:workers";
constexpr const char* kRoomWorker = "pelangi:room-worker";
constexpr const char* kRooms = "pelangi:rooms";
constexpr const char* kChanges = "pelangi:room-changes";
const std::string kWorkerKey = "pelangi:worker:";

// Removes a room only while the given worker holds its name.
constexpr const char* kRemoveIfOwner =
    "if redis.call('hget', KEYS[1], ARGV[1]) == ARGV[2] then "
    "redis.call('hdel', KEYS[1], ARGV[1]) redis.call('hdel', KEYS[2], ARGV[1]) return 1 end "
    "return 0";

struct ReplyPtr {
  redisReply* r = nullptr;
  explicit ReplyPtr(void* p) : r(static_cast<redisReply*>(p)) {}
  ReplyPtr(ReplyPtr&& o) noexcept : r(std::exchange(o.r, nullptr)) {}
  ~ReplyPtr() {
    if (r) freeReplyObject(r);
  }
  redisReply* operator->() const { return r; }
  explicit operator bool() const { return r && r->type != REDIS_REPLY_ERROR; }
};

std::string EncodeRoom(const DirectoryRoom& r) {
  wire::Writer w;
  w.Str(r.worker);
  w.Str(r.address);
  w.VarU(r.players);
  w.VarU(r.maxPlayers);
  w.U8(r.flags);
  w.VarU(r.listed.size());
  w.Raw(r.listed.data(), r.listed.size());
  return std::string(w.bytes().begin(), w.bytes().end());
}

bool DecodeRoom(const std::string& name, const char* p, size_t n, DirectoryRoom& r) {
  wire::Reader rd(reinterpret_cast<const uint8_t*>(p), n);
  r.name = name;
  r.worker = rd.Str(4096);
  r.address = rd.Str(4096);
  r.players = rd.Count(1 << 20);
  r.maxPlayers = rd.Count(1 << 20);
  r.flags = rd.U8();
  uint32_t len = rd.Count(1 << 20);
  if (rd.remaining() < len) return false;
  r.listed.assign(rd.cursor(), rd.cursor() + len);
  return !rd.failed();
}

std::string EncodeWorker(const DirectoryWorker& w) {
  wire::Writer wr;
  wr.Str(w.address);
  wr.VarU(w.players);
  wr.VarU(w.rooms);
  return std::string(wr.bytes().begin(), wr.bytes().end());
}

bool DecodeWorker(const std::string& id, const char* p, size_t n, DirectoryWorker& w) {
  wire::Reader rd(reinterpret_cast<const uint8_t*>(p), n);
  w.id = id;
  w.address = rd.Str(4096);
  w.players = rd.Count(1 << 30);
  w.rooms = rd.Count(1 << 30);
  return !rd.failed();
}

// A Redis with `requirepass` gets the password from PELANGI_REDIS_PASSWORD (never from the
// command line, where every user of the machine could read it). False with the reason when the
// server turns it down.
bool Authenticate(redisContext* c, std::string* why) {
  const char* pass = std::getenv("PELANGI_REDIS_PASSWORD");
  if (!pass || !*pass) return true;
  ReplyPtr r(redisCommand(c, "AUTH %s", pass));
  if (r) return true;
  if (why) *why = r.r ? std::string(r->str, r->len) : std::string("no answer to AUTH");
  return false;
}

class RedisDirectory : public Directory {
 public:
  RedisDirectory(std::string host, int port) : host_(std::move(host)), port_(port) {}
  ~RedisDirectory() override {
    stop_ = true;
    {
      std::lock_guard<std::mutex> l(subMu_);
      if (sub_) shutdown(sub_->fd, SHUT_RDWR);  // wakes the reader out of its wait
    }
    if (reader_.joinable()) reader_.join();
    if (sub_) redisFree(sub_);  // the reader has ended: nobody else holds it
    if (c_) redisFree(c_);
  }

  bool Start(std::string* error) {
    if (!Connect()) {
      if (error) *error = error_;
      return false;
    }
    redisContext* sub = Subscribe(error);
    if (!sub) return false;
    sub_ = sub;
    LoadRooms();
    reader_ = std::thread([this] { ReadChanges(); });
    return true;
  }

  bool Heartbeat(const DirectoryWorker& w, double expirySeconds) override {
    std::string ms = std::to_string(std::max<long long>(1, (long long)(expirySeconds * 1000)));
    ReplyPtr a = Cmd({"SET", kWorkerKey + w.id, EncodeWorker(w), "PX", ms});
    ReplyPtr b = Cmd({"SADD", kWorkers, w.id});
    if (!a || !b) return false;
    if (b->integer == 1 && registered_) forgotten_ = true;  // new to the set: it lost us
    registered_ = true;
    return true;
  }
  void RemoveWorker(const std::string& id) override {
    Cmd({"DEL", kWorkerKey + id});
    Cmd({"SREM", kWorkers, id});
    DropRoomsOf(id);
  }
  std::vector<DirectoryWorker> Workers() override {
    std::vector<DirectoryWorker> out;
    ReplyPtr ids = Cmd({"SMEMBERS", kWorkers});
    if (!ids || ids->type != REDIS_REPLY_ARRAY) return out;
    for (size_t i = 0; i < ids->elements; ++i) {
      std::string id(ids->element[i]->str, ids->element[i]->len);
      ReplyPtr e = Cmd({"GET", kWorkerKey + id});
      DirectoryWorker w;
      if (e && e->type == REDIS_REPLY_STRING && DecodeWorker(id, e->str, e->len, w))
        out.push_back(std::move(w));
    }
    return out;
  }
  bool ClaimRoom(const DirectoryRoom& r) override {
    ReplyPtr set = Cmd({"HSETNX", kRoomWorker, r.name, r.worker});
    if (!set) return false;
    if (set->integer == 0) {
      ReplyPtr holder = Cmd({"HGET", kRoomWorker, r.name});
      if (!holder || holder->type != REDIS_REPLY_STRING ||
          std::string(holder->str, holder->len) != r.worker)
        return false;
    }
    Write(r);
    return true;
  }
  void UpdateRoom(const DirectoryRoom& r) override {
    ReplyPtr holder = Cmd({"HGET", kRoomWorker, r.name});
    if (!holder || holder->type != REDIS_REPLY_STRING ||
        std::string(holder->str, holder->len) != r.worker)
      return;
    Write(r);
  }
  void RemoveRoom(const std::string& name, const std::string& worker) override {
    ReplyPtr r = Cmd({"EVAL", kRemoveIfOwner, "2", kRoomWorker, kRooms, name, worker});
    if (r && r->integer == 1) Cmd({"PUBLISH", kChanges, name});
  }
  std::optional<DirectoryRoom> FindRoom(const std::string& name) override {
    ReplyPtr r = Cmd({"HGET", kRooms, name});
    DirectoryRoom room;
    if (!r || r->type != REDIS_REPLY_STRING || !DecodeRoom(name, r->str, r->len, room))
      return std::nullopt;
    return room;
  }
  std::optional<DirectoryRoom> ListedRoom(const std::string& name) override {
    Refresh();
    auto it = cache_.find(name);
    if (it == cache_.end()) return std::nullopt;
    return it->second;
  }
  std::vector<DirectoryRoom> Rooms() override {
    Refresh();
    std::vector<DirectoryRoom> out;
    out.reserve(cache_.size());
    for (auto& [n, r] : cache_) out.push_back(r);
    return out;
  }
  void Sweep() override {
    ReplyPtr ids = Cmd({"SMEMBERS", kWorkers});
    if (!ids || ids->type != REDIS_REPLY_ARRAY) return;
    for (size_t i = 0; i < ids->elements; ++i) {
      std::string id(ids->element[i]->str, ids->element[i]->len);
      ReplyPtr alive = Cmd({"EXISTS", kWorkerKey + id});
      if (!alive || alive->integer != 0) continue;
      ReplyPtr gone = Cmd({"SREM", kWorkers, id});
      if (gone && gone->integer == 1) DropRoomsOf(id);  // one node does it
    }
  }
  std::vector<std::string> TakeChanges() override {
    Refresh();
    return std::exchange(taken_, {});
  }
  bool TakeForgotten() override { return std::exchange(forgotten_, false); }
  bool healthy() const override { return c_ != nullptr && error_.empty(); }
  std::string error() const override { return error_; }

 private:
  std::string Where() const { return host_ + ":" + std::to_string(port_); }

  bool Connect() {
    if (c_) redisFree(c_);
    timeval tv{2, 0};
    c_ = redisConnectWithTimeout(host_.c_str(), port_, tv);
    if (!c_ || c_->err) {
      error_ = "cannot reach Redis at " + Where() + (c_ ? ": " + std::string(c_->errstr) : "");
      if (c_) redisFree(c_);
      c_ = nullptr;
      return false;
    }
    redisSetTimeout(c_, tv);
    std::string why;
    if (!Authenticate(c_, &why)) {
      error_ = "Redis at " + Where() + " refused the password: " + why;
      redisFree(c_);
      c_ = nullptr;
      return false;
    }
    error_.clear();
    return true;
  }

  // One command with binary-safe arguments. A broken connection is reported once and opened
  // again on a later command (at most once a second).
  ReplyPtr Cmd(std::initializer_list<std::string_view> args) {
    if (!c_) {
      auto now = std::chrono::steady_clock::now();
      if (now < retryAt_ || !Connect()) {
        retryAt_ = std::max(retryAt_, now + std::chrono::seconds(1));
        return ReplyPtr(nullptr);
      }
      Log::Message("[directory] connected to Redis at " + Where() + " again");
    }
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (auto a : args) argv.push_back(a.data()), lens.push_back(a.size());
    void* r = redisCommandArgv(c_, int(argv.size()), argv.data(), lens.data());
    if (!r) {
      error_ = "lost the connection to Redis at " + Where() + ": " + c_->errstr;
      Log::Error("[directory] " + error_);
      redisFree(c_);
      c_ = nullptr;
      retryAt_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    }
    return ReplyPtr(r);
  }

  void Write(const DirectoryRoom& r) {
    Cmd({"HSET", kRooms, r.name, EncodeRoom(r)});
    Cmd({"PUBLISH", kChanges, r.name});
  }

  void DropRoomsOf(const std::string& worker) {
    ReplyPtr all = Cmd({"HGETALL", kRoomWorker});
    if (!all || all->type != REDIS_REPLY_ARRAY) return;
    for (size_t i = 0; i + 1 < all->elements; i += 2) {
      std::string name(all->element[i]->str, all->element[i]->len);
      if (std::string(all->element[i + 1]->str, all->element[i + 1]->len) == worker)
        RemoveRoom(name, worker);
    }
  }

  void LoadRooms() {
    ReplyPtr all = Cmd({"HGETALL", kRooms});
    if (!all || all->type != REDIS_REPLY_ARRAY) return;
    for (size_t i = 0; i + 1 < all->elements; i += 2) {
      std::string name(all->element[i]->str, all->element[i]->len);
      DirectoryRoom r;
      if (DecodeRoom(name, all->element[i + 1]->str, all->element[i + 1]->len, r))
        cache_[name] = std::move(r);
    }
  }

  // Brings the local copy up to date with the changes the reader collected.
  void Refresh() {
    std::vector<std::string> names;
    {
      std::lock_guard<std::mutex> l(pendingMu_);
      names.swap(pending_);
    }
    if (resync_.exchange(false)) {  // every room we knew and every room there is now
      std::vector<std::string> known;
      for (auto& [n, r] : cache_) known.push_back(n);
      cache_.clear();
      LoadRooms();
      for (auto& n : known)
        if (!cache_.count(n)) taken_.push_back(n);
      for (auto& [n, r] : cache_) taken_.push_back(n);
    }
    for (auto& n : names) {
      if (auto r = FindRoom(n))
        cache_[n] = std::move(*r);
      else
        cache_.erase(n);
      taken_.push_back(n);
    }
  }

  // A connection subscribed to the changes; null with the reason.
  redisContext* Subscribe(std::string* error) {
    timeval tv{2, 0};
    redisContext* sub = redisConnectWithTimeout(host_.c_str(), port_, tv);
    std::string why;
    if (!sub || sub->err) {
      why = "cannot reach Redis at " + Where() + (sub ? ": " + std::string(sub->errstr) : "");
    } else if (!Authenticate(sub, &why)) {
      why = "Redis at " + Where() + " refused the password: " + why;
    } else {
      redisSetTimeout(sub, timeval{0, 0});  // waits for changes as long as it takes
      ReplyPtr r(redisCommand(sub, "SUBSCRIBE %s", kChanges));
      if (r) return sub;
      why = "cannot subscribe to room-list changes at " + Where();
    }
    if (sub) redisFree(sub);
    if (error) *error = why;
    return nullptr;
  }

  // Collects the names of changed rooms. When the subscription breaks (Redis restarted, the
  // network went away) it subscribes again, once a second, and then has the whole list read
  // again, since changes were missed meanwhile.
  void ReadChanges() {
    bool reported = false;
    while (!stop_) {
      if (!sub_) {
        redisContext* sub = Subscribe(nullptr);
        if (!sub) {
          for (int i = 0; i < 10 && !stop_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          continue;
        }
        std::lock_guard<std::mutex> l(subMu_);
        if (stop_) {
          redisFree(sub);
          return;
        }
        sub_ = sub;
        resync_ = true;
        reported = false;
        Log::Message("[directory] room-list changes from " + Where() + " again");
      }
      void* raw = nullptr;
      if (redisGetReply(sub_, &raw) != REDIS_OK) {
        if (stop_) return;
        if (!reported) Log::Error("[directory] lost the room-list subscription at " + Where());
        reported = true;
        std::lock_guard<std::mutex> l(subMu_);
        redisFree(sub_);
        sub_ = nullptr;
        continue;
      }
      ReplyPtr r(raw);
      if (r.r && r->type == REDIS_REPLY_ARRAY && r->elements == 3 &&
          r->element[2]->type == REDIS_REPLY_STRING) {
        std::lock_guard<std::mutex> l(pendingMu_);
        pending_.emplace_back(r->element[2]->str, r->element[2]->len);
      }
    }
  }

  std::string host_;
  int port_;
  redisContext* c_ = nullptr;
  redisContext* sub_ = nullptr;
  std::mutex subMu_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> resync_{false};
  std::mutex pendingMu_;
  std::vector<std::string> pending_;
  std::vector<std::string> taken_;
  std::map<std::string, DirectoryRoom> cache_;
  std::string error_;
  std::chrono::steady_clock::time_point retryAt_{};
  bool registered_ = false, forgotten_ = false;
};

class RedisHub : public DirectoryHub {
 public:
  RedisHub(std::string host, int port) : host_(std::move(host)), port_(port) {}
  std::unique_ptr<Directory> Open(std::string* error) override {
    auto d = std::make_unique<RedisDirectory>(host_, port_);
    if (!d->Start(error)) return nullptr;
    return MakeAsyncDirectory(std::move(d));
  }
  std::string describe() const override { return "redis://" + host_ + ":" + std::to_string(port_); }

 private:
  std::string host_;
  int port_;
};

}  // namespace

std::shared_ptr<DirectoryHub> MakeRedisDirectory(const std::string& url, std::string* error) {
  const std::string scheme = "redis://";
  std::string host;
  uint16_t port = 0;
  if (url.rfind(scheme, 0) != 0 || !wire::ParseHostPort(url.substr(scheme.size()), host, port)) {
    if (error) *error = "the directory must be redis://HOST:PORT, not '" + url + "'";
    return nullptr;
  }
  return std::make_shared<RedisHub>(host, port);
}

}  // namespace pelangi::rooms
