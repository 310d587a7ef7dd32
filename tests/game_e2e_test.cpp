// The real game, driven by a script as a person would play it, headless on simulated time.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/fixture.h"

namespace pelangi {
namespace {

// The unlock, the offline game and the return to the menu happen in one process, and a second
// process then lists what was saved. Both get the same temporary data directory, so the run starts
// with no earlier progress and leaves its result where the second can read it.
TEST(GameEndToEnd, UnlockACharacterPlayOfflineAndComeBack) {
  testing::TempDir dir;
  const std::string script = dir.path() + "/play.txt";
  const std::string logFile = dir.path() + "/game.log";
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
                           "wait 5\n"
                           "press TombolMenu\n"
                           "wait 3\n"
                           "quit\n";
  const std::string bin = std::string(PELANGI_BINARY_DIR) + "/pelangi";
  int rc = 0;
  // The variable in front of the command applies to this one process; the settings command below
  // runs without it.
  std::string out = testing::RunCommand("PELANGI_ADS=latency=0.5 " + bin + " --headless --data-dir " +
                            dir.path() + " --log " + logFile + " --script " + script,
                        &rc);
  // A failed run stops the test here, as the settings and the log would only produce misleading
  // follow-up errors.
  ASSERT_EQ(rc, 0) << out;

  std::string settings = testing::RunCommand(bin + " settings --data-dir " + dir.path() + " list", &rc);
  ASSERT_EQ(rc, 0) << settings;
  // The script presses NextButton once, moving from character 0 to 1, so 1 is both unlocked and
  // selected while 0 stays unlocked.
  for (const char* line : {"Character0\tint\t3\n", "Character1\tint\t3\n", "CharacterID\tint\t1\n",
                           "GameType\tstring\tOffline\n", "Username\tstring\tSiti Pelangi\n"})
    EXPECT_NE(settings.find(line), std::string::npos) << line << " in\n" << settings;

  std::string log = testing::ReadFile(logFile);
  for (const char* said : {"Login Successful", "Komplit", "Showing app open ad.", "Rewarded ad granted",
                           "Rewarded ad full screen content closed.", "Showing interstitial ad."})
    EXPECT_NE(log.find(said), std::string::npos) << said;
  // This compares first occurrences. It depends on the loop above having found both texts: a
  // missing ad line gives npos, the largest value, and would pass here unnoticed.
  EXPECT_LT(log.find("Komplit"), log.find("Showing app open ad."));
}

}  // namespace
}  // namespace pelangi
