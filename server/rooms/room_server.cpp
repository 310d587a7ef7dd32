#include "server/rooms/room_server.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "platform/engine/log.h"
#include "protocol/defaults.h"
#include "protocol/enet_start.h"
#include "protocol/wire.h"

namespace pelangi::rooms {

using wire::Msg;
using wire::Op;
using wire::Reader;
using wire::Writer;

namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

constexpr size_t kMaxMethodName = 128;
constexpr size_t kMaxTemplateName = 128;
constexpr size_t kMaxPassword = 64;
constexpr uint32_t kMaxValues = 255;
constexpr uint32_t kMaxStreamUpdates = 256;
constexpr uint32_t kMaxLobbyKeys = 64;
constexpr uint32_t kMaxPropCount = 1024;
constexpr int kViewBlock = 1000;
constexpr size_t kStreamFlushBytes = 1100;  // keep unsequenced datagrams under a typical MTU

bool EqualConstantTime(const std::string& a, const std::string& b) {
  size_t n = std::max(a.size(), b.size());
  unsigned diff = a.size() != b.size();
  for (size_t i = 0; i < n; ++i)
    diff |= uint8_t(i < a.size() ? a[i] : 0) ^ uint8_t(i < b.size() ? b[i] : 0);
  return diff == 0;
}

}  // namespace

struct Client;
struct Room;

struct Actor {
  int nr = 0;
  Client* client = nullptr;  // null while inactive
  std::string nick;
  NetProperties props;
  bool inactive = false;
  double inactiveUntil = 0;
  std::vector<std::pair<int, int>> blocks;  // granted view ids [first, first + count)
  int viewsGranted = 0;
};

struct NetObject {
  int viewId = 0;
  int creator = 0;
  int owner = 0;  // 0: the room (the master controls it)
  bool roomObject = false;
  OwnershipOption option = OwnershipOption::Fixed;
  uint64_t seq = 0;
  std::vector<uint8_t> body;  // the creator's Instantiate message from the view id on
};

struct BufferedCall {
  int viewId = 0;
  int sender = 0;
  std::vector<uint8_t> packet;  // the relay message as sent to every client
};

struct Room {
  std::string name;
  int maxPlayers = 16;
  bool open = true, visible = true;
  int ttlMs = 0;
  std::string password;
  NetProperties props;
  std::vector<std::string> lobbyKeys;
  std::map<int, Actor> actors;
  int nextActor = 1;
  int master = 0;
  std::map<int, NetObject> objects;
  std::deque<BufferedCall> buffer;
  int nextViewId = kFirstDynamicViewId;
  uint64_t seq = 0;
  bool listedLast = false;       // as the lobby last saw it
  std::vector<Client*> members;  // clients of the active players, for the relay loops

  int activeCount() const {
    int n = 0;
    for (auto& [nr, a] : actors) n += a.inactive ? 0 : 1;
    return n;
  }
  bool listed() const { return visible && open; }
};

struct Client {
  ENetPeer* peer = nullptr;
  std::string who;  // "127.0.0.1:54321"
  bool welcomed = false, closing = false, inLobby = false;
  std::string nick;
  Room* room = nullptr;
  int actor = 0;
  double windowStart = 0;
  int windowCount = 0;
  bool rateNoticed = false;
  double lastRefusalLog = -1e9;
  int refusalsUnlogged = 0;
  std::vector<uint8_t> streamOut;  // stream updates gathered for this client
  uint32_t streamOutCount = 0;
};

struct RoomServer::Impl {
  RoomServerSettings s;
  ENetHost* host = nullptr;
  std::unordered_map<ENetPeer*, std::unique_ptr<Client>> clients;
  std::map<std::string, std::unique_ptr<Room>> rooms;
  std::set<std::string> lobbyDirty;
  std::map<std::string, int> removedRooms;  // name -> max players, for the removal entry
  std::vector<Client*> streamDirty;
  double nextLobbyFlush = 0, nextStats = 0, nextExpiry = 0;
  mutable std::mutex statsMu;
  RoomServerStats st;

