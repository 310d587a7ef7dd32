/*
 * Formats each line to stderr and an optional file under the state's mutex, then hands it to the
 * subscribed sinks once that mutex is released. Output to stderr and the file therefore shares one
 * order across threads, while sinks may see concurrent lines in another. LogCapture uses the same
 * subscription path: its sink appends to a shared buffer, which its queries copy before searching.
 */
#include "platform/engine/log.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

namespace pelangi {
namespace {
// The sinks, written to from any thread. Lines are handed out under `calling` (recursive, so a
// sink may log or end its own subscription), which is also what ending a subscription takes:
// once Reset returns, the sink is not running and is never called again.
struct SinkList final : event_detail::ListBase {
  std::recursive_mutex calling;
  std::mutex mu;
  std::vector<std::pair<std::uint64_t, Log::Sink>> sinks;
  std::uint64_t nextId = 0;
  void Remove(std::uint64_t id) override {
    // Takes calling before mu, the same order as Write, so the two cannot deadlock.
    std::lock_guard<std::recursive_mutex> wait(calling);
    std::lock_guard<std::mutex> lock(mu);
    std::erase_if(sinks, [id](const auto& s) { return s.first == id; });
  }
  void Write(const LogLine& line) {
    std::lock_guard<std::recursive_mutex> hold(calling);
    // Works on a copy because a sink may subscribe or unsubscribe while it runs, which takes mu
    // and changes the vector. A sink added during the loop does not get this line.
    std::vector<std::pair<std::uint64_t, Log::Sink>> now;
    {
      std::lock_guard<std::mutex> lock(mu);
      now = sinks;
    }
    for (auto& [id, sink] : now) {
      bool live;
      {
        std::lock_guard<std::mutex> lock(mu);
        // If sink 1 ends subscription 2 during its call, the copy still holds 2, so each id is
        // looked up again just before its turn.
        live = std::any_of(sinks.begin(), sinks.end(), [id = id](const auto& s) { return s.first == id; });
      }
      if (live) sink(line);
    }
  }
};

struct LogState {
  std::mutex mu;
  std::shared_ptr<SinkList> sinks = std::make_shared<SinkList>();
  bool toStderr = true;
  FILE* file = nullptr;
};
LogState& S() {
  static LogState s;
  return s;
}
}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Message: return "message";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "message";
}

void Log::Message(std::string_view text) { Write(LogLevel::Message, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
  LogLine line{level, std::string(text)};
  std::shared_ptr<SinkList> sinks;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (S().toStderr)
      std::fprintf(stderr, "%s: %.*s\n", LogLevelName(level), int(text.size()), text.data());
    if (S().file) {
      std::fprintf(S().file, "%s: %.*s\n", LogLevelName(level), int(text.size()), text.data());
      std::fflush(S().file);
    }
    // Sinks run outside this lock because it is not recursive: a sink that logs would take it a
    // second time.
    sinks = S().sinks;
  }
  sinks->Write(line);
}

bool Log::OpenFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(S().mu);
  // The old file is closed first, so when the new one fails to open, no file is left in use.
  if (S().file) std::fclose(S().file);
  S().file = std::fopen(path.c_str(), "a");
  return S().file != nullptr;
}
void Log::CloseFile() {
  std::lock_guard<std::mutex> lock(S().mu);
  if (S().file) std::fclose(S().file);
  S().file = nullptr;
}
void Log::SetStderr(bool on) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().toStderr = on;
}
Subscription Log::Subscribe(Sink sink) {
  // Calling an empty std::function throws, so one is never stored.
  if (!sink) return {};
  std::shared_ptr<SinkList> list;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    list = S().sinks;
  }
  std::lock_guard<std::mutex> lock(list->mu);
  const std::uint64_t id = ++list->nextId;
  list->sinks.emplace_back(id, std::move(sink));
  return SubscriptionAccess::Make(list, id);
}

struct LogCapture::State {
  mutable std::mutex mu;
  std::vector<LogLine> lines;
};

LogCapture::LogCapture(bool quiet) : state_(std::make_shared<State>()), quiet_(quiet) {
  // The sink captures the shared state and not this, so any copy of the sink keeps the buffer
  // alive.
  auto st = state_;
  sink_ = Log::Subscribe([st](const LogLine& l) {
    std::lock_guard<std::mutex> lock(st->mu);
    st->lines.push_back(l);
  });
  if (quiet_) {
    std::lock_guard<std::mutex> lock(S().mu);
    // Quiet captures nest: the inner one saves false and puts false back, then the outer one
    // restores what it found.
    hadStderr_ = S().toStderr;
    S().toStderr = false;
  }
}
LogCapture::~LogCapture() {
  sink_.Reset();
  if (quiet_) Log::SetStderr(hadStderr_);
}
std::vector<LogLine> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->lines;
}
std::vector<std::string> LogCapture::texts() const {
  std::vector<std::string> out;
  for (auto& l : lines()) out.push_back(l.text);
  return out;
}
bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }
bool LogCapture::ContainsSubstring(std::string_view part) const {
  for (auto& l : lines())
    if (l.text.find(part) != std::string::npos) return true;
  return false;
}
int LogCapture::Count(std::string_view text) const {
  int n = 0;
  for (auto& l : lines()) n += l.text == text;
  return n;
}
void LogCapture::Clear() {
  std::lock_guard<std::mutex> lock(state_->mu);
  state_->lines.clear();
}

}  // namespace pelangi
