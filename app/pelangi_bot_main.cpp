// pelangi-bot: headless students that join an online room and play in it by themselves.
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "content/scenes.h"
#include "app/bots/bot_crew.h"
#include "platform/engine/log.h"
#include "platform/multiplayer.h"

namespace {

// The defaults quoted in this text are written out by hand. The values themselves come from Args
// and pelangi::BotOptions, so a changed default has to be changed here too.
constexpr const char* kUsage =
    "usage: pelangi-bot --rooms HOST:PORT --room NAME --count N [options]\n"
    "  Headless students that join room NAME (making it when nobody has) and play in it: they\n"
    "  walk the town's streets, drive their own customized vehicles, dance, show cards and chat.\n"
    "  --rooms HOST:PORT   the room service (a pelangi-server, or a game's own)\n"
    "  --room NAME         the room to join or make\n"
    "  --count N           students, 1 to 16\n"
    "  --password P        the room's password (6 characters), if it has one\n"
    "  --name PREFIX       students are called PREFIX 1, PREFIX 2, ... (default Bot)\n"
    "  --seconds S         leave after S seconds in the room (default: until Ctrl-C or SIGTERM)\n"
    "  --chat-every S      seconds between a student's chat lines, on average (default 45)\n"
    "  --expression-every S  seconds between a student's dances and cards (default 60)\n"
    "  --drive-share F     share of its time a student spends driving, 0 to 1 (default 0.5)\n"
    "  --seed N            for the students' choices and routes (default 1)\n"
    "  --traffic           on leaving, print what each student received in the room once\n"
    "                      every student was in (bytes per second, by kind)\n"
    "  --status S          every S seconds, print what each student is doing and where\n"
    "  --verbose           print the game's log (otherwise only its warnings and errors)\n"
    "  --audit N           once the room holds N players, number every chat line, dance, card,\n"
    "                      livery and ride the students send; 8 s before --seconds run out each\n"
    "                      sends its totals, and on leaving one JSON line tells what they got of\n"
    "                      each kind from the others: lost, duplicated and out of order\n"
    "Exit status: 0 after leaving, 1 when the room service cannot be reached or no student got\n"
    "into the room (full, wrong password), 2 on bad arguments.\n";

// Set by the signal handler and read by main's loop before each frame, so a stop request lets the
// current frame finish and then goes through the normal leaving steps.
std::atomic<bool> g_stop{false};
extern "C" void OnSignal(int) { g_stop = true; }

// Parse uses this to demand enough running time for an audit, and main uses it to pick the moment
// the audit ends, so both follow when it changes.
constexpr double kAuditTail = 8;  // seconds between the audit's end lines and leaving

struct Args {
  pelangi::BotOptions bot;
  // Zero means not given. Parse accepts nothing below 1, so its final check can tell a missing
  // --count from a given one.
  int count = 0;
  // Zero switches these off: no time limit and no status lines. The parser refuses values under 1
  // and 0.1, so a given value can't be mistaken for an absent one.
  double seconds = 0, status = 0;
  bool traffic = false, verbose = false;
};

// The whole text has to be a number: for "12x" strtod stops at the x, the end test fails and the
// value is refused. NaN fails both range comparisons. The output is overwritten even on failure,
// so callers copy it into the options only after a true result.
bool ParseNumber(const std::string& text, double lo, double hi, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == '\0' && out >= lo && out <= hi;
}

// Fills args from left to right, so a repeated option keeps its last value. On the first problem
// it leaves a message in error and returns false. What is required, and how --audit depends on
// --seconds, is checked after the loop because options may come in any order.
bool Parse(const std::vector<std::string>& a, Args& args, std::string& error) {
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string& k = a[i];
    // Captures the loop index by reference: taking a value moves the index on, so the loop doesn't
    // read that value as an option.
    auto value = [&](std::string& out) {
      if (i + 1 >= a.size()) {
        error = k + " needs a value";
        return false;
      }
      out = a[++i];
      return true;
    };
    std::string v;
    double n = 0;
    // A new option that takes a value needs an entry here as well as a branch below. Without the
    // entry it is reported as unknown before its branch is reached.
    static const char* const kWithValue[] = {"--rooms", "--room", "--count", "--password", "--name",
                                             "--seconds", "--status", "--chat-every",
                                             "--expression-every", "--drive-share", "--seed",
                                             "--audit"};
    // Looked up before a value is taken, so a misspelt option at the end of the line is called
    // unknown instead of being told that it needs a value.
    bool known = false;
    for (const char* o : kWithValue) known = known || k == o;
    if (k == "--traffic") args.traffic = true;
    else if (k == "--verbose") args.verbose = true;
    else if (!known) return error = "unknown option " + k, false;
    else if (!value(v)) return false;
    else if (k == "--rooms") {
      if (!pelangi::Network::IsValidServerAddress(v)) return error = "--rooms wants HOST:PORT, not '" + v + "'", false;
      args.bot.rooms = v;
    } else if (k == "--room") {
      if (v.empty()) return error = "--room needs a name", false;
      args.bot.room = v;
    } else if (k == "--count") {
      // The range test runs first, so the conversion to int can't overflow. The comparison then
      // refuses fractions: 2.5 becomes 2, which differs.
      if (!ParseNumber(v, 1, 16, n) || n != int(n)) return error = "--count wants a whole number from 1 to 16, not '" + v + "'", false;
      args.count = int(n);
    } else if (k == "--password") {
      args.bot.password = v;
    } else if (k == "--name") {
      if (v.empty()) return error = "--name needs a prefix", false;
      args.bot.namePrefix = v;
    } else if (k == "--seconds") {
      if (!ParseNumber(v, 1, 1e7, n)) return error = "--seconds wants a number of seconds, not '" + v + "'", false;
      args.seconds = n;
    } else if (k == "--status") {
      if (!ParseNumber(v, 0.1, 1e7, n)) return error = "--status wants seconds, not '" + v + "'", false;
      args.status = n;
    } else if (k == "--chat-every") {
      if (!ParseNumber(v, 1, 1e7, n)) return error = "--chat-every wants seconds, not '" + v + "'", false;
      args.bot.chatEverySeconds = n;
    } else if (k == "--expression-every") {
      if (!ParseNumber(v, 1, 1e7, n)) return error = "--expression-every wants seconds, not '" + v + "'", false;
      args.bot.expressionEverySeconds = n;
    } else if (k == "--drive-share") {
      if (!ParseNumber(v, 0, 1, n)) return error = "--drive-share wants a number from 0 to 1, not '" + v + "'", false;
      args.bot.driveShare = n;
    } else if (k == "--audit") {
      if (!ParseNumber(v, 1, 64, n) || n != int(n)) return error = "--audit wants the players to wait for, 1 to 64, not '" + v + "'", false;
      args.bot.auditPlayers = int(n);
    } else if (k == "--seed") {
      // The upper bound is the largest 32-bit unsigned value, which a double holds exactly, so no
      // accepted seed changes in the conversion.
      if (!ParseNumber(v, 0, 4294967295.0, n) || n != double(uint32_t(n))) return error = "--seed wants a whole number, not '" + v + "'", false;
      args.bot.seed = uint32_t(n);
    } else {
      error = "unknown option " + k;
      return false;
    }
  }
  if (args.bot.rooms.empty()) return error = "--rooms HOST:PORT is needed", false;
  if (args.bot.room.empty()) return error = "--room NAME is needed", false;
  if (args.count == 0) return error = "--count N is needed", false;
  // The audit ends kAuditTail seconds before leaving, so it needs a time limit, and one that
  // leaves at least a second before that point. Without --seconds the value is 0 and is refused
  // here too.
  if (args.bot.auditPlayers > 0 && args.seconds < kAuditTail + 1)
    return error = "--audit needs --seconds of more than " + std::to_string(int(kAuditTail) + 1), false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pelangi;
  std::vector<std::string> argList(argv + 1, argv + argc);
  // Searched before parsing, so help is printed with status 0 even when other arguments are wrong.
  for (const std::string& a : argList)
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  Args args;
  std::string error;
  if (!Parse(argList, args, error)) {
    std::fprintf(stderr, "pelangi-bot: %s\n%s", error.c_str(), kUsage);
    return 2;
  }

