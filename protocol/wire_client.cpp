#include "protocol/wire_client.h"

#include <enet/enet.h>

#include <chrono>

#include "protocol/defaults.h"
#include "protocol/enet_start.h"

namespace pelangi::wire {

namespace {
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

WireClient::WireClient() {
  StartEnet();
}
WireClient::~WireClient() {
  Close();
}

bool WireClient::Connect(const std::string& host, uint16_t port, const std::string& nick,
                         const char* appId, const char* appVersion, double timeout) {
  Close();
  disconnected_ = false;
  nick_ = nick;
  appId_ = appId ? appId : "";
  appVersion_ = appVersion ? appVersion : "";
  address_ = host + ":" + std::to_string(port);
  ENetAddress local{};
  local.host = ENET_HOST_ANY;
  if (!sourceHost.empty() && enet_address_set_host_ip(&local, sourceHost.c_str()) != 0)
    return false;
  host_ = enet_host_create(sourceHost.empty() ? nullptr : &local, 1, kChannelCount, 0, 0);
  if (!host_) return false;
  ENetAddress addr{};
  if (enet_address_set_host_ip(&addr, host.c_str()) != 0) return false;
  addr.port = port;
  peer_ = enet_host_connect(host_, &addr, kChannelCount, 0);
  if (!peer_) return false;
  double until = Now() + timeout;
  ENetEvent ev;
  bool up = false;
  while (!up && Now() < until) {
    if (enet_host_service(host_, &ev, 10) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT)
        up = true;
      else if (ev.type == ENET_EVENT_TYPE_DISCONNECT)
        break;
    }
  }
  if (!up) {
    Close();
    return false;
  }
  if (!appId) return true;
  Writer w(Msg::Hello);
  w.U16(kProtocolVersion);
  w.Str(*appId ? appId : build::kRoomsAppId);
  w.Str(*appVersion ? appVersion : build::kRoomsAppVersion);
  w.Str(nick);
  w.VarU(token.size());
  w.Raw(token.data(), token.size());
  uint8_t salt[connect::kSaltBytes];
  if (!token.empty()) {
    connect::LinkCrypto::RandomSalt(salt);
    w.Raw(salt, sizeof salt);
  }
  Send(w);
  if (!token.empty()) link_ = std::make_unique<connect::LinkCrypto>(clientToServer, serverToClient, salt);
  bool welcomed = WaitFor(Msg::Welcome, until - Now()).has_value();
  welcomed_ = welcomed;
  return welcomed;
}

void WireClient::Close() {
  if (peer_) {
    enet_peer_disconnect_now(peer_, 0);
    enet_host_flush(host_);
  }
  if (host_) enet_host_destroy(host_);
  host_ = nullptr;
  peer_ = nullptr;
  link_.reset();
  welcomed_ = false;
}

void WireClient::Send(Writer& w) {
  SendBytes(w.bytes());
}

void WireClient::SendBytes(const std::vector<uint8_t>& bytes) {
  if (!peer_) return;
  bool stream = !bytes.empty() && bytes[0] == uint8_t(Msg::Stream);
  const uint8_t channel = stream ? kChannelStream : kChannelReliable;
  if (link_)
    link_->Seal(channel, bytes.data(), bytes.size(), lastSent);
  else
    lastSent = bytes;
  SendUnsealed(channel, lastSent);
}

void WireClient::SendUnsealed(uint8_t channel, const std::vector<uint8_t>& bytes) {
  if (!peer_) return;
  ENetPacket* p =
      enet_packet_create(bytes.data(), bytes.size(),
                         channel == kChannelStream ? ENET_PACKET_FLAG_UNSEQUENCED : ENET_PACKET_FLAG_RELIABLE);
  if (enet_peer_send(peer_, channel, p) < 0) enet_packet_destroy(p);
  enet_host_flush(host_);
}

void WireClient::Poll(int ms) {
  if (!host_) return;
  ENetEvent ev;
  int got = enet_host_service(host_, &ev, ms);
  while (got > 0) {
    if (ev.type == ENET_EVENT_TYPE_RECEIVE && link_) {
      // Sealed: opened in place. Before the welcome the server may still say why not in plain.
      std::vector<uint8_t> plain;
      auto result = link_->Open(ev.channelID, ev.packet->data, ev.packet->dataLength, plain);
      bool plainBye = !welcomed_ && ev.packet->dataLength > 0 && ev.packet->data[0] == uint8_t(Msg::Bye);
      if (result != connect::LinkCrypto::Opened::Ok && !plainBye) {
        enet_packet_destroy(ev.packet);
        got = enet_host_check_events(host_, &ev);
        continue;
      }
      if (result == connect::LinkCrypto::Opened::Ok) {
        ENetPacket* opened = enet_packet_create(plain.data(), plain.size(), ev.packet->flags);
        enet_packet_destroy(ev.packet);
        ev.packet = opened;
      }
    }
    if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
      if (ev.packet->dataLength > 1 && ev.packet->data[0] == uint8_t(Msg::StreamLayout)) {
        Reader r(ev.packet->data + 1, ev.packet->dataLength - 1);
        LayoutState l;
        l.by = int(r.VarU());
        int viewId = int(r.VarU());
        l.nr = r.U8();
        if (ReadLayout(r, l.tags)) heardLayouts_[viewId] = std::move(l);
      }
      if (ev.packet->dataLength > 0)
        inbox.push_back(
            {Msg(ev.packet->data[0]),
             std::vector<uint8_t>(ev.packet->data, ev.packet->data + ev.packet->dataLength)});
      enet_packet_destroy(ev.packet);
    } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
      disconnected_ = true;
      disconnectData_ = ev.data;
      enet_host_destroy(host_);
      host_ = nullptr;
      peer_ = nullptr;
      return;
    }
    got = enet_host_check_events(host_, &ev);
  }
}

