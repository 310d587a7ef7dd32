// Headless game copies playing online through the network lab (scripts/network-lab): each copy
// on a host of its own behind a "4g" link (60 +- 20 ms each way, 1 % loss), the room service on
// a host with a plain link. Two players meet and chat; an owner walks and drives while an
// observer's pose trace shows how closely its copies follow (scripts/pose-error). Skipped,
// saying why, where namespaces cannot be made (no root, no iproute2, vde2 or nftables).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/game_processes.h"

namespace pelangi {
namespace {

using Child = testing::ChildProcess;
using testing::ReportOf;

std::string Lab() { return std::string(PELANGI_SOURCE_DIR) + "/scripts/network-lab"; }

double Field(const std::string& json, const std::string& kind, const std::string& key) {
  const size_t k = json.find("\"" + kind + "\":");
  if (k == std::string::npos) return -1;
  const size_t at = json.find("\"" + key + "\":", k);
  if (at == std::string::npos) return -1;
  return std::atof(json.c_str() + at + key.size() + 3);
}

// A lab of a room service host ("srv", plain link) and players' hosts behind `profile`, torn
// down with the fixture; every process started here is stopped first.
class NetworkLabPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    const std::string why = testing::RunCommand(Lab() + " check", &rc);
    if (rc != 0) {
      std::printf("skipping the network lab: %s\n", why.c_str());
      GTEST_SKIP() << why;
    }
    lab_ = "lp" + std::to_string(getpid() % 100000);
  }
  void TearDown() override {
    for (Child* c : children_) c->Stop();
    if (up_) {
      int rc = 0;
      testing::RunCommand(Lab() + " down " + lab_, &rc);
    }
  }

  // Makes the lab and starts the room service on "srv"; false (with a failure) if either fails.
  bool Up(const std::string& profile, const std::vector<std::string>& players) {
    std::string cmd = Lab() + " up " + lab_ + " " + profile + " srv:none";
    for (auto& p : players) cmd += " " + p;
    int rc = 0;
    const std::string out = testing::RunCommand(cmd, &rc);
    up_ = true;
    if (rc != 0) {
      ADD_FAILURE() << out;
      return false;
    }
    std::string addr = testing::RunCommand(Lab() + " addr " + lab_ + " srv", &rc);
    rooms_ = addr.substr(0, addr.find_first_of(" \n")) + ":27700";
    if (!Start(server_, "srv", "server",
               {testing::Binary("pelangi-server"), "--rooms", rooms_, "--backend", "127.0.0.1:0", "--data-dir",
                tmp_.path() + "/srv", "--allow-guests"}))
      return false;
    if (!server_.WaitForText("room service listening on", 20)) {
      ADD_FAILURE() << server_.Output();
      return false;
    }
    return true;
  }

  bool Start(Child& c, const std::string& host, const std::string& name,
             const std::vector<std::string>& argv, const std::string& env = "") {
    std::vector<std::string> full = {Lab(), "exec", lab_, host, "env"};
    if (!env.empty()) full.push_back(env);
    full.insert(full.end(), argv.begin(), argv.end());
    children_.push_back(&c);
    return c.Start(full, tmp_.path() + "/" + name + ".out");
  }

  // A headless game copy on `host`: online, past the first-start questions, playing `script`.
  bool StartGame(Child& c, const std::string& host, const std::string& name,
                 const std::string& script, const std::string& env = "") {
    const std::string dir = tmp_.path() + "/" + name;
    testing::PreparePlayer(dir, name, 0);
    const std::string path = tmp_.path() + "/" + name + ".txt";
    std::ofstream(path) << script;
    return Start(c, host, name, testing::GameCommand(dir, rooms_, path), env);
  }

  testing::TempDir tmp_;
  std::string lab_, rooms_;
  bool up_ = false;
  Child server_;
  std::vector<Child*> children_;
  std::deque<Child> games_;  // the tests' game copies, kept until TearDown has stopped them
  Child& Game() { return games_.emplace_back(); }
};

