/*
 * Decides whether a key may act now: under one mutex, a call drops expired buckets, sums the rest,
 * then records the hit or reports a wait.
 */
#include "server/backend/rate_limit.h"

#include <algorithm>

namespace pelangi::backend {

bool SlidingLimits::Hit(const std::string& key, int64_t limit, int64_t windowMs, int64_t nowMs,
                        int64_t* retryAfterSeconds) {
  const RateWindow w = RateWindow::At(nowMs, windowMs);
  std::lock_guard<std::mutex> lock(mu_);
  // A clock set back also prunes, which resets lastPruneMs_; otherwise pruning would stall until
  // time caught up.
  if (nowMs - lastPruneMs_ > 60 * 1000 || nowMs < lastPruneMs_) {
    // Keys whose every bucket has left its window are forgotten.
    for (auto it = entries_.begin(); it != entries_.end();) {
      const auto& b = it->second.buckets;
      // Keys may use different windows, so each is judged by its own latest one.
      const RateWindow own = RateWindow::At(nowMs, it->second.windowMs);
      it = b.empty() || b.back().first < own.sinceMs ? entries_.erase(it) : std::next(it);
    }
    lastPruneMs_ = nowMs;
  }
  Entry& e = entries_[key];
  e.windowMs = windowMs;
  while (!e.buckets.empty() && e.buckets.front().first < w.sinceMs) e.buckets.pop_front();
  int64_t hits = 0;
  for (const auto& b : e.buckets) hits += b.second;
  // Refused hits are not counted, so retrying does not lengthen the wait.
  if (hits >= limit) {
    *retryAfterSeconds = w.RetryAfterSeconds(e.buckets.front().first, windowMs, nowMs);
    return false;
  }
  if (e.buckets.empty() || e.buckets.back().first != w.bucketMs) e.buckets.emplace_back(w.bucketMs, 0);
  ++e.buckets.back().second;
  return true;
}

}  // namespace pelangi::backend
