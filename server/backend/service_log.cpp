/*
 * Sends each service log line to the installed sink or, without one, to stderr; one mutex guards
 * the sink and keeps concurrent lines apart.
 */
#include "server/backend/service_log.h"

#include <cstdio>
#include <mutex>

namespace pelangi::backend {
namespace {
std::mutex g_mu;
std::function<void(const std::string&)> g_sink;
}  // namespace

void ServiceLog(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_mu);
  // The sink runs under g_mu, which is not recursive, so it must not call ServiceLog or
  // SetServiceLogSink itself.
  if (g_sink) g_sink(line);
  else std::fprintf(stderr, "%s\n", line.c_str());
}

void SetServiceLogSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_sink = std::move(sink);
}

}  // namespace pelangi::backend
