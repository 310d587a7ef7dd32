// The real game, headless on simulated time: a dance unlocked in the showroom through the
// rewarded ad is offered in town and played.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/fixture.h"

namespace pelangi {
namespace {

// Three separate outputs back up one scripted session: the report lines the game prints, the
// settings a second process lists from the same data directory once the game has exited, and the
// log file. The unlock is therefore checked as stored on disk, not just as held in the memory of
// the running game.
TEST(ExpressionsEndToEnd, UnlockDanceTwoInTheShowroomAndDanceItInTown) {
  testing::TempDir dir;
  const std::string script = dir.path() + "/dance.txt";
  const std::string logFile = dir.path() + "/game.log";
  // The stream is an unnamed temporary, destroyed at the end of this statement. The script is thus
  // flushed and closed before the game is started to read it; a named stream could still hold text
  // in its buffer.
  std::ofstream(script) << testing::FirstStartScript("Dewi Pelangi") <<
                           "press TombolGarage\n"
                           "wait 0.5\n"
                           "press TombolDances\n"
                           "wait 0.5\n"
                           "press TryVariant_Animation_2\n"
                           "wait 0.5\n"
                           "press WatchAdToUnlock_Animation_2\n"
                           "# the reward is earned after 15 s of the rewarded ad\n"
                           "wait 16\n"
                           "press AdClose\n"
                           "wait 0.5\n"
                           "report RemoveVariant_Animation_2\n"
                           "press TombolCloseTabs_0\n"
                           "press TombolScene\n"
                           "wait 0.5\n"
                           "press TombolPlay\n"
                           "wait 5\n"
                           "press TombolToggleAnimation\n"
                           "wait 0.5\n"
                           "report PlayDancing_1\n"
                           "press PlayDancing_2\n"
                           "wait 0.5\n"
                           "report tag:Player\n"
                           "quit\n";
  const std::string bin = std::string(PELANGI_BINARY_DIR) + "/pelangi";
  int rc = 0;
  std::string out = testing::RunCommand("PELANGI_ADS=latency=0.5 " + bin + " --headless --data-dir " +
                               dir.path() + " --log " + logFile + " --script " + script,
                           &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("report RemoveVariant_Animation_2 active=1"), std::string::npos) << out;
  // Dance 1 was never unlocked, so the town panel has no button for it, while the press of
  // PlayDancing_2 needs its button to be there.
  EXPECT_NE(out.find("report PlayDancing_1 missing"), std::string::npos) << "only owned dances\n" << out;
  EXPECT_NE(out.find("state=Dance 2"), std::string::npos) << out;

  std::string settings = testing::RunCommand(bin + " settings --data-dir " + dir.path() + " list", &rc);
  ASSERT_EQ(rc, 0) << settings;
  // The tabs and the line break pin whole fields: without the final break, a value of 30 would
  // match too.
  EXPECT_NE(settings.find("Animation_v2\tint\t3\n"), std::string::npos) << settings;
  // The tab after the key matters here as well, since a bare Animation_v1 would also be found in a
  // key such as Animation_v12.
  EXPECT_EQ(settings.find("Animation_v1\t"), std::string::npos) << settings;

  std::string log = testing::ReadFile(logFile);
  for (const char* said : {"[TryVariant] Preview Dance 2",
                           "[UnlockVariant] Unlocked Dance 2", "[PlayScene] Play anim 2"})
    EXPECT_NE(log.find(said), std::string::npos) << said;
}

}  // namespace
}  // namespace pelangi