// The inbox is searched before the deadline and the connection are checked, so a zero timeout or a
// lost connection still yields a message already kept. Other types stay in their order.
std::optional<WireClient::Message> WireClient::WaitFor(Msg type, double timeout) {
  double until = Now() + timeout;
  for (;;) {
    for (size_t i = 0; i < inbox.size(); ++i)
      if (inbox[i].type == type) {
        Message m = std::move(inbox[i]);
        inbox.erase(inbox.begin() + long(i));
        return m;
      }
    if (!host_ || Now() >= until) return std::nullopt;
    Poll(5);
  }
}

std::vector<WireClient::Message> WireClient::Take(Msg type) {
  std::vector<Message> out, rest;
  for (auto& m : inbox) (m.type == type ? out : rest).push_back(std::move(m));
  inbox = std::move(rest);
  return out;
}

void WireClient::JoinLobby() {
  Writer w(Msg::JoinLobby);
  Send(w);
}

void WireClient::CreateRoom(const std::string& name, int maxPlayers, const std::string& password,
                            const NetProperties& props, const std::vector<std::string>& lobbyKeys,
                            bool open, bool visible, int ttlMs) {
  Writer w(Msg::CreateRoom);
  w.Str(name);
  w.VarU(uint32_t(maxPlayers));
  w.U8((open ? kFlagOpen : 0) | (visible ? kFlagVisible : 0));
  w.VarU(uint32_t(ttlMs));
  w.Str(password);
  w.Props(props);
  w.VarU(lobbyKeys.size());
  for (auto& k : lobbyKeys) w.Str(k);
  Send(w);
  // Kept as raw bytes so that AwaitJoined can repeat the request unchanged on another worker.
  roomRequest_ = w.bytes();
}

void WireClient::JoinRoom(const std::string& name, const std::string& password) {
  Writer w(Msg::JoinRoom);
  w.Str(name);
  w.Str(password);
  Send(w);
  roomRequest_ = w.bytes();
}

void WireClient::LeaveRoom(bool inactive) {
  Writer w(Msg::LeaveRoom);
  w.U8(inactive ? 1 : 0);
  Send(w);
}

// Walks the fields in wire order; the dropped reads move the cursor on to the ones kept. After a
// fault the reads give 0, so master, actor and nextViewId can be relied on only when this returns
// true.
bool WireClient::ReadJoined(const Message& m) {
  auto r = m.reader();
  r.Str(1 << 20);
  r.VarU();
  r.U8();
  r.VarU();
  NetProperties props;
  r.Props(props, 1 << 16, 1 << 20);
  uint32_t nk = r.Count(1 << 16);
  for (uint32_t i = 0; i < nk; ++i) r.Str(1 << 20);
  master = int(r.VarU());
  actor = int(r.VarU());
  r.U8();
  nextViewId = int(r.VarU());
  r.VarU();
  return !r.failed();
}

