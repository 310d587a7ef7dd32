// The network lab (scripts/network-lab): hosts in network namespaces on one switch, a link with a
// phone network's delay. The room service runs on a host with a plain link and simulated players
// on one behind a "4g" link: they all get in, and every record takes the link's delay twice on
// its way from one player through the server to another. Skipped, saying why, where namespaces
// cannot be made (no root, no iproute2).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/fixture.h"

namespace pelangi {
namespace {

std::string Lab() { return std::string(PELANGI_SOURCE_DIR) + "/scripts/network-lab"; }
std::string Bin(const std::string& name) { return std::string(PELANGI_BINARY_DIR) + "/" + name; }

double Field(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::atof(json.c_str() + at + key.size() + 3);
}

TEST(NetworkLabTest, PlayersBehindA4gLinkMeetTheRoomServiceWithItsDelay) {
  int rc = 0;
  const std::string why = testing::RunCommand(Lab() + " check", &rc);
  if (rc != 0) {
    std::printf("skipping the network lab: %s\n", why.c_str());
    GTEST_SKIP() << why;
  }
  const std::string lab = "lt" + std::to_string(getpid() % 100000);
  struct Down {
    std::string cmd;
    ~Down() {
      int rc = 0;
      testing::RunCommand(cmd, &rc);
    }
  } down{Lab() + " down " + lab};
  const std::string up = testing::RunCommand(Lab() + " up " + lab + " 4g srv:none cli", &rc);
  ASSERT_EQ(rc, 0) << up;
  const std::string srv = testing::RunCommand(Lab() + " addr " + lab + " srv", &rc);
  ASSERT_EQ(rc, 0) << srv;
  const std::string host = srv.substr(0, srv.find_first_of(" \n"));

  // The room service for 25 s on the server's host; 16 players for 6 s from the other.
  const std::string server = Lab() + " exec " + lab + " srv timeout 25 " + Bin("pelangi-server") +
                             " --rooms " + host + ":27700 --allow-guests >/dev/null 2>&1 &";
  ASSERT_EQ(std::system(server.c_str()), 0);
  const std::string out = testing::RunCommand(Lab() + " exec " + lab + " cli timeout 20 " +
                                                  Bin("pelangi-load") + " --server " + host +
                                                  ":27700 --clients 16 --seconds 6 --warmup 2",
                                              &rc);
  ASSERT_EQ(rc, 0) << out;
  const std::string json = out.substr(out.rfind('{', out.rfind("\"mix\"")));
  EXPECT_EQ(Field(json, "connected"), 16) << json;
  EXPECT_EQ(Field(json, "inRoom"), 16) << json;
  EXPECT_EQ(Field(json, "errors"), 0) << json;
  // 60 +- 20 ms each way on the players' link, crossed going up and coming down: on loopback the
  // same relay takes a fraction of a millisecond.
  EXPECT_GT(Field(json, "latencyMsP50"), 80) << json;
}

}  // namespace
}  // namespace pelangi
