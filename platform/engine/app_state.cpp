/*
 * Keeps one process-wide foreground flag and announces its changes to subscribers.
 */
#include "platform/engine/app_state.h"

namespace pelangi {
namespace {
Event<bool>& Changed() {
  static Event<bool> e;
  return e;
}
bool g_foreground = true;
}  // namespace

Subscription AppState::Subscribe(Listener fn) { return Changed().Subscribe(std::move(fn)); }
void AppState::Notify(bool fg) {
  if (fg == g_foreground) return;
  // Set before the listeners run, so foreground() already gives them the new value.
  g_foreground = fg;
  Changed().Invoke(fg);
}
bool AppState::foreground() { return g_foreground; }
void AppState::Reset() {
  Changed() = Event<bool>();
  g_foreground = true;
}

}  // namespace pelangi
