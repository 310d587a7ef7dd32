// The checkpoint race in a room: two copies of the real game and one pelangi-server, headless and
// paced to the wall clock. Ani, the master, stops in the start box and invites the room; Budi
// joins and is put on the grid; Ani closes the entries (GO NOW) and both count down to the same
// moment on the room's clock. Ani drives every ring; Budi passes one and leaves his car, which
// takes him out of the race. The results reach both copies alike, on the race card and in the
// room's chat. Processes are bounded in time and stopped by their own ids.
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

// Half a metre before each ring, facing the way through it (x z yaw).
struct Spot {
  float x, z, yaw;
};
const Spot kRings[] = {{69.5f, 0, 90},    {139.5f, 0, 90},   {160, 44.5f, 0},    {160, 119.5f, 0},
                       {120.5f, 160, 270}, {40.5f, 160, 270}, {-39.5f, 160, 270}, {-80, 115.5f, 180},
                       {-80, 40.5f, 180},  {-80, -39.5f, 180}, {-40.5f, -80, 90}, {39.5f, -80, 90},
                       {80, -40.5f, 0},    {50.5f, 0, 270}};

std::string Through(const std::string& car, const Spot& s) {
  std::ostringstream o;
  o << "place " << car << " " << s.x << " 0.3 " << s.z << " " << s.yaw << "\nwait 0.1\nkeyhold W 0.8\n";
  return o.str();
}

// The "report NAME ..." line's text, the last one printed.
std::string ReportText(const std::string& out, const std::string& name) {
  std::string found;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("report " + name + " ", 0) == 0) found = line;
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
  std::string aniScript =
      "waitfor OpenCreateRoomPanel 30\npress OpenCreateRoomPanel\nwait 0.3\npress RoomNameInput\ntype Balap Kota\n"
      "wait 0.1\npress ButtonCreateRoom\nwaitfor PanelKontrol 30\nwaitfor Pemain_2 60\n" +
      Board(40, 0) +
      "place Mobil_0 22 0.3 0 90\nwait 1.5\npress TombolRaceStart\nwait 0.5\n"
      // GO NOW shows once Budi is in.
      "waitfor TombolRaceStart 30\npress TombolRaceStart\nwait 4.3\n";
  for (const Spot& s : kRings) aniScript += Through("Mobil_0", s);
  aniScript += "waitfor raceResults 30\nreport raceResults\nreport raceTitle\nreport ChatText\nquit\n";
  ASSERT_TRUE(StartGame(ani, "Ani", 0, aniScript));
  ASSERT_TRUE(StartGame(budi, "Budi", 1,
                        "waitfor TombolJointRoom_Balap Kota 60\nwait 2\npress TombolJointRoom_Balap Kota\n"
                        "waitfor PanelKontrol 30\nwaitfor Pemain_1 30\nwait 1\n" +
                            Board(-20, 3) +
                            "waitfor TombolRaceJoin 60\npress TombolRaceJoin\nwait 0.5\nreport Mobil_3\n"
                            "waitfor RaceBadge 60\nwait 4.3\n" +
                            Through("Mobil_3", kRings[0]) +
                            "report raceTitle\npress tombolTurunMotor\n"
                            "waitfor raceResults 60\nreport raceResults\nreport raceTitle\nreport ChatText\n"
                            "quit\n"));
  ASSERT_TRUE(ani.Wait(150)) << ani.Output();
  ASSERT_TRUE(budi.Wait(60)) << budi.Output();
  const std::string a = ani.Output(), b = budi.Output();
  ASSERT_EQ(ani.rc, 0) << a;
  ASSERT_EQ(budi.rc, 0) << b;

  // Budi was put on the grid in the start box, behind Ani.
  EXPECT_NE(b.find("report Mobil_3 active=1 pos=18.00,"), std::string::npos) << b;
  // One start for both: the same moment on the room's clock, counted down from about the same
  // number of seconds.
  const std::string goAni = Match(a, "\\[RaceRoom\\] Race 1 GO at (\\d+) on the room clock");
  ASSERT_FALSE(goAni.empty()) << a;
  EXPECT_EQ(Match(b, "\\[RaceRoom\\] Race 1 GO at (\\d+) on the room clock"), goAni) << b;
  for (const std::string* out : {&a, &b})
    EXPECT_TRUE(std::regex_search(*out, std::regex("\\[TownRace\\] Countdown [345] s"))) << *out;
  EXPECT_NE(b.find("[TownRace] Ring 1/14"), std::string::npos) << b;

  // One result for both: Ani first with her time, Budi out.
  const std::string time = Match(a, "\\[TownRace\\] Finished in ([0-9:.]+)");
  ASSERT_FALSE(time.empty()) << a;
  const std::string results = "Race results: 1st Ani (guest) " + time + ", Budi (guest) out";
  EXPECT_NE(a.find("[RaceRoom] " + results), std::string::npos) << a;
  EXPECT_NE(b.find("[RaceRoom] " + results), std::string::npos) << b;
  EXPECT_EQ(ReportText(a, "raceTitle"), "You're 1st of 2");
  EXPECT_EQ(ReportText(a, "raceResults"), "Winner Ani (guest) " + time);
  EXPECT_EQ(ReportText(b, "raceResults"), "Winner Ani (guest) " + time);
  EXPECT_EQ(ReportText(b, "raceTitle"), "Race over");
  for (const std::string* out : {&a, &b})
    EXPECT_NE(ReportText(*out, "ChatText").find(results), std::string::npos) << ReportText(*out, "ChatText");
}

}  // namespace
}  // namespace pelangi
