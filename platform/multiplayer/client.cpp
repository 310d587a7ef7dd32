// The room service client. It services its ENet host once per frame from an EngineSystem:
// BeginFrame reads what arrived and delivers it (notifications, calls, instantiations, streams)
// on the main thread; EndFrame writes the owned streams when they are due and flushes.
#include <enet/enet.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/engine/engine_loop.h"
#include "platform/engine/main_thread.h"
#include "platform/engine/resources.h"
#include "platform/engine/time.h"
#include "platform/multiplayer.h"
#include "platform/multiplayer_settings.h"
#include "protocol/enet_start.h"
#include "protocol/wire.h"

namespace pelangi {

using wire::Msg;
using wire::Reader;
using wire::Writer;

namespace {
// Passed to Reader as the limit for each string and value. The counts of properties, rooms,
// players and values have separate limits at their own call sites.
constexpr size_t kMaxLen = 1 << 20;  // what the client accepts from its own server
// Stays under ENet's default MTU, so a full batch of state records travels as one datagram instead
// of being split into fragments.
constexpr size_t kStreamPacketBytes = 1100;
constexpr int kConnectSeconds = 5;  // no welcome by then: the server is not there
const char* kSceneKey = "curScn";   // room property naming the master's scene
}  // namespace

// Holds the whole client state behind the static Network calls; C() makes the single instance.
// Requests change the state and send a message, and HandleMessage applies the answers. Room,
// localActor, blocks and the dynamic views belong together: OnJoined sets them up and
// LeaveRoomLocally clears them.
struct NetworkClient : EngineSystem {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  ClientState state = ClientState::PeerCreated;
  DisconnectCause lastCause = DisconnectCause::None;
  // The reason given in a Bye message. Lost prefers it over the number that comes with ENet's own
  // disconnect, and Connect resets it so that an old reason cannot colour a new attempt.
  DisconnectCause byeCause = DisconnectCause::None;
  std::string nick;
  std::string addressOverride;
  std::string localAddress;  // from the local server provider
  Network::LocalServerProvider localProvider;
  int countPlayers = 0, countRooms = 0;
  bool inLobby = false;
  bool creating = false;
  std::unique_ptr<NetworkRoom> room;
  int localActor = 0;
  std::vector<std::pair<int, int>> blocks;  // view ids granted to us: [first, first + count)
  // True while a request for more view ids is unanswered, so that TakeViewId does not send one per
  // call. A ViewIds message or a new room clears it.
  bool askedForIds = false;
  // Not owning: the game objects own their views. NetworkView::OnDestroy takes its own entry out,
  // and code that destroys a networked object on purpose erases the entry first.
  std::map<int, NetworkView*> views;
  // Both registered templates and those FindTemplate has loaded from Resources, by name.
  std::map<std::string, Template> templates;
  int serializationRate = 10;
  double serializeClock = 0;
  bool autoSyncScene = false;
  bool systemAdded = false;
  // Raised by each Connect and Disconnect. A name look-up carries the number it started with, and
  // its answer is ignored when the number has moved on.
  uint64_t connectGeneration = 0;
  bool byeReceived = false;
  std::chrono::steady_clock::time_point connectDeadline;
  Network::Traffic traffic;

  // ---- notifications ------------------------------------------------------------------
  template <class F>
  void Notify(F&& call) {
    // Targets are collected before the first call because a handler may create or destroy objects,
    // which would upset a walk over the live lists. Objects made during the notification therefore
    // do not receive it.
    std::vector<std::pair<NetworkCallbacks*, Ref<Behaviour>>> targets;
    for (GameObject* go : detail::AllObjects()) {
      if (go->destroyRequested() || !go->activeInHierarchy()) continue;
      for (auto& c : go->components()) {
        auto* b = dynamic_cast<Behaviour*>(c.get());
        if (!b || !b->enabled() || b->destroyRequested()) continue;
        // NetworkCallbacks is not a Behaviour, so it is found by a cross-cast from the component.
        // The Behaviour is kept beside it because the Ref needs an engine object to watch.
        if (auto* cb = dynamic_cast<NetworkCallbacks*>(b))
          targets.push_back({cb, Ref<Behaviour>(b)});
      }
    }
    // An earlier handler in this same round may have destroyed a later target; its Ref is then
    // empty and the call is skipped. Being enabled is checked only during collection.
    for (auto& [cb, ref] : targets)
      if (ref) call(*cb);
  }

  // ---- connection ---------------------------------------------------------------------
  void EnsureSystem() {
    if (!systemAdded) {
      Engine::AddSystem(this);
      systemAdded = true;
    }
  }

  // Sends one finished message on the reliable channel. Without a peer it is dropped silently, so
  // callers that must report a failure check the state themselves. The counters take the payload
  // only, not ENet's headers.
  void SendReliable(Writer& w) {
    if (!peer) return;
    ENetPacket* p = enet_packet_create(w.bytes().data(), w.size(), ENET_PACKET_FLAG_RELIABLE);
    // ENet takes over the packet only when the send succeeds; on failure it is still ours and has
    // to be freed here.
    if (enet_peer_send(peer, wire::kChannelReliable, p) < 0) {
      enet_packet_destroy(p);
      return;
    }
    traffic.bytesOut += w.size();
    ++traffic.messagesOut;
  }

  // Starts an attempt and returns at once. True means only that it has begun: a failed look-up, a
  // socket that cannot open or a missing welcome is reported later through OnDisconnected.
  bool Connect() {
    if (!wire::StartEnet()) {
      Log::Error("[Network] The network library could not start");
      return false;
    }
    // The provider is asked on every attempt without a configured address. ServerAddress below
    // then picks up localAddress, so this has to run before the address is read. If the provider
    // returns false, an address from an earlier attempt stays in use.
    if (!Network::ServerAddressConfigured() && localProvider) {
      std::string local;
      if (localProvider(local)) localAddress = local;
    }
    std::string text = Network::ServerAddress(), hostName;
    uint16_t port = 0;
    if (!wire::ParseHostPort(text, hostName, port)) {
      Log::Error("[Network] The room service address '" + text +
                 "' is not HOST:PORT (for example 127.0.0.1:27700)");
      FailConnect();
      return false;
    }
    EnsureSystem();
    state = ClientState::ConnectingToMasterServer;
    lastCause = byeCause = DisconnectCause::None;
    byeReceived = false;
    // The time runs from here, before any name look-up, so a slow look-up uses up part of the same
    // five seconds.
    connectDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(kConnectSeconds);
    // Taken after the increment, so an answer still on its way from an earlier attempt carries a
    // smaller number and is dropped.
    uint64_t gen = ++connectGeneration;
    ENetAddress addr{};
    addr.port = port;
    // A numeric address needs no look-up and opens the peer at once; only a host name goes the
    // slower way through the thread.
    if (enet_address_set_host_ip(&addr, hostName.c_str()) == 0) {
      OpenPeer(addr);
    } else {
      // Name look-ups block, so they run aside and the answer comes back through the queue.
      std::thread([this, gen, hostName, port] {
        ENetAddress a{};
        a.port = port;
        bool ok = enet_address_set_host(&a, hostName.c_str()) == 0;
        // The thread touches no client state. It passes its result by value to the main thread,
        // where the generation and the state can be compared without a lock.
        MainThread::Post([this, gen, ok, a, hostName] {
          // Disconnect, or Disconnect followed by a new Connect, may have happened during the
          // look-up. Opening a peer then would replace or revive a connection nobody asked for.
          if (gen != connectGeneration || state != ClientState::ConnectingToMasterServer) return;
          if (!ok) {
            Log::Error("[Network] Cannot resolve the room service host '" + hostName + "'");
            FailConnect();
            return;
          }
          OpenPeer(a);
        });
      }).detach();
    }
    return true;
  }

