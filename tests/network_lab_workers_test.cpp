// The room service past one machine, in the network lab (scripts/network-lab): a Redis directory,
// a lobby and two room workers each on a host of its own, and simulated players on another. One
// worker host dies as a machine does (every process at once, its link down): its players learn
// it from their connection, none is left waiting in silence, the other worker's players keep
// playing without losing a record, and the lobby lists only the rooms that are left. Skipped,
// saying why, where namespaces cannot be made (no root, no iproute2).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "tests/support/fixture.h"

namespace pelangi {
namespace {

std::string Lab() { return std::string(PELANGI_SOURCE_DIR) + "/scripts/network-lab"; }
std::string Bin(const std::string& name) { return std::string(PELANGI_BINARY_DIR) + "/" + name; }

// Waits (bounded) until the file holds the text; false when it never came.
bool WaitForText(const std::string& path, const std::string& text, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (testing::ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(NetworkLabWorkersTest, AWorkerHostKilledTellsItsPlayersAndSparesTheOthers) {
  int rc = 0;
  const std::string why = testing::RunCommand(Lab() + " check", &rc);
  if (rc != 0) {
    std::printf("skipping the network lab: %s\n", why.c_str());
    GTEST_SKIP() << why;
  }
  const std::string lab = "lw" + std::to_string(getpid() % 100000);
  const std::string dir = "/tmp/pelangi-lab-test-" + lab;
  struct Down {
    std::string cmd;
    ~Down() {
      int rc = 0;
      testing::RunCommand(cmd, &rc);
    }
  } down{Lab() + " down " + lab + "; rm -rf " + dir};
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  const std::string up = testing::RunCommand(Lab() + " up " + lab + " none redis lobby wa wb cli", &rc);
  ASSERT_EQ(rc, 0) << up;
  auto addr = [&](const std::string& host) {
    int rc = 0;
    std::string a = testing::RunCommand(Lab() + " addr " + lab + " " + host, &rc);
    EXPECT_EQ(rc, 0) << a;
    return a.substr(0, a.find_first_of(" \n"));
  };
  const std::string redis = addr("redis"), lobby = addr("lobby"), wa = addr("wa"), wb = addr("wb");
  auto inHost = [&](const std::string& host, const std::string& cmd, const std::string& log) {
    // Bounded: everything in the lab also ends with the lab's teardown.
    const std::string line = Lab() + " exec " + lab + " " + host + " timeout 60 " + cmd + " >" +
                             dir + "/" + log + " 2>&1 &";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
  };
  inHost("redis",
         "redis-server --bind " + redis + " --port 6379 --save '' --appendonly no --protected-mode no",
         "redis.log");
  ASSERT_TRUE(WaitForText(dir + "/redis.log", "Ready to accept connections", 10))
      << testing::ReadFile(dir + "/redis.log");
  const std::string directory = " --directory redis://" + redis + ":6379 --allow-guests";
  // The workers first (a silent one leaves the directory, with its rooms, after 2 s), so that
  // the lobby knows both from its start and places the rooms over them.
  for (auto& [host, a] : {std::pair{"wa", wa}, std::pair{"wb", wb}})
    inHost(host,
           Bin("pelangi-server") + " --rooms-only --rooms " + a + ":27701 --heartbeat-expiry 2" +
               directory,
           std::string(host) + ".log");
  for (const char* log : {"wa.log", "wb.log"})
    ASSERT_TRUE(WaitForText(dir + "/" + log, "listening", 10)) << testing::ReadFile(dir + "/" + log);
  const std::string count = Lab() + " exec " + lab + " lobby redis-cli -h " + redis +
                            " scard pelangi:workers > " + dir + "/workers.txt";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (testing::ReadFile(dir + "/workers.txt").rfind("2", 0) != 0 &&
         std::chrono::steady_clock::now() < until) {
    ASSERT_EQ(std::system(count.c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(testing::ReadFile(dir + "/workers.txt").rfind("2", 0), 0u) << "both workers in the directory";
  inHost("lobby", Bin("pelangi-server") + " --lobby-only --rooms " + lobby + ":27700" + directory,
         "lobby.log");
  ASSERT_TRUE(WaitForText(dir + "/lobby.log", "listening", 10)) << testing::ReadFile(dir + "/lobby.log");

  // 48 players in three rooms, placed over both workers; measured for 10 s, the lobby's list
  // read at the end.
  inHost("cli",
         Bin("pelangi-load") + " --server " + lobby +
             ":27700 --clients 48 --seconds 10 --warmup 1 --check-lists",
         "load.out");
  ASSERT_TRUE(WaitForText(dir + "/load.out", "warm-up", 30)) << testing::ReadFile(dir + "/load.out");
  const std::string killed = testing::RunCommand(Lab() + " kill " + lab + " wb", &rc);
  ASSERT_EQ(rc, 0) << killed;
  // The figures' line is whole once its last histogram is closed.
  ASSERT_TRUE(WaitForText(dir + "/load.out", "]}\n", 40)) << testing::ReadFile(dir + "/load.out");

  const std::string out = testing::ReadFile(dir + "/load.out");
  const auto j = nlohmann::json::parse(out.substr(out.rfind('{', out.rfind("\"mix\""))), nullptr, false);
  ASSERT_TRUE(j.is_object()) << out;
  ASSERT_TRUE(j.contains("workers")) << out;
  const auto& workers = j["workers"];
  const std::string a = wa + ":27701", b = wb + ":27701";
  ASSERT_TRUE(workers.contains(a) && workers.contains(b)) << out;
  // The killed host's players: every one told by its connection, none left in silence.
  EXPECT_GT(workers[b]["disconnected"].get<int>(), 0) << out;
  EXPECT_EQ(workers[b]["clients"].get<int>(), 0) << out;
  EXPECT_EQ(workers[b]["silent"].get<int>(), 0) << out;
  // The others: all still in, nothing lost, nobody dropped.
  EXPECT_EQ(workers[a]["clients"].get<int>() + workers[b]["disconnected"].get<int>(), 48) << out;
  EXPECT_EQ(workers[a]["disconnected"].get<int>(), 0) << out;
  EXPECT_EQ(workers[a]["silent"].get<int>(), 0) << out;
  EXPECT_EQ(workers[a]["recordsLost"].get<int>(), 0) << out;
  // The lobby lists the rooms that are left, with their players.
  EXPECT_TRUE(j["listsMatch"].get<bool>()) << out;
}

}  // namespace
}  // namespace pelangi
