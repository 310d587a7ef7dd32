// The checkpoint race in a room: two copies of the real game and one pelangi-server, headless and
// paced to the wall clock. Ani, the master, stops in the start box and invites the room; Budi
// joins and is put on the grid; Ani closes the entries (GO NOW) and both count down to the same
// moment on the room's clock. Both drive through the first ring; Ani, as the master, ends the
// race, and its results reach both copies alike, on the race card and in the room's chat. (The
// cars are driven, not placed: the room's shared car may carry the same name as either.)
// Processes are bounded in time and stopped by their own ids.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "tests/support/game_processes.h"

namespace pelangi {
namespace {

// A car of the line-up spawned beside the student standing on the main street at x, boarded.
std::string Board(int x, int vehicle) {
  std::ostringstream o;
  o << "place tag:Player " << x << " 0 0 90\nwait 0.5\npress TombolToggleVehicles\nwait 0.3\npress TombolVehicles_"
    << vehicle << "\nwait 1\nplace tag:Player " << x + 2.6 << " 0 -1.6 90\nwait 0.3\nkeyhold D 0.6\n"
    << "waitfor tombolNaikMotor 5\npress tombolNaikMotor\nwait 1\n";
  return o.str();
}

// The "report NAME ..." line's text, the last one printed.
std::string ReportText(const std::string& out, const std::string& name) {
  const std::string found = testing::ReportOf(out, name);
  std::smatch m;
  return std::regex_search(found, m, std::regex("text=\"(.*)\"$")) ? m[1].str() : "";
}

std::string Match(const std::string& out, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(out, m, std::regex(pattern)) ? m[1].str() : "";
}

class RaceOnline : public testing::GameProcessesTest {};

TEST_F(RaceOnline, TwoCopiesCountDownTogetherAndSeeTheSameResults) {
  testing::ChildProcess server, ani, budi;
  ASSERT_TRUE(StartServer(server));
  // Ani's car comes out in the start box; she invites, closes the entries once Budi is in, drives
  // through the first ring and, as the master, ends the race.
  ASSERT_TRUE(StartGame(ani, "Ani", 0,
                        "waitfor OpenCreateRoomPanel 30\npress OpenCreateRoomPanel\nwait 0.3\npress RoomNameInput\n"
                        "type Balap Kota\nwait 0.1\npress ButtonCreateRoom\nwaitfor PanelKontrol 30\n"
                        "waitfor Pemain_2 60\n" +
                            Board(20, 0) +
                            "wait 1\npress TombolRaceStart\nwait 0.5\nwaitfor TombolRaceStart 30\n"
                            "press TombolRaceStart\nwait 4.3\nkeyhold W 6\nreport raceTitle\n"
                            "press TombolRaceCancel\nwaitfor raceResults 30\nreport raceResults\nreport raceTitle\n"
                            "report ChatText\nquit\n"));
  // Budi joins from across town: JOIN puts his car on the grid; he drives off at GO.
  ASSERT_TRUE(StartGame(budi, "Budi", 1,
                        "waitfor TombolJointRoom_Balap Kota 60\nwait 2\npress TombolJointRoom_Balap Kota\n"
                        "waitfor PanelKontrol 30\nwaitfor Pemain_1 30\nwait 1\n" +
                            Board(-20, 3) +
                            "waitfor TombolRaceJoin 60\npress TombolRaceJoin\n"
                            "waitfor RaceBadge 60\nwait 4.3\nkeyhold W 6\nreport raceTitle\n"
                            "waitfor raceResults 60\nreport raceResults\nreport raceTitle\nreport ChatText\nquit\n"));
  ASSERT_TRUE(ani.Wait(120)) << ani.Output();
  ASSERT_TRUE(budi.Wait(60)) << budi.Output();
  const std::string a = ani.Output(), b = budi.Output();
  ASSERT_EQ(ani.rc, 0) << a;
  ASSERT_EQ(budi.rc, 0) << b;
  EXPECT_NE(b.find("[RaceRoom] On the grid, place 2"), std::string::npos) << b;

  // One start for both: the same moment on the room's clock, counted down from about the same
  // number of seconds; each then drove through the first ring.
  const std::string goAni = Match(a, "\\[RaceRoom\\] Race 1 GO at (\\d+) on the room clock");
  ASSERT_FALSE(goAni.empty()) << a;
  EXPECT_EQ(Match(b, "\\[RaceRoom\\] Race 1 GO at (\\d+) on the room clock"), goAni) << b;
  for (const std::string* out : {&a, &b}) {
    EXPECT_TRUE(std::regex_search(*out, std::regex("\\[TownRace\\] Countdown [345] s"))) << *out;
    EXPECT_NE(out->find("[TownRace] Ring 1/14"), std::string::npos) << *out;
  }

  // One result for both, the master's: both placed by the rings they passed (the sports car may
  // be through the second ring as well).
  const std::string results = Match(a, "\\[RaceRoom\\] (Race results: [^\n]*)");
  ASSERT_FALSE(results.empty()) << a;
  EXPECT_TRUE(std::regex_match(results, std::regex("Race results: 1st (Ani|Budi) \\(guest\\) \\d+ rings?, "
                                                   "2nd (Ani|Budi) \\(guest\\) \\d+ rings?")))
      << results;
  EXPECT_NE(a.find("[RaceRoom] Race 1 ends: the master ended it"), std::string::npos) << a;
  EXPECT_NE(b.find("[RaceRoom] " + results), std::string::npos) << b;
  for (const std::string* out : {&a, &b}) {
    EXPECT_EQ(ReportText(*out, "raceTitle"), "Race over");
    EXPECT_EQ(ReportText(*out, "raceResults"), "Nobody finished");
    EXPECT_NE(ReportText(*out, "ChatText").find(results), std::string::npos) << ReportText(*out, "ChatText");
  }
}

}  // namespace
}  // namespace pelangi
