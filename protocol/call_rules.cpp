#include "protocol/call_rules.h"

#include <array>

namespace pelangi::wire {

namespace {
// Every remote call the game and its tools send. Add a new call here, beside its kind.
constexpr std::array kCallRules{
    // A student's own calls, on its view: what it looks like, what it rides, dances and says.
    CallRule{"RPC_Character", CallSender::Owner},
    CallRule{"RPC_NaikKendaraan", CallSender::Owner},
    CallRule{"RPC_TurunKendaraan", CallSender::Owner},
    CallRule{"RPC_Dancing", CallSender::Owner},
    CallRule{"RPC_Card", CallSender::Owner},
    CallRule{"RPC_ChatPlayer", CallSender::Owner},
    CallRule{"RPC_NewPlayer", CallSender::Owner},
    // A vehicle's looks, from whoever drives it (its owner, also after a takeover).
    CallRule{"RPC_SetLiveryNumber", CallSender::Owner},
    CallRule{"RPC_SetVariantState", CallSender::Owner},
    CallRule{"RPC_SetRims", CallSender::Owner},
    CallRule{"RPC_SetRims_Default", CallSender::Owner},
    // A vehicle's horn, sounded by whoever drives it (its owner).
    CallRule{"RPC_Horn", CallSender::Owner},
    // Who rides beside a vehicle's driver on a job, told by its owner.
    CallRule{"RPC_JobPassenger", CallSender::Owner},
    // The room screen's chat: anyone asks the master, the master tells everyone.
    CallRule{"sendChatMaster", CallSender::Anyone},
    CallRule{"SendMsgConnectionMaster", CallSender::Anyone},
    CallRule{"SendMsg", CallSender::Master},
    CallRule{"SendMsgConnectionAll", CallSender::Master},
    // The checkpoint race (on its view placed with the scene; none buffered): the master invites,
    // starts and ends it and tells the room's clock; anyone may ask the master the time. Each
    // player's progress travels in its own player properties, which only it can set.
    CallRule{"RPC_RaceInvite", CallSender::Master},
    CallRule{"RPC_RaceStart", CallSender::Master},
    CallRule{"RPC_RaceEnd", CallSender::Master},
    CallRule{"RPC_RaceClockAnswer", CallSender::Master},
    CallRule{"RPC_RaceClock", CallSender::Anyone},
};
}  // namespace

CallSender CallSenderOf(std::string_view method) {
  for (const CallRule& r : kCallRules)
    if (r.method == method) return r.sender;
  return CallSender::Owner;
}

const char* ToString(CallSender s) {
  switch (s) {
    case CallSender::Owner:
      return "owner";
    case CallSender::Master:
      return "master";
    case CallSender::Anyone:
      return "anyone";
  }
  return "?";
}

}  // namespace pelangi::wire