bool WireClient::AwaitJoined(double timeout) {
  double until = Now() + timeout;
  // Up to four answers are examined, so three redirects may come before Joined. A fourth is
  // followed too, but the result is then false. All hops share one deadline.
  for (int hops = 0; hops <= 3; ++hops) {
    // Whichever comes first: the room, or word that it lives on another worker.
    std::optional<Message> m;
    while (!m && Now() < until) {
      for (size_t i = 0; i < inbox.size() && !m; ++i)
        if (inbox[i].type == Msg::Joined || inbox[i].type == Msg::Redirect) {
          m = std::move(inbox[i]);
          inbox.erase(inbox.begin() + long(i));
        }
      if (!m) {
        if (!host_) return false;
        Poll(5);
      }
    }
    if (!m) return false;
    if (m->type == Msg::Joined) return ReadJoined(*m);
    auto r = m->reader();
    r.U8();
    std::string where = r.Str(256), host;
    uint16_t port = 0;
    if (r.failed() || !ParseHostPort(where, host, port)) return false;
    redirectedTo = where;
    // Connect assigns appId_ and appVersion_, so it gets pointers into copies. Being non-null,
    // they also make it send Hello.
    std::string appId = appId_, version = appVersion_;
    if (!Connect(host, port, nick_, appId.c_str(), version.c_str(), until - Now())) return false;
    SendBytes(roomRequest_);
  }
  return false;
}

void WireClient::SetTimeout(int minimumMs, int maximumMs) {
  if (peer_) enet_peer_timeout(peer_, 0, enet_uint32(minimumMs), enet_uint32(maximumMs));
}

int WireClient::Instantiate(const std::string& templateName, bool roomObject,
                            const std::vector<NetValue>& data, OwnershipOption option) {
  int id = nextViewId++;
  Writer w(Msg::Instantiate);
  w.VarU(uint32_t(id));
  w.Str(templateName);
  w.Vec3({0, 0, 0});
  w.Quat(glm::quat(1, 0, 0, 0));
  w.VarU(0);
  // Room-object bit in bit 0, option from bit 4 up: an option value of 2 on a room object gives 1
  // | 32 = 33.
  w.U8((roomObject ? kInstRoomObject : 0) | uint8_t(int(option) << 4));
  w.Values(data);
  Send(w);
  return id;
}

void WireClient::Rpc(int viewId, const std::string& method, RpcTarget target,
                     const std::vector<NetValue>& args) {
  Writer w(Msg::Rpc);
  w.VarU(uint32_t(viewId));
  w.U8(uint8_t(target));
  w.Str(method);
  w.Values(args);
  Send(w);
}

void WireClient::Stream(int viewId, uint8_t seq, const std::vector<NetValue>& values) {
  Layout tags = LayoutOf(values);
  auto it = sentLayouts_.find(viewId);
  if (it == sentLayouts_.end() || it->second.tags != tags) {
    LayoutState& l = sentLayouts_[viewId];
    // A new view starts at 0; a changed layout moves on by one modulo 4, so 3 is followed by 0.
    // Inserting into a map leaves its iterators valid, so "it" still tells a new view from a
    // changed one.
    l.nr = uint8_t((it == sentLayouts_.end() ? 0 : l.nr + 1) & 3);
    l.tags = tags;
    Writer a(Msg::StreamLayout);
    a.VarU(uint32_t(viewId));
    a.U8(l.nr);
    WriteLayout(a, tags);
    // The announcement is reliable and the record is not, and they use separate channels, so a
    // record may arrive first; ReadStream then finds no matching number and gives false.
    Send(a);
    it = sentLayouts_.find(viewId);
  }
  Writer w(Msg::Stream);
  w.VarU(1);
  w.VarU(uint32_t(viewId));
  w.U8(SeqByte(seq, it->second.nr));
  if (!WriteRecord(w, tags, values)) return;
  Send(w);
}

bool WireClient::ReadStream(const Message& m, std::vector<StreamRecord>& out) const {
  Reader r = m.reader();
  uint32_t n = r.Count(4096);
  for (uint32_t i = 0; i < n && !r.failed(); ++i) {
    StreamRecord rec;
    rec.viewId = int(r.VarU());
    uint8_t b = r.U8();
    rec.seq = SeqOf(b);
    auto l = heardLayouts_.find(rec.viewId);
    if (r.failed() || l == heardLayouts_.end() || l->second.nr != LayoutNrOf(b)) return false;
    rec.sender = l->second.by;
    if (!ReadRecord(r, l->second.tags, rec.values, 1 << 20)) return false;
    out.push_back(std::move(rec));
  }
  return !r.failed() && r.atEnd();
}

void WireClient::Destroy(int viewId) {
  Writer w(Msg::Destroy);
  w.VarU(uint32_t(viewId));
  Send(w);
}

}  // namespace pelangi::wire
