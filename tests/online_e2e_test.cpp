// Three copies of the real game and one pelangi-server, as three players on one machine would
// meet: headless, paced to the wall clock (--realtime), each with its own data folder and a
// script. Ani makes a room, Budi joins it, each reports the other's student where it stands;
// both chat; Budi spawns a car and boards it and Ani sees that student seated; Citra joins late
// and finds the room's earlier calls replayed in order (the lines, Budi seated); Citra's line
// reaches all three. Processes are bounded in time and stopped by their own ids.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tests/support/game_processes.h"

namespace pelangi {
namespace {

using Child = testing::ChildProcess;
using testing::ReportOf;

glm::vec3 PosOf(const std::string& report) {
  glm::vec3 p(0.f);
  if (size_t at = report.find(" pos="); at != std::string::npos)
    std::sscanf(report.c_str() + at, " pos=%f,%f,%f", &p.x, &p.y, &p.z);
  return p;
}

class OnlineEndToEnd : public testing::GameProcessesTest {};

TEST_F(OnlineEndToEnd, ThreePlayersMeetSeeEachOtherRideAndChat) {
  Child server;
  ASSERT_TRUE(StartServer(server));

  // Ani makes the room and waits for Budi's student, then for Budi to be seated.
  Child ani, budi, citra;
  ASSERT_TRUE(StartGame(ani, "Ani", 0,
                        "waitfor OpenCreateRoomPanel 30\npress OpenCreateRoomPanel\nwait 0.3\n"
                        "press RoomNameInput\ntype Kelas 7B\nwait 0.1\npress ButtonCreateRoom\n"
                        "waitfor PanelKontrol 30\nwaitfor Pemain_2 60\nwait 2\nreport Pemain_2\n"
                        "press chatInputField\ntype halo dari Ani\nwait 0.1\npress TombolKirimChat\n"
                        "waitfor Pemain_3 120\nwait 4\nreport Pemain_2\nreport chatList\nquit\n"));
  // Budi joins (once the room's first list updates have settled: every update rebuilds the rows,
  // and a tap across a rebuild is lost), reports Ani's student and his own, says hello, then
  // spawns a car and boards it (stepping east into its door zone with D: the walking camera
  // still looks north).
  ASSERT_TRUE(StartGame(budi, "Budi", 1,
                        "waitfor TombolJointRoom_Kelas 7B 60\nwait 2\npress TombolJointRoom_Kelas 7B\n"
                        "waitfor PanelKontrol 30\nwaitfor Pemain_1 30\nwait 2\nreport Pemain_1\n"
                        "report tag:Player\nwait 4\n"
                        "press chatInputField\ntype halo dari Budi\nwait 0.1\npress TombolKirimChat\n"
                        "wait 1\nplace tag:Player 40 0 0 90\nwait 0.5\npress TombolToggleVehicles\n"
                        "wait 0.3\npress TombolVehicles_0\nwait 1\nplace tag:Player 42.6 0 -1.6 90\n"
                        "wait 0.3\nkeyhold D 0.6\nwaitfor tombolNaikMotor 5\npress tombolNaikMotor\n"
                        "wait 3\nreport Pemain_2\nreport seated\n"
                        "waitfor Pemain_3 120\nwait 4\nreport chatList\nquit\n"));
  ASSERT_TRUE(budi.WaitForText("report seated", 120)) << budi.Output() << ani.Output();

  // Citra comes late: the room's calls so far are replayed to her in order.
  ASSERT_TRUE(StartGame(citra, "Citra", 2,
                        "waitfor TombolJointRoom_Kelas 7B 60\nwait 2\npress TombolJointRoom_Kelas 7B\n"
                        "waitfor PanelKontrol 30\nwaitfor Pemain_2 30\nwait 3\nreport Pemain_2\n"
                        "report chatList\npress chatInputField\ntype halo dari Citra\nwait 0.1\n"
                        "press TombolKirimChat\nwait 3\nreport chatList\nquit\n"));
  ASSERT_TRUE(citra.Wait(150)) << citra.Output();
  ASSERT_TRUE(ani.Wait(60)) << ani.Output();
  ASSERT_TRUE(budi.Wait(60)) << budi.Output();
  const std::string a = ani.Output(), b = budi.Output(), c = citra.Output();
  EXPECT_EQ(ani.rc, 0) << a;
  EXPECT_EQ(budi.rc, 0) << b;
  EXPECT_EQ(citra.rc, 0) << c;

  // Each saw the other's student where it stood (the first reports, before the drive).
  {
    std::istringstream in(b);
    std::string line, budiSeesAni, budiHimself;
    while (std::getline(in, line)) {
      if (budiSeesAni.empty() && line.rfind("report Pemain_1 ", 0) == 0) budiSeesAni = line;
      if (budiHimself.empty() && line.rfind("report tag:Player ", 0) == 0) budiHimself = line;
    }
    ASSERT_FALSE(budiSeesAni.empty()) << b;
    EXPECT_NE(budiSeesAni.find("active=1"), std::string::npos) << budiSeesAni;
    std::istringstream ain(a);
    std::string aniSeesBudi;
    while (std::getline(ain, line))
      if (aniSeesBudi.empty() && line.rfind("report Pemain_2 ", 0) == 0) aniSeesBudi = line;
    ASSERT_FALSE(aniSeesBudi.empty()) << a;
    EXPECT_LT(glm::distance(PosOf(aniSeesBudi), PosOf(budiHimself)), 1.5f)
        << aniSeesBudi << "\n" << budiHimself;
  }
  // Budi seated, as Ani and the late Citra see him.
  EXPECT_NE(ReportOf(b, "Pemain_2").find("state=DriveBike"), std::string::npos) << b;
  EXPECT_NE(ReportOf(a, "Pemain_2").find("state=DriveBike"), std::string::npos) << a;
  EXPECT_NE(ReportOf(c, "Pemain_2").find("state=DriveBike"), std::string::npos) << c;

  // The history: Ani's and Budi's lines in order for Citra, and Citra's line for all three.
  const std::string aniLine = "Ani (guest) : </color><color=#ffffff>halo dari Ani";
  const std::string budiLine = "Budi (guest) : </color><color=#ffffff>halo dari Budi";
  const std::string citraLine = "Citra (guest) : </color><color=#ffffff>halo dari Citra";
  const std::string late = ReportOf(c, "chatList");
  ASSERT_NE(late.find(aniLine), std::string::npos) << late;
  ASSERT_NE(late.find(budiLine), std::string::npos) << late;
  EXPECT_LT(late.find(aniLine), late.find(budiLine));
  for (const std::string* out : {&a, &b, &c})
    EXPECT_NE(ReportOf(*out, "chatList").find(citraLine), std::string::npos) << *out;
}

// pelangi-bot: three students in one process, each with its own connection, make a room and play
// in it; a game copy joins and finds all three there, walking, and their chat lines. SIGTERM makes
// the bot leave cleanly.
TEST_F(OnlineEndToEnd, BotStudentsKeepARoomLively) {
  Child server;
  ASSERT_TRUE(StartServer(server));
  Child bot;
  ASSERT_TRUE(bot.Start({Bin("pelangi-bot"), "--rooms", rooms_, "--room", "Taman Bot", "--count",
                         "3", "--chat-every", "2", "--drive-share", "0"},
                        tmp_.path() + "/bot.out"));
  ASSERT_TRUE(bot.WaitForText("Bot 3 joined room 'Taman Bot' as actor 3", 60)) << bot.Output();

  Child ani;
  ASSERT_TRUE(StartGame(ani, "Ani", 0,
                        "waitfor TombolJointRoom_Taman Bot 60\npress TombolJointRoom_Taman Bot\n"
                        "waitfor PanelKontrol 30\nwaitfor Pemain_1 30\nwaitfor Pemain_2 30\n"
                        "waitfor Pemain_3 30\nwait 1\nreport Pemain_1\nwait 3\nreport Pemain_1\n"
                        "report Pemain_2\nreport Pemain_3\nreport chatList\nquit\n"));
  ASSERT_TRUE(ani.Wait(120)) << ani.Output() << bot.Output();
  const std::string out = ani.Output();
  std::string first;
  {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("report Pemain_1 ", 0) == 0) {
        first = line;
        break;
      }
  }
  for (const char* student : {"Pemain_1", "Pemain_2", "Pemain_3"})
    EXPECT_NE(ReportOf(out, student).find("active=1"), std::string::npos) << student << "\n" << out;
  // Walking the streets: Bot 1 has moved on between the two reports.
  EXPECT_GT(glm::length(PosOf(ReportOf(out, "Pemain_1")) - PosOf(first)), 2.f) << out;
  const std::string chat = ReportOf(out, "chatList");
  EXPECT_NE(chat.find("Bot 1 (guest) : "), std::string::npos) << chat;
  EXPECT_NE(chat.find("Bot 3 (guest) : "), std::string::npos) << chat;

