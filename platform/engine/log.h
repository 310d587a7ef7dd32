// The platform log: three levels, any number of sinks (stderr, a file, test captures).
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/event.h"

namespace pelangi {

enum class LogLevel { Message, Warning, Error };
const char* LogLevelName(LogLevel level);  // "message", "warning", "error"

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  static void Message(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text);
  static void Write(LogLevel level, std::string_view text);

  static bool OpenFile(const std::string& path);  // every line, with its level, also goes here
  static void CloseFile();
  static void SetStderr(bool on);                 // on by default
  // Every line, from any thread, goes to sink until the subscription ends. Ending it waits for
  // a line being handed to the sink on another thread, so the sink is never called afterwards.
  using Sink = std::function<void(const LogLine&)>;
  [[nodiscard]] static Subscription Subscribe(Sink sink);
};

// Collects every line written while it lives; for tests. Thread-safe.
class LogCapture {
 public:
  explicit LogCapture(bool quiet = true);  // quiet: silence stderr while capturing
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const;
  std::vector<std::string> texts() const;
  bool Contains(std::string_view text) const;  // a line equal to text
  bool ContainsSubstring(std::string_view part) const;
  int Count(std::string_view text) const;
  void Clear();

 private:
  struct State;
  std::shared_ptr<State> state_;
  Subscription sink_;
  bool quiet_;
  bool hadStderr_ = true;
};

// Outside text (a nickname, a room name, a line of a file, a message from a peer) made safe for
// a log line: backslash and control characters become escapes (\\, \n, \t, \x1b, \u009b,
// \u2028, the bidirectional controls such as \u202e, ...), bytes that are not UTF-8 become \xNN, and text past maxBytes is cut at a
// character with the count of what was left out. One call is then always one line, and nothing
// the text holds can move the terminal's cursor or forge a line of its own.
inline constexpr size_t kLogTextMaxBytes = 200;
std::string LogText(std::string_view text, size_t maxBytes = kLogTextMaxBytes);

}  // namespace pelangi
