// The one way platform threads (network, HTTP, ads, disk) hand work to game code: callbacks
// posted here run on the main thread in step 1 of the next frame, in the order posted.
#pragma once
#include <functional>

namespace pelangi {

class MainThread {
 public:
  static void Post(std::function<void()> fn);  // thread-safe
  static int Drain();                           // runs what is queued; the engine calls this
  static bool IsMainThread();
};

}  // namespace pelangi
