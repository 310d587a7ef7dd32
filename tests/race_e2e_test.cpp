// The checkpoint race in the real game, played by a script through the keys and taps a player
// uses: the car stopped in the start box in front of the school, START, the countdown with the
// car held, then each ring driven through with W after `place` has put the car just before it.
// A ring out of turn does nothing but say which one is next; the finish stores the best time
// under "RaceBest" and pays coins; a slower second run keeps the best. Then what ends a race: a
// job in hand (START offers to drop it), CANCEL, and leaving the car.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/offline_play.h"

namespace pelangi {
namespace {

const std::string kBin = std::string(PELANGI_BINARY_DIR) + "/pelangi";

// Spawns a car on the main street, gets in, and stops it in the start box.
const std::string kToStart = std::string(testing::kBoardCarScript) + "place Mobil_0 22 0.3 0 90\nwait 1.5\n";

// Two metres before each ring, facing the way through it (x z yaw).
struct Spot {
  float x, z, yaw;
};
const Spot kRings[] = {{68, 0, 90},     {138, 0, 90},   {160, 43, 0},    {160, 118, 0},  {122, 160, 270},
                       {42, 160, 270},  {-38, 160, 270}, {-80, 117, 180}, {-80, 42, 180}, {-80, -38, 180},
                       {-42, -80, 90},  {38, -80, 90},   {80, -42, 0},    {52, 0, 270}};

std::string Through(const Spot& s) {
  std::ostringstream o;
  o << "place Mobil_0 " << s.x << " 0.3 " << s.z << " " << s.yaw << "\nwait 0.2\nkeyhold W 1.5\n";
  return o.str();
}

using GameRun = testing::OfflineRun;

GameRun Play(const testing::TempDir& dir, const std::string& body) {
  return testing::PlayOffline(dir, "race", kToStart + body);
}

int Stored(const testing::TempDir& dir, const std::string& key) {
  int rc = 0;
  const std::string out = testing::RunCommand(kBin + " settings --data-dir " + dir.path() + " get " + key, &rc);
  return rc == 0 ? std::atoi(out.c_str()) : 0;
}

TEST(RaceEndToEnd, RingsCountOnlyInOrderAndTheBestTimeIsKept) {
  testing::TempDir dir;
  std::string body = "report raceDetail\npress TombolRaceStart\nwait 0.2\n"  // 0: no best yet
                     "report RaceCountdown\nkeyhold W 1\nreport Mobil_0\n"  // 1, 2: held
                     "wait 2.2\n" +
                     Through(kRings[0]) + Through(kRings[2]) +  // the third ring before the second
                     "report raceTitle\nreport raceDetail\n";  // 3, 4
  for (size_t i = 1; i < std::size(kRings); ++i) body += Through(kRings[i]);
  body += "report raceTitle\nreport raceDetail\n";  // 5, 6: the finish
  // Again, from the start box, with a pause on the way: slower, so the best stays.
  body += "place Mobil_0 22 0.3 0 90\nwait 7\nreport raceDetail\npress TombolRaceStart\nwait 3.3\n";  // 7
  for (size_t i = 0; i < std::size(kRings); ++i) body += Through(kRings[i]) + (i == 5 ? "wait 4\n" : "");
  body += "report raceTitle\nreport coinsText\n";  // 8, 9
  const GameRun r = Play(dir, body);
  ASSERT_EQ(r.rc, 0) << r.out;
  ASSERT_EQ(r.reports.size(), 10u) << r.out;
  EXPECT_EQ(r.Text(0), "No best time yet");
  EXPECT_EQ(r.Text(1), "3");
  EXPECT_NE(r.reports[2].find("pos=22.0"), std::string::npos) << "held on its brakes: " << r.reports[2];
  EXPECT_EQ(r.Text(3), "Ring 2/14") << r.out;  // the third ring did not count
  EXPECT_EQ(r.Text(4), "Wrong ring! Ring 2 next");

  std::smatch first;
  ASSERT_TRUE(std::regex_search(r.out, first, std::regex("\\[TownRace\\] Finished in ([0-9:.]+) \\(new best\\), 10 coins")))
      << r.out;
  EXPECT_EQ(r.Text(5), "New best! " + first[1].str());
  const int best = Stored(dir, "RaceBest");
  EXPECT_GT(best, 20000);  // fourteen rings, about 1.7 s apart
  EXPECT_EQ(r.Text(7), "Best " + first[1].str()) << "shown at the start";

  std::smatch second;
  ASSERT_TRUE(std::regex_search(r.out, second, std::regex("\\[TownRace\\] Finished in ([0-9:.]+), 5 coins"))) << r.out;
  EXPECT_EQ(r.Text(8), "Finished! " + second[1].str());
  EXPECT_EQ(Stored(dir, "RaceBest"), best) << "a slower run keeps the best";
  EXPECT_EQ(r.Text(9), "15");
  EXPECT_EQ(Stored(dir, "Coins"), 15);
}

TEST(RaceEndToEnd, AJobInHandCancelAndLeavingTheCarEachEndTheirTurn) {
  testing::TempDir dir;
  const GameRun r = Play(
      dir,
      // A passenger boards at the bus stop; back in the start box START offers to drop the job.
      "place Mobil_0 44 0.3 2.5 90\nwait 0.5\nkeyhold W 1.6\nkeyhold S 2.5\nwait 1.5\n"
      "report jobTitle\nplace Mobil_0 22 0.3 0 90\nwait 1.5\n"                                    // 0
      "press TombolRaceStart\nwait 0.2\nreport raceDetail\nreport RaceCountdown\n"             // 1, 2
      "press TombolRaceStart\nwait 0.2\nreport RaceCountdown\nreport JobPassenger\n"           // 3, 4
      "wait 3.5\n" + Through(kRings[0]) + "press TombolRaceCancel\nwait 0.2\nreport raceTitle\n"  // 5
      // Started again, then out of the car: the race is over.
      "place Mobil_0 22 0.3 0 90\nwait 1.5\npress TombolRaceStart\nwait 3.5\n"
      "press tombolTurunMotor\nwait 0.5\nreport raceTitle\nreport RaceRing_1\n");  // 6, 7
  ASSERT_EQ(r.rc, 0) << r.out;
  ASSERT_EQ(r.reports.size(), 8u) << r.out;
  EXPECT_EQ(r.Text(0), "Take the passenger to Jalan Mawar 12");
  EXPECT_EQ(r.Text(1), "START again drops the job");
  EXPECT_EQ(r.Text(2), "") << "no countdown yet";
  EXPECT_EQ(r.Text(3), "3");
  EXPECT_NE(r.reports[4].find("missing"), std::string::npos) << "the job was dropped: " << r.reports[4];
  EXPECT_EQ(r.Text(5), "Race cancelled");
  EXPECT_EQ(r.Text(6), "You left the vehicle");
  EXPECT_NE(r.reports[7].find("active=0"), std::string::npos) << r.reports[7];
  EXPECT_EQ(Stored(dir, "RaceBest"), 0);
}

}  // namespace
}  // namespace pelangi
