// The real game played offline by a script, headless, on its own data folder: what it printed
// and its report lines, for suites that drive the town's jobs and races through the keys and
// taps a player uses.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace pelangi::testing {

// Spawns a car on the main street, walks into its door zone and gets in.
inline constexpr const char* kBoardCarScript =
    "wait 1.5\nplace tag:Player 40 0 0 90\nwait 0.5\n"
    "press TombolToggleVehicles\nwait 0.3\npress TombolVehicles_0\nwait 1\n"
    "place tag:Player 42.6 0 -1.6 90\nwait 0.3\nkeyhold D 0.6\n"
    "waitfor tombolNaikMotor 3\npress tombolNaikMotor\nwait 0.5\n";

struct OfflineRun {
  int rc = 0;
  std::string out;
  std::vector<std::string> reports;
  // The text of report number i ("" when it has none).
  std::string Text(size_t i) const {
    if (i >= reports.size()) return "";
    std::smatch m;
    return std::regex_search(reports[i], m, std::regex("text=\"(.*)\"$")) ? m[1].str() : "";
  }
};

// Plays script (then quits) in the Play scene with dir as an offline player's data folder; the
// script is kept there as name.txt.
inline OfflineRun PlayOffline(const TempDir& dir, const std::string& name, const std::string& script) {
  const std::string bin = std::string(PELANGI_BINARY_DIR) + "/pelangi";
  int rc = 0;
  RunCommand(bin + " settings --data-dir " + dir.path() + " set-string GameType Offline", &rc);
  EXPECT_EQ(rc, 0);
  const std::string path = dir.path() + "/" + name + ".txt";
  std::ofstream(path) << script << "quit\n";
  OfflineRun r;
  r.out = RunCommand(bin + " --headless --scene Play --data-dir " + dir.path() + " --script " + path, &r.rc);
  std::istringstream in(r.out);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("report ", 0) == 0) r.reports.push_back(l);
  return r;
}

}  // namespace pelangi::testing
