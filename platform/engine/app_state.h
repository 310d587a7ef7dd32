// Foreground/background changes of the app (window focus and minimize on desktop; the script
// runner's "background"/"foreground" lines). Listeners run on the main thread.
#pragma once
#include <functional>

#include "platform/engine/event.h"

namespace pelangi {

class AppState {
 public:
  using Listener = std::function<void(bool foreground)>;
  [[nodiscard]] static Subscription Subscribe(Listener fn);  // called on each change until it ends
  static void Notify(bool foreground);  // no call when the state does not change
  static bool foreground();
  static void Reset();                  // foreground; earlier subscriptions go quiet (tests)
};

}  // namespace pelangi