  // ---- identity and logging -----------------------------------------------------------
  static std::string Who(const Client& c) {
    std::string w = "client " + c.who;
    if (!c.nick.empty()) w += " '" + c.nick + "'";
    if (c.room) w += " (actor " + std::to_string(c.actor) + " in room '" + c.room->name + "')";
    return w;
  }
  void CountRefusal() {
    std::lock_guard<std::mutex> l(statsMu);
    ++st.refused;
  }
  // Refusals that may repeat at the stream rate are logged at most once a second per client.
  void LogRefusal(Client& c, const std::string& what, bool throttle = false) {
    CountRefusal();
    double now = Now();
    std::string more;
    if (throttle) {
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

  // ---- sending ------------------------------------------------------------------------
  void Send(Client& c, Writer& w) {
    if (c.closing && w.bytes()[0] != uint8_t(Msg::Bye)) return;
    ENetPacket* p = enet_packet_create(w.bytes().data(), w.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(c.peer, wire::kChannelReliable, p) < 0) enet_packet_destroy(p);
    CountOut(1);
  }
  void SendRaw(Client& c, const std::vector<uint8_t>& bytes) {
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(c.peer, wire::kChannelReliable, p) < 0) enet_packet_destroy(p);
    CountOut(1);
  }
  // One packet shared by every active player of the room but `except`.
  void Broadcast(Room& r, const std::vector<uint8_t>& bytes, int except = 0) {
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    uint64_t n = 0;
    for (Client* m : r.members)
      if (m->actor != except && !m->closing) {
        enet_peer_send(m->peer, wire::kChannelReliable, p);
        ++n;
      }
    if (p->referenceCount == 0) enet_packet_destroy(p);
    CountOut(n);
  }
  void CountOut(uint64_t n) {
    std::lock_guard<std::mutex> l(statsMu);
    st.messagesOut += n;
  }
  void Bye(Client& c, DisconnectCause cause, const std::string& message) {
    Writer w(Msg::Bye);
    w.U8(uint8_t(cause));
    w.Str(message);
    Send(c, w);
    c.closing = true;
    enet_peer_disconnect_later(c.peer, uint32_t(cause));
  }
  void Refuse(Client& c, Op op, int viewId, const std::string& message) {
    Writer w(Msg::Refused);
    w.U8(uint8_t(op));
    w.VarU(uint32_t(viewId));
    w.Str(message);
    Send(c, w);
  }
  void OpFailed(Client& c, Op op, int code, const std::string& message) {
    Log::Warning("[rooms] refused " +
                 std::string(op == Op::CreateRoom ? "room creation" : "room join") + " from " +
                 Who(c) + ": " + message);
    CountRefusal();
    Writer w(Msg::OpFailed);
    w.U8(uint8_t(op));
    w.VarI(code);
    w.Str(message);
    Send(c, w);
  }
  // Ends a client that broke the protocol. Only that client is affected.
  void Drop(Client& c, DisconnectCause cause, const std::string& reason) {
    if (c.closing) return;
    Log::Warning("[rooms] dropped " + Who(c) + ": " + reason);
    {
      std::lock_guard<std::mutex> l(statsMu);
      ++st.dropped;
    }
    if (c.room) Leave(c, false, false);
    if (c.inLobby) c.inLobby = false;
    Bye(c, cause, reason);
    enet_peer_timeout(c.peer, 0, 1000, 3000);
  }

  // ---- connection ---------------------------------------------------------------------
  void OnConnect(ENetPeer* peer) {
    auto c = std::make_unique<Client>();
    c->peer = peer;
    char ip[64] = "?";
    enet_address_get_host_ip(&peer->address, ip, sizeof ip);
    c->who = std::string(ip) + ":" + std::to_string(peer->address.port);
    c->windowStart = Now();
    peer->data = c.get();
    Client& ref = *c;
    clients[peer] = std::move(c);
    if (clients.size() > s.maxClients) {
      Log::Warning("[rooms] refused connection from " + ref.who + ": the server holds " +
                   std::to_string(s.maxClients) + " clients already");
      CountRefusal();
      Bye(ref, DisconnectCause::ServerFull, "server full");
    }
    UpdateCounts();
  }
  void OnDisconnect(ENetPeer* peer) {
    auto it = clients.find(peer);
    if (it == clients.end()) return;
    Client& c = *it->second;
    if (c.room) Leave(c, c.room->ttlMs > 0, false);
    std::erase(streamDirty, &c);
    peer->data = nullptr;
    clients.erase(it);
    UpdateCounts();
  }
  void UpdateCounts() {
    std::lock_guard<std::mutex> l(statsMu);
    st.clients = clients.size();
    st.rooms = rooms.size();
  }
  uint64_t WelcomedCount() const {
    uint64_t n = 0;
    for (auto& [p, c] : clients) n += c->welcomed && !c->closing;
    return n;
  }

  void OnReceive(Client& c, ENetPacket* packet) {
    if (c.closing) return;
    {
      std::lock_guard<std::mutex> l(statsMu);
      ++st.messagesIn;
    }
    if (packet->dataLength > s.maxMessageBytes) {
      Drop(c, DisconnectCause::MessageTooLarge,
           "message of " + std::to_string(packet->dataLength) + " bytes (limit " +
               std::to_string(s.maxMessageBytes) + ")");
      return;
    }
    double now = Now();
    if (now - c.windowStart >= 1.0) {
      c.windowStart = now;
      c.windowCount = 0;
      c.rateNoticed = false;
    }
    if (++c.windowCount > s.maxMessagesPerSecond) {
      if (c.windowCount > 4 * s.maxMessagesPerSecond) {
        Drop(c, DisconnectCause::RateLimited,
             "more than " + std::to_string(4 * s.maxMessagesPerSecond) + " messages in a second");
        return;
      }
      if (!c.rateNoticed) {
        c.rateNoticed = true;
        LogRefusal(c, "messages over " + std::to_string(s.maxMessagesPerSecond) + " per second");
        Refuse(c, Op::RateLimit, 0, "too many messages; the rest of this second is dropped");
      }
      return;
    }
    Reader r(packet->data, packet->dataLength);
    Msg type = Msg(r.U8());
    if (!c.welcomed && type != Msg::Hello) {
      Drop(c, DisconnectCause::MalformedMessage, "message before hello");
      return;
    }
    bool ok = Handle(c, type, r);
    if (!ok || r.failed() || (!c.closing && !r.atEnd())) {
      if (!c.closing)
        Drop(c, DisconnectCause::MalformedMessage,
             "malformed message of type " + std::to_string(int(type)));
    }
  }

  bool Handle(Client& c, Msg type, Reader& r) {
    switch (type) {
      case Msg::Hello:
        return OnHello(c, r);
      case Msg::SetNickname: {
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
      default:
        return false;
    }
  }

  bool OnHello(Client& c, Reader& r) {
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
          "the server speaks protocol version " + std::to_string(wire::kProtocolVersion));
      return true;
    }
    if (appId != s.appId) {
      Log::Warning("[rooms] refused connection from " + c.who + ": application id '" + appId + "'");
      CountRefusal();
      Bye(c, DisconnectCause::InvalidAppId,
          "this server does not serve application '" + appId + "'");
      return true;
    }
    if (version != s.appVersion) {
      Log::Warning("[rooms] refused connection from " + c.who + ": application version '" +
                   version + "', server wants '" + s.appVersion + "'");
      CountRefusal();
      Bye(c, DisconnectCause::InvalidVersion,
          "the server wants version " + s.appVersion + ", this is " + version);
      return true;
    }
    c.welcomed = true;
    SetNick(c, nick);
    Writer w(Msg::Welcome);
    w.U16(wire::kProtocolVersion);
    w.VarU(WelcomedCount());
    w.VarU(rooms.size());
    Send(c, w);
    return true;
  }

