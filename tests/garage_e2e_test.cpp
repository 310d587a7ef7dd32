// The real game, headless on simulated time: the pickup picked in the garage, a front bumper
// unlocked for it through the rewarded ad and fitted, is on the pickup spawned in town.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/fixture.h"

namespace pelangi {
namespace {

// The same part is followed through two scenes. In the garage it is previewed, unlocked and fitted
// to vehicle 1; in town that vehicle is spawned and its parts are reported. The stored settings
// and the log then confirm the steps in between.
TEST(GarageEndToEnd, FrontBumperUnlockedInTheGarageIsOnThePickupInTown) {
  testing::TempDir dir;
  const std::string script = dir.path() + "/garage.txt";
  const std::string logFile = dir.path() + "/game.log";
  // The script is joined from shared pieces: the first start, the garage steps written here, the
  // way into offline play, then the town steps. The 16 s wait outlasts the 15 s the reward takes,
  // so closing the ad comes after it is earned.
  std::ofstream(script) << testing::FirstStartScript("Sari Pelangi")
                        << "press TombolGarage\nwait 0.5\n"
                           "press TombolOpenGarage\nwait 1\n"
                           "press TombolShowroomVehicle_1\nwait 0.5\n"
                           "press ShowOnly_FrontBumper\nwait 0.5\n"
                           "press TryVariant_FrontBumper_2\nwait 0.5\n"
                           "press WatchAdToUnlock_FrontBumper_2\n"
                           "# the reward is earned after 15 s of the rewarded ad\n"
                           "wait 16\n"
                           "press AdClose\nwait 0.5\n"
                           "report RemoveVariant_FrontBumper_2\n"
                           "press TombolCloseGarage\nwait 0.5\n"
                           "press TombolHome\nwait 0.5\n"
                        << testing::OfflinePlayScript()
                        << "press TombolToggleVehicles\nwait 0.3\npress TombolVehicles_1\nwait 1\n"
                           "report Mobil_1\n"
                           "report FrontBumper_2\n"
                           "report FrontBumper_1\n"
                           "quit\n";
  const std::string bin = std::string(PELANGI_BINARY_DIR) + "/pelangi";
  int rc = 0;
  std::string out = testing::RunCommand("PELANGI_ADS=latency=0.5 " + bin + " --headless --data-dir " + dir.path() +
                                            " --log " + logFile + " --script " + script,
                                        &rc);
  ASSERT_EQ(rc, 0) << out;
  // This report is made while the garage is still open; the three that follow come from the town.
  EXPECT_NE(out.find("report RemoveVariant_FrontBumper_2 active=1"), std::string::npos) << "fitted\n" << out;
  EXPECT_NE(out.find("report Mobil_1 active=1"), std::string::npos) << "spawned in town\n" << out;
  EXPECT_NE(out.find("report FrontBumper_2 active=1"), std::string::npos) << out;
  // The value is active=0, not missing: bumper 1 is present on the pickup but switched off, so
  // fitting a variant shows one and hides the other.
  EXPECT_NE(out.find("report FrontBumper_1 active=0"), std::string::npos) << out;

  std::string settings = testing::RunCommand(bin + " settings --data-dir " + dir.path() + " list", &rc);
  ASSERT_EQ(rc, 0) << settings;
  EXPECT_NE(settings.find("VehicleID\tint\t1\n"), std::string::npos) << "the picked pickup\n" << settings;
  // The first number is the variant and the last is the vehicle: FrontBumper_v2_1 is bumper 2
  // unlocked for vehicle 1. The selection key ends in the vehicle too, and its value 2 is the
  // variant fitted.
  EXPECT_NE(settings.find("FrontBumper_v2_1\tint\t3\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("FrontBumper_Selected_1\tint\t2\n"), std::string::npos) << settings;

  std::string log = testing::ReadFile(logFile);
  // The preview and the unlock leave no report of their own in the script, so the log is where
  // they are checked.
  for (const char* said : {"[TryVariant] Preview FrontBumper_2", "[UnlockVariant] Unlocked FrontBumper_2"})
    EXPECT_NE(log.find(said), std::string::npos) << said;
}

}  // namespace
}  // namespace pelangi
