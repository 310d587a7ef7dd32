// Foreground/background changes of the app (window focus and minimize on desktop; the script
// runner's "background"/"foreground" lines). Listeners run on the main thread.
#pragma once
#include <functional>

namespace pelangi {

class AppState {
 public:
  using Listener = std::function<void(bool foreground)>;
  static int AddListener(Listener fn);  // returns an id for RemoveListener
  static void RemoveListener(int id);
  static void Notify(bool foreground);  // no call when the state does not change
  static bool foreground();
  static void Reset();                  // foreground, no listeners (tests)
};

}  // namespace pelangi
