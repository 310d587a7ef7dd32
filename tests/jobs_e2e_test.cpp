// The town's jobs in the real game, played by a script through the keys and taps a player uses:
// a passenger from the bus stop to a house and paid, the next job offered, a refuel at the pump;
// then a cancelled job, a skipped offer and a late arrival that pays nothing. `place` moves the
// car between the zones; the last metres are driven with the keys and the car braked to a stop.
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

// Drives up to the bus stop and stops there: the passenger gets in.
const char* kToBusStop =
    "place Mobil_0 44 0.3 2.5 90\nwait 0.5\nkeyhold W 1.6\nkeyhold S 2.5\nwait 1.5\n";

using GameRun = testing::OfflineRun;

GameRun Play(const testing::TempDir& dir, const std::string& body) {
  return testing::PlayOffline(dir, "jobs", std::string(testing::kBoardCarScript) + body);
}

int StoredCoins(const testing::TempDir& dir) {
  int rc = 0;
  const std::string out =
      testing::RunCommand(kBin + " settings --data-dir " + dir.path() + " get Coins", &rc);
  return rc == 0 ? std::atoi(out.c_str()) : 0;  // absent: none earned
}

TEST(JobsEndToEnd, APassengerToAHouseIsPaidThenTheNextJobAndARefuel) {
  testing::TempDir dir;
  const GameRun r =
      Play(dir,
           std::string("report jobTitle\n") + kToBusStop +  // 0: the offer
               "report jobTitle\nreport JobPassenger\n"     // 1, 2: on the way
               // The first destination, Jalan Mawar 12: the street south of the fuel station.
               "place Mobil_0 110 0.3 -77.5 90\nwait 0.5\nkeyhold W 1.6\nkeyhold S 2.5\n"
               "report jobTitle\nreport coinsText\n"  // 3, 4: paid
               "wait 3.5\nreport jobTitle\n"          // 5: the next job
               // Between the pump islands, stopped: the tank fills.
               "place Mobil_0 106 0.3 -32 90\nwait 0.5\nkeyhold W 1.6\nkeyhold S 2.5\n"
               "wait 3\nreport fuelText\nreport RefuelPanel\n");  // 6, 7
  ASSERT_EQ(r.rc, 0) << r.out;
  ASSERT_EQ(r.reports.size(), 8u) << r.out;
  EXPECT_EQ(r.Text(0), "Passenger waiting at the bus stop");
  EXPECT_EQ(r.Text(1), "Take the passenger to Jalan Mawar 12") << r.out;
  EXPECT_NE(r.reports[2].find("state=DriveBike"), std::string::npos) << r.reports[2];  // seated
  std::smatch paid;
  ASSERT_TRUE(std::regex_search(r.out, paid,
                                std::regex("\\[TownJobs\\] Paid (\\d+) coins \\(0 hard impacts")))
      << r.out;
  const int coins = std::stoi(paid[1].str());
  EXPECT_GT(coins, 15);  // the fare, a time bonus and the fuel bonus
  EXPECT_EQ(r.Text(3), "+" + std::to_string(coins) + " coins");
  EXPECT_EQ(r.Text(4), std::to_string(coins));
  EXPECT_EQ(StoredCoins(dir), coins);
  EXPECT_EQ(r.Text(5), "Parcel to fetch at the Pickup");
  // The refuel shown from the stop until the tank is full, then gone.
  const size_t from = r.out.find("[TownJobs] Refuelling from "),
               full = r.out.find("[TownJobs] Tank full");
  EXPECT_TRUE(from != std::string::npos && full != std::string::npos && from < full) << r.out;
  EXPECT_EQ(r.Text(6), "Fuel 100%");
  EXPECT_NE(r.reports[7].find("active=0"), std::string::npos) << r.reports[7];
}

TEST(JobsEndToEnd, ACancelledJobPaysNothingAndALateArrivalNeither) {
  testing::TempDir dir;
  const GameRun r = Play(
      dir,
      std::string(kToBusStop) +
          "report jobTitle\npress TombolCancelJob\nwait 0.2\n"                 // 0
          "report jobTitle\nreport JobPassenger\nwait 3.5\nreport jobTitle\n"  // 1, 2, 3
          // 4: skipped to a passenger, who gets in at once: the car still stands at the bus stop
          "press TombolCancelJob\nwait 0.2\nreport jobTitle\nwait 1.5\n"
          "report jobTitle\nwait 45\nreport jobTimer\n"  // 5, 6: late
          // Jalan Melati 7, on the street north of the school's east side.
          "place Mobil_0 190 0.3 82.5 90\nwait 0.5\nkeyhold W 1.6\nkeyhold S 2.5\n"
          "report jobTitle\nreport coinsText\n");  // 7, 8
  ASSERT_EQ(r.rc, 0) << r.out;
  ASSERT_EQ(r.reports.size(), 9u) << r.out;
  EXPECT_EQ(r.Text(0), "Take the passenger to Jalan Mawar 12");
  EXPECT_EQ(r.Text(1), "Job cancelled");
  EXPECT_NE(r.reports[2].find("missing"), std::string::npos)
      << r.reports[2];  // out of the car, gone
  EXPECT_EQ(r.Text(3), "Parcel to fetch at the Pickup");
  EXPECT_EQ(r.Text(4), "Passenger getting in");
  EXPECT_EQ(r.Text(5), "Take the passenger to Jalan Melati 7") << r.out;
  EXPECT_EQ(r.Text(6), "LATE");
  EXPECT_EQ(r.Text(7), "Late!");
  EXPECT_EQ(r.Text(8), "0");
  EXPECT_NE(r.out.find("[TownJobs] Paid 0 coins"), std::string::npos) << r.out;
  EXPECT_EQ(StoredCoins(dir), 0);
}

// Driven into a pillar of the fuel station's canopy on the way: the bump shows and costs coins.
TEST(JobsEndToEnd, AHardImpactOnTheWayCostsCoins) {
  testing::TempDir dir;
  const GameRun r =
      Play(dir, std::string(kToBusStop) +
                    "place Mobil_0 112 0.3 -10 180\nwait 0.5\nkeyhold W 2.5\nkeyhold S 2\n"
                    "report jobDetail\n"  // 0
                    "place Mobil_0 110 0.3 -77.5 90\nwait 0.5\nkeyhold W 1.6\nkeyhold S 2.5\n"
                    "report jobDetail\n");  // 1
  ASSERT_EQ(r.rc, 0) << r.out;
  ASSERT_EQ(r.reports.size(), 2u) << r.out;
  EXPECT_NE(r.Text(0).find(", 1 bump"), std::string::npos) << r.reports[0];
  std::smatch paid;
  ASSERT_TRUE(std::regex_search(r.out, paid,
                                std::regex("\\[TownJobs\\] Paid (\\d+) coins \\(1 hard impacts")))
      << r.out;
  EXPECT_NE(r.Text(1).find(" - bumps "), std::string::npos) << r.reports[1];
  EXPECT_EQ(StoredCoins(dir), std::stoi(paid[1].str()));
}

}  // namespace
}  // namespace pelangi
