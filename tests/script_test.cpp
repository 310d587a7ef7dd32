// The scripted-input runner: parsing, what each command does to the frame's input, pressing
// named widgets, and how the game exits on a bad script.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/app/main_loop.h"
#include "platform/app/script_runner.h"
#include "platform/engine.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

using Op = ScriptRunner::Op;

TEST(ScriptParse, EveryCommandCommentsAndBlankLines) {
  const std::string src =
      "# warm up\r\n"
      "\n"
      "wait 0.5\n"
      "frames 3\n"
      "tap 640 360\n"
      "press PlayButton\n"
      "hold TombolGas 1.5\n"
      "drag 100 600 300 600 0.25\n"
      "  key Enter\n"
      "type Hello #1 friend\n"
      "screenshot /tmp/a b.png\n"
      "background\n"
      "foreground\n"
      "keyhold W+A 0.5\n"
      "quit\n";
  std::vector<ScriptRunner::Command> cmds;
  std::string error;
  ASSERT_TRUE(ScriptRunner::Parse(src, "s.txt", cmds, error)) << error;
  ASSERT_EQ(cmds.size(), 13u);
  EXPECT_EQ(cmds[0].op, Op::Wait);
  EXPECT_FLOAT_EQ(cmds[0].seconds, 0.5f);
  EXPECT_EQ(cmds[0].line, 3);
  EXPECT_EQ(cmds[1].frames, 3);
  EXPECT_EQ(cmds[3].arg, "PlayButton");
  EXPECT_EQ(cmds[4].arg, "TombolGas");
  EXPECT_FLOAT_EQ(cmds[4].seconds, 1.5f);
  EXPECT_FLOAT_EQ(cmds[5].x2, 300.f);
  EXPECT_EQ(cmds[6].key, Key::Enter);
  EXPECT_EQ(cmds[7].arg, "Hello #1 friend");
  EXPECT_EQ(cmds[8].arg, "/tmp/a b.png");
  EXPECT_EQ(cmds[11].keys, (std::vector<Key>{Key::W, Key::A}));  // held together
  EXPECT_EQ(cmds[12].op, Op::Quit);
}

TEST(ScriptParse, BadLinesNameFileLineAndText) {
  const char* bad[] = {
      "jump 3",        "wait",           "wait -1",      "wait soon", "frames 1.5",
      "tap 10",        "tap 2000 10",    "tap -1 5",     "press",     "hold Button",
      "drag 0 0 10 10", "key Banana",    "type",         "screenshot", "quit now",
      "wait nan",      "keyhold W+Banana 1", "keyhold W+ 1",
  };
  for (const char* line : bad) {
    std::vector<ScriptRunner::Command> cmds;
    std::string error;
    const std::string src = std::string("frames 1\n# fine so far\n") + line + "\nquit\n";
    EXPECT_FALSE(ScriptRunner::Parse(src, "bad.txt", cmds, error)) << line;
    EXPECT_EQ(error.rfind("bad.txt:3: ", 0), 0u) << error;
    EXPECT_NE(error.find(line), std::string::npos) << error;
  }
}

