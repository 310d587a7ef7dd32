// The engine/game contract: game code includes only the public platform headers, the standard
// library and GLM. The build already hides the engine's implementation headers from game targets;
// this suite also catches what a compiler cannot refuse (system and third-party headers,
// relative paths that climb out of the game folders) and names the file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace pelangi {
namespace {

namespace fs = std::filesystem;

// C++20 library headers and the C library in its <cxxx> form.
const std::set<std::string> kStandardHeaders = {
    "algorithm", "any", "array", "atomic", "barrier", "bit", "bitset", "cassert", "cctype",
    "cerrno", "cfenv", "cfloat", "charconv", "chrono", "cinttypes", "climits", "clocale", "cmath",
    "codecvt", "compare", "complex", "concepts", "condition_variable", "coroutine", "csetjmp",
    "csignal", "cstdarg", "cstddef", "cstdint", "cstdio", "cstdlib", "cstring", "ctime", "cuchar",
    "cwchar", "cwctype", "deque", "exception", "execution", "filesystem", "format", "forward_list",
    "fstream", "functional", "future", "initializer_list", "iomanip", "ios", "iosfwd", "iostream",
    "istream", "iterator", "latch", "limits", "list", "locale", "map", "memory", "memory_resource",
    "mutex", "new", "numbers", "numeric", "optional", "ostream", "queue", "random", "ranges",
    "ratio", "regex", "scoped_allocator", "semaphore", "set", "shared_mutex", "source_location",
    "span", "sstream", "stack", "stdexcept", "stop_token", "streambuf", "string", "string_view",
    "syncstream", "system_error", "thread", "tuple", "type_traits", "typeindex", "typeinfo",
    "unordered_map", "unordered_set", "utility", "valarray", "variant", "vector", "version"};

// Cuts the list at commas and drops empty pieces, so "shell,,content," gives shell and content,
// and an empty list gives no folders. Nothing is trimmed: a space after a comma becomes part of
// the folder name.
std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> out;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) {
    // An empty name must not get through: root / "" is the root itself, so Violations would walk
    // the whole source tree.
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

// Goes by the extension alone, dot included and case-sensitive: notes.txt is skipped, and so is a
// header ending in .H.
bool IsSource(const fs::path& p) {
  static const std::set<std::string> kExt = {".h", ".hpp", ".cpp", ".cc", ".inl"};
  return kExt.count(p.extension().string()) > 0;
}

// Why one include line breaks the contract, or "" when it keeps it.
std::string Judge(const std::string& opener, const std::string& target, const fs::path& root,
                  const std::vector<std::string>& gameDirs) {
  // Comes before the folder checks because "shell/../platform/engine/core.h" starts with a game
  // folder and would pass the last one. The search is for two dots anywhere, so a name like
  // "a..b.h" is refused too.
  if (target.find("..") != std::string::npos || target.starts_with("/")) {
    return "climbs out of the game folders; write the path from the source root";
  }
  // Angle brackets are for the exact names in the set and for paths under glm/. A C header such as
  // <stdio.h> is refused because only its <cstdio> form is listed, and so is a platform header
  // written in angle brackets.
  if (opener == "<") {
    if (kStandardHeaders.count(target) || target.starts_with("glm/")) return "";
    return "is not the standard library or GLM; reach it through a platform/*.h header";
  }
  // Without a slash, find gives npos and substr returns the whole target, so "menu_manager.h"
  // becomes its own top folder and falls through to the last message.
  const auto slash = target.find('/');
  const std::string top = target.substr(0, slash);
  if (top == "platform") {
    // Public means directly inside platform: "platform/engine.h" has no second slash,
    // "platform/engine/core.h" has one. For a bare "platform", slash + 1 wraps to 0, nothing is
    // found, and the missing .h ending refuses it.
    const bool topLevel = target.find('/', slash + 1) == std::string::npos && target.ends_with(".h");
    if (!topLevel) return "reaches into the platform; include the platform/*.h header that exports it";
    // Checked under the given root, so the answer depends on the tree being scanned. Only platform
    // headers are looked up: "shell/deep/other.h" passes in the test below although no such file
    // is made.
    if (!fs::exists(root / target)) return "names no platform header";
    return "";
  }
  // The slash is required as well as the folder name, so a target that is only "shell" is not
  // taken for a path into that folder.
  if (slash != std::string::npos && std::find(gameDirs.begin(), gameDirs.end(), top) != gameDirs.end()) {
    return "";
  }
  return "is neither a platform/*.h header nor a game folder's; write the path from the source root";
}

// Every broken include under the given game folders, as "file:line: #include ... why".
// `allowed`: the folders an include may name besides platform/ (default: the scanned ones).
std::vector<std::string> Violations(const fs::path& root, const std::vector<std::string>& gameDirs,
                                    const std::vector<std::string>& allowed = {}) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*(.*?)\s*$)");
  static const std::regex kTarget(R"(^([<"])([^>"]+)[>"].*)");
  std::vector<std::string> out;
  for (const auto& dir : gameDirs) {
    if (!fs::is_directory(root / dir)) continue;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      if (entry.is_regular_file() && IsSource(entry.path())) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::ifstream in(file);
      int lineNo = 0;
      for (std::string line; std::getline(in, line);) {
        ++lineNo;
        std::smatch m;
        if (!std::regex_match(line, m, kInclude)) continue;
        const std::string rest = m[1];
        const std::string where = fs::relative(file, root).string() + ":" + std::to_string(lineNo) + ": ";
        std::smatch t;
        if (!std::regex_match(rest, t, kTarget)) {
          out.push_back(where + "#include " + rest + " names no header directly");
          continue;
        }
        const std::string why = Judge(t[1], t[2], root, allowed.empty() ? gameDirs : allowed);
        if (!why.empty()) out.push_back(where + "#include " + rest + " " + why);
      }
    }
  }
  return out;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// Writes one line per case into a single source file in a temporary tree, so that the position of
