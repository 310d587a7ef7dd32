// The room client's connection: one ENet host and peer, serviced once per frame. BeginFrame reads
// what arrived and hands each message to the dispatch; EndFrame writes the owned streams when
// they are due and flushes.
#include <enet/enet.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "platform/engine/main_thread.h"
#include "platform/engine/time.h"
#include "platform/multiplayer/client_internal.h"
#include "platform/multiplayer_settings.h"
#include "protocol/enet_start.h"

namespace pelangi {

using wire::Msg;
using wire::Writer;

namespace {
constexpr int kConnectSeconds = 5;  // no welcome by then: the server is not there
}

void NetworkClient::SendReliable(Writer& w) {
  if (reconnecting) {
    // Away from the room: what the game says meanwhile goes once the seat is back (the
    // connection's own Hello and seat claim go at once).
    const uint8_t type = w.bytes()[0];
    if (type != uint8_t(Msg::Hello) && type != uint8_t(Msg::RejoinRoom)) {
      constexpr size_t kHeldMost = 1024;
      if (held.size() < kHeldMost)
        held.push_back(w.bytes());
      else if (held.size() == kHeldMost)
        Log::Warning("[Network] Away from the room too long: later messages are dropped");
      return;
    }
  }
  if (!peer) return;
  ENetPacket* p;
  if (link) {
    std::vector<uint8_t> sealed;
    link->Seal(wire::kChannelReliable, w.bytes().data(), w.size(), sealed);
    p = enet_packet_create(sealed.data(), sealed.size(), ENET_PACKET_FLAG_RELIABLE);
  } else {
    p = enet_packet_create(w.bytes().data(), w.size(), ENET_PACKET_FLAG_RELIABLE);
  }
  if (enet_peer_send(peer, wire::kChannelReliable, p) < 0) {
    enet_packet_destroy(p);
    return;
  }
  constexpr size_t kRingMost = 512;  // a few seconds of a busy player's calls
  ++sentOnLink;
  sentRing.push_back(w.bytes());
  if (sentRing.size() > kRingMost) sentRing.pop_front();
  traffic.bytesOut += w.size();
  ++traffic.messagesOut;
}

void NetworkClient::SendStreamBatch(const Writer& batch, uint32_t count) {
  if (!peer || count == 0 || reconnecting) return;
  Writer head(Msg::Stream);
  head.VarU(count);
  ENetPacket* p =
      enet_packet_create(nullptr, head.size() + batch.size(), ENET_PACKET_FLAG_UNSEQUENCED);
  std::memcpy(p->data, head.bytes().data(), head.size());
  std::memcpy(p->data + head.size(), batch.bytes().data(), batch.size());
  if (link) {
    std::vector<uint8_t> sealed;
    link->Seal(wire::kChannelStream, p->data, p->dataLength, sealed);
    enet_packet_destroy(p);
    p = enet_packet_create(sealed.data(), sealed.size(), ENET_PACKET_FLAG_UNSEQUENCED);
  }
  traffic.bytesOut += p->dataLength;
  ++traffic.messagesOut;
  if (enet_peer_send(peer, wire::kChannelStream, p) < 0) enet_packet_destroy(p);
}

namespace {

void CloseHost(NetworkClient& c) {
  if (c.host) enet_host_destroy(c.host);
  c.host = nullptr;
  c.peer = nullptr;
  c.link.reset();
  c.welcomedHere = false;
}

void FailConnect(NetworkClient& c) {
  CloseHost(c);
  c.state = ClientState::Disconnected;
  c.lastCause = DisconnectCause::ExceptionOnConnect;
  // Posted rather than invoked, so game code does not run inside Connect. Another client may be
  // current by then, hence the scope.
  MainThread::Post([&c] {
    ClientScope scope(&c);
    c.events.Disconnected.Invoke(DisconnectCause::ExceptionOnConnect);
  });
}

void OpenPeer(NetworkClient& c, const ENetAddress& addr) {
  c.host = enet_host_create(nullptr, 1, wire::kChannelCount, 0, 0);
  if (c.host) c.peer = enet_host_connect(c.host, &addr, wire::kChannelCount, 0);
  if (!c.host || !c.peer) {
    Log::Error("[Network] Cannot open a socket for the room service");
    FailConnect(c);
    return;
  }
  // In a room a link that stops answering is noticed by LinkSilent (2.5 s of nothing at all);
  // ENet's own bound, on one packet going unanswered, stays long, so that a bad network's
  // losses never end a connection by themselves.
  enet_peer_timeout(c.peer, 0, 4000, 15000);
}

// The connection is gone: from the server's word (Bye), ENet's disconnect data, or silence.
void Lost(NetworkClient& c, uint32_t data) {
  DisconnectCause cause;
  if (c.byeCause != DisconnectCause::None)
    cause = c.byeCause <= DisconnectCause::NotAdmitted ? c.byeCause
                                                      : DisconnectCause::DisconnectByServerLogic;
  else if (data > 0 && data <= uint32_t(DisconnectCause::NotAdmitted))
    cause = DisconnectCause(data);
  else if (c.state == ClientState::ConnectingToMasterServer)
    cause = DisconnectCause::ExceptionOnConnect;
  else
    cause = DisconnectCause::ServerTimeout;
  if (c.KeepSeat(cause)) return;  // a dropped link with a seat to come back to
  c.EndConnection(cause);
}

}  // namespace

void NetworkClient::EndConnection(DisconnectCause cause) {
  CloseHost(*this);
  LeaveRoomLocally();
  inLobby = false;
  byeReceived = false;
  switching = false;
  reconnecting = false;
  held.clear();
  state = ClientState::Disconnected;
  lastCause = cause;
  Log::Warning(std::string("[Network] Disconnected from the room service: ") + ToString(cause));
  events.Disconnected.Invoke(cause);
}

void NetworkClient::CloseLink() {
  CloseHost(*this);
}


bool NetworkClient::Connect() {
  if (!wire::StartEnet()) {
    Log::Error("[Network] The network library could not start");
    return false;
  }
  if (!Network::ServerAddressConfigured() && localProvider) {
    std::string local;
    if (localProvider(local)) localAddress = local;
  }
  std::string text = Network::ServerAddress(), hostName;
  uint16_t port = 0;
  if (!wire::ParseHostPort(text, hostName, port)) {
    Log::Error("[Network] The room service address '" + LogText(text) +
               "' is not HOST:PORT (for example 127.0.0.1:27700)");
    FailConnect(*this);
    return false;
  }
  if (!systemAdded) {
    Engine::AddSystem(this);
    systemAdded = true;
  }
  state = ClientState::ConnectingToMasterServer;
  lastCause = byeCause = DisconnectCause::None;
  byeReceived = false;
  connectDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(kConnectSeconds);
  uint64_t gen = ++connectGeneration;
  pass = {};
  guest = false;
  if (passSource) {
    // The pass first (an account service call, with its own time-out), then the connection.
    passSource(text, [this, gen, hostName, port](Network::ConnectPass got) {
      ClientScope scope(this);
      if (gen != connectGeneration || state != ClientState::ConnectingToMasterServer) return;
      pass = std::move(got);
      if (pass.token.empty())
        Log::Warning("[Network] No pass from the account service; connecting as a guest");
      connectDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(kConnectSeconds);
      OpenResolved(hostName, port, gen);
    });
    connectDeadline = std::chrono::steady_clock::time_point::max();  // the pass call's own bound
    return true;
  }
  OpenResolved(hostName, port, gen);
  return true;
}

void NetworkClient::OpenResolved(const std::string& hostName, uint16_t port, uint64_t gen) {
  ENetAddress addr{};
  addr.port = port;
  if (enet_address_set_host_ip(&addr, hostName.c_str()) == 0) {
    OpenPeer(*this, addr);
  } else {
    // Name look-ups block, so they run aside and the answer comes back through the queue.
    std::thread([this, gen, hostName, port] {
      ENetAddress a{};
      a.port = port;
      bool ok = enet_address_set_host(&a, hostName.c_str()) == 0;
      MainThread::Post([this, gen, ok, a, hostName] {
        ClientScope scope(this);
        if (gen != connectGeneration || state != ClientState::ConnectingToMasterServer) return;
        if (!ok) {
          Log::Error("[Network] Cannot resolve the room service host '" + LogText(hostName) + "'");
          FailConnect(*this);
          return;
        }
        OpenPeer(*this, a);
      });
    }).detach();
  }
}

// Moves the connection to the worker that hosts the room asked for. The player stays "joining"
// throughout; only a failure to get there reaches the game (as a lost connection).
void NetworkClient::SwitchServer(const std::string& hostName, uint16_t port) {
  // The new address is resolved before the old connection is given up.
  ENetAddress addr{};
  addr.port = port;
  if (enet_address_set_host_ip(&addr, hostName.c_str()) != 0 &&
      enet_address_set_host(&addr, hostName.c_str()) != 0) {
    Log::Error("[Network] Cannot resolve the room's server '" + LogText(hostName) + "'");
    Lost(*this, uint32_t(DisconnectCause::ExceptionOnConnect));
    return;
  }
  if (peer) {
    enet_peer_disconnect_now(peer, 0);
    enet_host_flush(host);
  }
  CloseHost(*this);
  // The state is not ConnectingToMasterServer during a move, so this flag is what makes BeginFrame
  // apply the deadline.
  switching = true;
  connectDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(kConnectSeconds);
  OpenPeer(*this, addr);
}

void NetworkClient::Disconnect() {
  ++connectGeneration;
  if (peer) {
    // Said so: the server lets our seat go at once instead of keeping it for a dropped link.
    enet_peer_disconnect_now(peer, uint32_t(DisconnectCause::DisconnectByClientLogic));
    enet_host_flush(host);
  }
  CloseHost(*this);
  switching = false;
  reconnecting = false;
  held.clear();
  bool was = state != ClientState::Disconnected && state != ClientState::PeerCreated;
  LeaveRoomLocally();
  inLobby = false;
  state = ClientState::Disconnected;
  if (was) {
    lastCause = DisconnectCause::DisconnectByClientLogic;
    MainThread::Post([this] {
      ClientScope scope(this);
      events.Disconnected.Invoke(DisconnectCause::DisconnectByClientLogic);
    });
  }
}

void NetworkClient::BeginFrame() {
  ClientScope scope(this);
  if (reconnecting) return ReconnectFrame();
  if ((state == ClientState::ConnectingToMasterServer || switching) &&
      std::chrono::steady_clock::now() > connectDeadline) {
    Log::Warning("[Network] No answer from the room service at " +
                 LogText(Network::ServerAddress()));
    Lost(*this, uint32_t(DisconnectCause::ExceptionOnConnect));
    return;
  }
  ENetEvent ev;
  while (host && enet_host_service(host, &ev, 0) > 0) {
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT:
        SendHello();
        break;
      case ENET_EVENT_TYPE_RECEIVE:
        OnPacket(ev.packet, ev.channelID);
        if (byeReceived) {
          // The server said why it closes; that is the end, whether its disconnect reaches us
          // or not.
          enet_peer_reset(peer);
          Lost(*this, 0);
          return;
        }
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        Lost(*this, ev.data);
        return;
      default:
        break;
    }
  }
  if (LinkSilent() && state == ClientState::Joined) Lost(*this, 0);
}

