// The real game, driven by a script as a person would play it, headless on simulated time.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace pelangi {
namespace {

// Each test here runs the built game as a child process on its own temporary data directory, so
// nothing is checked in memory: the evidence is the exit status, the script's report lines in the
// output, the stored settings and the log. This one also starts the binary a second time on the
// same directory, which shows that the progress outlived the first process.
TEST(GameEndToEnd, UnlockACharacterPlayOfflineAndComeBack) {
  testing::TempDir dir;
  const std::string script = dir.path() + "/play.txt";
  const std::string logFile = dir.path() + "/game.log";
  // The stream is a temporary, so the script is flushed and closed when this statement ends,
  // before the game opens it. The 16 s wait leaves only one second beyond the 15 s the reward
  // takes; a longer reward time needs a longer wait.
  std::ofstream(script) << testing::FirstStartScript("Siti Pelangi") <<
                           "press TombolGarage\n"
                           "wait 0.5\n"
                           "press NextButton\n"
                           "wait 0.5\n"
                           "press BuyButton\n"
                           "# the reward is earned after 15 s of the rewarded ad\n"
                           "wait 16\n"
                           "press AdClose\n"
                           "wait 0.5\n"
                           "press TombolScene\n"
                           "wait 0.5\n"
                           "press TombolPlay\n"
                           "# Escape under the play-load ring does not pause behind it\n"
                           "wait 1\nkey Escape\nwait 0.3\nreport PausePanel\n"
                           "wait 4\n"
                           "# MENU asks first; only its MENU answer leaves\n"
                           "press TombolMenu\n"
                           "waitfor MenuConfirm 5\n"
                           "press TombolConfirmMenu\n"
                           "wait 3\n"
                           "quit\n";
  const std::string bin = std::string(PELANGI_BINARY_DIR) + "/pelangi";
  int rc = 0;
  // The ad setting is a shell assignment in front of the command, so it holds for this run only
  // and leaves the test's own environment alone.
  std::string out = testing::RunCommand("PELANGI_ADS=latency=0.5 " + bin + " --headless --data-dir " +
                            dir.path() + " --log " + logFile + " --script " + script,
                        &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("report PausePanel active=0"), std::string::npos) << out;

  std::string settings = testing::RunCommand(bin + " settings --data-dir " + dir.path() + " list", &rc);
  ASSERT_EQ(rc, 0) << settings;
  // The newline ending each entry makes the value match whole: a stored 30 would not pass for 3.
  // CharacterID 1 is the character reached with one NextButton press.
  for (const char* line : {"Character0\tint\t3\n", "Character1\tint\t3\n", "CharacterID\tint\t1\n",
                           "GameType\tstring\tOffline\n", "Username\tstring\tSiti Pelangi\n"})
    EXPECT_NE(settings.find(line), std::string::npos) << line << " in\n" << settings;

  std::string log = testing::ReadFile(logFile);
  for (const char* said : {"Login Successful", "Komplit", "Showing app open ad.", "Rewarded ad granted",
                           "Rewarded ad full screen content closed.", "Showing interstitial ad."})
    EXPECT_NE(log.find(said), std::string::npos) << said;
  // Offsets of first occurrences give the order. A missing ad line would give npos, the largest
  // offset, and pass here, so this relies on the loop above having found both texts.
  EXPECT_LT(log.find("Komplit"), log.find("Showing app open ad."));
}


// The script's `report NAME` line for an object, from the game's output.
std::vector<std::string> Reports(const std::string& out, const std::string& name) {
  // Lines keep the order of output, so index n is the script's nth report of that name. The match
  // is anchored at the line start and includes the space after the name, so asking for "Login"
  // would not collect "LoginPanel".
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("report " + name + " ", 0) == 0) lines.push_back(line);
  return lines;
}
// A line for a missing object also reads as not active; tests that need the object to be absent
// look for "missing" instead.
bool Active(const std::string& line) { return line.find(" active=1") != std::string::npos; }

