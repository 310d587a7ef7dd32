// The rules of limits.h: holdings per player and address, the memory budget, chat lines and wrong
// room passwords.
#include "server/rooms/limits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <variant>

namespace pelangi::rooms {

// Decides whether holdings, chat calls and password guesses stay within their limits; refusing and
// logging are left to the caller, which also passes in the time. Tidy drops a player's or
// address's entry once its three counts are zero, so callers copy the counts first. PasswordGuard
// counts wrong guesses per player and room and per address and room: Wrong writes both tables, and
// Wait reports the longer delay.
void Ledger::Tidy(uint64_t serial, uint32_t host) {
  auto empty = [](const Holdings& h) {
    return h.rooms == 0 && h.inactiveSeats == 0 && h.keptBytes == 0;
  };
  if (auto p = players_.find(serial); p != players_.end() && empty(p->second)) players_.erase(p);
  if (auto a = addresses_.find(host); a != addresses_.end() && empty(a->second))
    addresses_.erase(a);
}

std::string KeptBudget::Refusal(size_t total, size_t fromAddress, size_t more) const {
  if (limit == 0) return {};
  if (total + more > limit)
    return "the server keeps " + std::to_string(total) + " bytes for its rooms (limit " +
           std::to_string(limit) + ")";
  // Above three quarters, only addresses that keep little may add more. With a limit of 1000, a
  // total of 700 and 60 more, 760 passes 750, so the address's own sum is compared with
  // smallSender.
  if (total + more > limit / 4 * 3 && fromAddress + more > smallSender)
    return "the server keeps " + std::to_string(total) + " bytes for its rooms (three quarters of " +
           std::to_string(limit) + ") and " + std::to_string(fromAddress) +
           " of them come from this address";
  return {};
}

bool IsChatCall(const std::string& method) {
  // The game's chat: lines of play and of the room screen, and the notices of a newcomer.
  static const std::array<const char*, 6> kChat = {
      "RPC_ChatPlayer", "RPC_NewPlayer",           "sendChatMaster",
      "SendMsg",        "SendMsgConnectionMaster", "SendMsgConnectionAll"};
  return std::find(kChat.begin(), kChat.end(), method) != kChat.end();
}

double ChatCost(const std::string& method) {
  return method == "SendMsg" || method == "SendMsgConnectionAll" ? 1.0 / 16 : 1.0;
}

size_t LongestText(const std::vector<NetValue>& args) {
  size_t n = 0;
  for (auto& v : args)
    if (auto* s = std::get_if<std::string>(&v)) n = std::max(n, s->size());
  return n;
}

bool ChatBucket::Take(double now, double perSecond, double burst, double cost) {
  // Negative tokens mark a bucket not used yet, which starts full. Later they cannot fall below
  // zero, because the cost is checked before it is taken.
  if (tokens < 0) {
    tokens = burst;
    at = now;
  }
  // At 2 a second and a burst of 5, 0.5 tokens become 2.5 after one second. A refused line costs
  // nothing and keeps this refill.
  tokens = std::min(burst, tokens + std::max(0.0, now - at) * perSecond);
  at = now;
  if (tokens < cost) return false;
  tokens -= cost;
  return true;
}

double PasswordGuard::DelayAfter(int wrong) const {
  int over = wrong - rules.freeGuesses;
  if (over <= 0) return 0;
  // With 3 free guesses, a first delay of 2 s and a longest of 60 s, the 4th wrong guess costs 2
  // s, the 5th 4 s and the 9th 60 s instead of 64.
  return std::min(rules.longestDelaySeconds,
                  rules.firstDelaySeconds * std::pow(2.0, double(std::min(over - 1, 30))));
}

double PasswordGuard::Wait(double now, uint64_t serial, uint32_t host, const std::string& room,
                           bool* lockedOut) const {
  double wait = 0;
  bool locked = false;
  if (auto a = addresses_.find({host, room}); a != addresses_.end() &&
                                               now - a->second.last < rules.forgetSeconds) {
    wait = std::max(0.0, a->second.until - now);
    locked = a->second.wrong >= rules.lockAfter && wait > 0;
  }
  if (auto p = players_.find({serial, room}); p != players_.end())
    wait = std::max(wait, p->second.until - now);
  if (lockedOut) *lockedOut = locked;
  return std::max(0.0, wait);
}

PasswordGuard::Event PasswordGuard::Wrong(double now, uint64_t serial, uint32_t host,
                                          const std::string& room) {
  Count& a = addresses_[{host, room}];
  // Must be worked out before the reset and the increment below, which change both values it
  // reads.
  bool burst = a.wrong == 0 || now - a.last >= rules.forgetSeconds;
  if (now - a.last >= rules.forgetSeconds) a = Count{};
  ++a.wrong;
  a.last = now;
  // Equality reports the lock once; further wrong guesses renew it without another LockedOut.
  bool locks = a.wrong == rules.lockAfter;
  a.until = now + (a.wrong >= rules.lockAfter ? rules.lockSeconds : DelayAfter(a.wrong));
  Count& p = players_[{serial, room}];
  ++p.wrong;
  p.last = now;
  p.until = now + DelayAfter(p.wrong);
  // A long-lived table of every address that ever mistyped would grow without end: forget the
  // quiet ones now and then.
  if (addresses_.size() > 4096)
    std::erase_if(addresses_, [&](auto& e) { return now - e.second.last >= rules.forgetSeconds; });
  if (players_.size() > 4096)
    std::erase_if(players_, [&](auto& e) { return now - e.second.last >= rules.forgetSeconds; });
  return locks ? Event::LockedOut : burst ? Event::BurstStarts : Event::None;
}

void PasswordGuard::Right(uint64_t serial, const std::string& room) {
  // The address's count stays, so one right password does not clear the wrong guesses of others
  // there.
  players_.erase({serial, room});
}

void PasswordGuard::ForgetPlayer(uint64_t serial) {
  std::erase_if(players_, [&](auto& e) { return e.first.first == serial; });
}

void PasswordGuard::ForgetRoom(const std::string& room) {
  std::erase_if(players_, [&](auto& e) { return e.first.second == room; });
  std::erase_if(addresses_, [&](auto& e) { return e.first.second == room; });
}

int PasswordGuard::wrongFrom(uint32_t host, const std::string& room) const {
  auto a = addresses_.find({host, room});
  return a == addresses_.end() ? 0 : a->second.wrong;
}

}  // namespace pelangi::rooms
