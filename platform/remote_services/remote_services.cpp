// Remote configuration and push messages on top of the account service's session.
#include "platform/remote_services.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/backend.h"
#include "platform/engine/engine_loop.h"
#include "platform/engine/log.h"
#include "platform/engine/main_thread.h"
#include "platform/remote_services/notification_banner.h"

namespace pelangi::remote {
namespace {

using json = nlohmann::json;
using backend_client::AccountClient;
using backend_client::AccountError;

constexpr float kConfigTimeoutSeconds = 10.f;
constexpr int kPollWaitSeconds = 25;
// Must stay longer than kPollWaitSeconds: the 15 seconds between them let a poll with no messages
// end with the service's answer instead of a client timeout.
constexpr float kPollTimeoutSeconds = 40.f;

// The clock's starting point is arbitrary, so only differences between two readings mean anything.
// Changes to the system time do not affect it.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs a function on the main thread once a wall-clock moment has passed (retries after a
// failure wait in real time, whatever the game's time scale).
class Timers final : public EngineSystem {
 public:
  // Created and added to the engine loop on first use, so BeginFrame starts running only once
  // something needs a timer.
  static Timers& Get() {
    static Timers* t = [] {
      auto* made = new Timers;
      Engine::AddSystem(made);
      return made;
    }();
    return *t;
  }
  void After(double seconds, std::function<void()> fn) { pending_.push_back({SteadySeconds() + seconds, std::move(fn)}); }
  void Clear() { pending_.clear(); }
  void BeginFrame() override {
    if (pending_.empty()) return;
    const double now = SteadySeconds();
    // Due functions are moved out before any runs, because they may call After or Clear and so
    // change pending_ under the loop. A Clear made by one of them does not stop the rest of this
    // batch.
    std::vector<std::function<void()>> due;
    for (auto it = pending_.begin(); it != pending_.end();)
      if (it->first <= now) due.push_back(std::move(it->second)), it = pending_.erase(it);
      else ++it;
    for (auto& fn : due) fn();
  }

