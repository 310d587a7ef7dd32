// The real game, driven by a script: spawn a car from the vehicle panel, walk into its door
// zone, ride, drive, brake to a stop, get out, then spawn a motorbike and ride it through a turn.
// The student is placed with `place` on the town's middle street so the drives have room.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace pelangi {
namespace {

struct Report {
  bool active = false, missing = false;
  float x = 0, y = 0, z = 0, yaw = 0, speed = -1;
};
Report Parse(const std::string& line) {
  Report r;
  r.active = line.find(" active=1") != std::string::npos;
  r.missing = line.find(" missing") != std::string::npos;
  if (size_t p = line.find(" pos="); p != std::string::npos)
    std::sscanf(line.c_str() + p, " pos=%f,%f,%f yaw=%f", &r.x, &r.y, &r.z, &r.yaw);
  if (size_t p = line.find(" speed="); p != std::string::npos)
    std::sscanf(line.c_str() + p, " speed=%f", &r.speed);
  return r;
}

float Distance(const Report& a, const Report& b) { return std::hypot(a.x - b.x, a.z - b.z); }

TEST(DriveEndToEnd, SpawnRideDriveBrakeLeaveThenRideAMotorbike) {
  testing::TempDir dir;
  const std::string script = dir.path() + "/drive.txt";
  std::ofstream s(script);
  // A first start (the app-open ad, the notification question, a display name), then offline.
  s << testing::FirstStartScript("Budi Pelangi") << testing::OfflinePlayScript();
  // On the east-west street through the town's middle, facing east along it.
  s << "place tag:Player 40 0 0 90\nwait 0.5\n"
       "press TombolToggleVehicles\nwait 0.3\npress TombolVehicles_0\nwait 1\n"
       "report Mobil_0\n"                               // 0: parked 5 m ahead
       // Behind the driver's door (the car's right), then a few steps into the door zone: the
       // walking camera still looks north, so east is D.
       "place tag:Player 42.6 0 -1.6 90\nwait 0.3\nkeyhold D 0.6\n"
       "waitfor tombolNaikMotor 3\npress tombolNaikMotor\nwait 0.5\n"
       "keyhold W 5\nreport Mobil_0\n"                  // 1: moving fast
       "keyhold S 4\nreport Mobil_0\n"                  // 2: stopped
       "press tombolTurunMotor\nwait 0.5\nreport tag:Player\nreport Mobil_0\n"  // 3, 4
       // A motorbike replaces the car. Picking the car hid the panel while it stayed the open
       // one, so the first press of the toggle only forgets it. Then step to the bike's left.
       "place tag:Player 60 0 0 90\nwait 0.3\n"
       "press TombolToggleVehicles\nwait 0.3\npress TombolToggleVehicles\nwait 0.3\n"
       "press TombolVehicles_5\nwait 1\n"
       "report Mobil_0\nreport Motor_5\n"                // 5: gone, 6: parked
       "place tag:Player 64.75 0 0.9 90\nwaitfor tombolNaikMotor 3\npress tombolNaikMotor\nwait 0.5\n"
       "keyhold W 3\nreport Motor_5\n"                  // 7: moving
       "keyhold D 1.5\nreport Motor_5\n"                // 8: turned right
       "quit\n";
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
  ASSERT_EQ(lines.size(), 9u) << out;
  std::vector<Report> r;
  for (auto& l : lines) r.push_back(Parse(l));

  EXPECT_NEAR(r[0].x, 45.f, 0.3f) << lines[0];
  EXPECT_NEAR(r[0].yaw, 90.f, 2.f) << lines[0];
  EXPECT_GT(r[1].speed, 8.f) << lines[1];
  EXPECT_GT(r[1].x, r[0].x + 20.f) << lines[1];
  EXPECT_LT(r[2].speed, 0.5f) << lines[2];
  EXPECT_TRUE(r[3].active) << lines[3];
  EXPECT_LT(Distance(r[3], r[4]), 3.f) << "on foot beside the car\n" << lines[3] << "\n" << lines[4];
  EXPECT_TRUE(r[5].missing) << lines[5];
  EXPECT_TRUE(r[6].active) << lines[6];
  EXPECT_GT(r[7].speed, 5.f) << lines[7];
  EXPECT_GT(std::remainder(r[8].yaw - r[7].yaw, 360.f), 20.f) << lines[7] << "\n" << lines[8];
}

}  // namespace
}  // namespace pelangi
