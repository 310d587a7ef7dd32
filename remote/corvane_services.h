// Remote services in the menu: the dependency check, the remote configuration's "version"
// with the update panel, and the panel's store link.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/engine.h"
#include "platform/remote_services.h"

namespace pelangi {

class CorvaneInitializer : public Behaviour {
 public:
  void OnCreate() override;

 private:
  Routine CheckDependencies();
};

class CorvaneServices : public Behaviour {
 public:
  float version = 0.f;
  float targetVersion = 0.f;
  std::shared_ptr<Template> canvasUpdate;

  void OnCreate() override;
  std::shared_ptr<remote::Task<bool>> CheckRemoteConfigValues();

  // The app's version this build compares with (a plain decimal number).
  static std::string AppVersion();
  static void SetAppVersionForTests(const std::string& version);  // "" restores the build's
  // The whole text as one decimal number ("1.10" is 1.1); none when it is not one.
  static std::optional<float> ParseVersion(const std::string& text);

 private:
  void FetchComplete(remote::Task<bool>& task);
  void ActivateComplete();
};

class CorvaneUpdate : public Behaviour {
 public:
  void updateLink();
};

}  // namespace pelangi
