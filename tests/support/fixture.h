// Shared test fixtures: a clean engine and a private stored-settings folder per test.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/engine.h"

namespace pelangi::testing {

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Resets the engine before and after each test and opens stored settings in a temp folder.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs n frames of dt seconds.
  static void Frames(int n, float dt = 1.f / 60.f);
  // Runs frames of dt until at least seconds of real (unscaled) time have passed.
  static void RunFor(float seconds, float dt = 1.f / 60.f);
  // Taps the named widget as a player would: down, a frame, up, two frames.
  static ::testing::AssertionResult Press(const std::string& name);
  TempDir data_;
};

// Runs a shell command with its standard error joined to its output (so a failure shows the
// game's log); *rc is its exit code, or -1 when it did not exit normally.
std::string RunCommand(const std::string& cmd, int* rc);
// A whole file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Script lines for a new player's first start of the game: the start-up ring, the app-open ad,
// the notification question, then the login that asks for a display name (given here). Ends on
// the main menu.
std::string FirstStartScript(const std::string& displayName);
// Script lines from the main menu through the garage and the scene list into the offline town,
// waiting for the play controls and for the student to settle.
std::string OfflinePlayScript();

// A port on 127.0.0.1 that nothing listens on (just released by the system).
int FreeLoopbackPort();
// Steps frames of 1/60 s until done() holds, for at most `seconds` of wall time: for answers
// that come from other threads (HTTP, the services).
bool StepFramesUntil(const std::function<bool()>& done, float seconds = 20.f);

}  // namespace pelangi::testing