  // The log's own printing is turned off because the subscription below prints in its place,
  // dropping ordinary messages unless --verbose is given.
  Log::SetStderr(false);
  Subscription logSink = Log::Subscribe([verbose = args.verbose](const LogLine& l) {
    if (verbose || l.level != LogLevel::Message)
      std::fprintf(stderr, "%s: %s\n", LogLevelName(l.level), l.text.c_str());
  });
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  content::RegisterAll();

  int code = 0;
  {
    // The crew lives in this inner block so that it is destroyed before Engine::Reset runs.
    BotCrew crew(args.count, args.bot);
    using Clock = std::chrono::steady_clock;
    constexpr float kDt = 1.f / 30.f;  // the students' frame; physics keeps its own fixed step
    // Frames are timed against a running deadline, not by a fixed sleep after each one, so the
    // time a frame takes doesn't add up into drift.
    auto next = Clock::now();
    bool settled = false;
    double inRoomFor = 0;
    // One flag per student, so that joining or failing is reported once although the phase is
    // looked at on every frame.
    std::vector<bool> told(crew.students().size(), false);
    while (!g_stop) {
      crew.Frame(kDt);
      for (size_t i = 0; i < crew.students().size(); ++i) {
        BotStudent& s = *crew.students()[i];
        if (told[i]) continue;
        if (s.phase() == BotStudent::Phase::InRoom && s.actor() != 0) {
          std::printf("pelangi-bot: %s joined room '%s' as actor %d\n", s.name().c_str(),
                      args.bot.room.c_str(), s.actor());
          told[i] = true;
        } else if (s.phase() == BotStudent::Phase::Failed) {
          std::fprintf(stderr, "pelangi-bot: %s: %s\n", s.name().c_str(), s.failureText().c_str());
          told[i] = true;
        }
      }
      // Output to a pipe or file is buffered in blocks. Flushing on each frame lets a reader see
      // the lines while the students are still playing.
      std::fflush(stdout);
      if (!settled && crew.Settled()) {
        settled = true;
        const int in = crew.InRoom();
        if (in == 0) {
          // Leaving the loop instead of returning keeps the goodbye frames and the engine reset
          // below on the failing path too.
          code = 1;
          break;
        }
        if (in < args.count)
          std::fprintf(stderr, "pelangi-bot: %d of %d students are in room '%s'\n", in, args.count,
                       args.bot.room.c_str());
        // Starts the count afresh once everyone has joined or failed, so the traffic report leaves
        // out the joining phase.
        crew.RestartCounting();
      }
      // The first student cannot connect: nobody else will either.
      if (!settled && crew.students().front()->failure() == BotStudent::Failure::Unreachable) {
        code = 1;
        break;
      }
      if (settled) {
        // Adds up frame steps, not clock time. Every limit below is measured in these simulated
        // seconds, which lag behind the clock if frames are dropped.
        inRoomFor += kDt;
        if (crew.InRoom() == 0) {
          std::fprintf(stderr, "pelangi-bot: every student has lost the room\n");
          code = 1;
          break;
        }
        // The remainder falls below one frame step about once per period: with --status 10, near
        // 10, 20 and 30 seconds. The smallest period, 0.1, is about three frames, so periods stay
        // apart.
        if (args.status > 0 && std::fmod(inRoomFor, args.status) < kDt)
          for (auto& s : crew.students()) std::printf("pelangi-bot: %s\n", s->Describe().c_str());
        // With --seconds 60 this holds from second 52 on, and EndAudit is then called on every
        // remaining frame.
        if (args.bot.auditPlayers > 0 && inRoomFor >= args.seconds - kAuditTail) crew.EndAudit();
        if (args.seconds > 0 && inRoomFor >= args.seconds) break;
      }
      // Moves the deadline by 33333 microseconds. A loop that is late by up to half a second skips
      // sleeping until it has caught up.
      next += std::chrono::microseconds(int64_t(kDt * 1e6));
      const auto now = Clock::now();
      if (next > now) std::this_thread::sleep_until(next);
      else if (now - next > std::chrono::milliseconds(500)) next = now;  // fell behind: no catch-up burst
    }
    // Taken before LeaveAll, while the students are still in the room.
    if (args.bot.auditPlayers > 0) std::fputs(crew.AuditReport().c_str(), stdout);
    crew.LeaveAll();
    if (args.traffic && settled) std::fputs(crew.TrafficReport().c_str(), stdout);
    // Let the goodbyes go out and the posted notices run before the world goes.
    for (int i = 0; i < 3; ++i) crew.Frame(kDt);
    if (code == 0) std::printf("pelangi-bot: left room '%s'\n", args.bot.room.c_str());
    std::fflush(stdout);
  }
  Engine::Reset();
  return code;
}
