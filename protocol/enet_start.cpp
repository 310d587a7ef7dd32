/*
 * Starts ENet once per process, remembers the result for later callers, and schedules shutdown at
 * exit on success.
 */
#include "protocol/enet_start.h"

#include <enet/enet.h>

#include <cstdlib>
#include <mutex>

namespace pelangi::wire {

bool StartEnet() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    ok = enet_initialize() == 0;
    if (ok) std::atexit(enet_deinitialize);
  });
  return ok;
}

}  // namespace pelangi::wire