  void SetNick(Client& c, const std::string& nick) {
    if (nick.size() > s.maxNicknameLength) {
      LogRefusal(c, "nickname of " + std::to_string(nick.size()) + " bytes (limit " +
                        std::to_string(s.maxNicknameLength) + ")");
      Refuse(c, Op::Other, 0, "nickname longer than " + std::to_string(s.maxNicknameLength));
      return;
    }
    c.nick = nick;
    if (c.room) {
      c.room->actors[c.actor].nick = nick;
      Writer w(Msg::PlayerNick);
      w.VarU(uint32_t(c.actor));
      w.Str(nick);
      Broadcast(*c.room, w.bytes());
    }
  }

  // ---- lobby --------------------------------------------------------------------------
  void WriteEntry(Writer& w, const Room& r, bool removed) {
    w.Str(r.name);
    w.VarU(uint32_t(r.activeCount()));
    w.VarU(uint32_t(r.maxPlayers));
    uint8_t f = (r.open ? wire::kFlagOpen : 0) | (r.visible ? wire::kFlagVisible : 0) |
                (removed ? wire::kFlagRemoved : 0) |
                (r.password.empty() ? 0 : wire::kFlagProtected);
    w.U8(f);
    NetProperties listed;
    for (auto& k : r.lobbyKeys)
      if (auto it = r.props.find(k); it != r.props.end()) listed[k] = it->second;
    w.Props(listed);
  }
  void SendFullList(Client& c) {
    Writer w(Msg::RoomList);
    w.U8(1);
    uint32_t n = 0;
    for (auto& [name, r] : rooms) n += r->listed();
    w.VarU(n);
    for (auto& [name, r] : rooms)
      if (r->listed()) WriteEntry(w, *r, false);
    Send(c, w);
  }
  void FlushLobby() {
    if (lobbyDirty.empty()) return;
    Writer w(Msg::RoomList);
    w.U8(0);
    std::vector<std::pair<const Room*, bool>> entries;
    std::vector<Room> gone;
    gone.reserve(lobbyDirty.size());
    for (auto& name : lobbyDirty) {
      auto it = rooms.find(name);
      if (it != rooms.end()) {
        Room& r = *it->second;
        bool now = r.listed();
        if (now || r.listedLast) entries.push_back({&r, !now});
        r.listedLast = now;
      } else if (auto rm = removedRooms.find(name); rm != removedRooms.end()) {
        Room g;
        g.name = name;
        g.maxPlayers = rm->second;
        gone.push_back(std::move(g));
      }
    }
    for (auto& g : gone) entries.push_back({&g, true});
    lobbyDirty.clear();
    removedRooms.clear();
    if (entries.empty()) return;
    w.VarU(uint32_t(entries.size()));
    for (auto& [r, removed] : entries) WriteEntry(w, *r, removed);
    ENetPacket* p = enet_packet_create(w.bytes().data(), w.size(), ENET_PACKET_FLAG_RELIABLE);
    for (auto& [peer, c] : clients)
      if (c->inLobby && !c->closing) enet_peer_send(peer, wire::kChannelReliable, p);
    if (p->referenceCount == 0) enet_packet_destroy(p);
  }

  // ---- rooms --------------------------------------------------------------------------
  bool OnCreateRoom(Client& c, Reader& r) {
    std::string name = r.Str(1 << 16);
    uint32_t maxPlayers = r.Count(1 << 16);
    uint8_t flags = r.U8();
    uint32_t ttl = r.Count(1u << 31);
    std::string password = r.Str(1 << 16);
    NetProperties props;
    r.Props(props, kMaxPropCount, s.maxMessageBytes);
    uint32_t nk = r.Count(kMaxLobbyKeys);
    std::vector<std::string> keys;
    for (uint32_t i = 0; i < nk && !r.failed(); ++i) keys.push_back(r.Str(256));
    if (r.failed()) return false;
    if (!c.room) c.inLobby = false;  // as on the client: an attempt leaves the lobby
    if (c.room)
      return OpFailed(c, Op::CreateRoom, ErrorCode::InvalidOperation, "already in a room"), true;
    if (name.empty() || name.size() > s.maxRoomNameLength)
      return OpFailed(c, Op::CreateRoom, ErrorCode::InvalidArgument,
                      "room name must have 1 to " + std::to_string(s.maxRoomNameLength) + " bytes"),
             true;
    if (password.size() > kMaxPassword)
      return OpFailed(c, Op::CreateRoom, ErrorCode::InvalidArgument,
                      "password longer than " + std::to_string(kMaxPassword)),
             true;
    if (wire::EncodedSize(props) > s.maxPropertiesBytes)
      return OpFailed(c, Op::CreateRoom, ErrorCode::InvalidArgument,
                      "room properties over " + std::to_string(s.maxPropertiesBytes) + " bytes"),
             true;
    if (rooms.count(name))
      return OpFailed(c, Op::CreateRoom, ErrorCode::GameIdAlreadyExists,
                      "a room with that name exists"),
             true;
    if (rooms.size() >= s.maxRooms)
      return OpFailed(c, Op::CreateRoom, ErrorCode::MaxRoomsReached,
                      "the server holds " + std::to_string(s.maxRooms) + " rooms already"),
             true;
    auto room = std::make_unique<Room>();
    room->name = name;
    room->maxPlayers =
        maxPlayers == 0 ? s.maxPlayersPerRoom : std::min<int>(int(maxPlayers), s.maxPlayersPerRoom);
    room->open = flags & wire::kFlagOpen;
    room->visible = flags & wire::kFlagVisible;
    room->ttlMs = int(ttl);
    room->password = password;
    for (auto& [k, v] : props)
      if (v.index() != 0) room->props[k] = v;
    room->lobbyKeys = keys;
    Room& ref = *room;
    rooms[name] = std::move(room);
    removedRooms.erase(name);
    UpdateCounts();
    Log::Message("[rooms] room '" + name + "' created by " + Who(c) + " (max " +
                 std::to_string(ref.maxPlayers) + (password.empty() ? "" : ", protected") + ")");
    Enter(c, ref, true);
    return true;
  }