 private:
  std::vector<std::pair<double, std::function<void()>>> pending_;
};

// Empty means no test has set an answer, and the check then reports Available.
std::optional<DependencyStatus> g_dependencyAnswer;
std::atomic<bool> g_analytics{false};

// Posting the completion gives the caller time to attach continuations first. The lambda holds the
// task, so it completes even if the caller drops its pointer.
template <class T>
std::shared_ptr<Task<T>> CompleteNextFrame(T value, bool faulted = false) {
  auto task = std::make_shared<Task<T>>();
  MainThread::Post([task, value, faulted] { task->Complete(value, faulted); });
  return task;
}

// ---- messaging ----------------------------------------------------------------------------

struct Poller {
  Event<const MessageReceivedEventArgs&> messages;
  Event<const TokenReceivedEventArgs&> tokens;
  // Stays true through requests and retry waits, so StartMessaging cannot begin a second chain of
  // polls beside the first.
  bool running = false;
  std::string token;
  int64_t lastId = -1;  // newest message delivered; -1 until the first answer
  // Failures in a row; a token or an answered poll sets it back to 0.
  int failures = 0;
  // Raised by RemoteServices::Reset. Callbacks capture the value when they are set up and do
  // nothing if it has changed, which disarms requests still under way.
  uint64_t generation = 0;
};
Poller& P() {
  static Poller p;
  return p;
}

void Register();
void Poll();

void RetryLater(const std::string& why) {
  Poller& p = P();
  ++p.failures;
  // Doubles with each failure: 2, 4, 8 and 16 seconds, then 32 cut to 30. Capping the exponent at
  // 5 also keeps the shift in range however long the service is away.
  const double delay = std::min(30.0, double(1 << std::min(p.failures, 5)));
  // Only the first failure of a streak is logged, so a long outage does not fill the log.
  if (p.failures == 1) Log::Warning("[Messaging] " + why + "; trying again in " + std::to_string(int(delay)) + " s");
  const uint64_t generation = p.generation;
  Timers::Get().After(delay, [generation] {
    if (generation != P().generation) return;
    // Decided when the timer fires: without a token, registration has to come before polling.
    if (P().token.empty()) Register();
    else Poll();
  });
}

// Gets a session, then a token, then starts polling. A failure at any of these steps goes to
// RetryLater, which comes back here while there is no token.
void Register() {
  const uint64_t generation = P().generation;
  AccountClient::EnsureSession(
      [generation] {
        if (generation != P().generation) return;
        AccountClient::Call(
            "/client/messaging/token", "{}", kConfigTimeoutSeconds,
            [generation](const std::string& answer) {
              Poller& p = P();
              if (generation != p.generation) return;
              // With exceptions switched off, malformed text gives a value that is not an object,
              // so it ends as an empty token and a retry.
              json j = json::parse(answer, nullptr, false);
              p.token = j.is_object() && j.contains("token") && j["token"].is_string() ? j["token"].get<std::string>() : "";
              if (p.token.empty()) return RetryLater("the service gave no messaging token");
              p.failures = 0;
              p.tokens.Invoke(TokenReceivedEventArgs{p.token});
              Poll();
            },
            [generation](const AccountError& e) {
              if (generation == P().generation) RetryLater("token registration failed: " + e.GenerateErrorReport());
            });
      },
      [generation](const AccountError& e) {
        if (generation == P().generation) RetryLater("login for messages failed: " + e.GenerateErrorReport());
      });
}

// One round of the long-poll. An answer starts the next round and an error goes through
// RetryLater, so one request is out at a time. Listeners are checked only here, so after the last
// one leaves, a poll already sent still runs to its end.
void Poll() {
  Poller& p = P();
  if (p.messages.empty() && p.tokens.empty()) {
    p.running = false;  // nobody listens any more
    return;
  }
  json body{{"token", p.token}, {"waitSeconds", kPollWaitSeconds}};
  // Left out until a first answer has set lastId.
  if (p.lastId >= 0) body["after"] = p.lastId;
  const uint64_t generation = p.generation;
  AccountClient::Call(
      "/client/messaging/poll", body.dump(), kPollTimeoutSeconds,
      [generation](const std::string& answer) {
        Poller& p = P();
        if (generation != p.generation) return;
        p.failures = 0;
        json j = json::parse(answer, nullptr, false);
        if (j.is_object() && j.contains("messages") && j["messages"].is_array())
          for (const auto& m : j["messages"]) {
            if (!m.is_object() || !m.contains("id") || !m["id"].is_number_integer()) continue;
            const int64_t id = m["id"].get<int64_t>();
            // Drops what was already delivered: with lastId 7, a batch of 7 and 8 delivers only 8.
            // An id below the newest one seen is dropped too.
            if (id <= p.lastId) continue;
            p.lastId = id;
            MessageReceivedEventArgs e;
            e.message.MessageId = std::to_string(id);
            e.message.From = m.value("from", "");
            e.message.Body = m.value("body", "");
            ShowNotificationBanner(e.message.From, e.message.Body);
            p.messages.Invoke(e);
            // A handler may have called RemoteServices::Reset. The rest of the batch then belongs
            // to the old state, and polling on would revive it.
            if (generation != P().generation) return;
          }
        // A first answer without messages still counts as an answer, so the next poll sends
        // "after" as 0.
        if (p.lastId < 0) p.lastId = 0;
        Poll();
      },
      [generation](const AccountError& e) {
        Poller& p = P();
        if (generation != p.generation) return;
        // Dropping the refused token makes the retry register again instead of polling with it.
        if (e.error == "TokenNotRegistered" || e.httpStatus == 401) p.token.clear();
        RetryLater("message poll failed: " + e.GenerateErrorReport());
      });
}

void StartMessaging() {
  Poller& p = P();
  if (p.running) return;
  p.running = true;
  // A token kept from an earlier run is used again, so listening anew goes straight to polling.
  if (p.token.empty()) Register();
  else Poll();
}

}  // namespace

const char* DependencyStatusName(DependencyStatus s) {
  switch (s) {
    case DependencyStatus::Available: return "Available";
    case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
    case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
    case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
    case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
    case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
    case DependencyStatus::UnavailableUpdaterequired: return "UnavailableUpdaterequired";
    case DependencyStatus::UnavailableOther: return "UnavailableOther";
  }
  // Reached only by a value outside the enumerators. Having no default case lets compilers warn
  // when a new status lacks a name.
  return "UnavailableOther";
}

std::shared_ptr<Task<DependencyStatus>> RemoteServices::CheckAndFixDependenciesAsync() {
  return CompleteNextFrame(g_dependencyAnswer.value_or(DependencyStatus::Available));
}

void RemoteServices::SetDependencyStatusForTests(DependencyStatus status) { g_dependencyAnswer = status; }

void RemoteServices::Reset() {
  g_dependencyAnswer.reset();
  RemoteConfig::DefaultInstance().Reset();
  Poller& p = P();
  // Raised before the state is cleared, so late answers cannot write into it. Subscriptions are
  // left in place; delivery starts again with the next call that subscribes.
  ++p.generation;
  p.running = false;
  p.token.clear();
  p.lastId = -1;
  p.failures = 0;
  Timers::Get().Clear();
  g_analytics = false;
}

RemoteConfig& RemoteConfig::DefaultInstance() {
  static RemoteConfig instance;
  return instance;
}

std::shared_ptr<Task<bool>> RemoteConfig::FetchAsync(double cacheExpirationSeconds) {
  auto task = std::make_shared<Task<bool>>();
  const int64_t nowMs = int64_t(SteadySeconds() * 1000);
  // With an expiry of 3600, a success 600 seconds ago gives 600000 < 3600000 ms and no request is
  // sent. After a failure, or while a fetch is pending, the service is asked whatever the age.
  if (cacheExpirationSeconds > 0 && info_.LastFetchStatus == LastFetchStatus::Success &&
      nowMs - info_.FetchTimeMs < int64_t(cacheExpirationSeconds * 1000)) {
    MainThread::Post([task] { task->Complete(true); });
    return task;
  }
  info_.LastFetchStatus = LastFetchStatus::Pending;
  const uint64_t generation = generation_;
  // Shared by the login and the request. The status is set before the task completes, so a
  // continuation that reads Info sees the failure.
  auto fail = [this, task, generation](const AccountError& e) {
    if (generation != generation_) return;
    info_.LastFetchStatus = LastFetchStatus::Failure;
    Log::Warning("[RemoteConfig] fetch failed: " + e.GenerateErrorReport());
    task->Complete(false, true);
  };
  AccountClient::EnsureSession(
      [this, task, generation, fail] {
        if (generation != generation_) return;
        AccountClient::Call(
            "/client/config", "{}", kConfigTimeoutSeconds,
            [this, task, generation](const std::string& answer) {
              if (generation != generation_) return;
              json j = json::parse(answer, nullptr, false);
              // The new set replaces the old one whole, so keys the service no longer sends
              // disappear. GetValue does not see the change until ActivateAsync.
              fetched_.clear();
              if (j.is_object() && j.contains("values") && j["values"].is_object())
                for (const auto& [k, v] : j["values"].items())
                  if (v.is_string()) fetched_[k] = v.get<std::string>();
              info_.LastFetchStatus = LastFetchStatus::Success;
              // Read again here so that the age counts from the answer, not from the start of the
              // request.
              info_.FetchTimeMs = int64_t(SteadySeconds() * 1000);
              task->Complete(true);
            },
            fail);
      },
      fail);
  return task;
}

std::shared_ptr<Task<bool>> RemoteConfig::ActivateAsync() {
  // Compared before the copy, after which the two maps are equal. The values are active at once
  // and only the task waits for the next frame; a second call without a new fetch gives false.
  const bool changed = active_ != fetched_;
  active_ = fetched_;
  return CompleteNextFrame(changed);
}

ConfigValue RemoteConfig::GetValue(const std::string& key) const {
  auto it = active_.find(key);
  // A missing key gives exists = false, which tells it apart from a key whose text is empty.
  if (it == active_.end()) return {};
  return ConfigValue{it->second, true};
}

void RemoteConfig::Reset() {
  // Answers to fetches begun earlier no longer match and are dropped before they touch the cleared
  // maps.
  ++generation_;
  info_ = {};
  fetched_.clear();
  active_.clear();
}

Subscription Messaging::OnMessageReceived(std::function<void(const MessageReceivedEventArgs&)> fn) {
  // Subscribing has to come first: with a token at hand StartMessaging polls immediately, and Poll
  // stops when it finds no listeners.
  Subscription s = P().messages.Subscribe(std::move(fn));
  StartMessaging();
  return s;
}

Subscription Messaging::OnTokenReceived(std::function<void(const TokenReceivedEventArgs&)> fn) {
  // The event fires when a registration succeeds. If a token is already held, subscribing does not
  // repeat it; Token returns it.
  Subscription s = P().tokens.Subscribe(std::move(fn));
  StartMessaging();
  return s;
}

std::shared_ptr<Task<bool>> Messaging::RequestPermissionAsync() { return CompleteNextFrame(true); }
bool Messaging::IsRunning() { return P().running; }
const std::string& Messaging::Token() { return P().token; }

void Analytics::SetAnalyticsCollectionEnabled(bool enabled) { g_analytics = enabled; }
bool Analytics::IsAnalyticsCollectionEnabled() { return g_analytics; }

}  // namespace pelangi::remote