// a case in the list is also its line number in the report.
TEST(IncludeTest, NamesEveryIncludeThatBreaksTheContract) {
  testing::TempDir tmp;
  const fs::path root = tmp.path();
  fs::create_directories(root / "platform");
  fs::create_directories(root / "shell" / "deep");
  std::ofstream(root / "platform" / "engine.h") << "\n";
  struct Case {
    const char* line;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"#include <vector>", true},
      {"#include <glm/gtc/quaternion.hpp>", true},
      {"#include \"platform/engine.h\"", true},
      {"#  include   \"shell/deep/other.h\"  // trailing note", true},
      {"// #include <SDL2/SDL.h>", true},
      {"#include <SDL2/SDL.h>", false},
      {"#include <sqlite3.h>", false},
      {"#include <enet/enet.h>", false},
      {"#include <unistd.h>", false},
      {"#include \"platform/engine/world/world.h\"", false},
      {"#include \"platform/engine/core.h\"", false},
      {"#include \"platform/missing.h\"", false},
      {"#include \"../platform/engine/world/world.h\"", false},
      {"#include \"shell/../platform/engine/core.h\"", false},
      {"#include \"menu_manager.h\"", false},
      {"#include \"server/rooms/room_server.h\"", false},
      {"#include HEADER_BY_MACRO", false},
  };
  {
    // The inner block closes the stream, so the lines are on disk before Violations opens the
    // file.
    std::ofstream out(root / "shell" / "deep" / "sample.cpp");
    for (const auto& c : cases) out << c.line << "\n";
  }
  std::ofstream(root / "shell" / "notes.txt") << "#include <SDL2/SDL.h>\n";  // not a source file

  // "content" is never created here, which also covers a listed folder that is missing.
  const auto found = Violations(root, {"shell", "content"});
  std::vector<std::string> expected;
  for (size_t i = 0; i < cases.size(); ++i) {
    // Index 5, <SDL2/SDL.h>, is the first refused case, so the first expected entry starts with
    // "shell/deep/sample.cpp:6: ".
    if (!cases[i].allowed) expected.push_back("shell/deep/sample.cpp:" + std::to_string(i + 1) + ": ");
  }
  // Stops the test on a different count, because the loop below indexes expected by the positions
  // in found.
  ASSERT_EQ(found.size(), expected.size()) << Joined(found);
  for (size_t i = 0; i < found.size(); ++i) EXPECT_TRUE(found[i].starts_with(expected[i])) << found[i];
}