  bool OnJoinRoom(Client& c, Reader& r) {
    std::string name = r.Str(1 << 16);
    std::string password = r.Str(1 << 16);
    if (r.failed()) return false;
    if (!c.room) c.inLobby = false;
    if (c.room)
      return OpFailed(c, Op::JoinRoom, ErrorCode::InvalidOperation, "already in a room"), true;
    auto it = rooms.find(name);
    if (it == rooms.end())
      return OpFailed(c, Op::JoinRoom, ErrorCode::GameDoesNotExist, "no room named '" + name + "'"),
             true;
    Room& room = *it->second;
    if (!room.open)
      return OpFailed(c, Op::JoinRoom, ErrorCode::GameClosed, "the room is closed"), true;
    if (int(room.actors.size()) >= room.maxPlayers)  // inactive players keep their places
      return OpFailed(c, Op::JoinRoom, ErrorCode::GameFull, "the room is full"), true;
    if (!room.password.empty() && !EqualConstantTime(password, room.password))
      return OpFailed(c, Op::JoinRoom, ErrorCode::WrongPassword,
                      password.empty() ? "the room needs a password" : "wrong password"),
             true;
    Enter(c, room, false);
    return true;
  }

  void GrantBlock(Room& room, Actor& a) {
    a.blocks.push_back({room.nextViewId, kViewBlock});
    room.nextViewId += kViewBlock;
    a.viewsGranted += kViewBlock;
  }

  void Enter(Client& c, Room& room, bool created) {
    c.inLobby = false;
    c.room = &room;
    c.actor = room.nextActor++;
    room.members.push_back(&c);
    Actor& a = room.actors[c.actor];
    a.nr = c.actor;
    a.client = &c;
    a.nick = c.nick;
    GrantBlock(room, a);
    if (room.master == 0) room.master = c.actor;

    Writer w(Msg::Joined);
    w.Str(room.name);
    w.VarU(uint32_t(room.maxPlayers));
    w.U8((room.open ? wire::kFlagOpen : 0) | (room.visible ? wire::kFlagVisible : 0) |
         (room.password.empty() ? 0 : wire::kFlagProtected));
    w.VarU(uint32_t(room.ttlMs));
    w.Props(room.props);
    w.VarU(room.lobbyKeys.size());
    for (auto& k : room.lobbyKeys) w.Str(k);
    w.VarU(uint32_t(room.master));
    w.VarU(uint32_t(c.actor));
    w.U8(created ? 1 : 0);
    w.VarU(uint32_t(a.blocks.back().first));
    w.VarU(uint32_t(a.blocks.back().second));
    w.VarU(room.actors.size());
    for (auto& [nr, other] : room.actors) {
      w.VarU(uint32_t(nr));
      w.Str(other.nick);
      w.U8(other.inactive ? 1 : 0);
      w.Props(other.props);
    }
    Send(c, w);

    Writer j(Msg::PlayerJoined);
    j.VarU(uint32_t(c.actor));
    j.Str(c.nick);
    j.Props(a.props);
    Broadcast(room, j.bytes(), c.actor);

    // Replay: live objects in creation order, then buffered calls in send order.
    std::vector<const NetObject*> objs;
    for (auto& [id, o] : room.objects) objs.push_back(&o);
    std::sort(objs.begin(), objs.end(), [](auto* a, auto* b) { return a->seq < b->seq; });
    for (auto* o : objs) SendRaw(c, InstantiateRelay(*o));
    for (auto& b : room.buffer) SendRaw(c, b.packet);
    lobbyDirty.insert(room.name);
  }

  static std::vector<uint8_t> InstantiateRelay(const NetObject& o) {
    Writer w(Msg::Instantiate);
    w.VarU(uint32_t(o.creator));
    w.VarU(uint32_t(o.owner));
    w.Raw(o.body.data(), o.body.size());
    return std::move(w.bytes());
  }

  void Leave(Client& c, bool inactive, bool tellClient) {
    Room& room = *c.room;
    int nr = c.actor;
    std::erase(room.members, &c);
    c.room = nullptr;
    c.actor = 0;
    c.streamOut.clear();
    c.streamOutCount = 0;
    std::erase(streamDirty, &c);
    if (tellClient) {
      Writer w(Msg::LeftRoom);
      Send(c, w);
    }
    Actor& a = room.actors[nr];
    if (inactive && room.ttlMs > 0) {
      a.inactive = true;
      a.client = nullptr;
      a.inactiveUntil = Now() + room.ttlMs / 1000.0;
      Writer w(Msg::PlayerLeft);
      w.VarU(uint32_t(nr));
      w.U8(1);
      Broadcast(room, w.bytes());
      HandOverMaster(room, nr);
      lobbyDirty.insert(room.name);
      return;
    }
    RemoveActor(room, nr);
  }

