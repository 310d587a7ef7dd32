#include "app/bots/bot_audit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <variant>

namespace pelangi {
namespace {

int KindOf(const std::string& method) {
  if (method == "RPC_ChatPlayer") return CallAudit::Chat;
  if (method == "RPC_Dancing") return CallAudit::Dance;
  if (method == "RPC_Card") return CallAudit::Card;
  if (method == "RPC_SetLiveryNumber") return CallAudit::Livery;
  if (method == "RPC_NaikKendaraan" || method == "RPC_TurunKendaraan") return CallAudit::Ride;
  return -1;
}

// The number a chat line ends with (" #12"), or -1.
int64_t ChatNumber(const std::string& text) {
  const size_t at = text.rfind(" #");
  if (at == std::string::npos || at + 2 >= text.size()) return -1;
  char* end = nullptr;
  const long long n = std::strtoll(text.c_str() + at + 2, &end, 10);
  return end && *end == 0 && n >= 0 ? int64_t(n) : -1;
}

int Cycle(int kind) {
  switch (kind) {
    case CallAudit::Dance:
      return CallAudit::kDanceCycle;
    case CallAudit::Card:
      return CallAudit::kCardCycle;
    default:
      return CallAudit::kLiveryCycle;
  }
}

// The nearest number at or after half a cycle before the newest that has this value.
int64_t Unwrap(int64_t newest, int64_t value, int cycle) {
  if (newest < 0) return value;
  const int64_t base = newest - cycle / 2;
  int64_t n = base + (((value - base) % cycle) + cycle) % cycle;
  return n < 0 ? n + cycle : n;
}

}  // namespace

const char* CallAudit::KindName(int k) {
  static const char* const kNames[] = {"chat", "dance", "card", "livery", "ride"};
  return k >= 0 && k < kKinds ? kNames[k] : "?";
}

std::string CallAudit::EndLine() {
  closed_ = true;
  std::string line = kEndPrefix;
  for (int k = 0; k < kKinds; ++k)
    line += std::string(" ") + KindName(k) + "=" + std::to_string(sent_[size_t(k)]);
  return line;
}

void CallAudit::Heard(Stream& s, int64_t n) {
  if (s.seen.count(n)) {
    ++s.duplicated;
    return;
  }
  if (n < s.newest) ++s.outOfOrder;
  s.seen.insert(n);
  s.newest = std::max(s.newest, n);
  ++s.received;
}

void CallAudit::Tap(bool sent, int sender, const std::string& method,
                    const std::vector<NetValue>& args) {
  const int kind = KindOf(method);
  if (kind < 0) return;
  const auto* text = kind == Chat && !args.empty() ? std::get_if<std::string>(&args[0]) : nullptr;
  const auto* value = !args.empty() ? std::get_if<int32_t>(&args[0]) : nullptr;
  if (sent) {  // only the numbered ones count: the end line is not one of them
    if (!closed_ && (kind != Chat || (text && ChatNumber(*text) >= 0))) ++sent_[size_t(kind)];
    return;
  }
  Sender& from = from_[sender];
  Stream& s = from.kinds[size_t(kind)];
  switch (kind) {
    case Chat: {
      if (!text) return;
      if (text->rfind(kEndPrefix, 0) == 0) {
        if (from.ended) return;  // the end line twice says nothing new
        from.ended = true;
        for (int k = 0; k < kKinds; ++k) {
          const std::string key = std::string(" ") + KindName(k) + "=";
          const size_t at = text->find(key);
          from.total[size_t(k)] =
              at == std::string::npos ? 0 : std::atoll(text->c_str() + at + key.size());
        }
        return;
      }
      if (int64_t n = ChatNumber(*text); n >= 0) Heard(s, n);
      return;
    }
    case Ride: {
      const bool boarding = method == "RPC_NaikKendaraan";
      const int64_t vehicle = boarding && value ? *value : -1;
      // In turn: on, off, on (a later vehicle), off. The same step twice is a duplicate; an older
      // vehicle than the last is out of order.
      if (boarding ? (s.aboard && vehicle == s.vehicle) : !s.aboard) {
        ++s.duplicated;
        return;
      }
      if (boarding && vehicle < s.vehicle) ++s.outOfOrder;
      if (boarding) s.vehicle = std::max(s.vehicle, vehicle);
      s.aboard = boarding;
      ++s.received;
      return;
    }
    default: {
      if (!value) return;
      const int64_t v = kind == Dance ? *value - 1 : *value;
      Heard(s, Unwrap(s.newest, v, Cycle(kind)));
      return;
    }
  }
}

void CallAudit::AddTo(std::array<Totals, kKinds>& into, uint64_t& endsMissing) const {
  for (int k = 0; k < kKinds; ++k) into[size_t(k)].sent += uint64_t(sent_[size_t(k)]);
  for (auto& [actor, from] : from_) {
    if (!from.ended) ++endsMissing;
    for (int k = 0; k < kKinds; ++k) {
      const Stream& s = from.kinds[size_t(k)];
      Totals& t = into[size_t(k)];
      t.received += s.received;
      t.duplicated += s.duplicated;
      t.outOfOrder += s.outOfOrder;
      // Known from the end line; without it, the gaps below the newest at least.
      const int64_t expected = from.ended  ? from.total[size_t(k)]
                               : k == Ride ? int64_t(s.received)
                                           : s.newest + 1;
      if (expected > int64_t(s.received)) t.lost += uint64_t(expected - int64_t(s.received));
    }
  }
}

}  // namespace pelangi
