// Sessions: connections and their limits, the first message, identity in the log, and sending.
#include "server/rooms/room_server_internal.h"

namespace pelangi::rooms {

// Builds the label that log lines use for a client, adding details as they become known: before
// the hello there is only the address, then the nickname, then the seat. Nickname and room name go
// through LogText because players choose them.
std::string RoomServer::Impl::Who(const Client& c) {
  std::string w = "client " + c.who;
  if (!c.nick.empty()) w += " '" + LogText(c.nick) + "'";
  if (c.room)
    w += " (actor " + std::to_string(c.actor) + " in room '" + LogText(c.room->name) + "')";
  return w;
}

void RoomServer::Impl::CountRefusal() {
  std::lock_guard<std::mutex> l(statsMu);
  ++st.refused;
}

// Refusals that may repeat at the stream rate are logged at most once a second per client.
void RoomServer::Impl::LogRefusal(Client& c, const std::string& what, bool throttle) {
  // Counted ahead of the throttle, so the statistic includes refusals whose log line is held back.
  CountRefusal();
  double now = Now();
  std::string more;
  if (throttle) {
    // The time and count are per client, not per kind of refusal. If a line is logged at 10.0 s,
    // refusals at 10.3 and 10.6 are only counted, and one at 11.2 is logged with "(and 2 similar
    // refusals before)".
    if (now - c.lastRefusalLog < 1.0) {
      ++c.refusalsUnlogged;
      return;
    }
    if (c.refusalsUnlogged)
      more = " (and " + std::to_string(c.refusalsUnlogged) + " similar refusals before)";
    c.refusalsUnlogged = 0;
    c.lastRefusalLog = now;
  }
  Log::Warning("[rooms] refused " + what + " from " + Who(c) + more);
}

void RoomServer::Impl::Send(Client& c, Writer& w) {
  // The first byte of a message is its type. Once a client is closing, nothing but a Bye may still
  // go out to it.
  if (c.closing && w.bytes()[0] != uint8_t(Msg::Bye)) return;
  ENetPacket* p =
      MakePacket(c, wire::kChannelReliable, w.bytes().data(), w.size(), ENET_PACKET_FLAG_RELIABLE);
  if (enet_peer_send(c.peer, wire::kChannelReliable, p) < 0) {
    LogSendFailure(c, w.size());
    // ENet owns a packet only after it has accepted it. When the send fails, the packet is still
    // ours and would leak if not destroyed here.
    enet_packet_destroy(p);
  } else {
    ++c.sent;
  }
  CountOut(1);
}

// Sends bytes that are already encoded. Unlike Send it does not look at closing, so callers must
// decide that themselves.
void RoomServer::Impl::SendRaw(Client& c, const std::vector<uint8_t>& bytes) {
  ENetPacket* p =
      MakePacket(c, wire::kChannelReliable, bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (enet_peer_send(c.peer, wire::kChannelReliable, p) < 0) {
    LogSendFailure(c, bytes.size());
    enet_packet_destroy(p);
  } else {
    ++c.sent;
  }
  CountOut(1);
}

// A message the network layer would not take (over its packet limit) never reaches the client:
// say so, rather than leave a player waiting for it.
void RoomServer::Impl::LogSendFailure(Client& c, size_t bytes) {
  if (c.peer->state != ENET_PEER_STATE_CONNECTED) return;  // going anyway
  Log::Warning("[rooms] could not send a message of " + std::to_string(bytes) + " bytes to " +
               Who(c) + " (the packet limit is " + std::to_string(host->maximumPacketSize) + ")");
}

// One packet shared by every active player of the room but `except`.
void RoomServer::Impl::Broadcast(Room& r, const std::vector<uint8_t>& bytes, int except) {
  ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  BroadcastPacket(r, p, except);
  // ENet adds a reference for each peer the packet is queued to and frees it when the last one is
  // done. If nobody took it, for example because the sender is alone in the room, the count is
  // still zero and it has to be freed here.
  if (p->referenceCount == 0) enet_packet_destroy(p);
}

void RoomServer::Impl::BroadcastPacket(Room& r, ENetPacket* p, int except) {
  uint64_t n = 0;
  for (Client* m : r.members)
    if (m->actor != except && !m->closing) {
      SendShared(*m, wire::kChannelReliable, p);
      ++n;
    }
  // Added once for the whole broadcast, so the statistics lock is taken once rather than per
  // member.
  CountOut(n);
}

void RoomServer::Impl::CountOut(uint64_t n) {
  std::lock_guard<std::mutex> l(statsMu);
  st.messagesOut += n;
}

// Ends a connection politely. The disconnect is the "later" kind, which lets queued packets, this
// Bye among them, go out first. From here on OnReceive ignores the client and broadcasts skip it,
// but its record lives until OnDisconnect.
void RoomServer::Impl::Bye(Client& c, DisconnectCause cause, const std::string& message) {
  Writer w(Msg::Bye);
  w.U8(uint8_t(cause));
  w.Str(message);
  Send(c, w);
  c.closing = true;
  enet_peer_disconnect_later(c.peer, uint32_t(cause));
}

// Tells the client that one request was turned down; the connection goes on. It neither logs nor
// counts, so callers pair it with LogRefusal.
void RoomServer::Impl::Refuse(Client& c, Op op, int viewId, const std::string& message) {
  Writer w(Msg::Refused);
  w.U8(uint8_t(op));
  w.VarU(uint32_t(viewId));
  w.Str(message);
  Send(c, w);
}

// Logs and counts the failure before answering; SendOpFailed gives the answer alone. The text is
// passed through LogText for the log only, and the client gets it as it is.
void RoomServer::Impl::OpFailed(Client& c, Op op, int code, const std::string& message) {
  Log::Warning("[rooms] refused " +
               std::string(op == Op::CreateRoom ? "room creation"
                           : op == Op::Rejoin   ? "seat claim"
                                                : "room join") +
               " from " +
               Who(c) + ": " + LogText(message));
  CountRefusal();
  SendOpFailed(c, op, code, message);
}

void RoomServer::Impl::SendOpFailed(Client& c, Op op, int code, const std::string& message) {
  Writer w(Msg::OpFailed);
  w.U8(uint8_t(op));
  w.VarI(code);
  w.Str(message);
  Send(c, w);
}

// Ends a client that broke the protocol. Only that client is affected.
void RoomServer::Impl::Drop(Client& c, DisconnectCause cause, const std::string& reason) {
  // Makes a second call harmless, for instance when a handler has already dropped the client and
  // its caller then sees a failure.
  if (c.closing) return;
  // Logged before Leave, while Who can still name the room and actor.
  Log::Warning("[rooms] dropped " + Who(c) + ": " + reason);
  {
    std::lock_guard<std::mutex> l(statsMu);
    ++st.dropped;
  }
  // The first false gives the seat up at once instead of keeping it inactive, as OnDisconnect may
  // do for a lost connection.
  if (c.room) Leave(c, false, false);
  if (c.inLobby) c.inLobby = false;
  Bye(c, cause, reason);
  // The pending disconnect waits for the peer to acknowledge what was queued. These limits, in
  // milliseconds, make ENet give up on an unresponsive peer after about three seconds at most; the
  // zero keeps its default for the other limit.
  enet_peer_timeout(c.peer, 0, 1000, 3000);
}

void RoomServer::Impl::OnConnect(ENetPeer* peer) {
  auto c = std::make_unique<Client>();
  c->peer = peer;
  char ip[64] = "?";
  enet_address_get_host_ip(&peer->address, ip, sizeof ip);
  c->who = std::string(ip) + ":" + std::to_string(peer->address.port);
  c->windowStart = Now();
  // ENet reuses its peer structures, so a peer pointer alone does not identify a connection. The
  // serial does, and DropSilent relies on it.
  c->serial = nextSerial++;
  c->addressHost = peer->address.host;
  peer->data = c.get();
  // Taken before the move below empties c. The object itself stays where it is, so this reference
  // and peer->data remain valid while the map holds it.
  Client& ref = *c;
  clients[peer] = std::move(c);
  ++perAddress[ref.addressHost];
  // Until its hello a connection holds one of the waiting slots (abuse.cpp), which never take
  // a player's place; the caps on players apply at the hello.
  if (AdmitWaiting(ref)) helloDue.push_back({Now() + s.helloDeadlineSeconds, peer, ref.serial});
  UpdateCounts();
}

void RoomServer::Impl::DropSilent() {
  // A flood of silent connections expires all at once; a few hundred per pass keep the relay
  // going meanwhile, and one line per sweep says what went.
  constexpr int kPerPass = 256;
  double now = Now();
  int dropped = 0;
  std::string example;
  // Entries are queued in order of connecting with the same delay, so the front is due first and
  // the loop can stop at one that is not. With 600 silent connections due, three passes close 256,
  // 256 and 88; stale entries do not use up the limit.
  while (!helloDue.empty() && helloDue.front().at <= now && dropped < kPerPass) {
    HelloDue due = helloDue.front();
    helloDue.pop_front();
    auto it = clients.find(due.peer);
    // The same peer may by now carry a newer connection, which has a different serial and its own
    // entry in the queue.
    if (it == clients.end() || it->second->serial != due.serial) continue;  // gone already
    Client& c = *it->second;
    if (c.welcomed || c.closing) continue;
    if (example.empty()) example = c.who;
    ++dropped;
    CloseNow(c, DisconnectCause::DisconnectByServerLogic);  // its slot is free at once
  }
  if (dropped)
    Log::Warning("[rooms] dropped " + std::to_string(dropped) + " connection" +
                 (dropped > 1 ? "s" : "") + " (" + example + (dropped > 1 ? " and others" : "") +
                 "): no hello within " + ToText(s.helloDeadlineSeconds) + " s of connecting");
}

// Removes every trace of a client before its record is destroyed, so the erase from clients has to
// stay behind the steps that use c.
void RoomServer::Impl::OnDisconnect(ENetPeer* peer, bool meant) {
  auto it = clients.find(peer);
  if (it == clients.end()) return;
  Client& c = *it->second;
  // The seat is kept for a return only if the connection was lost rather than closed on purpose,
  // and the room allows time for it.
  if (c.room) Leave(c, !meant && c.room->ttlMs > 0, false);
  // streamDirty holds plain pointers, and FlushStreams would follow this one after the client is
  // gone.
  std::erase(streamDirty, &c);
  StopWaiting(c);
  if (c.welcomed) --welcomedNow;
  passwords.ForgetPlayer(c.serial);
  ledger.Tidy(c.serial, c.addressHost);
  // Entries that reach zero are erased, so the map holds only addresses with open connections.
  if (auto a = perAddress.find(c.addressHost); a != perAddress.end() && --a->second == 0)
    perAddress.erase(a);
  peer->data = nullptr;
  clients.erase(it);
  UpdateCounts();
}

void RoomServer::Impl::UpdateCounts() {
  std::lock_guard<std::mutex> l(statsMu);
  st.clients = clients.size();
  st.rooms = rooms.size();
}

// Counts by walking the clients. Unlike welcomedNow, it leaves out those that are closing.
uint64_t RoomServer::Impl::WelcomedCount() const {
  uint64_t n = 0;
  for (auto& [p, c] : clients) n += c->welcomed && !c->closing;
  return n;
}

void RoomServer::Impl::OnReceive(Client& c, ENetPacket* packet, uint8_t channel) {
  if (c.closing) return;
  {
    std::lock_guard<std::mutex> l(statsMu);
    ++st.messagesIn;
  }
  // Counted before anything may refuse it: a player back in its seat is told how many of its
  // messages came, and sends the rest again (seats.cpp).
  if (channel == wire::kChannelReliable) ++c.heard;
  if (packet->dataLength > s.maxMessageBytes) {
    Drop(c, DisconnectCause::MessageTooLarge,
         "message of " + std::to_string(packet->dataLength) + " bytes (limit " +
             std::to_string(s.maxMessageBytes) + ")");
    return;
  }
  // Opened first, so that a sealed link counts every message it is sent (rate limits included).
  std::vector<uint8_t> plain;
  if (c.link && !OpenReceived(c, channel, packet, plain)) return;
  const uint8_t* data = c.link ? plain.data() : packet->data;
  const size_t size = c.link ? plain.size() : packet->dataLength;
  double now = Now();
  if (now - c.windowStart >= 1.0) {
    c.windowStart = now;
    c.windowCount = 0;
    c.rateNoticed = false;
  }
  // With a limit of 100, messages 1 to 100 of a window are handled, 101 to 400 are discarded, and
  // number 401 drops the client.
  if (++c.windowCount > s.maxMessagesPerSecond) {
    if (c.windowCount > 4 * s.maxMessagesPerSecond) {
      Drop(c, DisconnectCause::RateLimited,
           "more than " + std::to_string(4 * s.maxMessagesPerSecond) + " messages in a second");
      return;
    }
    // One notice per window; answering each excess message would add to the flood.
    if (!c.rateNoticed) {
      c.rateNoticed = true;
      LogRefusal(c, "messages over " + std::to_string(s.maxMessagesPerSecond) + " per second");
      Refuse(c, Op::RateLimit, 0, "too many messages; the rest of this second is dropped");
    }
    return;
  }
  Reader r(data, size);
  Msg type = Msg(r.U8());
  if (!c.welcomed && type != Msg::Hello) {
    Drop(c, DisconnectCause::MalformedMessage, "message before hello");
    return;
  }
  bool ok = Handle(c, type, r);
  // A handler must read its message exactly to the end, so leftover bytes count as malformed. A
  // closing client is exempt, because OnHello may refuse it with part of the message unread.
  if (!ok || r.failed() || (!c.closing && !r.atEnd())) {
    if (!c.closing)
      Drop(c, DisconnectCause::MalformedMessage,
           "malformed message of type " + std::to_string(int(type)));
  }
}

// Returns false only for a message that cannot be understood, which makes OnReceive drop the
// client. A readable request that is refused, or no longer applies, returns true.
bool RoomServer::Impl::Handle(Client& c, Msg type, Reader& r) {
  switch (type) {
    case Msg::Hello:
      return OnHello(c, r);
    case Msg::SetNickname: {
      // The generous bound lets an overlong name be read, so that SetNick can refuse it without
      // ending the connection.
      std::string n = r.Str(1 << 16);
      if (r.failed()) return false;
      SetNick(c, n);
      return true;
    }
    case Msg::JoinLobby: {
      if (c.room) {
        LogRefusal(c, "lobby join: already in a room");
        Refuse(c, Op::Other, 0, "cannot join the lobby while in a room");
        return true;
      }
      c.inLobby = true;  // joining again gives the full list again
      Writer w(Msg::LobbyJoined);
      Send(c, w);
      SendFullList(c);
      return true;
    }
    case Msg::LeaveLobby:
      if (c.inLobby) {
        c.inLobby = false;
        Writer w(Msg::LobbyLeft);
        Send(c, w);
      }
      return true;
    case Msg::CreateRoom:
      return OnCreateRoom(c, r);
    case Msg::JoinRoom:
      return OnJoinRoom(c, r);
    case Msg::RejoinRoom:
      return OnRejoinRoom(c, r);
    case Msg::LeaveRoom: {
      bool inactive = r.U8() != 0;
      if (r.failed()) return false;
      if (c.room) Leave(c, inactive, true);
      return true;
    }
    case Msg::SetRoomProps:
      return OnSetProps(c, r, false);
    case Msg::SetPlayerProps:
      return OnSetProps(c, r, true);
    case Msg::SetRoomFlags:
      return OnSetFlags(c, r);
    case Msg::RequestViewIds:
      return OnRequestViewIds(c);
    case Msg::SetOwnershipOption:
    case Msg::RequestOwnership:
    case Msg::TransferOwnership:
      return OnOwnership(c, type, r);
    case Msg::Instantiate:
      return OnInstantiate(c, r);
    case Msg::Destroy:
      return OnDestroy(c, r);
    case Msg::Rpc:
      return OnRpc(c, r);
    case Msg::Stream:
      return OnStream(c, r);
    case Msg::StreamLayout:
      return OnStreamLayout(c, r);
    default:
      return false;
  }
}

bool RoomServer::Impl::OnHello(Client& c, Reader& r) {
  // A second hello is treated as malformed.
  if (c.welcomed) return false;
  uint16_t proto = r.U16();
  std::string appId = r.Str(256), version = r.Str(256), nick = r.Str(1 << 16);
  if (r.failed()) return false;
  if (proto != wire::kProtocolVersion) {
    Log::Warning("[rooms] refused connection from " + c.who + ": protocol version " +
                 std::to_string(proto) + ", server speaks " +
                 std::to_string(wire::kProtocolVersion));
    CountRefusal();
    Bye(c, DisconnectCause::ProtocolMismatch,
        "this room server speaks protocol version " + std::to_string(wire::kProtocolVersion) +
            " and the game speaks version " + std::to_string(proto) + ": " +
            (proto < wire::kProtocolVersion ? "update the game" : "the server needs an update"));
    // True although the client was refused: the message was well formed, and Bye has already
    // marked the client as closing.
    return true;
  }
  if (appId != s.appId) {
    Log::Warning("[rooms] refused connection from " + c.who + ": application id '" +
                 LogText(appId) + "'");
    CountRefusal();
    Bye(c, DisconnectCause::InvalidAppId, "this server does not serve application '" + appId + "'");
    return true;
  }
  if (version != s.appVersion) {
    Log::Warning("[rooms] refused connection from " + c.who + ": application version '" +
                 LogText(version) + "', server wants '" + s.appVersion + "'");
    CountRefusal();
    Bye(c, DisconnectCause::InvalidVersion,
        "the server wants version " + s.appVersion + ", this is " + version);
    return true;
  }
  // Admit reads the rest of the hello. When it says no, the reader's state tells a malformed hello
  // from a refused one.
  if (!Admit(c, r, nick)) return !r.failed();
  StopWaiting(c);
  c.welcomed = true;
  ++welcomedNow;
  // The newcomer is already counted, hence the strict comparison: with room for 100, the 101st is
  // turned away. It stays marked welcomed, so OnDisconnect takes it off the count again.
  if (welcomedNow > s.maxClients) {
    Log::Warning("[rooms] refused connection from " + c.who + ": the server holds " +
                 std::to_string(s.maxClients) + " clients already");
    CountRefusal();
    Bye(c, DisconnectCause::ServerFull, "server full");
    enet_peer_timeout(c.peer, 0, 1000, 3000);
    return true;
  }
  Writer w(Msg::Welcome);
  w.U16(wire::kProtocolVersion);
  w.VarU(PlayersOnService());
  w.VarU(RoomsOnService());
  w.Str(c.nick);
  w.U8(c.guest ? 1 : 0);
  Send(c, w);
  return true;
}

void RoomServer::Impl::SetNick(Client& c, const std::string& nick) {
  if (!c.guest) {  // the account service's name: changed there, and carried by the next token
    LogRefusal(c, "nickname change: its name comes from its account");
    Refuse(c, Op::Other, 0, "your name comes from your account");
    return;
  }
  // The limit is in bytes, so an accented letter in UTF-8 uses up two or more.
  if (nick.size() > s.maxNicknameLength) {
    LogRefusal(c, "nickname of " + std::to_string(nick.size()) + " bytes (limit " +
                      std::to_string(s.maxNicknameLength) + ")");
    Refuse(c, Op::Other, 0, "nickname longer than " + std::to_string(s.maxNicknameLength));
    return;
  }
  c.nick = nick;
  if (c.room) {
    // The room keeps its own copy of the name by actor number, which has to change along with the
    // client's.
    c.room->actors[c.actor].nick = nick;
    Writer w(Msg::PlayerNick);
    w.VarU(uint32_t(c.actor));
    w.Str(nick);
    Broadcast(*c.room, w.bytes());
  }
}

}  // namespace pelangi::rooms