TEST(IncludeTest, GameCodeKeepsToThePublicHeaders) {
  // The same scan on the real source tree; the build passes in the root and the comma-separated
  // game folders.
  const auto found = Violations(PELANGI_SOURCE_DIR, Split(PELANGI_GAME_DIRS));
  EXPECT_TRUE(found.empty()) << "game code must include only platform/*.h, the standard library and GLM:\n"
                             << Joined(found);
}

// The robot students under app/bots are game code too; and the layers: the subsystems stand
// under content/ (scene assembly and templates), so none of them includes it; only content/
// itself and the programs do.
TEST(IncludeTest, SubsystemsStandUnderContent) {
  std::vector<std::string> dirs = Split(PELANGI_GAME_DIRS);
  std::vector<std::string> allowed = dirs;
  allowed.push_back("app");
  const auto bots = Violations(PELANGI_SOURCE_DIR, {"app/bots"}, allowed);
  EXPECT_TRUE(bots.empty()) << Joined(bots);
  std::vector<std::string> subsystems;
  for (const auto& d : dirs)
    if (d != "content") subsystems.push_back(d);
  std::vector<std::string> below = subsystems;  // what a subsystem may name: not content/
  const auto found = Violations(PELANGI_SOURCE_DIR, subsystems, below);
  EXPECT_TRUE(found.empty()) << "a subsystem folder includes content/ or app/:\n" << Joined(found);
}

// The compiler itself refuses an engine implementation header in a game target: the same command
// that compiles a game source compiles a file naming the public header, and not one naming an
// implementation header.
TEST(IncludeTest, GameTargetsCannotFindImplementationHeaders) {
  std::ifstream in(std::string(PELANGI_BINARY_DIR) + "/compile_commands.json");
  ASSERT_TRUE(in) << "the build writes compile_commands.json";
  const auto commands = nlohmann::json::parse(in);
  std::string command, directory;
  for (const auto& entry : commands) {
    // The default stands in when an entry has no file, so the search goes on instead of throwing.
    const std::string file = entry.value("file", "");
    // The format allows an "arguments" array in place of "command"; such entries are passed over.
    // The first match is enough, as only its flags are used.
    if (file.find("/shell/") != std::string::npos && entry.contains("command")) {
      command = entry["command"];
      directory = entry["directory"];
      break;
    }
  }
  ASSERT_FALSE(command.empty()) << "no compile command for a shell/ source";
  // Drop the output and the source, keep every flag.
  command = std::regex_replace(command, std::regex(R"( -o \S+)"), "");
  // With the source gone, the probe added below is the only input. The pattern ends at the first
  // blank, so it expects a path without spaces.
  command = std::regex_replace(command, std::regex(R"( -c \S+)"), "");
  testing::TempDir tmp;
  struct Case {
    const char* include;
    bool compiles;
  };
  // The public header goes first as the control: if it did not compile, the three refusals would
  // prove nothing about include paths.
  for (const Case& c : {Case{"platform/engine.h", true}, Case{"platform/engine/world/world.h", false},
                        Case{"platform/engine/physics/physics_internal.h", false},
                        Case{"platform/multiplayer/wire.h", false}}) {
    const fs::path src = fs::path(tmp.path()) / "probe.cpp";
    // The temporary stream closes at the end of this statement, so the compiler reads a complete
    // file. Each round overwrites the same probe.
    std::ofstream(src) << "#include \"" << c.include << "\"\nint probe_symbol = 0;\n";
    // Runs from the entry's own directory because relative include paths in the command start
    // there. The output goes to a file, so the expected errors do not fill the test log.
    const std::string run = "cd '" + directory + "' && " + command + " -fsyntax-only '" + src.string() +
                            "' > '" + tmp.path() + "/out.txt' 2>&1";
    // Zero means the probe compiled; any other result counts as a refusal.
    const int rc = std::system(run.c_str());
    EXPECT_EQ(rc == 0, c.compiles) << c.include;
  }
}

}  // namespace
}  // namespace pelangi