// A first start, one screen at a time: the ring, its app-open ad, then the notification question
// over the menu, then the name box, which closes before "Saved" shows.
TEST(GameEndToEnd, FirstStartShowsOneScreenAtATime) {
  testing::TempDir dir;
  const std::string script = dir.path() + "/first.txt";
  // PermissionDialog is reported at 3 s, at 9 s and once the name box is up; LoginPanel while the
  // question is up and again once Sukses shows. The indices below follow this order, so a report
  // added in between shifts them.
  std::ofstream(script) << "wait 3\nreport PermissionDialog\nreport LoadingPanel\n"
                           "wait 6\nreport PermissionDialog\n"
                           "press AdClose\nwaitfor PermissionDialog 10\nreport LoginPanel\n"
                           "press PermissionAllow\nwaitfor LoginPanel 30\nreport PermissionDialog\n"
                           "press NameInputField\ntype Rini Pelangi\npress RegisterDisplayName\n"
                           "waitfor Sukses 30\nreport LoginPanel\npress SuksesOk\nwait 0.5\n"
                           "report PemainID\npress TombolAccount\nwait 0.5\nreport AccountDialog\n"
                           "report buttonDelete\nquit\n";
  const std::string bin = std::string(PELANGI_BINARY_DIR) + "/pelangi";
  int rc = 0;
  const std::string out = testing::RunCommand(
      "PELANGI_ADS=latency=0.5 " + bin + " --headless --data-dir " + dir.path() + " --script " + script, &rc);
  ASSERT_EQ(rc, 0) << out;
  const auto question = Reports(out, "PermissionDialog");
  ASSERT_EQ(question.size(), 3u) << out;
  EXPECT_NE(question[0].find("missing"), std::string::npos) << "asked over the loading ring";
  EXPECT_NE(question[1].find("missing"), std::string::npos) << "asked under the app-open ad";
  EXPECT_NE(question[2].find("missing"), std::string::npos) << "still up over the name box";
  const auto login = Reports(out, "LoginPanel");
  ASSERT_EQ(login.size(), 2u) << out;
  EXPECT_FALSE(Active(login[0])) << "the name box opened beside the question";
  EXPECT_FALSE(Active(login[1])) << "\"Saved\" stacked over the name box";
  // The player id and the reset live in the account dialog, not on the home screen.
  const auto id = Reports(out, "PemainID"), account = Reports(out, "AccountDialog");
  ASSERT_EQ(id.size(), 1u);
  ASSERT_EQ(account.size(), 1u);
  EXPECT_FALSE(Active(id[0])) << "the player id shows on the home screen";
  EXPECT_TRUE(Active(account[0]));
  // There is no size check for this name; at() throws on an empty list, which fails the test
  // instead of reading past the end.
  EXPECT_TRUE(Active(Reports(out, "buttonDelete").at(0)));
}

// Escape and the back key pause the offline town through the real keys, and MENU asks first.
TEST(GameEndToEnd, PauseFromTheKeysAndMenuAsksFirst) {
  testing::TempDir dir;
  const std::string bin = std::string(PELANGI_BINARY_DIR) + "/pelangi";
  int rc = 0;
  // Storing the game type first lets the next run open the Play scene directly as an offline game,
  // without going through the menu.
  testing::RunCommand(bin + " settings --data-dir " + dir.path() + " set-string GameType Offline", &rc);
  ASSERT_EQ(rc, 0);
  const std::string script = dir.path() + "/pause.txt";
  std::ofstream(script) << "waitfor PanelKontrol 20\nwait 2\n"
                           "key Escape\nwait 0.3\nreport PausePanel\nreport tag:Player\n"
                           "keyhold W 1\nreport tag:Player\n"
                           "key Back\nwait 0.3\nreport PausePanel\nkeyhold W 1\nreport tag:Player\n"
                           "press TombolPause\nwait 0.3\nreport PausePanel\npress TombolResume\nwait 0.3\n"
                           "press TombolMenu\nwait 0.2\nreport tag:Player\nwait 1\nreport MenuConfirm\nreport tag:Player\n"
                           "press TombolStay\nwait 0.3\nreport MenuConfirm\nquit\n";
  const std::string out =
      testing::RunCommand(bin + " --headless --scene Play --data-dir " + dir.path() + " --script " + script, &rc);
  ASSERT_EQ(rc, 0) << out;
  // The five student lines are: paused, after holding W for 1 s while paused, after the same hold
  // once resumed, 0.2 s after MENU, and 1 s later.
  const auto panel = Reports(out, "PausePanel"), student = Reports(out, "tag:Player"),
             question = Reports(out, "MenuConfirm");
  ASSERT_EQ(panel.size(), 3u) << out;
  ASSERT_EQ(student.size(), 5u) << out;
  ASSERT_EQ(question.size(), 2u) << out;
  // Escape opens the panel, Back closes it, and TombolPause opens it again.
  EXPECT_TRUE(Active(panel[0]));
  EXPECT_FALSE(Active(panel[1]));
  EXPECT_TRUE(Active(panel[2]));
  // Cuts out the text from " pos=" up to " yaw=", so turning on the spot does not count as moving.
  // Positions are compared as printed text, and a line without " pos=" makes substr throw.
  auto pos = [](const std::string& line) { return line.substr(line.find(" pos="), line.find(" yaw=") - line.find(" pos=")); };
  EXPECT_EQ(pos(student[0]), pos(student[1])) << "the student walked while paused";
  EXPECT_NE(pos(student[1]), pos(student[2])) << "the student did not walk after the pause";
  EXPECT_TRUE(Active(question[0]));
  EXPECT_EQ(pos(student[3]), pos(student[4]));  // the town waits for the answer
  EXPECT_FALSE(Active(question[1]));
}

}  // namespace
}  // namespace pelangi
