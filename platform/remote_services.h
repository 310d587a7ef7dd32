// Client of the remote services of the account service: the dependency check, remote
// configuration (fetch, activate, read), push messages (token and message events, delivered
// by long-poll) and the analytics switch.
//
// Tasks complete on the main thread in a later frame; ContinueWithOnMainThread runs its
// continuation there, ContinueWith on whatever thread completes the task. A fetch or a
// message poll that cannot reach the service fails after its timeout, never hangs.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/async.h"
#include "platform/engine/event.h"

namespace pelangi::remote {

template <class T>
class Task : public AsyncOperation, public std::enable_shared_from_this<Task<T>> {
 public:
  using Continuation = std::function<void(Task<T>&)>;
  bool IsCompleted() const { return isDone(); }
  bool IsFaulted() const { return faulted_; }
  const T& Result() const { return result_; }

  void ContinueWithOnMainThread(Continuation fn) { Then(std::move(fn)); }
  void ContinueWith(Continuation fn) { Then(std::move(fn)); }  // completion happens on the main thread here

  // For the platform code that runs it.
  void Complete(T result, bool faulted = false) {
    result_ = std::move(result);
    faulted_ = faulted;
    Finish();
    auto keep = this->shared_from_this();
    auto pending = std::move(continuations_);
    continuations_.clear();
    for (auto& fn : pending) fn(*this);
  }

 private:
  void Then(Continuation fn) {
    if (!fn) return;
    if (isDone()) fn(*this);
    else continuations_.push_back(std::move(fn));
  }
  T result_{};
  bool faulted_ = false;
  std::vector<Continuation> continuations_;
};

enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,
  UnavailablePermission,
  UnavailableUpdating,
  UnavailableUpdaterequired,
  UnavailableOther,
};
const char* DependencyStatusName(DependencyStatus s);  // "Available", "UnavailableMissing", ...

class RemoteServices {
 public:
  // Everything the client needs is part of the game on desktop, so this answers Available
  // (on the next frame) unless a test set another answer.
  static std::shared_ptr<Task<DependencyStatus>> CheckAndFixDependenciesAsync();
  static void SetDependencyStatusForTests(DependencyStatus status);
  static void Reset();  // remote config, messaging and the test answer back to their start (tests)
};

enum class LastFetchStatus { Success, Failure, Pending };

struct ConfigInfo {
  remote::LastFetchStatus LastFetchStatus = remote::LastFetchStatus::Pending;
  int64_t FetchTimeMs = 0;  // of the last successful fetch, steady clock
};

struct ConfigValue {
  std::string text;
  bool exists = false;
  const std::string& StringValue() const { return text; }
};

class RemoteConfig {
 public:
  static RemoteConfig& DefaultInstance();
  // Asks the service for the title's values unless the last successful fetch is younger than
  // cacheExpirationSeconds (0: always ask). The task's result is true on success.
  std::shared_ptr<Task<bool>> FetchAsync(double cacheExpirationSeconds);
  const ConfigInfo& Info() const { return info_; }
  // Makes the fetched values the active ones; true when something changed.
  std::shared_ptr<Task<bool>> ActivateAsync();
  ConfigValue GetValue(const std::string& key) const;  // of the active values

  void Reset();

 private:
  ConfigInfo info_;
  std::map<std::string, std::string> fetched_, active_;
  uint64_t generation_ = 0;
};

struct Message {
  std::string MessageId;
  std::string From;
  std::string Body;
};
struct MessageReceivedEventArgs {
  Message message;
};
struct TokenReceivedEventArgs {
  std::string Token;
};

class Messaging {
 public:
  // Subscribing to either starts delivery: the device's token is registered with the service
  // once, then messages are fetched by long-poll while anyone listens for them.
  [[nodiscard]] static Subscription OnMessageReceived(std::function<void(const MessageReceivedEventArgs&)> fn);
  [[nodiscard]] static Subscription OnTokenReceived(std::function<void(const TokenReceivedEventArgs&)> fn);
  static std::shared_ptr<Task<bool>> RequestPermissionAsync();  // desktop: granted at once
  static bool IsRunning();
  static const std::string& Token();  // "" until registered
};

class Analytics {
 public:
  static void SetAnalyticsCollectionEnabled(bool enabled);  // any thread
  static bool IsAnalyticsCollectionEnabled();
};

}  // namespace pelangi::remote
