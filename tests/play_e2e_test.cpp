// The real game from the menu into the town, played by a script: turn the walking camera half
// round with one swipe, walk every way the keys go, jump, open and close the panels, and read
// where things are from `report`.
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

float Heading(const Report& from, const Report& to) {  // yaw of a walk, degrees
  return std::atan2(to.x - from.x, to.z - from.z) * 57.29578f;
}
float AngleBetween(float a, float b) { return std::fabs(std::remainder(a - b, 360.f)); }

TEST(PlayEndToEnd, OfflineSwipeHalfRoundWalkEveryWayJumpAndPanels) {
  testing::TempDir dir;
  const std::string script = dir.path() + "/play.txt";
  std::ofstream s(script);
  // A first start: the app-open ad, the notification question, then a display name.
  s << testing::FirstStartScript("Budi Pelangi") << testing::OfflinePlayScript();
  // One swipe across the whole screen, right to left (it starts on the camera pad, beside the
  // round buttons), turns the walking camera half round.
  s << "report MainCamera\ndrag 1270 420 10 420 0.5\nwait 2\nreport MainCamera\n"
       "report tag:Player\nkeyhold W 3\nreport tag:Player\n"
       "keyhold Space 0.1\nwait 0.15\nreport tag:Player\nwait 1.5\n"
       "press TombolToggleVehicles\nwait 0.2\nreport vehiclePanel\n"
       "press TombolToggleAnimation\nwait 0.2\nreport vehiclePanel\nreport animationPanel\n"
       "press TombolToggleAnimation\nwait 0.2\nreport animationPanel\n"
       "press TombolToggleCard\nwait 0.2\nreport cardPanel\n"
       "press TombolToggleCard\nwait 0.2\nreport cardPanel\n"
       "report Nowhere\n";
  // Every way the keys walk, from the open middle of the yard, each from where the last left
  // the student facing: a second to turn and set off, then 0.4 s measured.
  struct Way {
    const char* keys;
    float degrees;  // from the camera's view, clockwise seen from above
  };
  const Way ways[] = {{"W", 0.f},     {"S", 180.f},     {"A", -90.f},    {"D", 90.f},
                      {"W+A", -45.f}, {"S+D", 135.f},   {"W+D", 45.f},   {"S+A", -135.f}};
  for (const Way& w : ways)
    s << "place tag:Player 40 0 8\nkeyhold " << w.keys << " 1\nreport tag:Player\nkeyhold " << w.keys
      << " 0.4\nreport tag:Player\n";
  s << "quit\n";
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
  ASSERT_EQ(lines.size(), 12u + 2u * std::size(ways)) << out;

  const Report before = Parse(lines[0]), cam = Parse(lines[1]), start = Parse(lines[2]),
               walked = Parse(lines[3]), jumped = Parse(lines[4]);
  // The swipe is 1260 of the screen's 1280 units: close to half round, to the left.
  EXPECT_NEAR(std::remainder(cam.yaw - before.yaw, 360.f), -177.f, 12.f) << lines[0] << "\n" << lines[1];
  EXPECT_GT(std::hypot(walked.x - start.x, walked.z - start.z), 9.f) << lines[2] << "\n" << lines[3];
  EXPECT_LT(AngleBetween(Heading(start, walked), cam.yaw), 12.f) << lines[3];
  EXPECT_GT(jumped.y, walked.y + 0.2f) << lines[4];
  EXPECT_NE(lines[4].find(" state=Jump"), std::string::npos) << lines[4];

  const bool want[] = {true, false, true, false, true, false};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Parse(lines[size_t(5 + i)]).active, want[i]) << lines[size_t(5 + i)];
  EXPECT_EQ(lines[11], "report Nowhere missing");

  for (size_t i = 0; i < std::size(ways); ++i) {
    const std::string& a = lines[12 + 2 * i];
    const std::string& b = lines[13 + 2 * i];
    const Report from = Parse(a), to = Parse(b);
    EXPECT_GT(std::hypot(to.x - from.x, to.z - from.z), 1.1f) << ways[i].keys << ": walking\n" << a << "\n" << b;
    EXPECT_LT(AngleBetween(Heading(from, to), cam.yaw + ways[i].degrees), 10.f)
        << ways[i].keys << "\n" << a << "\n" << b;
  }
}

}  // namespace
}  // namespace pelangi
