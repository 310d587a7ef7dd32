#include "platform/engine/log.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

namespace pelangi {
namespace {
struct LogState {
  std::mutex mu;
  std::map<int, Log::Sink> sinks;
  int nextId = 1;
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
  std::vector<Sink> sinks;
  {
    std::lock_guard<std::mutex> lock(S().mu);
    if (S().toStderr)
      std::fprintf(stderr, "%s: %.*s\n", LogLevelName(level), int(text.size()), text.data());
    if (S().file) {
      std::fprintf(S().file, "%s: %.*s\n", LogLevelName(level), int(text.size()), text.data());
      std::fflush(S().file);
    }
    for (auto& [id, sink] : S().sinks) sinks.push_back(sink);
  }
  for (auto& sink : sinks) sink(line);
}

bool Log::OpenFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(S().mu);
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
int Log::AddSink(Sink sink) {
  std::lock_guard<std::mutex> lock(S().mu);
  int id = S().nextId++;
  S().sinks[id] = std::move(sink);
  return id;
}
void Log::RemoveSink(int id) {
  std::lock_guard<std::mutex> lock(S().mu);
  S().sinks.erase(id);
}

struct LogCapture::State {
  mutable std::mutex mu;
  std::vector<LogLine> lines;
};

LogCapture::LogCapture(bool quiet) : state_(std::make_shared<State>()), quiet_(quiet) {
  auto st = state_;
  id_ = Log::AddSink([st](const LogLine& l) {
    std::lock_guard<std::mutex> lock(st->mu);
    st->lines.push_back(l);
  });
  if (quiet_) {
    std::lock_guard<std::mutex> lock(S().mu);
    hadStderr_ = S().toStderr;
    S().toStderr = false;
  }
}
LogCapture::~LogCapture() {
  Log::RemoveSink(id_);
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