  void RemoveActor(Room& room, int nr) {
    std::vector<int> gone;
    for (auto& [id, o] : room.objects)
      if (o.creator == nr && !o.roomObject) gone.push_back(id);
    for (int id : gone) {
      DropObject(room, id);
      Writer w(Msg::Destroy);
      w.VarU(0);
      w.VarU(uint32_t(id));
      Broadcast(room, w.bytes(), nr);
    }
    for (auto& [id, o] : room.objects)
      if (o.owner == nr) {
        int back = o.roomObject ? 0 : o.creator;
        Writer w(Msg::OwnerChanged);
        w.VarU(uint32_t(id));
        w.VarU(uint32_t(back));
        w.VarU(uint32_t(nr));
        o.owner = back;
        Broadcast(room, w.bytes(), nr);
      }
    room.actors.erase(nr);
    Writer w(Msg::PlayerLeft);
    w.VarU(uint32_t(nr));
    w.U8(0);
    Broadcast(room, w.bytes());
    HandOverMaster(room, nr);
    lobbyDirty.insert(room.name);
    if (room.actors.empty()) {
      std::string name = room.name;
      Log::Message("[rooms] room '" + name + "' removed: nobody left");
      if (room.listedLast)
        removedRooms[name] = room.maxPlayers;
      else
        lobbyDirty.erase(name);
      rooms.erase(name);
      UpdateCounts();
    }
  }

  void HandOverMaster(Room& room, int leaving) {
    if (room.master != leaving) return;
    room.master = 0;
    for (auto& [nr, a] : room.actors)
      if (!a.inactive) {
        room.master = nr;
        break;
      }
    if (room.master == 0) return;
    Writer w(Msg::MasterChanged);
    w.VarU(uint32_t(room.master));
    Broadcast(room, w.bytes());
  }

  void DropObject(Room& room, int viewId) {
    room.objects.erase(viewId);
    std::erase_if(room.buffer, [&](const BufferedCall& b) { return b.viewId == viewId; });
  }

  void ExpireInactive() {
    double now = Now();
    std::vector<std::pair<Room*, int>> expired;
    for (auto& [name, r] : rooms)
      for (auto& [nr, a] : r->actors)
        if (a.inactive && a.inactiveUntil <= now) expired.push_back({r.get(), nr});
    for (auto& [r, nr] : expired) {
      Log::Message("[rooms] inactive actor " + std::to_string(nr) + " of room '" + r->name +
                   "' expired");
      RemoveActor(*r, nr);  // may remove the room; nothing touches r afterwards
    }
  }

  bool OnSetProps(Client& c, Reader& r, bool player) {
    NetProperties changes;
    if (!r.Props(changes, kMaxPropCount, s.maxMessageBytes)) return false;
    if (!c.room) {
      LogRefusal(c, "properties outside a room");
      Refuse(c, Op::Properties, 0, "not in a room");
      return true;
    }
    Room& room = *c.room;
    NetProperties& target = player ? room.actors[c.actor].props : room.props;
    NetProperties merged = target;
    for (auto& [k, v] : changes) {
      if (v.index() == 0)
        merged.erase(k);
      else
        merged[k] = v;
    }
    if (wire::EncodedSize(merged) > s.maxPropertiesBytes) {
      LogRefusal(c, std::string(player ? "player" : "room") + " properties over " +
                        std::to_string(s.maxPropertiesBytes) + " bytes");
      Refuse(c, Op::Properties, 0, "properties over the server's limit");
      return true;
    }
    target = std::move(merged);
    Writer w(player ? Msg::PlayerProps : Msg::RoomProps);
    w.VarU(uint32_t(c.actor));
    if (player) w.VarU(uint32_t(c.actor));
    w.Props(changes);
    Broadcast(room, w.bytes());
    if (!player)
      for (auto& [k, v] : changes)
        if (std::find(room.lobbyKeys.begin(), room.lobbyKeys.end(), k) != room.lobbyKeys.end())
          lobbyDirty.insert(room.name);
    return true;
  }

  bool OnSetFlags(Client& c, Reader& r) {
    uint8_t mask = r.U8(), values = r.U8();
    if (r.failed()) return false;
    if (!c.room) return true;
    Room& room = *c.room;
    if (mask & wire::kFlagOpen) room.open = values & wire::kFlagOpen;
    if (mask & wire::kFlagVisible) room.visible = values & wire::kFlagVisible;
    Writer w(Msg::RoomFlags);
    w.VarU(uint32_t(c.actor));
    w.U8((room.open ? wire::kFlagOpen : 0) | (room.visible ? wire::kFlagVisible : 0));
    Broadcast(room, w.bytes());
    lobbyDirty.insert(room.name);
    return true;
  }

  bool OnRequestViewIds(Client& c) {
    if (!c.room) return true;
    Room& room = *c.room;
    Actor& a = room.actors[c.actor];
    if (a.viewsGranted + kViewBlock > s.maxViewsPerActor) {
      LogRefusal(c, "more view ids: " + std::to_string(a.viewsGranted) + " granted already");
      Refuse(c, Op::Instantiate, 0, "no more view ids for this player");
      return true;
    }
    GrantBlock(room, a);
    Writer w(Msg::ViewIds);
    w.VarU(uint32_t(a.blocks.back().first));
    w.VarU(uint32_t(a.blocks.back().second));
    Send(c, w);
    return true;
  }

