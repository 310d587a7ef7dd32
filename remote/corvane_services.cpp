/*
 * Checks the remote services at startup and compares the published version with the running one to
 * decide whether to show an update prompt. CorvaneServices chains its work through main-thread
 * continuations: fetch, activate, then compare; a failed fetch or an unreadable version ends the
 * chain without a prompt. CorvaneInitializer just reports the dependency status, and CorvaneUpdate
 * opens the store page.
 */
#include "remote/corvane_services.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>

#include "platform/backend_settings.h"
#include "shell/build_settings.h"

namespace pelangi {

using remote::DependencyStatus;
using remote::RemoteConfig;

namespace {
std::string g_versionOverride;
}

void CorvaneInitializer::OnCreate() { StartRoutine(CheckDependencies()); }

// Looks at the task once a frame, so the main thread is not blocked and Result is read only after
// completion.
Routine CorvaneInitializer::CheckDependencies() {
  auto task = remote::RemoteServices::CheckAndFixDependenciesAsync();
  while (!task->IsCompleted()) co_await NextFrame{};
  const DependencyStatus status = task->Result();
  if (status != DependencyStatus::Available)
    Log::Error(Format("Could not resolve all Corvane dependencies: {0}", remote::DependencyStatusName(status)));
  else
    Log::Message(Format("Corvane: {0} :)", remote::DependencyStatusName(status)));
}

std::string CorvaneServices::AppVersion() { return g_versionOverride.empty() ? build::kAppVersion : g_versionOverride; }
void CorvaneServices::SetAppVersionForTests(const std::string& version) { g_versionOverride = version; }

std::optional<float> CorvaneServices::ParseVersion(const std::string& text) {
  // A dot is the decimal separator, whatever the machine's locale; both the published value and
  // the build's version are written with one.
  const char* start = text.c_str();
  while (*start == ' ') ++start;
  if (!*start) return std::nullopt;
  std::string copy = start;
  while (!copy.empty() && copy.back() == ' ') copy.pop_back();
  // strtof would also take "inf", "0x10" and "1e5"; this filter turns them away first.
  for (char c : copy)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) return std::nullopt;
  char* end = nullptr;
  // strtof sets errno on a range error but does not clear it otherwise, so an old ERANGE would
  // reject a good number.
  errno = 0;
  const float v = std::strtof(copy.c_str(), &end);
  // The whole text must be used: "1.2.3" stops at the second dot and a lone "+" converts nothing,
  // so both give nullopt.
  if (end != copy.c_str() + copy.size() || errno == ERANGE) return std::nullopt;
  return v;
}

void CorvaneServices::OnCreate() {
  CheckRemoteConfigValues();
  canvasUpdate = Resources::Load<Template>("canvasUpdate");
  remote::RemoteServices::CheckAndFixDependenciesAsync()->ContinueWith(
      [](remote::Task<DependencyStatus>&) { remote::Analytics::SetAnalyticsCollectionEnabled(true); });
}

std::shared_ptr<remote::Task<bool>> CorvaneServices::CheckRemoteConfigValues() {
  auto task = RemoteConfig::DefaultInstance().FetchAsync(0);
  task->ContinueWithOnMainThread(Call(this, &CorvaneServices::FetchComplete));
  return task;
}

void CorvaneServices::FetchComplete(remote::Task<bool>& task) {
  if (!task.IsCompleted()) {
    Log::Error("Retrieval hasn't finished.");
    return;
  }
  // A completed task may still have failed, so the fetch status decides whether to activate.
  if (RemoteConfig::DefaultInstance().Info().LastFetchStatus != remote::LastFetchStatus::Success) return;
  RemoteConfig::DefaultInstance().ActivateAsync()->ContinueWithOnMainThread(
      [activated = Call(this, &CorvaneServices::ActivateComplete)](remote::Task<bool>&) { activated(); });
}

void CorvaneServices::ActivateComplete() {
  auto published = ParseVersion(RemoteConfig::DefaultInstance().GetValue("version").StringValue());
  if (!published) return;
  version = *published;
  auto running = ParseVersion(AppVersion());
  if (!running) return;
  targetVersion = *running;
  // Strictly greater: published 1.3 against running 1.2 shows the prompt, 1.2 against 1.2 does
  // not.
  if (version > targetVersion && canvasUpdate)
    Instantiate(*canvasUpdate, transform()->position(), transform()->rotation());
}

void CorvaneUpdate::updateLink() { App::OpenURL(std::string("market://details?id=") + build::kApplicationId); }

}  // namespace pelangi
