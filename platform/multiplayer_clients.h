// Several room clients in one process, for a tool that plays many students at once (pelangi-bot).
// The game itself has the one client of the process (id 0) and never needs this header.
//
// Each client has its own connection, nickname, lobby, room, network views, templates and events.
// Which client a call speaks for:
// - a NetworkView (and a room or player) belongs to the client that was current when it was
//   made, for its whole life: its IsMine, calls and streams go through that client;
// - the Network face and NetworkCallbacks made meanwhile speak for the current client;
// - a client is current while it is serviced (what arrives for it, the streams it writes, what
//   it posted to the main thread), and otherwise the one the tool made current.
//
//   NetworkClients::Id a = NetworkClients::Create();
//   { NetworkClients::Scope s(a); Network::SetNickName("Ani"); Network::ConnectUsingSettings(); }
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "protocol/values.h"

namespace pelangi {

class NetworkClients {
 public:
  using Id = int;
  static Id Create();  // a new client, not connected and not made current
  static Id Current();
  static void MakeCurrent(Id id);  // 0: the process's own client; an unknown id is ignored
  // Told whenever another client becomes current (the tool switches what goes with it, such as
  // the student's stored settings).
  static void SetSwitchHook(std::function<void(Id)> hook);
  // Whether the client makes copies of other players' objects (on by default). Students that
  // share one world turn it off: a copy would stand where the student it copies already stands.
  // Everything still arrives and is counted; calls and records for those objects are dropped.
  static void SetMirrorsOthers(Id id, bool on);
  // Told of every remote call the client sends (`sent`) and of every one that arrives from the
  // room, copied or not, before any handler runs (an audit of what reached whom). Null: none.
  using CallTap = std::function<void(bool sent, int senderActor, int viewId,
                                     const std::string& method, const std::vector<NetValue>& args)>;
  static void SetCallTap(Id id, CallTap tap);

  class Scope {  // makes a client current until the end of the scope
   public:
    explicit Scope(Id id) : prev_(Current()) { MakeCurrent(id); }
    ~Scope() { MakeCurrent(prev_); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Id prev_;
  };
};

}  // namespace pelangi