TEST_F(NetworkLabPlay, TwoGameCopiesMeetAndChatUnder4g) {
  ASSERT_TRUE(Up("4g", {"ani", "budi"}));
  Child& ani = Game();
  Child& budi = Game();
  ASSERT_TRUE(StartGame(ani, "ani", "Ani",
                        "waitfor OpenCreateRoomPanel 30\npress OpenCreateRoomPanel\nwait 0.3\n"
                        "press RoomNameInput\ntype Kelas Lab\nwait 0.1\npress ButtonCreateRoom\n"
                        "waitfor PanelKontrol 30\nwaitfor Pemain_2 60\nwait 1\nreport Pemain_2\n"
                        "press chatInputField\ntype halo dari Ani\nwait 0.1\npress TombolKirimChat\n"
                        "wait 4\nreport chatList\nquit\n"));
  ASSERT_TRUE(StartGame(budi, "budi", "Budi",
                        "waitfor TombolJointRoom_Kelas Lab 60\nwait 1\npress TombolJointRoom_Kelas Lab\n"
                        "waitfor PanelKontrol 30\nwaitfor Pemain_1 30\nwait 1\nreport Pemain_1\n"
                        "press chatInputField\ntype halo dari Budi\nwait 0.1\npress TombolKirimChat\n"
                        "wait 4\nreport chatList\nquit\n"));
  ASSERT_TRUE(ani.Wait(90)) << ani.Output();
  ASSERT_TRUE(budi.Wait(90)) << budi.Output();
  const std::string a = ani.Output(), b = budi.Output();
  EXPECT_EQ(ani.rc, 0) << a;
  EXPECT_EQ(budi.rc, 0) << b;
  EXPECT_NE(ReportOf(a, "Pemain_2").find("active=1"), std::string::npos) << a;
  EXPECT_NE(ReportOf(b, "Pemain_1").find("active=1"), std::string::npos) << b;
  // Each line reached both players across two 4g links.
  for (const std::string* out : {&a, &b}) {
    const std::string chat = ReportOf(*out, "chatList");
    EXPECT_NE(chat.find("Ani (guest) : </color><color=#ffffff>halo dari Ani"), std::string::npos) << chat;
    EXPECT_NE(chat.find("Budi (guest) : </color><color=#ffffff>halo dari Budi"), std::string::npos) << chat;
  }
}

// The owner walks a street with a corner, then drives a car along it up to about 60 km/h and
// round a bend; the observer's copies of its student and car stay on the owner's track (at the
// copy's own delay) and never snap.
TEST_F(NetworkLabPlay, TheSmoothingErrorStaysWithinItsBoundsUnder4g) {
  ASSERT_TRUE(Up("4g", {"own", "obs"}));
  const std::string ownTrace = tmp_.path() + "/own.trace", obsTrace = tmp_.path() + "/obs.trace";
  Child& owner = Game();
  Child& observer = Game();
  ASSERT_TRUE(StartGame(observer, "obs", "Pengamat",
                        "waitfor TombolJointRoom_LabKelas 60\nwait 1\npress TombolJointRoom_LabKelas\n"
                        "waitfor PanelKontrol 30\nwaitfor Pemain_1 30\nwait 120\nquit\n",
                        "PELANGI_POSE_TRACE=" + obsTrace));
  ASSERT_TRUE(StartGame(owner, "own", "Pemilik",
                        "waitfor OpenCreateRoomPanel 30\npress OpenCreateRoomPanel\nwait 0.3\n"
                        "press RoomNameInput\ntype LabKelas\nwait 0.1\npress ButtonCreateRoom\n"
                        "waitfor PanelKontrol 30\nwaitfor Pemain_2 60\nwait 1\n"
                        // Walking: along the street, a corner, on.
                        "place tag:Player 40 0 0 90\nwait 1\nkeyhold W 2\nkeyhold W+D 1\nkeyhold W 1.5\n"
                        // Driving: east along the town's middle street, a bend, brakes.
                        "place tag:Player 40 0 0 90\nwait 1\npress TombolToggleVehicles\nwait 0.3\n"
                        "press TombolVehicles_0\nwait 1\nplace tag:Player 44.4 0 -1.6 90\nwait 0.5\n"
                        "waitfor tombolNaikMotor 5\npress tombolNaikMotor\nwait 0.5\n"
                        "keyhold W 3.5\nkeyhold D 1.2\nkeyhold W 0.8\nkeyhold S 2\nquit\n",
                        "PELANGI_POSE_TRACE=" + ownTrace));
  ASSERT_TRUE(owner.Wait(120)) << owner.Output();
  ASSERT_EQ(owner.rc, 0) << owner.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the last records on their way
  observer.Stop();
  int rc = 0;
  const std::string json = testing::RunCommand(
      std::string(PELANGI_SOURCE_DIR) + "/scripts/pose-error " + ownTrace + " " + obsTrace + " --json", &rc);
  ASSERT_EQ(rc, 0) << json << observer.Output();
  std::printf("smoothing under 4g: %s\n", json.c_str());
  // Enough of each to judge: seconds of frames while the owner moved.
  EXPECT_GT(Field(json, "walking", "frames"), 120) << json;
  EXPECT_GT(Field(json, "driving", "frames"), 120) << json;
  EXPECT_GT(Field(json, "driving", "speedKmhP50"), 35) << json;
  // A phone network: drawn ahead of its records, a copy is within 1.5 m of where its owner is
  // at the same instant while driving (95 % of frames); a student, who starts, stops and turns
  // at once, within a metre (it is predicted less); neither strays far off the owner's track,
  // and neither ever snaps a metre.
  EXPECT_LT(Field(json, "driving", "nowP95"), 1.5) << json;
  EXPECT_LT(Field(json, "walking", "nowP95"), 1.0) << json;
  EXPECT_LT(Field(json, "walking", "errorP95"), 0.8) << json;
  EXPECT_LT(Field(json, "driving", "errorP95"), 1.5) << json;
  EXPECT_LT(Field(json, "walking", "jumpMax"), 1.0) << json;
  EXPECT_LT(Field(json, "driving", "jumpMax"), 1.0) << json;
}

}  // namespace
}  // namespace pelangi
