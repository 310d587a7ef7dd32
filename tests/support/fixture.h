// Shared test fixtures: a clean engine and a private stored-settings folder per test.
#pragma once
#include <gtest/gtest.h>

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
  // Runs frames of dt until at least seconds of game time have passed.
  static void RunFor(float seconds, float dt = 1.f / 60.f);
  // Taps the named widget as a player would: down, a frame, up, two frames.
  static ::testing::AssertionResult Press(const std::string& name);
  TempDir data_;
};

}  // namespace pelangi::testing
