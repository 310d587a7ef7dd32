// Push messages: asks for the notification permission, starts messaging once the remote
// services are available, and logs what arrives.
#pragma once
#include <string>

#include "platform/engine.h"
#include "platform/remote_services.h"

namespace pelangi {

class CorvaneNotification : public Behaviour {
 public:
  remote::DependencyStatus dependencyStatus = remote::DependencyStatus::UnavailableOther;
  bool isCorvaneInitialized = false;

  void OnCreate() override;
  virtual void OnMessageReceived(const void* sender, const remote::MessageReceivedEventArgs& e);
  virtual void OnTokenReceived(const void* sender, const remote::TokenReceivedEventArgs& token);

 protected:
  void OnStart() override;

 private:
  void DependenciesChecked(remote::Task<remote::DependencyStatus>& task);  // skipped once this has gone
  void InitializeCorvane();
  Subscription messageSub_, tokenSub_;
};

}  // namespace pelangi