  void OpenPeer(const ENetAddress& addr) {
    // A null address makes a client-only host. It has room for one peer, and the two zeros leave
    // bandwidth unlimited.
    host = enet_host_create(nullptr, 1, wire::kChannelCount, 0, 0);
    if (host) peer = enet_host_connect(host, &addr, wire::kChannelCount, 0);
    if (!host || !peer) {
      Log::Error("[Network] Cannot open a socket for the room service");
      FailConnect();
      return;
    }
    // Zero keeps ENet's default retry limit. Unacknowledged reliable data can end the connection
    // after 4 seconds at the earliest and does so after 15 at the latest; Lost then usually
    // reports ServerTimeout.
    enet_peer_timeout(peer, 0, 4000, 15000);
  }

  // Ends an attempt that got no working peer. The state changes at once, but the notification is
  // posted, because this can run inside ConnectUsingSettings and the caller should get its return
  // value before OnDisconnected arrives.
  void FailConnect() {
    CloseHost();
    state = ClientState::Disconnected;
    lastCause = DisconnectCause::ExceptionOnConnect;
    MainThread::Post([this] {
      Notify([](NetworkCallbacks& c) { c.OnDisconnected(DisconnectCause::ExceptionOnConnect); });
    });
  }

  // Destroying the host also frees its peer, so both pointers are cleared together. Calling it
  // with nothing open does nothing.
  void CloseHost() {
    if (host) enet_host_destroy(host);
    host = nullptr;
    peer = nullptr;
  }

  // Closes the connection from this side and can be called in any state. OnDisconnected follows
  // through the queue only if there was a connection or an attempt to end; a second call is
  // silent.
  void Disconnect() {
    // Makes a name look-up that is still running worthless, since its answer compares this number.
    ++connectGeneration;
    if (peer) {
      // Tells the server immediately without waiting for an acknowledgement, because the host is
      // destroyed a few lines further on and could not receive one.
      enet_peer_disconnect_now(peer, 0);
      enet_host_flush(host);
    }
    CloseHost();
    // Has to be read before the state is overwritten below.
    bool was = state != ClientState::Disconnected && state != ClientState::PeerCreated;
    LeaveRoomLocally(false);
    inLobby = false;
    state = ClientState::Disconnected;
    if (was) {
      lastCause = DisconnectCause::DisconnectByClientLogic;
      MainThread::Post([this] {
        Notify([](NetworkCallbacks& c) {
          c.OnDisconnected(DisconnectCause::DisconnectByClientLogic);
        });
      });
    }
  }

  // Handles an end that this client did not ask for. The cause comes from the first source that
  // has one: the server's Bye, then the number sent with ENet's disconnect, then the state, where
  // a loss before the welcome counts as ExceptionOnConnect and a later one as ServerTimeout.
  void Lost(uint32_t data) {
    DisconnectCause cause;
    // Causes up to ServerFull are passed on as they are; a larger code in a Bye is reported as
    // DisconnectByServerLogic.
    if (byeCause != DisconnectCause::None)
      cause = byeCause <= DisconnectCause::ServerFull ? byeCause
                                                      : DisconnectCause::DisconnectByServerLogic;
    else if (data > 0 && data <= uint32_t(DisconnectCause::ServerFull))
      cause = DisconnectCause(data);
    else if (state == ClientState::ConnectingToMasterServer)
      cause = DisconnectCause::ExceptionOnConnect;
    else
      cause = DisconnectCause::ServerTimeout;
    // Everything is torn down and the state is Disconnected before the notification, so a handler
    // may call ConnectUsingSettings from OnDisconnected and have it accepted.
    CloseHost();
    LeaveRoomLocally(false);
    inLobby = false;
    byeReceived = false;
    state = ClientState::Disconnected;
    lastCause = cause;
    Log::Warning(std::string("[Network] Disconnected from the room service: ") + ToString(cause));
    Notify([cause](NetworkCallbacks& c) { c.OnDisconnected(cause); });
  }

