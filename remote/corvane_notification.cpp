#include "remote/corvane_notification.h"

#include "platform/permissions.h"

namespace pelangi {

using remote::DependencyStatus;

void CorvaneNotification::OnCreate() {
  // Only a question that would open waits; a permission granted before is logged at once.
  if (askWhen && !Permission::HasUserAuthorizedPermission(Permission::PostNotifications)) {
    // judged from the first frame on, once every object of the scene is up
    StartRoutine(AskWhenClear());
    return;
  }
  RequestPermission();
}

Routine CorvaneNotification::AskWhenClear() {
  co_await Until{[this] { return !askWhen || askWhen(); }};
  RequestPermission();
  if (startWaiting_) {
    startWaiting_ = false;
    CheckDependencies();
  }
}

void CorvaneNotification::RequestPermission() {
  requested_ = true;
  if (Permission::HasUserAuthorizedPermission(Permission::PostNotifications)) {
    Log::Message("permission granted!!");
    return;
  }
  PermissionCallbacks callbacks;
  callbacks.PermissionGranted = [](const std::string& name) { Log::Message(name + " PermissionCallbacks_PermissionGranted"); };
  callbacks.PermissionDenied = [](const std::string& name) { Log::Message(name + " PermissionCallbacks_PermissionDenied"); };
  callbacks.PermissionDeniedAndDontAskAgain = [](const std::string& name) {
    Log::Message(name + " PermissionDeniedAndDontAskAgain");
  };
  Permission::RequestUserPermission(Permission::PostNotifications, callbacks);
}

void CorvaneNotification::OnStart() {
  if (!requested_) {
    startWaiting_ = true;  // runs right after the deferred request
    return;
  }
  CheckDependencies();
}

void CorvaneNotification::CheckDependencies() {
  remote::RemoteServices::CheckAndFixDependenciesAsync()->ContinueWithOnMainThread(
      Call(this, &CorvaneNotification::DependenciesChecked));
}

void CorvaneNotification::DependenciesChecked(remote::Task<DependencyStatus>& task) {
  dependencyStatus = task.Result();
  // With a status other than Available nothing is subscribed and isCorvaneInitialized stays false.
  if (dependencyStatus == DependencyStatus::Available) InitializeCorvane();
  else
    Log::Error(std::string("Could not resolve all Corvane dependencies: ") +
               remote::DependencyStatusName(dependencyStatus));
}

void CorvaneNotification::InitializeCorvane() {
  // The subscriptions are members, so they end with this component.
  messageSub_ = remote::Messaging::OnMessageReceived(
      [this](const remote::MessageReceivedEventArgs& e) { OnMessageReceived(nullptr, e); });
  tokenSub_ = remote::Messaging::OnTokenReceived(
      [this](const remote::TokenReceivedEventArgs& t) { OnTokenReceived(nullptr, t); });
  Log::Message("Corvane Messaging Initialized");
  remote::Messaging::RequestPermissionAsync()->ContinueWithOnMainThread([](remote::Task<bool>&) {});
  // Set without waiting for the permission request above, whose result is ignored, so true means
  // subscribed, not permitted.
  isCorvaneInitialized = true;
}

void CorvaneNotification::OnMessageReceived(const void*, const remote::MessageReceivedEventArgs& e) {
  Log::Message("Received a new message from: " + e.message.From);
}

void CorvaneNotification::OnTokenReceived(const void*, const remote::TokenReceivedEventArgs&) {
  // Leaves the token itself out of the log.
  Log::Message("Received a messaging registration token.");
}

}  // namespace pelangi