  // ---- network objects ----------------------------------------------------------------
  bool Controls(const Room& room, int actor, int viewId, const NetObject* o) const {
    if (!o) return viewId > 0 && viewId < kFirstDynamicViewId && actor == room.master;
    return o->owner == actor || (o->owner == 0 && actor == room.master);
  }
  NetObject* FindObject(Room& room, int viewId) {
    auto it = room.objects.find(viewId);
    return it == room.objects.end() ? nullptr : &it->second;
  }
  bool BufferFull(const Room& room) const {
    return room.objects.size() + room.buffer.size() >= s.maxBufferedPerRoom;
  }

  bool OnInstantiate(Client& c, Reader& r) {
    const uint8_t* start = r.cursor();
    int viewId = int(r.Count(INT32_MAX));
    std::string tpl = r.Str(kMaxTemplateName);
    r.Vec3();
    r.Quat();
    r.Count(255);
    uint8_t flags = r.U8();
    uint32_t n = r.Count(kMaxValues);
    for (uint32_t i = 0; i < n && !r.failed(); ++i) r.SkipValue(s.maxMessageBytes);
    if (r.failed()) return false;
    if (!c.room) {
      LogRefusal(c, "instantiation outside a room");
      return true;
    }
    Room& room = *c.room;
    Actor& a = room.actors[c.actor];
    bool granted = false;
    for (auto& [first, count] : a.blocks) granted |= viewId >= first && viewId < first + count;
    if (!granted || room.objects.count(viewId)) {
      LogRefusal(c, "instantiation of '" + tpl + "' with view id " + std::to_string(viewId) +
                        (granted ? " already in use" : " not granted to it"));
      Refuse(c, Op::Instantiate, viewId, "view id not available");
      return true;
    }
    bool roomObject = flags & wire::kInstRoomObject;
    if (roomObject && c.actor != room.master) {
      LogRefusal(c, "room object '" + tpl + "': only the master client creates room objects");
      Refuse(c, Op::Instantiate, viewId, "only the master client creates room objects");
      return true;
    }
    if (BufferFull(room)) {
      LogRefusal(c, "instantiation of '" + tpl + "': the room keeps " +
                        std::to_string(s.maxBufferedPerRoom) + " buffered items already");
      Refuse(c, Op::Instantiate, viewId, "the room's buffer is full");
      return true;
    }
    NetObject o;
    o.viewId = viewId;
    o.creator = c.actor;
    o.owner = roomObject ? 0 : c.actor;
    o.roomObject = roomObject;
    o.option = OwnershipOption((flags >> 4) & 3);
    if (int(o.option) > 2) o.option = OwnershipOption::Fixed;
    o.seq = room.seq++;
    o.body.assign(start, r.cursor());
    auto relay = InstantiateRelay(o);
    room.objects[viewId] = std::move(o);
    Broadcast(room, relay, c.actor);
    return true;
  }

  bool OnDestroy(Client& c, Reader& r) {
    int viewId = int(r.Count(INT32_MAX));
    if (r.failed()) return false;
    if (!c.room) return true;
    Room& room = *c.room;
    NetObject* o = FindObject(room, viewId);
    if (!o) {
      LogRefusal(c, "destroy of unknown view " + std::to_string(viewId), true);
      Refuse(c, Op::Destroy, viewId, "no such network object");
      return true;
    }
    if (!Controls(room, c.actor, viewId, o)) {
      LogRefusal(c, "destroy of view " + std::to_string(viewId) + " owned by actor " +
                        std::to_string(o->owner));
      Refuse(c, Op::Destroy, viewId, "not the owner");
      return true;
    }
    DropObject(room, viewId);
    Writer w(Msg::Destroy);
    w.VarU(uint32_t(c.actor));
    w.VarU(uint32_t(viewId));
    Broadcast(room, w.bytes(), c.actor);
    return true;
  }

  bool OnRpc(Client& c, Reader& r) {
    int viewId = int(r.Count(INT32_MAX));
    uint8_t target = r.U8();
    const uint8_t* nameStart = r.cursor();
    std::string method = r.Str(kMaxMethodName);
    uint32_t n = r.Count(kMaxValues);
    for (uint32_t i = 0; i < n && !r.failed(); ++i) r.SkipValue(s.maxMessageBytes);
    if (r.failed() || target > uint8_t(RpcTarget::OthersBuffered) || method.empty()) return false;
    if (!c.room) {
      LogRefusal(c, "remote call " + method + " outside a room");
      return true;
    }
    Room& room = *c.room;
    bool sceneView = viewId > 0 && viewId < kFirstDynamicViewId;
    if (!sceneView && !FindObject(room, viewId)) {
      LogRefusal(c, "remote call " + method + " on unknown view " + std::to_string(viewId), true);
      Refuse(c, Op::Rpc, viewId, "no such network object");
      return true;
    }
    RpcTarget t = RpcTarget(target);
    bool buffered = t == RpcTarget::AllBuffered || t == RpcTarget::OthersBuffered;
    if (buffered && BufferFull(room)) {
      LogRefusal(c, "buffered remote call " + method + ": the room keeps " +
                        std::to_string(s.maxBufferedPerRoom) + " buffered items already");
      Refuse(c, Op::Rpc, viewId, "the room's buffer is full");
      return true;
    }
    Writer w(Msg::Rpc);
    w.VarU(uint32_t(c.actor));
    w.VarU(uint32_t(viewId));
    w.Raw(nameStart, size_t(r.cursor() - nameStart));
    if (t == RpcTarget::MasterClient) {
      if (room.master != c.actor)
        if (auto it = room.actors.find(room.master); it != room.actors.end() && it->second.client)
          SendRaw(*it->second.client, w.bytes());
      return true;
    }
    Broadcast(room, w.bytes(), c.actor);
    if (buffered) room.buffer.push_back({viewId, c.actor, std::move(w.bytes())});
    return true;
  }

