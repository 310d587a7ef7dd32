// pelangi-bot's audit of the calls that must arrive: every student numbers what it sends of each
// buffered call kind in the values themselves, so that any student in any process can check what
// it gets from any other, once and in order.
//
//   chat    RPC_ChatPlayer "... #n"                      n from 0
//   dance   RPC_Dancing 1 + n mod 30                      the dances in turn
//   card    RPC_Card n mod kCardCycle                     the first cards in turn
//   livery  RPC_SetLiveryNumber n mod 15                  each new vehicle one livery on
//   ride    RPC_NaikKendaraan (vehicle id), RPC_TurunKendaraan   boarding and leaving in turn
//
// A receiver rebuilds each call's number from the last it had (a cyclic value is taken as the
// nearest number that fits), and counts duplicates (a number it had already), calls out of order
// (one older than the newest it had) and, at the sender's end line ("audit end chat=N ..."), the
// calls it never got. A sender whose end line never came counts once in endsMissing.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/multiplayer.h"  // NetValue

namespace pelangi {

class CallAudit {
 public:
  enum Kind { Chat, Dance, Card, Livery, Ride, kKinds };
  static constexpr int kDanceCycle = 30, kCardCycle = 6, kLiveryCycle = 15;
  static const char* KindName(int k);
  static constexpr const char* kEndPrefix = "audit end";

  // Sending: the number of the next call of a kind, counted as sent once it went out.
  int Next(Kind k) const { return sent_[k]; }
  // The totals, as the last chat line; what goes out after it (a ride ending) is not counted.
  std::string EndLine();
  // Every call this student's client sent or got (NetworkClients::SetCallTap).
  void Tap(bool sent, int sender, const std::string& method, const std::vector<NetValue>& args);

  struct Totals {
    uint64_t sent = 0, received = 0, lost = 0, duplicated = 0, outOfOrder = 0;
  };
  // What this student got from the others; the ends that never came count in endsMissing.
  void AddTo(std::array<Totals, kKinds>& into, uint64_t& endsMissing) const;

 private:
  struct Stream {
    std::set<int64_t> seen;
    int64_t newest = -1;
    uint64_t received = 0, duplicated = 0, outOfOrder = 0;
    // ride: whether the last call was a boarding, and of which vehicle
    bool aboard = false;
    int64_t vehicle = -1;
  };
  struct Sender {
    std::array<Stream, kKinds> kinds;
    bool ended = false;
    std::array<int64_t, kKinds> total{};
  };
  void Heard(Stream& s, int64_t n);
  std::array<int64_t, kKinds> sent_{};
  bool closed_ = false;
  std::map<int, Sender> from_;  // by actor
};

}  // namespace pelangi