  // ---- the frame ----------------------------------------------------------------------
  void BeginFrame() override {
    // Covers both no connection at all and a connection whose Hello is never answered, because the
    // state changes only on Welcome. With host still null, during a look-up, the check waits.
    if (host && state == ClientState::ConnectingToMasterServer &&
        std::chrono::steady_clock::now() > connectDeadline) {
      Log::Warning("[Network] No answer from the room service at " + Network::ServerAddress());
      Lost(uint32_t(DisconnectCause::ExceptionOnConnect));
      return;
    }
    ENetEvent ev;
    // A timeout of zero only polls, so the frame does not wait. The loop takes everything that has
    // arrived, and host is tested each round because a handler may have called Disconnect.
    while (host && enet_host_service(host, &ev, 0) > 0) {
      switch (ev.type) {
        // The transport is up, but the service has not accepted us yet. Hello must go first, and
        // the state stays ConnectingToMasterServer until Welcome arrives.
        case ENET_EVENT_TYPE_CONNECT: {
          Writer w(Msg::Hello);
          w.U16(wire::kProtocolVersion);
          w.Str(build::kRoomsAppId);
          w.Str(build::kRoomsAppVersion);
          w.Str(nick);
          SendReliable(w);
          break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
          traffic.bytesIn += ev.packet->dataLength;
          ++traffic.messagesIn;
          // The bytes are copied and the packet freed before handling, since a handler may
          // disconnect and destroy the host while the message is still being read.
          std::vector<uint8_t> bytes(ev.packet->data, ev.packet->data + ev.packet->dataLength);
          enet_packet_destroy(ev.packet);
          Handle(bytes);
          if (byeReceived) {
            // The server said why it closes; that is the end, whether its disconnect
            // reaches us or not.
            enet_peer_reset(peer);
            Lost(0);
            // Lost has closed the host, and an OnDisconnected handler may already have opened
            // another. Returning leaves that one to the next frame.
            return;
          }
          break;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
          Lost(ev.data);
          return;
        default:
          break;
      }
    }
  }

  void EndFrame() override {
    if (!host) return;
    if (room && state == ClientState::Joined) {
      // The time since the last write adds up only while joined; OnJoined sets it back to zero.
      serializeClock += Time::deltaTime;
      double period = 1.0 / std::max(1, serializationRate);
      if (serializeClock >= period) {
        // Keeps the remainder, so the average rate holds, but drops whole missed periods. At 10
        // per second with 0.25 s gathered, one write happens and 0.05 s is carried over, instead
        // of two writes in a row.
        serializeClock = std::fmod(serializeClock, period);
        WriteStreams();
      }
    }
    enet_host_flush(host);
  }

  void OnSceneUnloaded() override {}

  // ---- incoming -----------------------------------------------------------------------
  void Handle(const std::vector<uint8_t>& bytes) {
    Reader r(bytes.data(), bytes.size());
    Msg type = Msg(r.U8());
    HandleMessage(type, r);
    if (r.failed())
      Log::Warning("[Network] Unreadable message of type " + std::to_string(int(type)) +
                   " from the server");
  }

  // Needs room and localActor to be set, because local_ comes from comparing the two actor
  // numbers. An entry with the same actor number is replaced, which destroys the old NetworkPlayer
  // and leaves pointers to it dangling.
  NetworkPlayer* AddPlayer(int actor, const std::string& name, bool inactive, NetProperties props) {
    auto p = std::make_unique<NetworkPlayer>();
    p->actor_ = actor;
    p->nick_ = name;
    p->inactive_ = inactive;
    p->props_ = std::move(props);
    p->local_ = actor == localActor;
    NetworkPlayer* raw = p.get();
    room->players_[actor] = std::move(p);
    return raw;
  }

  // Index 0 is the null value and removes the key; any other value adds or overwrites it. Merging
  // {a: null, b: 2} into {a: 1, c: 3} gives {b: 2, c: 3}.
  static void Merge(NetProperties& into, const NetProperties& changes) {
    for (auto& [k, v] : changes) {
      if (v.index() == 0)
        into.erase(k);
      else
        into[k] = v;
    }
  }

  void HandleMessage(Msg type, Reader& r) {
    switch (type) {
      case Msg::Welcome: {
        r.U16();
        countPlayers = int(r.VarU());
        countRooms = int(r.VarU());
        if (r.failed()) return;
        state = ClientState::ConnectedToMasterServer;
        Log::Message("[Network] Connected to the room service at " + Network::ServerAddress());
        Notify([](NetworkCallbacks& c) { c.OnConnectedToMaster(); });
        return;
      }
      case Msg::Bye: {
        byeCause = DisconnectCause(r.U8());
        std::string message = r.Str(kMaxLen);
        byeReceived = true;
        Log::Warning("[Network] The room service closed the connection: " + message);
        return;
      }
      case Msg::AppStats:
        countPlayers = int(r.VarU());
        countRooms = int(r.VarU());
        return;
      case Msg::LobbyJoined:
        inLobby = true;
        // A room request may be sent while the lobby's answer is still on its way, since
        // CanEnterRoom accepts JoiningLobby. The state is then Joining and must not be set back
        // here.
        if (state == ClientState::JoiningLobby || state == ClientState::ConnectedToMasterServer)
          state = ClientState::JoinedLobby;
        Notify([](NetworkCallbacks& c) { c.OnJoinedLobby(); });
        return;
      case Msg::LobbyLeft:
        Notify([](NetworkCallbacks& c) { c.OnLeftLobby(); });
        return;
      case Msg::RoomList: {
        r.U8();
        uint32_t n = r.Count(1u << 20);
        std::vector<RoomInfo> list;
        // Testing failed() in the loop stops a cut-off message from filling the list with blank
        // rooms. A list that fails anywhere is dropped whole.
        for (uint32_t i = 0; i < n && !r.failed(); ++i) {
          RoomInfo info;
          info.name = r.Str(kMaxLen);
          info.playerCount = int(r.VarU());
          info.maxPlayers = int(r.VarU());
          uint8_t f = r.U8();
          info.isOpen = f & wire::kFlagOpen;
          info.isVisible = f & wire::kFlagVisible;
          info.removedFromList = f & wire::kFlagRemoved;
          info.passwordProtected = f & wire::kFlagProtected;
          r.Props(info.customProperties, 1u << 20, kMaxLen);
          list.push_back(std::move(info));
        }
        if (r.failed()) return;
        Notify([&](NetworkCallbacks& c) { c.OnRoomListUpdate(list); });
        return;
      }
      case Msg::OpFailed: {
        auto op = wire::Op(r.U8());
        int code = int(r.VarI());
        std::string message = r.Str(kMaxLen);
        if (r.failed()) return;
        // The request left the lobby flag cleared, so a failure leads to the plain connected state
        // and not back to JoinedLobby. The state is set before the notification so that a handler
        // can try again at once.
        if (state == ClientState::Joining) state = ClientState::ConnectedToMasterServer;
        creating = false;
        Log::Warning("[Network] " +
                     std::string(op == wire::Op::CreateRoom ? "Creating" : "Joining") +
                     " the room failed (" + std::to_string(code) + "): " + message);
        if (op == wire::Op::CreateRoom)
          Notify([&](NetworkCallbacks& c) { c.OnCreateRoomFailed(code, message); });
        else
          Notify([&](NetworkCallbacks& c) { c.OnJoinRoomFailed(code, message); });
        return;
      }
      case Msg::Joined:
        return OnJoined(r);
      case Msg::LeftRoom:
        // Views and players are gone before OnLeftRoom runs, so handlers already see CurrentRoom
        // as null.
        LeaveRoomLocally(true);
        state = ClientState::ConnectedToMasterServer;
        Notify([](NetworkCallbacks& c) { c.OnLeftRoom(); });
        return;
      case Msg::PlayerJoined: {
        int actor = int(r.VarU());
        std::string name = r.Str(kMaxLen);
        NetProperties props;
        r.Props(props, 1u << 20, kMaxLen);
        if (r.failed() || !room) return;
        NetworkPlayer* p = AddPlayer(actor, name, false, std::move(props));
        Notify([p](NetworkCallbacks& c) { c.OnPlayerEnteredRoom(p); });
        return;
      }
      case Msg::PlayerLeft: {
        int actor = int(r.VarU());
        bool inactive = r.U8() != 0;
        if (r.failed() || !room) return;
        auto it = room->players_.find(actor);
        if (it == room->players_.end()) return;
        // Declared outside the block so that a player removed from the list lives until the
        // notification below has returned. Pointers the game keeps longer than that are dangling.
        std::unique_ptr<NetworkPlayer> keep;
        it->second->inactive_ = inactive;
        NetworkPlayer* p = it->second.get();
        // An inactive player stays in the room's list and can still be found by number; only a
        // final leave removes the entry.
        if (!inactive) {
          keep = std::move(it->second);  // alive during the notification, gone from the list
          room->players_.erase(it);
        }
        Notify([p](NetworkCallbacks& c) { c.OnPlayerLeftRoom(p); });
        return;
      }
      case Msg::MasterChanged: {
        int actor = int(r.VarU());
        if (r.failed() || !room) return;
        room->master_ = actor;
        NetworkPlayer* p = room->GetPlayer(actor);
        Notify([p](NetworkCallbacks& c) { c.OnMasterClientSwitched(p); });
        return;
      }
      case Msg::RoomProps: {
        int sender = int(r.VarU());
        NetProperties changes;
        r.Props(changes, 1u << 20, kMaxLen);
        if (r.failed() || !room) return;
        Merge(room->props_, changes);
        // Handlers get the changes and not the merged set: a removed key shows up with a null
        // value, while customProperties() already has the new state.
        Notify([&](NetworkCallbacks& c) { c.OnRoomPropertiesUpdate(changes); });
        // The master's scene travels as an ordinary room property, so each change made by somebody
        // else may mean a scene to load.
        if (sender != localActor) FollowScene();
        return;
      }
      case Msg::PlayerProps: {
        r.VarU();
        int actor = int(r.VarU());
        NetProperties changes;
        r.Props(changes, 1u << 20, kMaxLen);
        if (r.failed() || !room) return;
        NetworkPlayer* p = room->GetPlayer(actor);
        if (!p) return;
        Merge(p->props_, changes);
        Notify([&](NetworkCallbacks& c) { c.OnPlayerPropertiesUpdate(p, changes); });
        return;
      }
      case Msg::RoomFlags: {
        r.VarU();
        uint8_t f = r.U8();
        if (r.failed() || !room) return;
        room->open_ = f & wire::kFlagOpen;
        room->visible_ = f & wire::kFlagVisible;
        return;
      }
      case Msg::PlayerNick: {
        int actor = int(r.VarU());
        std::string name = r.Str(kMaxLen);
        if (room)
          if (NetworkPlayer* p = room->GetPlayer(actor)) p->nick_ = name;
        return;
      }
      case Msg::ViewIds: {
        int first = int(r.VarU()), count = int(r.VarU());
        if (!r.failed()) blocks.push_back({first, count});
        // Cleared even when the message could not be read; otherwise no further ids would be
        // requested in this room.
        askedForIds = false;
        return;
      }
      case Msg::OwnerChanged: {
        int viewId = int(r.VarU()), owner = int(r.VarU()), prev = int(r.VarU());
        if (r.failed()) return;
        NetworkView* v = Find(viewId);
        if (!v) return;
        // Set before the notification, so IsMine() already gives the new answer inside
        // OnOwnershipTransfered.
        v->owner_ = owner;
        // The new owner counts its records with a counter of its own, so the last number seen says
        // nothing about the next record, which must be accepted whatever its number.
        v->seenSeq_ = false;
        NetworkPlayer* prevPlayer = room ? room->GetPlayer(prev) : nullptr;
        Notify([&](NetworkCallbacks& c) { c.OnOwnershipTransfered(v, prevPlayer); });
        return;
      }
      case Msg::OwnershipRequest: {
        int viewId = int(r.VarU()), requester = int(r.VarU());
        NetworkView* v = Find(viewId);
        if (r.failed() || !v || !room) return;
        NetworkPlayer* p = room->GetPlayer(requester);
        Notify([&](NetworkCallbacks& c) { c.OnOwnershipRequest(v, p); });
        return;
      }
      case Msg::Refused: {
        auto op = wire::Op(r.U8());
        int viewId = int(r.VarU());
        std::string message = r.Str(kMaxLen);
        if (r.failed()) return;
        Log::Warning("[Network] The room service refused an operation" +
                     (viewId ? " on view " + std::to_string(viewId) : std::string()) + ": " +
                     message);
        NetworkView* v = Find(viewId);
        if (op == wire::Op::Ownership && v)
          Notify([&](NetworkCallbacks& c) { c.OnOwnershipTransferFailed(v, message); });
        // NetInstantiate builds the object before the server has agreed. The creator test keeps a
        // refusal from removing an object that another client made.
        if (op == wire::Op::Instantiate && v && v->creator_ == localActor) {
          // The object exists only here; take it away so nothing talks through it.
          views.erase(viewId);
          ::pelangi::Destroy(static_cast<Object*>(v->gameObject()));
        }
        return;
      }
      case Msg::Instantiate:
        return OnInstantiate(r);
      case Msg::Destroy: {
        r.VarU();
        int viewId = int(r.VarU());
        if (r.failed()) return;
        if (NetworkView* v = Find(viewId)) {
          // Erased first, so nothing arriving later in the same batch of messages reaches an
          // object that is already on its way out.
          views.erase(viewId);
          ::pelangi::Destroy(static_cast<Object*>(v->gameObject()));
        }
        return;
      }
      case Msg::Rpc: {
        int sender = int(r.VarU()), viewId = int(r.VarU());
        std::string method = r.Str(kMaxLen);
        std::vector<NetValue> args;
        r.Values(args, 255, kMaxLen);
        if (r.failed()) return;
        NetworkView* v = Find(viewId);
        if (!v) {
          Log::Warning("[Network] Remote call " + method + " for view " + std::to_string(viewId) +
                       ", which does not exist here; dropped");
          return;
        }
        Deliver(*v, method, args, sender);
        return;
      }
      case Msg::Stream:
        return OnStream(r);
      default:
        Log::Warning("[Network] Unknown message type " + std::to_string(int(type)) +
                     " from the server");
    }
  }

  // Builds the room from the server's full description. The room's own fields are read into a
  // separate object first, so a message that breaks off there leaves the current state untouched.
  void OnJoined(Reader& r) {
    auto rm = std::make_unique<NetworkRoom>();
    rm->name_ = r.Str(kMaxLen);
    rm->maxPlayers_ = int(r.VarU());
    uint8_t f = r.U8();
    rm->open_ = f & wire::kFlagOpen;
    rm->visible_ = f & wire::kFlagVisible;
    rm->protected_ = f & wire::kFlagProtected;
    rm->playerTtl_ = int(r.VarU());
    r.Props(rm->props_, 1u << 20, kMaxLen);
    uint32_t nk = r.Count(1u << 16);
    for (uint32_t i = 0; i < nk && !r.failed(); ++i) rm->lobbyKeys_.push_back(r.Str(kMaxLen));
    rm->master_ = int(r.VarU());
    int you = int(r.VarU());
    bool created = r.U8() != 0;
    int first = int(r.VarU()), count = int(r.VarU());
    uint32_t np = r.Count(1u << 16);
    if (r.failed()) return;
    room = std::move(rm);
    // Must come before the AddPlayer calls, which compare each actor number with it to mark the
    // local player.
    localActor = you;
    // Ids are granted per room, so the new block replaces what was left and an earlier request no
    // longer counts.
    blocks = {{first, count}};
    askedForIds = false;
    for (uint32_t i = 0; i < np && !r.failed(); ++i) {
      int actor = int(r.VarU());
      std::string name = r.Str(kMaxLen);
      bool inactive = r.U8() != 0;
      NetProperties props;
      r.Props(props, 1u << 20, kMaxLen);
      AddPlayer(actor, name, inactive, std::move(props));
    }
    // Set before the notifications, because handlers of OnCreatedRoom and OnJoinedRoom usually
    // instantiate objects or send calls, and both are refused in any other state.
    state = ClientState::Joined;
    inLobby = false;
    serializeClock = 0;
    creating = false;
    // Views placed with the scene belong to the room from now on.
    for (auto& [id, v] : views) v->owner_ = 0, v->seenSeq_ = false;
    Log::Message("[Network] Joined room '" + room->name_ + "' as actor " + std::to_string(you));
    if (created) Notify([](NetworkCallbacks& c) { c.OnCreatedRoom(); });
    Notify([](NetworkCallbacks& c) { c.OnJoinedRoom(); });
    // Runs after the handlers, and covers joining a room whose master loaded a scene earlier: the
    // property came with the room and no RoomProps message will announce it.
    FollowScene();
  }

  // Loads the master's scene if this client should follow. The master is left out because
  // LoadLevel loads the scene for it directly. A property that is no string, names the active
  // scene or names an unknown one is ignored.
  void FollowScene() {
    if (!autoSyncScene || !room || localActor == room->master_) return;
    auto it = room->props_.find(kSceneKey);
    if (it == room->props_.end()) return;
    auto* scene = std::get_if<std::string>(&it->second);
    if (scene && *scene != SceneManager::ActiveSceneName() && SceneManager::Has(*scene))
      SceneManager::LoadSceneAsync(*scene);
  }

  // Takes down what belongs to the room without telling the server. Dynamic objects are destroyed;
  // views with scene ids stay registered, and OnJoined gives them to the next room. Does nothing
  // when there is no room.
  void LeaveRoomLocally(bool keepConnection) {
    (void)keepConnection;
    if (!room) return;
    // The ids are collected first because erasing entries while walking the map would invalidate
    // the loop's iterator.
    std::vector<int> dynamicIds;
    for (auto& [id, v] : views)
      if (id >= NetworkView::kFirstDynamicViewId) dynamicIds.push_back(id);
    for (int id : dynamicIds) {
      NetworkView* v = views[id];
      views.erase(id);
      ::pelangi::Destroy(static_cast<Object*>(v->gameObject()));
    }
    room.reset();
    localActor = 0;
    blocks.clear();
  }

  NetworkView* Find(int viewId) {
    auto it = views.find(viewId);
    return it == views.end() ? nullptr : it->second;
  }

  // Runs a call on this client, for calls from the server and for the local share of RpcWithValues
  // alike, so handlers get the same kind of info in both cases.
  void Deliver(NetworkView& v, const std::string& method, const std::vector<NetValue>& args,
               int sender) {
    NetworkMessageInfo info;
    info.senderActor = sender;
    info.Sender = room ? room->GetPlayer(sender) : nullptr;
    info.view = &v;
    if (!NetworkRpc::Invoke(*v.gameObject(), method, args, info))
      Log::Warning("[Network] Remote call " + method + " on view " + std::to_string(v.viewId_) +
                   " has no handler on '" + v.gameObject()->name + "'; dropped");
  }

  // Finds a template among the known ones, then in Resources, and keeps a loaded one for next
  // time. One without a build function counts as missing. The pointer leads into the map and stays
  // good until the entry is removed.
  const Template* FindTemplate(const std::string& name) {
    if (auto it = templates.find(name); it != templates.end()) return &it->second;
    auto t = Resources::Load<Template>(name);
    if (!t || !t->build) return nullptr;
    return &templates.emplace(name, *t).first->second;
  }

  // Builds a network object. Inside the construction scope the view gets its identity before
  // any component wakes, and `announce` runs (the creator sends the instantiation from there,
  // so that calls made from OnCreate reach the server after it).
  GameObject* Spawn(const std::string& name, const glm::vec3& pos, const glm::quat& rot, int viewId,
                    int creator, int owner, int group, std::vector<NetValue> data,
                    const std::function<void(NetworkView&)>& announce) {
    const Template* t = FindTemplate(name);
    if (!t) {
      Log::Error("[Network] No network template named '" + name +
                 "' (register it with Network::RegisterTemplate)");
      return nullptr;
    }
    GameObject* go = nullptr;
    NetworkView* view = nullptr;
    {
      ConstructionScope scope;
      go = ::pelangi::Instantiate(*t, pos, rot);
      view = go->GetComponent<NetworkView>();
      if (view) {
        view->viewId_ = viewId;
        view->creator_ = creator;
        view->owner_ = owner;
        view->group_ = group;
        view->data_ = std::move(data);
        // Registered inside the scope, so Find works and calls can be sent through the view as
        // soon as its components wake.
        views[viewId] = view;
        if (announce) announce(*view);
      }
    }
    // Neither the map nor the server has heard of this object, so destroying it locally is enough.
    if (!view) {
      Log::Error("[Network] Template '" + name +
                 "' has no NetworkView on its root; not instantiated");
      ::pelangi::Destroy(static_cast<Object*>(go));
      return nullptr;
    }
    return go;
  }

  void OnInstantiate(Reader& r) {
    int creator = int(r.VarU()), owner = int(r.VarU());
    int viewId = int(r.VarU());
    std::string name = r.Str(kMaxLen);
    glm::vec3 pos = r.Vec3();
    glm::quat rot = r.Quat();
    int group = int(r.VarU());
    uint8_t flags = r.U8();
    std::vector<NetValue> data;
    r.Values(data, 255, kMaxLen);
    if (r.failed() || !room) return;
    // An id that is already in use keeps its object; a repeated instantiation is ignored instead
    // of building a second copy.
    if (views.count(viewId)) return;
    // The transfer option sits in bits 4 and 5 of the flags, where NetInstantiate put it: option 2
    // is sent as 2 << 4 = 32, and (32 >> 4) & 3 gives 2 again. The sent value replaces the
    // template's own.
    Spawn(name, pos, rot, viewId, creator, owner, group, std::move(data),
          [flags](NetworkView& v) { v.transfer_ = OwnershipOption((flags >> 4) & 3); });
  }

  // Applies a batch of state records. Each record is read completely before any test, because they
  // follow one another without a length, and skipping an unread one would put the reader in the
  // wrong place.
  void OnStream(Reader& r) {
    uint32_t n = r.Count(1u << 16);
    for (uint32_t i = 0; i < n && !r.failed(); ++i) {
      int sender = int(r.VarU()), viewId = int(r.VarU());
      uint8_t seq = r.U8();
      std::vector<NetValue> values;
      r.Values(values, 255, kMaxLen);
      if (r.failed()) return;
      NetworkView* v = Find(viewId);
      // Copies only: a record for an object this client controls would overwrite its own newer
      // state.
      if (!v || !v->isActiveAndEnabled() || v->IsMine()) continue;
      // Unsequenced: an older record than the last one read from the same sender is stale.
      if (v->seenSeq_ && v->lastStreamSender_ == sender && int8_t(uint8_t(seq - v->lastSeq_)) <= 0)
        continue;
      // Sequence numbers wrap after 255, so the test above looks at the signed distance. After
      // 250, number 3 is 9 ahead and is taken; after 3, number 250 gives -9 and is skipped. An
      // equal number is a duplicate and is skipped too.
      v->seenSeq_ = true;
      v->lastSeq_ = seq;
      v->lastStreamSender_ = sender;
      NetworkStream stream(std::move(values));
      NetworkMessageInfo info;
      info.senderActor = sender;
      info.Sender = room ? room->GetPlayer(sender) : nullptr;
      info.view = v;
      // The components share one stream and read where the previous one stopped. Order, enabled
      // components and number of values must therefore match between owner and copy, or the later
      // components read the wrong values.
      for (NetworkBehaviour* b : Observed(*v))
        if (b->enabled()) b->OnSerializeNetworkView(stream, info);
    }
  }

  // An empty list means all behaviours on the object. A list whose entries have all been destroyed
  // is not empty and gives no components at all.
  static std::vector<NetworkBehaviour*> Observed(NetworkView& v) {
    std::vector<NetworkBehaviour*> out;
    if (v.observed.empty()) return v.gameObject()->GetComponents<NetworkBehaviour>();
    for (auto& ref : v.observed)
      if (ref) out.push_back(ref.get());
    return out;
  }

  // ---- outgoing -----------------------------------------------------------------------
  void WriteStreams() {
    Writer batch;
    uint32_t count = 0;
    auto flush = [&] {
      if (count == 0) return;
      Writer head(Msg::Stream);
      head.VarU(count);
      // With null data ENet only allocates the buffer; the two copies below fill it with the head
      // and the records, without joining them in another buffer first.
      ENetPacket* p =
          enet_packet_create(nullptr, head.size() + batch.size(), ENET_PACKET_FLAG_UNSEQUENCED);
      std::memcpy(p->data, head.bytes().data(), head.size());
      std::memcpy(p->data + head.size(), batch.bytes().data(), batch.size());
      // Counted before the send, because after a successful one the packet belongs to ENet and p
      // may no longer be read.
      traffic.bytesOut += p->dataLength;
      ++traffic.messagesOut;
      if (enet_peer_send(peer, wire::kChannelStream, p) < 0) enet_packet_destroy(p);
      batch.bytes().clear();
      count = 0;
    };
    NetworkMessageInfo info;
    info.senderActor = localActor;
    info.Sender = room->GetPlayer(localActor);
    // Serialize steps are game code and may add or remove views; walk a snapshot.
    std::vector<std::pair<int, NetworkView*>> snapshot(views.begin(), views.end());
    for (auto& [id, v] : snapshot) {
      // An earlier step may have destroyed this view, given its id to another one or left the
      // room; the snapshot would not show it.
      if (Find(id) != v || !room) continue;
      if (!v->isActiveAndEnabled() || !v->IsMine()) continue;
      NetworkStream stream(true);
      info.view = v;
      for (NetworkBehaviour* b : Observed(*v))
        if (b->enabled()) b->OnSerializeNetworkView(stream, info);
      // A component that writes nothing costs nothing: no record goes out and the sequence number
      // stays as it is.
      if (stream.Count() == 0) continue;
      Writer one;
      one.VarU(uint32_t(id));
      one.U8(++v->sendSeq_);
      one.Values(stream.values());
      // With 900 bytes waiting and a record of 300, the 900 go out first and the 300 start a new
      // packet. A single record above the limit is not split: it goes into an empty batch and
      // travels alone.
      if (batch.size() + one.size() > kStreamPacketBytes) flush();
      batch.Raw(one.bytes().data(), one.size());
      ++count;
    }
    flush();
  }

  // Takes the next id granted by the server, or 0 when none is left. With a block of 1000 ids from
  // 2000, the first call returns 2000 and leaves 999 from 2001; the 501st finds 500 left and asks
  // for more, so the answer has time to arrive before they run out.
  int TakeViewId() {
    int left = 0;
    for (auto& [first, n] : blocks) left += n;
    if (left <= 500 && !askedForIds) {
      Writer w(Msg::RequestViewIds);
      SendReliable(w);
      askedForIds = true;
    }
    if (blocks.empty()) return 0;
    int id = blocks.front().first;
    // A used-up block is removed at once, so the front block has an id to give whenever the list
    // is not empty.
    if (++blocks.front().first, --blocks.front().second == 0) blocks.erase(blocks.begin());
    return id;
  }

  // Creates the object here at once and tells the server from inside Spawn, without waiting for an
  // answer. If the server refuses, the Refused message takes the object away again.
  GameObject* NetInstantiate(const std::string& name, const glm::vec3& pos, const glm::quat& rot,
                             int group, std::vector<NetValue> data, bool roomObject) {
    const char* what = roomObject ? "InstantiateRoomObject" : "Instantiate";
    if (!room || state != ClientState::Joined) {
      Log::Error(std::string("[Network] ") + what + " of '" + name + "': not in a room");
      return nullptr;
    }
    if (roomObject && localActor != room->master_) {
      Log::Error("[Network] InstantiateRoomObject of '" + name +
                 "': only the master client creates room objects");
      return nullptr;
    }
    // Tested before an id is taken, so a wrong name does not use one up.
    if (!FindTemplate(name)) {
      Log::Error("[Network] No network template named '" + name +
                 "' (register it with Network::RegisterTemplate)");
      return nullptr;
    }
    int viewId = TakeViewId();
    if (viewId == 0) {
      Log::Error("[Network] " + std::string(what) + " of '" + name +
                 "': no view id left; try again shortly");
      return nullptr;
    }
    // Spawn moves data into the view before it calls announce, so the message needs a copy of its
    // own.
    std::vector<NetValue> copy = data;
    // Owner 0 marks a room object, which whoever is master controls; the creator is recorded in
    // either case.
    return Spawn(name, pos, rot, viewId, localActor, roomObject ? 0 : localActor, group,
                 std::move(data), [&](NetworkView& v) {
                   Writer w(Msg::Instantiate);
                   w.VarU(uint32_t(viewId));
                   w.Str(name);
                   w.Vec3(pos);
                   w.Quat(rot);
                   w.VarU(uint32_t(group));
                   // transfer_ is read before any component's OnCreate. An option set there by
                   // SetOwnershipTransfer goes out as its own message, after this one.
                   w.U8((roomObject ? wire::kInstRoomObject : 0) | uint8_t(int(v.transfer_) << 4));
                   w.Values(copy);
                   SendReliable(w);
                 });
  }
};

namespace {
NetworkClient& C() {
  // Not destroying it also matters to the look-up thread and the posted notifications, which hold
  // a bare pointer to it.
  static NetworkClient* c = new NetworkClient();  // lives for the process, like the engine
  return *c;
}
}  // namespace

// ---- names --------------------------------------------------------------------------------

const char* ToString(ClientState s) {
  switch (s) {
    case ClientState::PeerCreated:
      return "PeerCreated";
    case ClientState::ConnectingToMasterServer:
      return "ConnectingToMasterServer";
    case ClientState::ConnectedToMasterServer:
      return "ConnectedToMasterServer";
    case ClientState::JoiningLobby:
      return "JoiningLobby";
    case ClientState::JoinedLobby:
      return "JoinedLobby";
    case ClientState::Joining:
      return "Joining";
    case ClientState::Joined:
      return "Joined";
    case ClientState::Leaving:
      return "Leaving";
    case ClientState::Disconnecting:
      return "Disconnecting";
    case ClientState::Disconnected:
      return "Disconnected";
  }
  // Reached only for a number outside the enumeration, such as one produced by a cast.
  return "Unknown";
}

// ---- players and rooms --------------------------------------------------------------------

bool NetworkPlayer::isMasterClient() const {
  NetworkRoom* r = Network::CurrentRoom();
  return r && r->masterClientId() == actor_;
}

bool NetworkPlayer::SetCustomProperties(const NetProperties& changes) {
  auto& c = C();
  // Refuses a player object that is not the one currently listed under its number, for instance
  // one that has left.
  if (!c.room || c.room->GetPlayer(actor_) != this) return false;
  if (!local_) {
    Log::Warning("[Network] Only the local player's own properties can be set");
    return false;
  }
  // props_ is not changed here. It follows when a PlayerProps message comes from the server, so a
  // read right after this call still gives the old values.
  Writer w(Msg::SetPlayerProps);
  w.Props(changes);
  c.SendReliable(w);
  return true;
}

int NetworkRoom::playerCount() const {
  int n = 0;
  for (auto& [a, p] : players_) n += p->isInactive() ? 0 : 1;
  return n;
}

void NetworkRoom::SetIsVisible(bool visible) {
  // The local value changes without waiting for the server; a RoomFlags message later overwrites
  // it with the server's view.
  visible_ = visible;
  if (C().room.get() != this) return;
  Writer w(Msg::SetRoomFlags);
  // The first byte names the flag being set and the second gives its value, so changing one flag
  // leaves the other alone.
  w.U8(wire::kFlagVisible);
  w.U8(visible ? wire::kFlagVisible : 0);
  C().SendReliable(w);
}

void NetworkRoom::SetIsOpen(bool open) {
  open_ = open;
  if (C().room.get() != this) return;
  Writer w(Msg::SetRoomFlags);
  w.U8(wire::kFlagOpen);
  w.U8(open ? wire::kFlagOpen : 0);
  C().SendReliable(w);
}

// Sends the changes only. The local properties change when the RoomProps message arrives, and a
// null value removes its key.
bool NetworkRoom::SetCustomProperties(const NetProperties& changes) {
  if (C().room.get() != this) return false;
  Writer w(Msg::SetRoomProps);
  w.Props(changes);
  C().SendReliable(w);
  return true;
}

NetworkPlayer* NetworkRoom::GetPlayer(int actorNumber) const {
  // Number 0 stands for the room and gives the current master, which is why Owner() of a room
  // object returns the master client.
  auto it = players_.find(actorNumber == 0 ? master_ : actorNumber);
  return it == players_.end() ? nullptr : it->second.get();
}

std::vector<NetworkPlayer*> NetworkRoom::players() const {
  std::vector<NetworkPlayer*> out;
  for (auto& [a, p] : players_) out.push_back(p.get());
  return out;
}

// ---- streams ------------------------------------------------------------------------------

NetValue NetworkStream::ReceiveNext() {
  // Reading past the end leaves next_ where it is, so further reads keep giving null.
  if (next_ >= values_.size()) return std::monostate{};
  return values_[next_++];
}

void detail::WarnStreamType(const char* wanted, const NetValue& got) {
  Log::Warning(std::string("[Network] Stream value read as ") + wanted + " but it is " +
               NetValueTypeName(got));
}

// ---- views --------------------------------------------------------------------------------

NetworkView* NetworkBehaviour::networkView() const {
  return GetComponent<NetworkView>();
}

// Moves the view to a fixed id and registers it there, giving up its old entry only if that is
// still its own. An id outside the scene range is logged and changes nothing.
void NetworkView::SetViewId(int id) {
  if (id <= 0 || id >= kFirstDynamicViewId) {
    Log::Error("[Network] A scene view id must be 1 to " + std::to_string(kFirstDynamicViewId - 1));
    return;
  }
  auto& c = C();
  if (viewId_ && c.views[viewId_] == this) c.views.erase(viewId_);
  viewId_ = id;
  owner_ = 0;
  // The older view keeps its number but is no longer found by it, so calls and records for that id
  // go to the newer one.
  if (c.views.count(id) && c.views[id] != this)
    Log::Warning("[Network] Two scene views use id " + std::to_string(id) + "; the newer one wins");
  c.views[id] = this;
}

bool NetworkView::IsMine() const {
  auto& c = C();
  if (!c.room) return true;  // outside a room whatever exists here is this client's own
  // Control of room objects moves with the master role and no ownership message is needed: when
  // actor 1 leaves and actor 2 becomes master, the same view starts to answer true on 2.
  if (owner_ == 0) return c.localActor == c.room->masterClientId();
  return owner_ == c.localActor;
}

NetworkPlayer* NetworkView::Owner() const {
  auto& c = C();
  return c.room ? c.room->GetPlayer(owner_) : nullptr;
}

void NetworkView::SetOwnershipTransfer(OwnershipOption o) {
  transfer_ = o;
  auto& c = C();
  // Scene views, and views outside a room, change locally only; just the controller of a dynamic
  // object reports the option.
  if (!c.room || viewId_ < kFirstDynamicViewId || !IsMine()) return;
  Writer w(Msg::SetOwnershipOption);
  w.VarU(uint32_t(viewId_));
  w.VarU(uint32_t(o));
  c.SendReliable(w);
}

void NetworkView::RequestOwnership() {
  auto& c = C();
  if (!c.room || viewId_ < kFirstDynamicViewId) return;
  // Compares the owner and not IsMine(), so the master can still ask to own a room object itself.
  // The owner changes only when OwnerChanged arrives.
  if (owner_ == c.localActor) return;
  Writer w(Msg::RequestOwnership);
  w.VarU(uint32_t(viewId_));
  c.SendReliable(w);
}

// Asks the server to hand the view on; owner_ keeps its value until OwnerChanged arrives. The
// actor number is not checked here.
void NetworkView::TransferOwnership(int actorNumber) {
  auto& c = C();
  if (!c.room || viewId_ < kFirstDynamicViewId) return;
  if (!IsMine()) {
    Log::Warning("[Network] Only the owner can hand view " + std::to_string(viewId_) + " on");
    return;
  }
  Writer w(Msg::TransferOwnership);
  w.VarU(uint32_t(viewId_));
  w.VarU(uint32_t(actorNumber));
  c.SendReliable(w);
}

// Sends a call and, where the target includes this client, runs it here directly. All and
// AllBuffered do both. MasterClient runs only locally when this client is the master and is only
// sent otherwise. The remaining targets are only sent.
void NetworkView::RpcWithValues(const std::string& method, RpcTarget target,
                                std::vector<NetValue> args) {
  auto& c = C();
  // Also drops calls made while leaving, when the room object still exists but the state is no
  // longer Joined.
  if (!c.room || c.state != ClientState::Joined) {
    Log::Warning("[Network] Remote call " + method + " outside a room; dropped");
    return;
  }
  if (viewId_ == 0) {
    Log::Error("[Network] Remote call " + method + " through a view without an id; dropped");
    return;
  }
  bool toSelf = target == RpcTarget::All || target == RpcTarget::AllBuffered ||
                (target == RpcTarget::MasterClient && c.localActor == c.room->masterClientId());
  if (!(target == RpcTarget::MasterClient && c.localActor == c.room->masterClientId())) {
    Writer w(Msg::Rpc);
    w.VarU(uint32_t(viewId_));
    w.U8(uint8_t(target));
    w.Str(method);
    w.Values(args);
    c.SendReliable(w);
  }
  // Runs before RPC returns, and after the send, so calls made by the handler follow this one on
  // the wire.
  if (toSelf) c.Deliver(*this, method, args, c.localActor);
}

NetworkView* NetworkView::Find(int viewId) {
  return C().Find(viewId);
}

void NetworkView::OnCreate() {
  // Covers a view that has its id before it wakes. For spawned objects the entry is already there
  // and is written again with the same value.
  if (viewId_ > 0) C().views[viewId_] = this;
}

void NetworkView::OnDestroy() {
  auto& c = C();
  auto it = c.views.find(viewId_);
  // Another view may have taken over this id since, and its entry must stay.
  if (it != c.views.end() && it->second == this) c.views.erase(it);
}

// ---- remote-call registry -----------------------------------------------------------------

namespace {
// One handler of one component class; a call name can have several, at most one per class.
struct RpcEntry {
  std::type_index type;
  std::function<bool(Component*, const std::vector<NetValue>&, const NetworkMessageInfo&)> invoke;
};
std::map<std::string, std::vector<RpcEntry>>& Registry() {
  static std::map<std::string, std::vector<RpcEntry>> r;
  return r;
}
}  // namespace

// Puts the handler in the list for its name. The same class again replaces its entry, so
// registering twice does not make a call run twice.
void NetworkRpc::Add(const std::string& name, std::type_index type, Invoker invoker) {
  auto& list = Registry()[name];
  for (auto& e : list)
    if (e.type == type) {
      e.invoke = std::move(invoker);
      return;
    }
  list.push_back({type, std::move(invoker)});
}

bool NetworkRpc::Has(const std::string& name) {
  return Registry().count(name) > 0;
}
void NetworkRpc::Clear() {
  Registry().clear();
}

// Tries each handler of the name on each component of the object. An invoker declines a component
// that is not of its class, but derived classes match: with handlers on a base and on its derived
// class, a derived component runs both. A call dropped for wrong arguments still counts as found.
bool NetworkRpc::Invoke(GameObject& obj, const std::string& name, const std::vector<NetValue>& args,
                        const NetworkMessageInfo& info) {
  auto it = Registry().find(name);
  if (it == Registry().end()) return false;
  bool any = false;
  // Held as Refs because a handler may add or destroy components on this object; each one is
  // tested again just before its call.
  std::vector<Ref<Component>> comps;
  for (auto& c : obj.components()) comps.push_back(Ref<Component>(c.get()));
  auto entries = it->second;  // a handler may register more
  for (auto& ref : comps)
    for (auto& e : entries)
      if (ref && !ref->destroyRequested()) any |= e.invoke(ref.get(), args, info);
  return any;
}

// ---- the service --------------------------------------------------------------------------

void Network::SetServerAddress(const std::string& hostPort) {
  C().addressOverride = hostPort;
}

// The first address present wins: the one set by option, the environment variable, the local
// server's, then the built-in default. An empty value counts as not set.
std::string Network::ServerAddress() {
  if (!C().addressOverride.empty()) return C().addressOverride;
  if (const char* env = std::getenv(build::kRoomsAddressEnv); env && *env) return env;
  if (!C().localAddress.empty()) return C().localAddress;
  return build::kRoomsDefaultAddress;
}

bool Network::IsValidServerAddress(const std::string& hostPort) {
  std::string host;
  uint16_t port = 0;
  return wire::ParseHostPort(hostPort, host, port);
}

void Network::SetLocalServerProvider(LocalServerProvider provider) {
  C().localProvider = std::move(provider);
}

// Leaves the local server's address out on purpose of the test, so Connect goes on asking the
// provider at each attempt.
bool Network::ServerAddressConfigured() {
  const char* env = std::getenv(build::kRoomsAddressEnv);
  return !C().addressOverride.empty() || (env && *env);
}

bool Network::ConnectUsingSettings() {
  auto& c = C();
  // Allows a first connection and a new one after a loss; any other state means that an attempt or
  // a connection is under way.
  if (c.state != ClientState::PeerCreated && c.state != ClientState::Disconnected) {
    Log::Warning(std::string("[Network] ConnectUsingSettings while ") + ToString(c.state) +
                 "; ignored");
    return false;
  }
  return c.Connect();
}

void Network::Disconnect() {
  C().Disconnect();
}

bool Network::IsConnected() {
  switch (C().state) {
    case ClientState::ConnectedToMasterServer:
    case ClientState::JoiningLobby:
    case ClientState::JoinedLobby:
    case ClientState::Joining:
    case ClientState::Joined:
    case ClientState::Leaving:
      return true;
    default:
      return false;
  }
}

// Unlike IsConnected, false while joining the lobby and while joining or leaving a room, when the
// server's answer is still awaited.
bool Network::IsConnectedAndReady() {
  auto s = C().state;
  return s == ClientState::ConnectedToMasterServer || s == ClientState::JoinedLobby ||
         s == ClientState::Joined;
}

ClientState Network::NetworkClientState() {
  return C().state;
}
DisconnectCause Network::LastDisconnectCause() {
  return C().lastCause;
}
const std::string& Network::NickName() {
  return C().nick;
}

void Network::SetNickName(const std::string& name) {
  auto& c = C();
  c.nick = name;
  // Before the connection the name is only stored, and Hello carries it. In a room the local
  // player's entry is changed here as well, without waiting for a message.
  if (IsConnected()) {
    Writer w(Msg::SetNickname);
    w.Str(name);
    c.SendReliable(w);
    if (c.room)
      if (NetworkPlayer* p = c.room->GetPlayer(c.localActor)) p->nick_ = name;
  }
}

int Network::CountOfPlayers() {
  return C().countPlayers;
}
int Network::CountOfRooms() {
  return C().countRooms;
}
bool Network::InLobby() {
  return C().inLobby;
}

bool Network::JoinLobby() {
  auto& c = C();
  if (c.state != ClientState::ConnectedToMasterServer || c.inLobby) {
    Log::Warning(std::string("[Network] JoinLobby refused while ") + ToString(c.state));
    return false;
  }
  c.state = ClientState::JoiningLobby;
  Writer w(Msg::JoinLobby);
  c.SendReliable(w);
  return true;
}

bool Network::LeaveLobby() {
  auto& c = C();
  if (!c.inLobby && c.state != ClientState::JoiningLobby) return false;
  c.inLobby = false;
  // Changed at once rather than on the server's answer, so a room or lobby request can follow
  // directly; LobbyLeft only triggers the notification.
  c.state = ClientState::ConnectedToMasterServer;
  Writer w(Msg::LeaveLobby);
  c.SendReliable(w);
  return true;
}

// Decides for both CreateRoom and JoinRoom. Entering from the lobby, or while still joining it, is
// allowed without calling LeaveLobby first.
static bool CanEnterRoom(const char* what) {
  auto s = C().state;
  if (s == ClientState::ConnectedToMasterServer || s == ClientState::JoinedLobby ||
      s == ClientState::JoiningLobby)
    return true;
  Log::Warning(std::string("[Network] ") + what + " refused while " + ToString(s));
  return false;
}

bool Network::CreateRoom(const std::string& name, const RoomOptions& o) {
  auto& c = C();
  if (!CanEnterRoom("CreateRoom")) return false;
  if (name.empty()) {
    Log::Warning("[Network] CreateRoom needs a room name");
    return false;
  }
  Writer w(Msg::CreateRoom);
  w.Str(name);
  // Negative numbers become 0 before the cast, since -1 as an unsigned value would be sent as
  // 4294967295.
  w.VarU(uint32_t(std::max(0, o.maxPlayers)));
  w.U8((o.isOpen ? wire::kFlagOpen : 0) | (o.isVisible ? wire::kFlagVisible : 0));
  w.VarU(uint32_t(std::max(0, o.playerTtlMs)));
  w.Str(o.password);
  w.Props(o.customRoomProperties);
  // The number of keys goes before the keys, so the reader knows where the list ends.
  w.VarU(o.customRoomPropertiesForLobby.size());
  for (auto& k : o.customRoomPropertiesForLobby) w.Str(k);
  c.SendReliable(w);
  c.state = ClientState::Joining;
  c.inLobby = false;
  c.creating = true;
  return true;
}

bool Network::JoinRoom(const std::string& name, const std::string& password) {
  auto& c = C();
  if (!CanEnterRoom("JoinRoom")) return false;
  Writer w(Msg::JoinRoom);
  w.Str(name);
  w.Str(password);
  c.SendReliable(w);
  c.state = ClientState::Joining;
  c.inLobby = false;
  return true;
}

// Only asks to leave. The room, its players and its views stay until the LeftRoom message, while
// InRoom() is false and calls are dropped from now on.
bool Network::LeaveRoom(bool becomeInactive) {
  auto& c = C();
  if (!c.room || c.state != ClientState::Joined) return false;
  Writer w(Msg::LeaveRoom);
  w.U8(becomeInactive ? 1 : 0);
  c.SendReliable(w);
  c.state = ClientState::Leaving;
  return true;
}

bool Network::InRoom() {
  return C().room != nullptr && C().state != ClientState::Leaving;
}
NetworkRoom* Network::CurrentRoom() {
  return C().room.get();
}

NetworkPlayer* Network::LocalPlayer() {
  auto& c = C();
  return c.room ? c.room->GetPlayer(c.localActor) : nullptr;
}

std::vector<NetworkPlayer*> Network::PlayerList() {
  std::vector<NetworkPlayer*> out;
  if (auto* r = CurrentRoom())
    for (auto* p : r->players())
      if (!p->isInactive()) out.push_back(p);
  return out;
}

std::vector<NetworkPlayer*> Network::PlayerListOthers() {
  std::vector<NetworkPlayer*> out;
  for (auto* p : PlayerList())
    if (!p->isLocal()) out.push_back(p);
  return out;
}

NetworkPlayer* Network::MasterClient() {
  auto* r = CurrentRoom();
  return r ? r->GetPlayer(r->masterClientId()) : nullptr;
}

bool Network::IsMasterClient() {
  auto& c = C();
  return c.room && c.localActor != 0 && c.room->master_ == c.localActor;
}

bool Network::AutomaticallySyncScene() {
  return C().autoSyncScene;
}
void Network::SetAutomaticallySyncScene(bool on) {
  C().autoSyncScene = on;
}

void Network::LoadLevel(const std::string& scene) {
  // The others learn of the scene through the property and load it in FollowScene; the master, or
  // a client without syncing, gets it only from the load below.
  if (IsMasterClient() && C().autoSyncScene) C().room->SetCustomProperties({{kSceneKey, scene}});
  SceneManager::LoadSceneAsync(scene);
}

void Network::RegisterTemplate(const Template& t) {
  C().templates[t.name] = t;
}
void Network::UnregisterTemplates() {
  // Also forgets templates that FindTemplate loaded from Resources; these are loaded again when
  // next needed.
  C().templates.clear();
}

GameObject* Network::Instantiate(const std::string& name, const glm::vec3& pos,
                                 const glm::quat& rot, int group, std::vector<NetValue> data) {
  return C().NetInstantiate(name, pos, rot, group, std::move(data), false);
}

GameObject* Network::InstantiateRoomObject(const std::string& name, const glm::vec3& pos,
                                           const glm::quat& rot, int group,
                                           std::vector<NetValue> data) {
  return C().NetInstantiate(name, pos, rot, group, std::move(data), true);
}

bool Network::Destroy(GameObject* obj) {
  if (!obj) return false;
  NetworkView* v = obj->GetComponent<NetworkView>();
  if (!v) {
    Log::Error("[Network] Destroy of '" + obj->name + "', which has no NetworkView");
    return false;
  }
  return Destroy(v);
}

bool Network::Destroy(NetworkView* v) {
  auto& c = C();
  if (!v) return false;
  GameObject* go = v->gameObject();
  // Outside a room, and for scene views, only the local object goes and no message is sent.
  if (!c.room || v->viewId_ < NetworkView::kFirstDynamicViewId) {
    ::pelangi::Destroy(static_cast<Object*>(go));
    return true;
  }
  if (!v->IsMine()) {
    Log::Warning("[Network] Cannot destroy view " + std::to_string(v->viewId_) + " of '" +
                 go->name + "': it belongs to actor " + std::to_string(v->owner_));
    return false;
  }
  Writer w(Msg::Destroy);
  w.VarU(uint32_t(v->viewId_));
  c.SendReliable(w);
  // Removed now rather than in OnDestroy, so calls and records still on their way no longer find
  // the view.
  c.views.erase(v->viewId_);
  ::pelangi::Destroy(static_cast<Object*>(go));
  return true;
}

int Network::SerializationRate() {
  return C().serializationRate;
}
void Network::SetSerializationRate(int perSecond) {
  // Keeps the rate between 1 and 100, so 0 becomes 1 and 250 becomes 100, and the period in
  // EndFrame has no division by zero.
  C().serializationRate = std::clamp(perSecond, 1, 100);
}
Network::Traffic Network::TrafficStats() {
  return C().traffic;
}

}  // namespace pelangi
