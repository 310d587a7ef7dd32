// Sliding-window rate limits: a key is allowed at most `limit` hits in any span of `window`.
// Hits are kept in twelve buckets per window, and a bucket leaves the count only once all of it
// is older than the window, so no span of that length ever holds more than the limit (a client
// may wait up to a twelfth of the window longer than an exact log would make it).
#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace pelangi::backend {

struct RateWindow {
  int64_t bucketMs;  // start of the bucket a hit at nowMs falls in
  int64_t sinceMs;   // buckets starting at this time or later still count
  int64_t bucketLengthMs;

  static RateWindow At(int64_t nowMs, int64_t windowMs) {
    const int64_t length = std::max<int64_t>(1, windowMs / 12);
    const int64_t bucket = nowMs - ((nowMs % length) + length) % length;
    return {bucket, nowMs - windowMs - length + 1, length};
  }
  // When the oldest counted bucket stops counting, in whole seconds from now (at least 1).
  int64_t RetryAfterSeconds(int64_t oldestBucketMs, int64_t windowMs, int64_t nowMs) const {
    const int64_t ms = oldestBucketMs + bucketLengthMs + windowMs - nowMs;
    return std::max<int64_t>(1, (ms + 999) / 1000);
  }
};

// The in-memory form, for a service that runs as one process.
class SlidingLimits {
 public:
  // True (and counted) when the key has had fewer than limit hits in the window; false with the
  // seconds until it may try again.
  bool Hit(const std::string& key, int64_t limit, int64_t windowMs, int64_t nowMs, int64_t* retryAfterSeconds);

 private:
  struct Entry {
    int64_t windowMs = 0;
    std::deque<std::pair<int64_t, int64_t>> buckets;  // (bucket start, hits), oldest first
  };
  std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
  int64_t lastPruneMs_ = 0;
};

}  // namespace pelangi::backend
