// The game: `pelangi [options]`, or `pelangi settings ...` for the stored settings.
#include <cstdio>
#include <string>
#include <vector>

#include "content/scenes.h"
#include "platform/app/app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "settings")
    return pelangi::RunSettingsCommand(std::vector<std::string>(args.begin() + 1, args.end()));
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(pelangi::AppUsage(), stdout);
    return 0;
  }
  pelangi::AppOptions options;
  std::string error;
  if (!pelangi::ParseAppOptions(args, options, error)) {
    std::fprintf(stderr, "pelangi: %s\n%s", error.c_str(), pelangi::AppUsage());
    return 2;
  }
  pelangi::content::RegisterAll();
  return pelangi::RunApp(options);
}
