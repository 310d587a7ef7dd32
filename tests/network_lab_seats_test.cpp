// The network lab (scripts/network-lab) for the calls that must arrive and the seat that must be
// kept: the room service on a host with a plain link, pelangi-bot students behind bad links. Under
// "poor" every numbered call (chat, dances, cards, liveries, rides) reaches every other student
// once and in order; and a student cut off for 5 s behind a "4g" link gets back into its seat on
// its own while the one watching it sees no leave, no join and no call lost. Skipped, saying why,
// where namespaces cannot be made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/fixture.h"

namespace pelangi {
namespace {

std::string Lab() {
  return std::string(PELANGI_SOURCE_DIR) + "/scripts/network-lab";
}
std::string Bin(const std::string& name) {
  return std::string(PELANGI_BINARY_DIR) + "/" + name;
}

// The number after "key": in a JSON line (-1 when absent), from `from` on.
double Field(const std::string& json, const std::string& key, size_t from = 0) {
  const size_t at = json.find("\"" + key + "\":", from);
  if (at == std::string::npos) return -1;
  return std::atof(json.c_str() + at + key.size() + 3);
}
double KindField(const std::string& json, const std::string& kind, const std::string& key) {
  const size_t at = json.find("\"" + kind + "\":{");
  return at == std::string::npos ? -1 : Field(json, key, at);
}
std::string AuditLine(const std::string& out) {
  const size_t at = out.find("{\"audit\":");
  return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

class NetworkLabTest : public ::testing::Test {
 protected:
  // The lab's hosts (the first runs the room service for `serverSeconds`), or a skip with why.
  void Up(const std::string& hosts, int serverSeconds) {
    int rc = 0;
    const std::string why = testing::RunCommand(Lab() + " check", &rc);
    if (rc != 0) {
      std::printf("skipping the network lab: %s\n", why.c_str());
      GTEST_SKIP() << why;
    }
    lab_ = "ls" + std::to_string(getpid() % 100000);
    const std::string up = testing::RunCommand(Lab() + " up " + lab_ + " " + hosts, &rc);
    ASSERT_EQ(rc, 0) << up;
    const std::string srv = testing::RunCommand(Lab() + " addr " + lab_ + " srv", &rc);
    ASSERT_EQ(rc, 0) << srv;
    rooms_ = srv.substr(0, srv.find_first_of(" \n")) + ":27700";
    const std::string server = Lab() + " exec " + lab_ + " srv timeout " +
                               std::to_string(serverSeconds) + " " + Bin("pelangi-server") +
                               " --rooms " + rooms_ + " --allow-guests >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(server.c_str()), 0);
  }
  void TearDown() override {
    if (lab_.empty()) return;
    int rc = 0;
    testing::RunCommand(Lab() + " down " + lab_, &rc);
  }
  // A pelangi-bot command on a host of the lab.
  std::string Bots(const std::string& host, const std::string& options) const {
    return Lab() + " exec " + lab_ + " " + host + " timeout 90 " + Bin("pelangi-bot") +
           " --rooms " + rooms_ + " --room 'Kelas Lab' " + options;
  }
  std::string lab_, rooms_;
};

TEST_F(NetworkLabTest, EveryCallOnceAndInOrderUnderPoor) {
  ASSERT_NO_FATAL_FAILURE(Up("poor srv:none ha hb", 80));
  if (IsSkipped()) return;
  // Three students behind each of two poor links; their numbered window opens once all six are
  // in, and lasts until 8 s before they leave.
  testing::TempDir tmp;
  const std::string& dir = tmp.path();
  const std::string common =
      " --count 3 --seconds 22 --audit 6 --chat-every 1.5 --expression-every 3 --drive-share 0.7";
  int rc = 0;
  testing::RunCommand("(" + Bots("ha", common + " --name A --seed 1") + " >" + dir + "/a.out 2>" +
                          dir + "/a.err & " + Bots("hb", common + " --name B --seed 2") + " >" +
                          dir + "/b.out 2>" + dir + "/b.err; wait)",
                      &rc);
  const std::string a = AuditLine(testing::ReadFile(dir + "/a.out")),
                    b = AuditLine(testing::ReadFile(dir + "/b.out"));
  ASSERT_FALSE(a.empty()) << testing::ReadFile(dir + "/a.err");
  ASSERT_FALSE(b.empty()) << testing::ReadFile(dir + "/b.err");
  std::printf("%s\n%s\n", a.c_str(), b.c_str());
  for (const std::string* j : {&a, &b}) {
    EXPECT_EQ(Field(*j, "faults"), 0) << *j;
    EXPECT_EQ(Field(*j, "endsMissing"), 0) << *j;
    EXPECT_EQ(Field(*j, "playersLeft"), 0) << *j;
  }
  // Each numbered call reached the five other students: what the two crews got is five times
  // what they sent (rides may add a getting-out after the window).
  for (const char* kind : {"chat", "dance", "card", "livery", "ride"}) {
    const double sent = KindField(a, kind, "sent") + KindField(b, kind, "sent");
    const double got = KindField(a, kind, "received") + KindField(b, kind, "received");
    if (std::string(kind) == "ride")
      EXPECT_GE(got, 5 * sent) << kind;
    else
      EXPECT_EQ(got, 5 * sent) << kind;
  }
  EXPECT_GT(KindField(a, "chat", "sent") + KindField(b, "chat", "sent"), 0);
  EXPECT_GT(KindField(a, "dance", "sent") + KindField(b, "dance", "sent"), 0);
}

TEST_F(NetworkLabTest, KeptSeatAcrossA5sPartition) {
  ASSERT_NO_FATAL_FAILURE(Up("4g srv:none own obs", 80));
  if (IsSkipped()) return;
  testing::TempDir tmp;
  const std::string& dir = tmp.path();
  const std::string common =
      " --count 1 --seconds 20 --audit 2 --chat-every 1.5 --expression-every 3 --drive-share 0.7";
  // The partition starts once both students are in (their "joined" lines), lasts 5 s, and the
  // heal's time and the seat's return are stamped on one clock (the lab's hosts share it).
  const std::string stamp =
      "while IFS= read -r l; do printf '%s %s\\n' \"$(date +%s.%N)\" \"$l\"; done";
  const std::string script =
      "(" + Bots("own", common + " --name Own --verbose") +
      " 2>&1 | grep --line-buffered -e 'audit' -e 'joined' -e 'Back in room' -e 'Disconnected' -e "
      "'dropped' | " +
      stamp + " >" + dir + "/own.log & " + Bots("obs", common + " --name Obs") + " >" + dir +
      "/obs.out 2>" + dir + "/obs.err & " + "for i in $(seq 600); do grep -q joined " + dir +
      "/own.log 2>/dev/null && grep -q joined " + dir +
      "/obs.out 2>/dev/null && break; sleep 0.05; done; sleep 2; " + Lab() + " partition " + lab_ +
      " own >/dev/null; sleep 5; " + Lab() + " heal " + lab_ + " own >/dev/null; date +%s.%N >" +
      dir + "/healed; wait)";
  int rc = 0;
  testing::RunCommand(script, &rc);
  const std::string own = testing::ReadFile(dir + "/own.log");
  const std::string obs = AuditLine(testing::ReadFile(dir + "/obs.out"));
  ASSERT_FALSE(obs.empty()) << testing::ReadFile(dir + "/obs.err");
  const std::string ownAudit = AuditLine(own);
  ASSERT_FALSE(ownAudit.empty()) << own;
  std::printf("%s\n%s\n", ownAudit.c_str(), obs.c_str());
  EXPECT_EQ(Field(ownAudit, "seatsKept"), 1) << own;
  EXPECT_EQ(own.find("Disconnected"), std::string::npos) << own;
  // The one watching: no leave, no join, and every numbered call of the cut-off student once
  // and in order, those it made while cut off included.
  EXPECT_EQ(Field(obs, "playersLeft"), 0) << obs;
  EXPECT_EQ(Field(obs, "playersEntered"), 0) << obs;
  EXPECT_EQ(Field(obs, "faults"), 0) << obs;
  EXPECT_EQ(Field(obs, "endsMissing"), 0) << obs;
  EXPECT_EQ(Field(ownAudit, "faults"), 0) << ownAudit;
  EXPECT_EQ(Field(ownAudit, "endsMissing"), 0) << "its own calls came back to it: " << ownAudit;
  // How soon after the link came back the seat was: reported, not held to a number.
  const size_t back = own.find("Back in room");
  ASSERT_NE(back, std::string::npos) << own;
  const double backAt = std::atof(own.c_str() + own.rfind('\n', back) + 1);
  const double healedAt = std::atof(testing::ReadFile(dir + "/healed").c_str());
  std::printf("back in the seat %.2f s after the link returned\n", backAt - healedAt);
  EXPECT_GT(backAt, healedAt - 0.5) << "back before the link returned?";
}

}  // namespace
}  // namespace pelangi
