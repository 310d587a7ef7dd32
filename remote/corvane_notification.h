// Push messages: asks for the notification permission, starts messaging once the remote
// services are available, and logs what arrives.
//
// The question can wait: with askWhen set (the menu sets it to "the loading screen and its
// advertisement have gone") and the permission not granted before, it is requested once that
// holds, and the start-up step (the dependency check) follows the request as it would at
// creation, so the order stays request, check, initialise. Without askWhen both happen at once.
#pragma once
#include <functional>
#include <string>

#include "platform/engine.h"
#include "platform/remote_services.h"

namespace pelangi {

class CorvaneNotification : public Behaviour {
 public:
  remote::DependencyStatus dependencyStatus = remote::DependencyStatus::UnavailableOther;
  bool isCorvaneInitialized = false;
  std::function<bool()> askWhen;  // set with the scene; null: ask when created

  void OnCreate() override;
  bool permissionRequested() const { return requested_; }
  virtual void OnMessageReceived(const void* sender, const remote::MessageReceivedEventArgs& e);
  virtual void OnTokenReceived(const void* sender, const remote::TokenReceivedEventArgs& token);

 protected:
  void OnStart() override;

 private:
  void DependenciesChecked(remote::Task<remote::DependencyStatus>& task);  // skipped once this has gone
  void InitializeCorvane();
  void RequestPermission();
  void CheckDependencies();
  Routine AskWhenClear();
  bool requested_ = false;
  bool startWaiting_ = false;  // the start-up step came before the deferred question
  Subscription messageSub_, tokenSub_;
};

}  // namespace pelangi
