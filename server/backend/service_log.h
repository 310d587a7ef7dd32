// The account service's log: one line per event on stderr, or into a sink (tests, the game that
// embeds the service). Tickets, device ids and request bodies are never written here.
#pragma once
#include <functional>
#include <string>

namespace pelangi::backend {

void ServiceLog(const std::string& line);
void SetServiceLogSink(std::function<void(const std::string&)> sink);  // null: stderr

}  // namespace pelangi::backend