  bool OnStream(Client& c, Reader& r) {
    uint32_t n = r.Count(kMaxStreamUpdates);
    Room* room = c.room;
    for (uint32_t i = 0; i < n && !r.failed(); ++i) {
      int viewId = int(r.Count(INT32_MAX));
      uint8_t seq = r.U8();
      const uint8_t* valuesStart = r.cursor();
      uint32_t nv = r.Count(kMaxValues);
      for (uint32_t k = 0; k < nv && !r.failed(); ++k) r.SkipValue(s.maxMessageBytes);
      if (r.failed() || !room) continue;
      NetObject* o = FindObject(*room, viewId);
      bool sceneView = viewId > 0 && viewId < kFirstDynamicViewId;
      if (!o && !sceneView) continue;  // destroyed moments ago: nothing to refuse
      if (!Controls(*room, c.actor, viewId, o)) {
        LogRefusal(c, "stream of view " + std::to_string(viewId) + " it does not own", true);
        continue;
      }
      size_t valuesLen = size_t(r.cursor() - valuesStart);
      uint8_t head[16];
      size_t headLen = PutVarU(head, uint32_t(c.actor));
      headLen += PutVarU(head + headLen, uint32_t(viewId));
      head[headLen++] = seq;
      for (Client* to : room->members) {
        if (to == &c || to->closing) continue;
        if (to->streamOut.size() + headLen + valuesLen > kStreamFlushBytes) FlushStream(*to);
        if (to->streamOutCount == 0) streamDirty.push_back(to);
        to->streamOut.insert(to->streamOut.end(), head, head + headLen);
        to->streamOut.insert(to->streamOut.end(), valuesStart, valuesStart + valuesLen);
        ++to->streamOutCount;
      }
    }
    return !r.failed();
  }

  static size_t PutVarU(uint8_t* out, uint32_t v) {
    size_t n = 0;
    while (v >= 0x80) {
      out[n++] = uint8_t(v) | 0x80;
      v >>= 7;
    }
    out[n++] = uint8_t(v);
    return n;
  }

  void FlushStream(Client& to) {
    if (to.streamOutCount == 0) return;
    Writer w(Msg::Stream);
    w.VarU(to.streamOutCount);
    ENetPacket* p =
        enet_packet_create(nullptr, w.size() + to.streamOut.size(), ENET_PACKET_FLAG_UNSEQUENCED);
    std::memcpy(p->data, w.bytes().data(), w.size());
    std::memcpy(p->data + w.size(), to.streamOut.data(), to.streamOut.size());
    if (enet_peer_send(to.peer, wire::kChannelStream, p) < 0) enet_packet_destroy(p);
    to.streamOut.clear();
    to.streamOutCount = 0;
    CountOut(1);
  }
  void FlushStreams() {
    for (Client* c : streamDirty) FlushStream(*c);
    streamDirty.clear();
  }

  bool OnOwnership(Client& c, Msg type, Reader& r) {
    int viewId = int(r.Count(INT32_MAX));
    uint32_t arg = 0;
    if (type != Msg::RequestOwnership)
      arg = r.Count(type == Msg::SetOwnershipOption ? 2 : INT32_MAX);
    if (r.failed()) return false;
    if (!c.room) return true;
    Room& room = *c.room;
    NetObject* o = FindObject(room, viewId);
    if (!o) {
      LogRefusal(c, "ownership change of unknown view " + std::to_string(viewId));
      Refuse(c, Op::Ownership, viewId, "no such network object");
      return true;
    }
    auto changeOwner = [&](int to) {
      int prev = o->owner;
      o->owner = to;
      Writer w(Msg::OwnerChanged);
      w.VarU(uint32_t(viewId));
      w.VarU(uint32_t(to));
      w.VarU(uint32_t(prev));
      Broadcast(room, w.bytes());
    };
    switch (type) {
      case Msg::SetOwnershipOption:
        if (!Controls(room, c.actor, viewId, o)) {
          LogRefusal(c, "ownership option of view " + std::to_string(viewId) + " it does not own");
          Refuse(c, Op::Ownership, viewId, "not the owner");
        } else {
          o->option = OwnershipOption(arg);
        }
        return true;
      case Msg::RequestOwnership:
        if (o->owner == c.actor) return true;
        if (o->option == OwnershipOption::Takeover) {
          changeOwner(c.actor);
        } else if (o->option == OwnershipOption::Request) {
          int controller = o->owner ? o->owner : room.master;
          auto it = room.actors.find(controller);
          if (it != room.actors.end() && it->second.client) {
            Writer w(Msg::OwnershipRequest);
            w.VarU(uint32_t(viewId));
            w.VarU(uint32_t(c.actor));
            Send(*it->second.client, w);
          }
        } else {
          LogRefusal(c, "ownership of view " + std::to_string(viewId) + ": its ownership is fixed");
          Refuse(c, Op::Ownership, viewId, "the object's ownership is fixed");
        }
        return true;
      case Msg::TransferOwnership: {
        int to = int(arg);
        auto it = room.actors.find(to);
        if (!Controls(room, c.actor, viewId, o) ||
            (to != 0 && (it == room.actors.end() || it->second.inactive))) {
          LogRefusal(
              c, "transfer of view " + std::to_string(viewId) + " to actor " + std::to_string(to));
          Refuse(c, Op::Ownership, viewId, "transfer not allowed");
          return true;
        }
        if (to == 0 && !o->roomObject) to = o->creator;
        changeOwner(to);
        return true;
      }
      default:
        return false;
    }
  }

