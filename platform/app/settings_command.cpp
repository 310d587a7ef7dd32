#include <charconv>
#include <cstdio>
#include <iostream>

#include "platform/app/app.h"
#include "platform/engine.h"

namespace pelangi {

int RunSettingsCommand(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  std::string dir = StoredSettings::DefaultDataDir();
  if (args.size() >= 2 && args[0] == "--data-dir") {
    dir = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  auto usage = [] {
    std::cerr << "usage: pelangi settings [--data-dir DIR] list | get KEY | set-int KEY N | "
                 "set-float KEY X | set-string KEY TEXT | delete KEY | delete-all\n";
    return 2;
  };
  if (args.empty()) return usage();
  Log::SetStderr(true);
  StoredSettings::Open(dir);
  const std::string& cmd = args[0];
  int rc = 0;
  if (cmd == "list" && args.size() == 1) {
    for (auto& e : StoredSettings::List())
      std::cout << e.key << '\t' << StoredTypeName(e.type) << '\t' << e.value << '\n';
  } else if (cmd == "get" && args.size() == 2) {
    bool found = false;
    for (auto& e : StoredSettings::List())
      if (e.key == args[1]) {
        std::cout << e.value << '\n';
        found = true;
      }
    if (!found) {
      std::cerr << "no stored setting named '" << args[1] << "'\n";
      rc = 1;
    }
  } else if (cmd == "set-int" && args.size() == 3) {
    int v = 0;
    auto r = std::from_chars(args[2].data(), args[2].data() + args[2].size(), v);
    if (r.ec != std::errc() || r.ptr != args[2].data() + args[2].size()) {
      std::cerr << "set-int needs a whole number, not '" << args[2] << "'\n";
      rc = 2;
    } else {
      StoredSettings::SetInt(args[1], v);
    }
  } else if (cmd == "set-float" && args.size() == 3) {
    char* end = nullptr;
    float v = std::strtof(args[2].c_str(), &end);
    if (args[2].empty() || *end != '\0') {
      std::cerr << "set-float needs a number, not '" << args[2] << "'\n";
      rc = 2;
    } else {
      StoredSettings::SetFloat(args[1], v);
    }
  } else if (cmd == "set-string" && args.size() == 3) {
    StoredSettings::SetString(args[1], args[2]);
  } else if (cmd == "delete" && args.size() == 2) {
    StoredSettings::DeleteKey(args[1]);
  } else if (cmd == "delete-all" && args.size() == 1) {
    StoredSettings::DeleteAll();
  } else {
    rc = usage();
  }
  StoredSettings::Close();
  return rc;
}

}  // namespace pelangi