  bot.Stop();
  EXPECT_EQ(bot.rc, 0) << bot.Output();
  EXPECT_NE(bot.Output().find("pelangi-bot: left room 'Taman Bot'"), std::string::npos)
      << bot.Output();
}

// What a maintainer gets for bad arguments, a service that is not there and a refused join.
TEST_F(OnlineEndToEnd, BotSaysWhyItCannotPlay) {
  const std::string nowhere = "127.0.0.1:" + std::to_string(testing::FreeLoopbackPort());
  struct Case {
    std::string args;
    int rc;
    std::string says;
  };
  const Case cases[] = {
      {"--room X --count 3", 2, "--rooms HOST:PORT is needed"},
      {"--rooms nowhere --room X --count 3", 2, "--rooms wants HOST:PORT"},
      {"--rooms " + nowhere + " --room X --count 17", 2, "--count wants a whole number from 1 to 16"},
      {"--rooms " + nowhere + " --room X --count 2 --frobnicate", 2, "unknown option --frobnicate"},
      {"--rooms " + nowhere + " --room X --count 2", 1, "cannot reach the room service at " + nowhere},
  };
  for (const Case& c : cases) {
    int rc = 0;
    const std::string out = testing::RunCommand(Bin("pelangi-bot") + " " + c.args, &rc);
    EXPECT_EQ(rc, c.rc) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
  }

  // A protected room refuses a student with the wrong password.
  Child server;
  ASSERT_TRUE(StartServer(server));
  Child owner;
  ASSERT_TRUE(owner.Start({Bin("pelangi-bot"), "--rooms", rooms_, "--room", "Rahasia", "--count",
                           "1", "--password", "abc123"},
                          tmp_.path() + "/owner.out"));
  ASSERT_TRUE(owner.WaitForText("joined room 'Rahasia'", 60)) << owner.Output();
  int rc = 0;
  const std::string out = testing::RunCommand(Bin("pelangi-bot") + " --rooms " + rooms_ +
                                                  " --room Rahasia --count 1 --password zzz999",
                                              &rc);
  EXPECT_EQ(rc, 1) << out;
  EXPECT_NE(out.find("wrong password for room 'Rahasia'"), std::string::npos) << out;
}

}  // namespace
}  // namespace pelangi