  void SendStats() {
    Writer w(Msg::AppStats);
    w.VarU(WelcomedCount());
    w.VarU(rooms.size());
    ENetPacket* p = enet_packet_create(w.bytes().data(), w.size(), ENET_PACKET_FLAG_RELIABLE);
    for (auto& [peer, c] : clients)
      if (c->welcomed && !c->room && !c->closing) enet_peer_send(peer, wire::kChannelReliable, p);
    if (p->referenceCount == 0) enet_packet_destroy(p);
  }

  void Periodic() {
    double now = Now();
    if (now >= nextLobbyFlush) {
      FlushLobby();
      nextLobbyFlush = now + s.lobbyIntervalSeconds;
    }
    if (now >= nextStats) {
      SendStats();
      nextStats = now + s.statsIntervalSeconds;
    }
    if (now >= nextExpiry) {
      ExpireInactive();
      nextExpiry = now + 0.25;
    }
  }

  void Dispatch(ENetEvent& ev) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        OnConnect(ev.peer);
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        if (ev.peer->data) OnReceive(*static_cast<Client*>(ev.peer->data), ev.packet);
        enet_packet_destroy(ev.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        OnDisconnect(ev.peer);
        break;
      default:
        break;
    }
  }

  void Run(std::atomic<bool>& stop) {
    ENetEvent ev;
    double nextStreamFlush = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      double passStart = Now();
      int waitMs = 5;
      if (!streamDirty.empty())
        waitMs = std::clamp(int((nextStreamFlush - passStart) * 1000.0), 0, 5);
      int got = enet_host_service(host, &ev, enet_uint32(waitMs));
      // One service call reads at most 256 datagrams. After a full one the pass asks again (a
      // few times), so that a busy socket neither overflows nor splits a burst over passes.
      for (int round = 0;; ++round) {
        int handled = 0;
        while (got > 0) {
          Dispatch(ev);
          ++handled;
          got = enet_host_check_events(host, &ev);
        }
        if (got < 0 || handled < 128 || round >= 8) break;
        got = enet_host_service(host, &ev, 0);
      }
      if (got < 0) Log::Error("[rooms] network error while servicing the socket");
      double now = Now();
      if (now >= nextStreamFlush) {
        FlushStreams();
        nextStreamFlush = now + s.streamFlushMs / 1000.0;
      }
      Periodic();
      double rest = s.servicePacingMs / 1000.0 - (Now() - passStart);
      if (rest > 0) std::this_thread::sleep_for(std::chrono::duration<double>(rest));
    }
    // Say goodbye so that clients learn the cause at once, then give it a moment to leave.
    for (auto& [peer, c] : clients)
      if (!c->closing) Bye(*c, DisconnectCause::DisconnectByServerLogic, "the server is stopping");
    double until = Now() + 0.3;
    while (!clients.empty() && Now() < until) {
      int got = enet_host_service(host, &ev, 10);
      if (got > 0 && ev.type == ENET_EVENT_TYPE_DISCONNECT) OnDisconnect(ev.peer);
      if (got > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    }
    for (auto& [peer, c] : clients) enet_peer_reset(peer);
    clients.clear();
    rooms.clear();
    UpdateCounts();
  }
};

RoomServer::RoomServer() = default;
RoomServer::~RoomServer() {
  Stop();
}

bool RoomServer::Start(const RoomServerSettings& settings, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (running_) return fail("already running");
  if (!wire::StartEnet()) return fail("the network library could not start");
  impl_ = std::make_unique<Impl>();
  impl_->s = settings;
  if (impl_->s.appId.empty()) impl_->s.appId = build::kRoomsAppId;
  if (impl_->s.appVersion.empty()) impl_->s.appVersion = build::kRoomsAppVersion;
  ENetAddress addr;
  if (enet_address_set_host_ip(&addr, settings.host.c_str()) != 0 &&
      enet_address_set_host(&addr, settings.host.c_str()) != 0)
    return fail("cannot resolve host '" + settings.host + "'");
  addr.port = settings.port;
  size_t peers = std::min<size_t>(settings.maxClients + 16, ENET_PROTOCOL_MAXIMUM_PEER_ID);
  ENetHost* host = enet_host_create(&addr, peers, wire::kChannelCount, 0, 0);
  if (!host)
    return fail("cannot listen on " + settings.host + ":" + std::to_string(settings.port) +
                " (address in use or not available)");
  // ENet itself discards anything far beyond the limit; up to that the server sees the message
  // and drops its sender with the reason.
  host->maximumPacketSize = settings.maxMessageBytes * 4;
  // Thousands of players send bursts; ENet's 256 KiB socket buffers overflow under them.
  enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
  enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
  ENetAddress bound;
  if (enet_socket_get_address(host->socket, &bound) == 0)
    port_ = bound.port;
  else
    port_ = settings.port;
  host_ = settings.host;
  impl_->host = host;
  stop_ = false;
  running_ = true;
  thread_ = std::thread([this] {
    impl_->Run(stop_);
    enet_host_destroy(impl_->host);
    impl_->host = nullptr;
  });
  return true;
}

void RoomServer::Stop() {
  if (!running_) return;
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  running_ = false;
}

std::string RoomServer::address() const {
  return host_ + ":" + std::to_string(port_);
}

RoomServerStats RoomServer::stats() const {
  if (!impl_) return {};
  std::lock_guard<std::mutex> l(impl_->statsMu);
  return impl_->st;
}

}  // namespace pelangi::rooms
