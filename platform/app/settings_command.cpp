/*
 * Runs one `pelangi settings` command against the stored settings and returns an exit code. The
 * arguments are first stripped of an optional data folder, matched to a table of command shapes
 * and parsed, and a mistake in any of them returns before the store is opened. After that the path
 * is Open, one operation, Close, with results on stdout and problems on stderr. Names and values
 * go through TerminalText when listed, and a get or delete accepts the printed form back.
 */
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "platform/app/app.h"
#include "platform/app/terminal_text.h"
#include "platform/engine.h"

namespace pelangi {
namespace {

// Exit codes: 2 for a mistyped command line, 1 for a command that was understood but could not be
// carried out, 0 for success.
constexpr int kUsage = 2, kFailed = 1;

int Usage(const std::string& why = "") {
  if (!why.empty()) std::cerr << "pelangi settings: " << why << "\n";
  std::cerr << "usage: pelangi settings [--data-dir DIR] list | get KEY | set-int KEY N | "
               "set-float KEY X | set-string KEY TEXT | delete KEY | delete-all\n";
  return kUsage;
}

int Failed(const std::string& why) {
  std::cerr << "pelangi settings: " << why << "\n";
  return kFailed;
}

// Keys are typed by people and printed one a line: no empty key, no control characters.
std::string KeyProblem(const std::string& key) {
  if (key.empty()) return "a key cannot be empty";
  for (unsigned char c : key)
    if (c < 0x20 || c == 0x7f)
      return "a key cannot hold control characters (tab, newline, escape, ...): '" +
             TerminalText(key, 200) + "'";
  return "";
}

// The entry a get or delete names: the key as given, else one that list prints that way (so a
// key stored with control characters by an older release can still be read and removed).
const StoredSettings::Entry* Named(const std::vector<StoredSettings::Entry>& all,
                                   const std::string& name) {
  // Two passes, so an exact key wins over another key that merely prints the same. A key stored
  // with a real tab prints as a\tb; typing those four characters misses in the first pass and
  // matches in the second. The pointer points into `all`, so the caller must keep that vector
  // alive.
  for (auto& e : all)
    if (e.key == name) return &e;
  for (auto& e : all)
    if (TerminalText(e.key) == name) return &e;
  return nullptr;
}

}  // namespace

int RunSettingsCommand(const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  std::string dir = StoredSettings::DefaultDataDir();
  if (!args.empty() && args[0] == "--data-dir") {
    if (args.size() < 2 || args[1].empty()) return Usage("--data-dir needs a folder");
    dir = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage();
  // A reference into `args`, so it is taken only after the erase above has shifted the elements.
  const std::string& cmd = args[0];
  struct Shape {
    const char* name;
    size_t words;  // with the command
  };
  static const Shape kShapes[] = {{"list", 1},       {"get", 2},       {"set-int", 3},
                                  {"set-float", 3},  {"set-string", 3}, {"delete", 2},
                                  {"delete-all", 1}};
  const Shape* shape = nullptr;
  for (auto& s : kShapes)
    if (cmd == s.name) shape = &s;
  if (!shape) return Usage("unknown command '" + TerminalText(cmd, 200) + "'");
  // The counts must match exactly, since the code below indexes args[1] and args[2] without asking
  // again. `get` alone has 1 word against 2 and reports that it takes 1 argument.
  if (args.size() != shape->words)
    return Usage(cmd + " takes " + std::to_string(shape->words - 1) + " argument(s)");

  // Everything a person typed is checked before the store is touched.
  if (args.size() >= 2)
    if (std::string why = KeyProblem(args[1]); !why.empty()) return Usage(why);
  int intValue = 0;
  float floatValue = 0;
  if (cmd == "set-int") {
    const std::string& t = args[2];
    auto r = std::from_chars(t.data(), t.data() + t.size(), intValue);
    // from_chars stops at the first character it cannot use, so "12abc" parses as 12 and only the
    // r.ptr test rejects it. A number too big for int sets r.ec.
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
      return Usage("set-int needs a whole number from -2147483648 to 2147483647, not '" +
                   TerminalText(t, 200) + "'");
  } else if (cmd == "set-float") {
    const std::string& t = args[2];
    char* end = nullptr;
    floatValue = std::strtof(t.c_str(), &end);
    // The empty test is needed because strtof on "" leaves `end` on the terminator, which looks
    // like a full parse. "1e50" overflows to infinity and "nan" parses, so isfinite turns both
    // away.
    if (t.empty() || *end != '\0' || !std::isfinite(floatValue))
      return Usage("set-float needs a finite number, not '" + TerminalText(t, 200) + "'");
  }

  Log::SetStderr(true);
  StoredSettings::Open(dir);
  const auto status = StoredSettings::CurrentStatus();
  int rc = 0;
  auto saved = [&](bool ok, const std::string& what) {
    if (ok) return 0;
    StoredSettings::DropUnsaved();  // reported here; the store need not try again at close
    return Failed("could not " + what + " in " + StoredSettings::FilePath() + ": " +
                  StoredSettings::Problem());
  };
  // Only the reading commands stop here; a writing command goes on, and the result of its own
  // store call decides the exit code.
  if (status == StoredSettings::Status::Unreadable && (cmd == "list" || cmd == "get")) {
    rc = Failed("could not read " + StoredSettings::FilePath() + ": " + StoredSettings::Problem());
  } else if (cmd == "list") {
    for (auto& e : StoredSettings::List())
      std::cout << TerminalText(e.key) << '\t' << StoredTypeName(e.type) << '\t'
                << TerminalText(e.value) << '\n';
  } else if (cmd == "get") {
    auto all = StoredSettings::List();
    if (const auto* e = Named(all, args[1]))
      std::cout << TerminalText(e->value) << '\n';
    else
      rc = Failed("no stored setting named '" + TerminalText(args[1], 200) + "'");
  } else if (cmd == "set-int") {
    rc = saved(StoredSettings::SetInt(args[1], intValue), "save " + args[1]);
  } else if (cmd == "set-float") {
    rc = saved(StoredSettings::SetFloat(args[1], floatValue), "save " + args[1]);
  } else if (cmd == "set-string") {
    rc = saved(StoredSettings::SetString(args[1], args[2]), "save " + args[1]);
  } else if (cmd == "delete") {
    auto all = StoredSettings::List();
    const auto* e = Named(all, args[1]);
    // With no match the typed key is still handed to DeleteKey, so the store decides whether
    // deleting an absent key succeeds.
    const std::string key = e ? e->key : args[1];
    rc = saved(StoredSettings::DeleteKey(key), "delete " + TerminalText(key, 200));
  } else if (cmd == "delete-all") {
    rc = saved(StoredSettings::DeleteAll(), "delete every setting");
  }
  StoredSettings::Close();
  return rc;
}

}  // namespace pelangi
