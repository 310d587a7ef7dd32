// The room client's state, shared by the files of platform/multiplayer and seen by nothing else:
//   transport.cpp        the ENet connection: connect, service, send, disconnect, traffic
//   dispatch.cpp         what each message from the server does to the lobby, room and players
//   network_objects.cpp  network views and objects, remote calls and state streams
//   rpc_registry.cpp     remote-call handlers by name and class
//   network.cpp          the public face (Network, NetworkPlayer, NetworkRoom, the events)
// The game has one client for the process; tools that play several students in one process make
// more (platform/multiplayer_clients.h). C() is the current one: the one the Network face speaks
// for. Each client is serviced once per frame as an EngineSystem and is current meanwhile.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/engine_loop.h"
#include "platform/multiplayer.h"
#include "platform/multiplayer_clients.h"
#include "protocol/link_crypto.h"
#include "protocol/stream_record.h"
#include "protocol/wire.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetAddress;
struct _ENetPacket;

namespace pelangi {

inline constexpr size_t kClientMaxLen = 1 << 20;    // what the client accepts from its own server
inline constexpr const char* kSceneKey = "curScn";  // room property naming the master's scene

struct NetworkClient : EngineSystem {
  int id = 0;                // 0: the process's own client
  bool mirrorOthers = true;  // make copies of other players' objects
  std::set<int> unmirrored;  // views of others that this client chose not to copy
  std::map<int, std::string> viewTemplates;  // template of every view in the room, for the counts
  NetworkClients::CallTap callTap;
  // ---- transport --------------------------------------------------------------------------
  _ENetHost* host = nullptr;
  _ENetPeer* peer = nullptr;
  ClientState state = ClientState::PeerCreated;
  DisconnectCause lastCause = DisconnectCause::None;
  DisconnectCause byeCause = DisconnectCause::None;
  bool byeReceived = false;
  std::string addressOverride;
  std::string localAddress;  // from the local server provider
  Network::LocalServerProvider localProvider;
  // The pass from the account service this connection says hello with (see SetConnectPassSource).
  Network::ConnectPassSource passSource;
  Network::ConnectPass pass;
  bool guest = false;  // the server admitted us as a guest
  // With a pass, everything after the Hello goes sealed (protocol/link_crypto.h); null: plain.
  std::unique_ptr<connect::LinkCrypto> link;
  bool welcomedHere = false;  // this connection's Welcome came (before it, a plain Bye may)
  bool systemAdded = false;
  uint64_t connectGeneration = 0;
  std::chrono::steady_clock::time_point connectDeadline;
  Network::Traffic traffic;

  bool Connect();
  void OpenResolved(const std::string& hostName, uint16_t port, uint64_t gen);
  void Disconnect();
  // A room on another worker: the server sends us there and we repeat the request.
  std::vector<uint8_t> roomRequest;  // the last CreateRoom or JoinRoom sent
  int redirects = 0;                 // for that request; a loop of them gives up
  bool switching = false;            // on the way to a worker: the game hears nothing of it
  void SwitchServer(const std::string& hostName, uint16_t port);
  void SendReliable(wire::Writer& w);
  void OnPacket(_ENetPacket* packet, uint8_t channel);  // takes the packet
  void SendStreamBatch(const wire::Writer& batch, uint32_t count);
  void BeginFrame() override;
  void EndFrame() override;

  // ---- lobby, room and players (dispatch) -------------------------------------------------
  std::string nick;
  int countPlayers = 0, countRooms = 0;
  bool inLobby = false;
  bool creating = false;
  bool autoSyncScene = false;
  std::unique_ptr<NetworkRoom> room;
  int localActor = 0;
  bool overfullWarned = false;  // players past the most a room keeps were reported
  NetworkEvents events;

  void Handle(const std::vector<uint8_t>& bytes);
  // Whether a room change (properties, flags) from `sender` is one to follow: the master's only.
  bool FromMaster(int sender) const { return room && sender == room->master_; }
  void OnWelcome(wire::Reader& r);
  void OnRoomList(wire::Reader& r);
  void OnOpFailed(wire::Reader& r);
  void OnJoined(wire::Reader& r);
  void OnPlayerJoined(wire::Reader& r);
  void OnPlayerLeft(wire::Reader& r);
  void OnProperties(wire::Msg type, wire::Reader& r);
  void OnRefused(wire::Reader& r);
  void OnRedirect(wire::Reader& r);
  NetworkPlayer* AddPlayer(int actor, const std::string& name, bool inactive, NetProperties props,
                           bool guest = false);
  void FollowScene();
  void LeaveRoomLocally();
  // The room as Joined and Rejoined describe it, read into a fresh NetworkRoom (players too).
  struct RoomState {
    std::unique_ptr<NetworkRoom> room;
    int you = 0;
    bool created = false;
    int firstViewId = 0, viewIdCount = 0;
  };
  bool ReadRoomState(wire::Reader& r, RoomState& out);

