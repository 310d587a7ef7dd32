// The real game from the menu into the town, played by a script: turn the walking camera with
// swipes, walk, jump, open and close the panels, and read where things are from `report`.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace pelangi {
namespace {

struct Report {
  bool active = false;
  float x = 0, y = 0, z = 0, yaw = 0;
};
Report Parse(const std::string& line) {
  Report r;
  r.active = line.find(" active=1") != std::string::npos;
  size_t p = line.find(" pos=");
  if (p != std::string::npos) std::sscanf(line.c_str() + p, " pos=%f,%f,%f yaw=%f", &r.x, &r.y, &r.z, &r.yaw);
  return r;
}

TEST(PlayEndToEnd, OfflineWalkAlongTheTurnedCameraJumpAndPanels) {
  testing::TempDir dir;
  const std::string script = dir.path() + "/play.txt";
  std::ofstream s(script);
  // A first start: the app-open ad, the notification question, then a display name.
  s << testing::FirstStartScript("Budi Pelangi") << testing::OfflinePlayScript();
  // Eleven swipes across the right half turn the walking camera about a quarter round.
  for (int i = 0; i < 11; ++i) s << "drag 660 400 1260 400 0.4\nwait 0.1\n";
  s << "wait 2\nreport MainCamera\nreport tag:Player\nkeyhold W 3\nreport tag:Player\n"
       "keyhold Space 0.1\nwait 0.15\nreport tag:Player\nwait 1.5\n"
       "press TombolToggleVehicles\nwait 0.2\nreport vehiclePanel\n"
       "press TombolToggleAnimation\nwait 0.2\nreport vehiclePanel\nreport animationPanel\n"
       "press TombolToggleAnimation\nwait 0.2\nreport animationPanel\n"
       "press TombolToggleCard\nwait 0.2\nreport cardPanel\n"
       "press TombolToggleCard\nwait 0.2\nreport cardPanel\n"
       "report Nowhere\nquit\n";
  s.close();
  const std::string bin = std::string(PELANGI_BINARY_DIR) + "/pelangi";
  int rc = 0;
  const std::string out = testing::RunCommand("PELANGI_ADS=latency=0.5 " + bin + " --headless --data-dir " +
                                     dir.path() + " --script " + script,
                                 &rc);
  ASSERT_EQ(rc, 0) << out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("report ", 0) == 0) lines.push_back(l);
  ASSERT_EQ(lines.size(), 11u) << out;

  const Report cam = Parse(lines[0]), start = Parse(lines[1]), walked = Parse(lines[2]),
               jumped = Parse(lines[3]);
  EXPECT_GT(cam.yaw, 70.f) << lines[0];
  EXPECT_LT(cam.yaw, 110.f) << lines[0];
  const float dx = walked.x - start.x, dz = walked.z - start.z;
  EXPECT_GT(std::hypot(dx, dz), 9.f) << lines[1] << "\n" << lines[2];
  const float heading = std::atan2(dx, dz) * 57.29578f;  // yaw of the walk, degrees
  EXPECT_NEAR(heading, cam.yaw, 12.f) << lines[2];
  EXPECT_GT(jumped.y, walked.y + 0.2f) << lines[3];
  EXPECT_NE(lines[3].find(" state=Jump"), std::string::npos) << lines[3];

  const bool want[] = {true, false, true, false, true, false};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Parse(lines[size_t(4 + i)]).active, want[i]) << lines[size_t(4 + i)];
  EXPECT_EQ(lines[10], "report Nowhere missing");
}

}  // namespace
}  // namespace pelangi
