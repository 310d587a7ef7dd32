/*
 * Gives each test a fresh engine with its own settings folder, and supplies the steps tests share:
 * running frames, tapping widgets, waiting on other threads, running commands and building game
 * scripts. SetUp resets the engine before opening the settings, and TearDown resets it again
 * before closing them. The folder belongs to the fixture object, so it is deleted after TearDown,
 * once the settings are closed.
 */
#include "tests/support/fixture.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>

#include "platform/engine/ui.h"

namespace pelangi::testing {

TempDir::TempDir() {
  // mkdtemp writes the unique name over the six X's in place, so it needs a writable string.
  std::string tmpl = (std::filesystem::temp_directory_path() / "pelangi-test-XXXXXX").string();
  char* made = mkdtemp(tmpl.data());
  path_ = made ? made : tmpl;
}
TempDir::~TempDir() {
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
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
  // The loop's 1e-9 margin keeps a sum of frame times that rounds just below the end from costing
  // an extra frame.
  double end = Time::unscaledTime + seconds;  // real seconds: also while the game is paused
  while (Time::unscaledTime + 1e-9 < end) Engine::StepFrame(dt);
}

::testing::AssertionResult EngineTest::Press(const std::string& name) {
  glm::vec2 pos;
  if (!UiSystem::FindPressTarget(name, pos))
    return ::testing::AssertionFailure() << "no active, visible widget named " << name;
  // Down and up fall in separate frames, so the press is processed before the release arrives.
  Input::InjectTouchDown(0, pos);
  Frames(1);
  Input::InjectTouchUp(0, pos);
  Frames(2);
  return ::testing::AssertionSuccess();
}

int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  // The port stays 0, which asks the system to choose a free one; getsockname then reads its
  // number.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

bool StepFramesUntil(const std::function<bool()>& done, float seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<float>(seconds);
  while (!done() && std::chrono::steady_clock::now() < end) {
    Engine::StepFrame(1.f / 60.f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Asked once more, so an answer that came with the last frame counts even if time ran out.
  return done();
}

std::string RunCommand(const std::string& cmd, int* rc) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  // pclose waits for the command to end; -1 marks a failure and must not be decoded as a status.
  const int status = p ? pclose(p) : -1;
  *rc = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

std::string FirstStartScript(const std::string& displayName) {
  return "# start-up ring, the app-open ad, then the notification question\n"
         "wait 9\npress AdClose\nwait 0.5\npress PermissionAllow\nwait 0.5\n"
         "# a first start logs in and asks for a display name\n"
         "waitfor LoginPanel 60\npress NameInputField\ntype " +
         displayName +
         "\npress RegisterDisplayName\nwaitfor Sukses 60\npress SuksesOk\nwait 0.5\n";
}

std::string OfflinePlayScript() {
  return "press TombolGarage\nwait 0.5\npress TombolScene\nwait 0.5\npress TombolPlay\n"
         "waitfor PanelKontrol 15\nwait 4\n";
}

}  // namespace pelangi::testing