  // ---- a kept seat across a dropped connection (reconnect.cpp) ---------------------------
  // A phone that changes networks loses its connection for a few seconds. While the room keeps
  // the seat (its player time-to-live), the client dials the room's server again on its own and
  // claims the seat back (RejoinRoom) as the same actor; the game stays in the room meanwhile
  // (Network::IsReconnecting) and hears nothing unless the seat is lost, when the connection
  // ends as it always did (Disconnected).
  std::array<uint8_t, wire::kSeatKeyBytes> seatKey{};
  bool haveSeat = false;
  uint64_t lastBufferedCall = 0;  // the number of the last buffered call that arrived
  bool reconnecting = false;
  bool rejoinAsked = false;
  std::chrono::steady_clock::time_point lostAt, seatDeadline, attemptDeadline;
  DisconnectCause lostCause = DisconnectCause::None;
  uint32_t seatHost = 0;  // the room's server, as ENet keeps its address
  uint16_t seatPort = 0;
  uint64_t seatGeneration = 0;  // of the attempt a pass was asked for
  std::vector<std::vector<uint8_t>> held;  // reliable messages the game sent while away
  // The last reliable messages sent on this connection, as they were before sealing, and how
  // many went in all: those the server never had when the link died go again on the next.
  std::deque<std::vector<uint8_t>> sentRing;
  uint64_t sentOnLink = 0;
  std::deque<std::vector<uint8_t>> lostRing;  // the dead connection's, until the seat is back
  uint64_t sentOnLost = 0;
  // Reliable-channel messages this connection brought, and the dead one's: the server sends
  // again the calls it relayed past that count.
  uint64_t heardOnLink = 0, heardOnLost = 0;
  bool KeepSeat(DisconnectCause cause);    // the link died: false when there is no seat to keep
  void ReconnectFrame();                   // BeginFrame while reconnecting
  void SendHello();
  void AskForSeat();                       // after the Welcome of a reconnection
  void OnRejoined(wire::Reader& r);
  void GiveUpSeat(DisconnectCause cause);  // the seat is gone: the connection ends for the game
  void EndConnection(DisconnectCause cause);
  bool LinkSilent();  // nothing from the server for a dead link's while (called every frame)
  uint32_t heardBytes = 0;
  std::chrono::steady_clock::time_point lastHeard, lastService;
  void CloseLink();                      // the socket goes, nothing is said

  // ---- network objects, calls and streams -------------------------------------------------
  std::vector<std::pair<int, int>> blocks;  // view ids granted to us: [first, first + count)
  bool askedForIds = false;
  std::map<int, NetworkView*> views;
  std::map<std::string, Template> templates;
  int serializationRate = 10;
  double serializeClock = 0;
  // Stream record layouts by view id: what we announced for the views we control, and what the
  // server relayed for the others (records cannot be read without it).
  struct StreamLayoutState {
    wire::Layout tags;
    uint8_t nr = 0;
    int by = 0;  // heard: the actor that announced it, the sender of the view's records
    bool set = false;
    bool warned = false;  // a refused record was reported for this view already
  };
  std::map<int, StreamLayoutState> sentLayouts, heardLayouts;

  NetworkView* Find(int viewId);
  void DestroyView(int viewId);  // takes a view out and destroys its object
  void OnInstantiate(wire::Reader& r);
  void OnRpc(wire::Reader& r);
  // Whether `sender` may send `method` to `v` (protocol/call_rules.h); counts and logs a refusal.
  bool MaySend(const NetworkView& v, const std::string& method, int sender);
  void OnStream(wire::Reader& r);
  void OnStreamLayout(wire::Reader& r);
  void Deliver(NetworkView& v, const std::string& method, const std::vector<NetValue>& args,
               int sender);
  const Template* FindTemplate(const std::string& name);
  GameObject* Spawn(const std::string& name, const glm::vec3& pos, const glm::quat& rot, int viewId,
                    int creator, int owner, int group, std::vector<NetValue> data,
                    const std::function<void(NetworkView&)>& announce);
  GameObject* NetInstantiate(const std::string& name, const glm::vec3& pos, const glm::quat& rot,
                             int group, std::vector<NetValue> data, bool roomObject);
  int TakeViewId();
  void WriteStreams();
};

NetworkClient& C();

// Makes a client current for a scope (servicing it, running what it posted to the main thread),
// then restores the one before.
class ClientScope {
 public:
  explicit ClientScope(NetworkClient* c);
  ~ClientScope();
  ClientScope(const ClientScope&) = delete;
  ClientScope& operator=(const ClientScope&) = delete;

 private:
  NetworkClient* prev_;
};
void MakeClientCurrent(NetworkClient* c);

// Merges a property change: a null value removes the key.
void MergeProperties(NetProperties& into, const NetProperties& changes);

}  // namespace pelangi