// One message from the server: opened when the link is sealed, then handled.
void NetworkClient::OnPacket(_ENetPacket* packet, uint8_t channel) {
  if (channel == wire::kChannelReliable) ++heardOnLink;  // every one, as the server counts
  traffic.bytesIn += packet->dataLength;
  ++traffic.messagesIn;
  std::vector<uint8_t> bytes;
  if (link && link->Open(channel, packet->data, packet->dataLength, bytes) !=
                  connect::LinkCrypto::Opened::Ok) {
    // Before the welcome the server may still say in plain why it will not have us.
    const bool plainBye =
        !welcomedHere && packet->dataLength > 0 && packet->data[0] == uint8_t(Msg::Bye);
    if (!plainBye) {
      if (traffic.sealedRefused++ == 0)
        Log::Warning("[Network] A message from the room service did not open; dropped");
      enet_packet_destroy(packet);
      return;
    }
    bytes.clear();
  }
  if (!link || bytes.empty()) bytes.assign(packet->data, packet->data + packet->dataLength);
  if (!bytes.empty() && bytes[0] == uint8_t(Msg::Welcome)) welcomedHere = true;
  enet_packet_destroy(packet);
  Handle(bytes);
}

void NetworkClient::SendHello() {
  sentOnLink = 0;  // a new connection counts from its Hello
  sentRing.clear();
  heardOnLink = 0;
  Writer w(Msg::Hello);
  w.U16(wire::kProtocolVersion);
  w.Str(build::kRoomsAppId);
  w.Str(build::kRoomsAppVersion);
  w.Str(nick);
  w.VarU(pass.token.size());
  w.Raw(pass.token.data(), pass.token.size());
  uint8_t salt[connect::kSaltBytes];
  if (!pass.token.empty()) {  // a salt of this connection's own for the sealed link
    connect::LinkCrypto::RandomSalt(salt);
    w.Raw(salt, sizeof salt);
  }
  link.reset();
  welcomedHere = false;
  SendReliable(w);
  if (!pass.token.empty())
    link = std::make_unique<connect::LinkCrypto>(pass.clientToServer, pass.serverToClient, salt);
}

// Silence measured by what the socket took in (the host has this one peer): the server answers
// ENet's pings twice a second, so 2.5 s of nothing is a dead link, not a slow one. A frame that
// came late (the game was busy, a scene loading) starts the measure again.
bool NetworkClient::LinkSilent() {
  using namespace std::chrono;
  constexpr auto kDeadLink = milliseconds(2500);
  auto now = steady_clock::now();
  if (!host || host->totalReceivedData != heardBytes || now - lastService > seconds(1)) {
    heardBytes = host ? host->totalReceivedData : 0;
    lastHeard = now;
  }
  lastService = now;
  return peer && peer->state == ENET_PEER_STATE_CONNECTED && now - lastHeard > kDeadLink;
}

void NetworkClient::EndFrame() {
  if (!host) return;
  ClientScope scope(this);
  if (room && state == ClientState::Joined && !reconnecting) {
    serializeClock += Time::deltaTime;
    double period = 1.0 / std::max(1, serializationRate);
    if (serializeClock >= period) {
      serializeClock = std::fmod(serializeClock, period);
      WriteStreams();
    }
  }
  enet_host_flush(host);
}

}  // namespace pelangi
