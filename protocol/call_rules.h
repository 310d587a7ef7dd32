// Who may send each remote call: one table that the room service checks before it relays a call
// and the game checks again when one arrives. A refused call is dropped and counted; the server
// drops a sender that keeps sending refused calls.
//
// A new remote call gets its row in kCallRules (call_rules.cpp). A call without a row is held to
// the safest rule, Owner: only the controller of the view it is addressed to may send it.
#pragma once
#include <string_view>

namespace pelangi::wire {

enum class CallSender {
  Owner,   // the view's controller: its owner, or the master client for a room or scene view
  Master,  // the master client only (the room screen's chat relay)
  Anyone,  // any player of the room (a request addressed to the master)
};

struct CallRule {
  std::string_view method;
  CallSender sender;
};

// The rule for a method; Owner for one that is not in the table.
CallSender CallSenderOf(std::string_view method);
const char* ToString(CallSender s);  // "owner", "master", "anyone"

// Whether `sender` may send a call ruled by `rule` to a view that `controller` controls in a room
// whose master is `master` (actor numbers; a view of the room has the master as controller).
inline bool MaySend(CallSender rule, int sender, int controller, int master) {
  switch (rule) {
    case CallSender::Anyone:
      return true;
    case CallSender::Master:
      return sender == master;
    case CallSender::Owner:
      return sender == controller;
  }
  return false;
}

}  // namespace pelangi::wire
