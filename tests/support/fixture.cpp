#include "tests/support/fixture.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/engine/ui.h"

namespace pelangi::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "pelangi-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  path_ = made ? made : tmpl;
}
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void EngineTest::SetUp() {
  Engine::Reset();
  StoredSettings::Open(data_.path());
}
void EngineTest::TearDown() {
  Engine::Reset();
  StoredSettings::Close();
}
void EngineTest::Frames(int n, float dt) {
  for (int i = 0; i < n; ++i) Engine::StepFrame(dt);
}
void EngineTest::RunFor(float seconds, float dt) {
  double end = Time::time + seconds;
  while (Time::time + 1e-9 < end) Engine::StepFrame(dt);
}

::testing::AssertionResult EngineTest::Press(const std::string& name) {
  glm::vec2 pos;
  if (!UiSystem::FindPressTarget(name, pos))
    return ::testing::AssertionFailure() << "no active, visible widget named " << name;
  Input::InjectTouchDown(0, pos);
  Frames(1);
  Input::InjectTouchUp(0, pos);
  Frames(2);
  return ::testing::AssertionSuccess();
}

}  // namespace pelangi::testing