TEST(ScriptParse, ABadLineIsShownCutAndWithoutControlBytes) {
  // An unknown command word and an unknown key, each long and holding terminal escapes.
  const std::string junk = "\x1b[2J\x1b]0;title\x07" + std::string(10000, 'x');
  for (const std::string& line : {"fly" + junk + " away", "key " + junk}) {
    std::vector<ScriptRunner::Command> cmds;
    std::string error;
    ASSERT_FALSE(ScriptRunner::Parse("frames 1\n" + line + "\n", "bad.txt", cmds, error));
    EXPECT_EQ(error.rfind("bad.txt:2: ", 0), 0u) << error;
    EXPECT_NE(error.find("\\x1b[2J\\x1b]0;title\\x07xxx"), std::string::npos) << error;
    EXPECT_TRUE(std::none_of(error.begin(), error.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        << error;
    // The line and the word quoted from it, at most 200 characters each.
    EXPECT_LT(error.size(), 500u);
  }
}

// ---- playing a script through the app's loop (headless) -------------------------------------

// Records, each frame, what the game sees of touch 0 and of the Enter key.
struct Seen {
  int64_t frame;
  int touches;
  TouchPhase phase;
  glm::vec2 pos;
  bool enterDown, enterUp;
  std::string text;
};
std::vector<Seen> g_seen;
int g_clicks = 0;

class Recorder : public Behaviour {
 public:
  void OnFrame() override {
    Seen s{Time::frameCount, Input::touchCount(), TouchPhase::Canceled, {0, 0},
           Input::GetKeyDown(Key::Enter), Input::GetKeyUp(Key::Enter), Input::typedText()};
    if (Input::touchCount() > 0) {
      s.phase = Input::GetTouch(0).phase;
      s.pos = Input::GetTouch(0).position;
    }
    g_seen.push_back(s);
  }
};

class ScriptRun : public testing::EngineTest {
 protected:
  void SetUp() override {
    testing::EngineTest::SetUp();
    g_seen.clear();
    g_clicks = 0;
    Input::Reset();
    Input::SetScreenSize(1280, 720);
    SceneManager::Register("ScriptStage", [] {
      GameObject::Create("Recorder")->AddComponent<Recorder>();
      GameObject* canvas = Widgets::CreateCanvas("Canvas");
      Button* b = Widgets::CreateButton("PlayButton", canvas->transform(), "Play");
      b->rectTransform()->SetRect({0.5f, 0.5f}, {0, 0}, {200, 80});
      b->onClick.AddListener([] { ++g_clicks; });
      Button* hidden = Widgets::CreateButton("HiddenButton", canvas->transform(), "Hidden");
      hidden->gameObject()->SetActive(false);
    });
  }
  int Play(const std::string& src) {
    std::vector<ScriptRunner::Command> cmds;
    std::string error;
    EXPECT_TRUE(ScriptRunner::Parse(src, "t.txt", cmds, error)) << error;
    runner_.SetCommands(std::move(cmds), "t.txt");
    LoopOptions o;
    o.script = &runner_;
    o.firstScene = "ScriptStage";
    o.frames = 600;  // a bound, in case the script never ends
    return RunMainLoop(o);
  }
  ScriptRunner runner_;
};

TEST_F(ScriptRun, PressFiresTheNamedButtonOnce) {
  EXPECT_EQ(Play("frames 2\npress PlayButton\nframes 10\nquit\n"), 0) << runner_.error();
  EXPECT_EQ(g_clicks, 1);
  EXPECT_TRUE(Engine::quitRequested());
}

TEST_F(ScriptRun, PressOfAMissingOrHiddenWidgetFailsTheRun) {
  for (const char* name : {"NoSuchButton", "HiddenButton"}) {
    Engine::Reset();
    EXPECT_EQ(Play(std::string("frames 1\npress ") + name + "\nquit\n"), 1) << name;
    EXPECT_NE(runner_.error().find("t.txt:2:"), std::string::npos) << runner_.error();
    EXPECT_NE(runner_.error().find(name), std::string::npos) << runner_.error();
  }
  EXPECT_EQ(g_clicks, 0);
}

TEST_F(ScriptRun, TapDragKeyAndTypeReachTheFrame) {
  ASSERT_EQ(Play("tap 320 180\nframes 2\ndrag 0 720 1280 0 0.1\nframes 2\nkey Enter\ntype hi\nframes 2\nquit\n"), 0);
  // The tap: down in one frame at the scaled point (y from the bottom), up in the next.
  auto first = std::find_if(g_seen.begin(), g_seen.end(), [](const Seen& s) { return s.touches > 0; });
  ASSERT_NE(first, g_seen.end());
  EXPECT_EQ(first->phase, TouchPhase::Began);
  EXPECT_EQ(first->pos, glm::vec2(320, 540));
  ASSERT_NE(first + 1, g_seen.end());
  EXPECT_EQ((first + 1)->phase, TouchPhase::Ended);
  // The drag: begins bottom-left, moves only right and up, and ends at the top-right corner.
  auto began = std::find_if(first + 2, g_seen.end(), [](const Seen& s) { return s.touches > 0; });
  ASSERT_NE(began, g_seen.end());
  EXPECT_EQ(began->phase, TouchPhase::Began);
  EXPECT_EQ(began->pos, glm::vec2(0, 0));
  auto it = began + 1;
  for (; it != g_seen.end() && it->phase != TouchPhase::Ended; ++it) {
    EXPECT_EQ(it->phase, TouchPhase::Moved);
    EXPECT_GT(it->pos.x, (it - 1)->pos.x);
  }
  ASSERT_NE(it, g_seen.end());
  EXPECT_EQ(it->pos, glm::vec2(1280, 720));
  EXPECT_NEAR(double(it - began), 0.1 * 60, 1.0);
  // The key: down one frame, up the next; the text arrives with the same frame as the release.
  auto down = std::find_if(g_seen.begin(), g_seen.end(), [](const Seen& s) { return s.enterDown; });
  ASSERT_NE(down, g_seen.end());
  ASSERT_NE(down + 1, g_seen.end());
  EXPECT_TRUE((down + 1)->enterUp);
  EXPECT_EQ((down + 1)->text, "hi");
}

TEST_F(ScriptRun, WaitCountsGameTime) {
  ASSERT_EQ(Play("wait 1\nquit\n"), 0);
  // One second at 1/60 s a frame: the quit comes 60 frames after the first.
  EXPECT_EQ(g_seen.size(), 61u);
}

// ---- the game binary -----------------------------------------------------------------------

int RunGame(const std::string& args, std::string& out) {
  std::string cmd = std::string(PELANGI_BINARY_DIR) + "/pelangi " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ScriptGame, ExitCodes) {
  testing::TempDir dir;
  struct Case {
    const char* script;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {"frames 3\nquit\n", 0, ""},
      {"frames 3\n", 0, ""},  // a headless script that runs out ends the game too
      {"frames 3\nfly away\nquit\n", 2, "s.txt:2: unknown command 'fly': fly away"},
      {"frames 3\npress Nowhere\nquit\n", 1, "Nowhere"},
  };
  for (const Case& c : cases) {
    const std::string file = dir.path() + "/s.txt";
    std::ofstream(file) << c.script;
    std::string out;
    EXPECT_EQ(RunGame("--headless --data-dir " + dir.path() + " --script " + file, out), c.code)
        << c.script << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

// Only a regular file that can be read is a script; anything else stops the game before it starts.
TEST(ScriptGame, AScriptMustBeAReadableFile) {
  testing::TempDir dir;
  const std::string locked = dir.path() + "/locked.txt";
  std::ofstream(locked) << "quit\n";
  chmod(locked.c_str(), 0);
  struct Case {
    std::string path;
    const char* says;
  };
  std::vector<Case> cases = {
      {dir.path(), "is not a file"},
      {dir.path() + "/missing.txt", "cannot read the script"},
      {"/dev/null", "is not a file"},
  };
  if (geteuid() != 0) cases.push_back({locked, "cannot read the script"});  // root reads anything
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(RunGame("--headless --frames 5 --data-dir " + dir.path() + " --script " + c.path, out), 2)
        << c.path << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace pelangi
