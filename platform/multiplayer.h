// The room service client: connection, lobby, rooms, players, network objects, remote calls
// and state streams.
//
// Everything here is called on the main thread and every notification arrives on it: the
// client services its connection once per frame (an EngineSystem added by the first
// ConnectUsingSettings), in step 1 for what arrived and in step 5 for what it sends. State
// streams are written at the serialization rate (10 per second by default).
//
//   Network::SetNickName("Budi");
//   Network::ConnectUsingSettings();            // OnConnectedToMaster when the server answers
//   Network::JoinLobby();                       // OnJoinedLobby, then OnRoomListUpdate
//   Network::CreateRoom("Kelas 7B", options);   // OnCreatedRoom, OnJoinedRoom
//   GameObject* me = Network::Instantiate("Siswa", pos, rot);
//   me->GetComponent<NetworkView>()->RPC("RPC_Character", RpcTarget::OthersBuffered, 3);
//
// Remote calls are looked up by name among handlers registered per component class:
//   NetworkRpc::Register("RPC_Character", &CharacterManager::RPC_Character);
// A call whose name has no handler on the view's object is logged and dropped.
//
// Notifications are events (Network::Events()); a component keeps the Subscription as a member
// so that nothing reaches it once it is gone:
//   joined_ = Network::Events().JoinedRoom.Subscribe([this] { ... });
// A component deriving from NetworkCallbacks gets them as virtual calls instead, while it is
// enabled on an active object, in the order such components were made.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "platform/engine/core.h"
#include "platform/engine/event.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "protocol/values.h"

namespace pelangi {

// ---- values, causes and codes (shared with the room service: protocol/values.h) -----------
// NetValue, NetBytes, NetProperties, DisconnectCause, ErrorCode, RpcTarget, OwnershipOption.

// ---- states -----------------------------------------------------------------------------

enum class ClientState {
  PeerCreated,               // never connected
  ConnectingToMasterServer,  // resolving, connecting, or waiting for the server's welcome
  ConnectedToMasterServer,   // connected, in neither lobby nor room
  JoiningLobby,
  JoinedLobby,
  Joining,  // creating or joining a room
  Joined,   // in a room
  Leaving,  // leaving a room
  Disconnecting,
  Disconnected,
};
const char* ToString(ClientState s);  // the enumerator's name, e.g. "JoinedLobby"

// ---- players and rooms ------------------------------------------------------------------

struct NetworkClient;  // the client a player, room or view belongs to (platform/multiplayer)

class NetworkPlayer {
 public:
  int actorNumber() const { return actor_; }
  const std::string& nickName() const { return nick_; }
  const NetProperties& customProperties() const { return props_; }
  bool isLocal() const { return local_; }
  bool isInactive() const { return inactive_; }
  // Admitted without the account service's word (a server that lets guests in): its name is its
  // own choice, and the lists say so (DisplayName).
  bool isGuest() const { return guest_; }
  // The name as lists and chat show it: the nickname, marked "(guest)" for a guest.
  std::string DisplayName() const { return guest_ ? nick_ + " (guest)" : nick_; }
  bool isMasterClient() const;
  // Merges into this player's properties on every client (OnPlayerPropertiesUpdate). Only the
  // local player's own properties can be set; the server refuses the rest.
  bool SetCustomProperties(const NetProperties& changes);
  Ref<Object> tagObject;  // free slot for the game (the local character's transform, ...)

 private:
  friend struct NetworkClient;
  friend class Network;
  int actor_ = 0;
  std::string nick_;
  NetProperties props_;
  bool local_ = false;
  bool inactive_ = false;
  bool guest_ = false;
  NetworkClient* client_ = nullptr;
};

struct RoomOptions {
  int maxPlayers = 0;  // 0: the server's cap
  bool isVisible = true;
  bool isOpen = true;
  int playerTtlMs = 0;  // how long a player who leaves as inactive keeps its place (0: not at all)
  NetProperties customRoomProperties;
  std::vector<std::string> customRoomPropertiesForLobby;  // keys shown in the room list
  std::string password;  // checked by the server on every join; never listed nor sent back
};

// A room as the lobby lists it.
struct RoomInfo {
  std::string name;
  int playerCount = 0;  // 0 when the room is gone
  int maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
  bool removedFromList = false;  // gone, closed or hidden
  bool passwordProtected = false;
  NetProperties customProperties;  // only the keys listed for the lobby
};

class NetworkRoom {
 public:
  const std::string& name() const { return name_; }
  int playerCount() const;  // active players
  int maxPlayers() const { return maxPlayers_; }
  bool isVisible() const { return visible_; }
  bool isOpen() const { return open_; }
  // The master client's alone (the server refuses the others; here they do nothing); every
  // client sees the change.
  void SetIsVisible(bool visible);
  void SetIsOpen(bool open);
  int playerTtlMs() const { return playerTtl_; }
  bool passwordProtected() const { return protected_; }
  const NetProperties& customProperties() const { return props_; }
  const std::vector<std::string>& propertiesListedInLobby() const { return lobbyKeys_; }
  // OnRoomPropertiesUpdate everywhere. The master client's alone: false elsewhere.
  bool SetCustomProperties(const NetProperties& changes);
  NetworkPlayer* GetPlayer(int actorNumber) const;
  std::vector<NetworkPlayer*> players() const;  // by actor number, inactive ones included
  int masterClientId() const { return master_; }

 private:
  friend struct NetworkClient;
  friend class Network;
  std::string name_;
  int maxPlayers_ = 0;
  bool visible_ = true, open_ = true, protected_ = false;
  int playerTtl_ = 0;
  NetProperties props_;
  std::vector<std::string> lobbyKeys_;
  std::map<int, std::unique_ptr<NetworkPlayer>> players_;
  int master_ = 0;
  NetworkClient* client_ = nullptr;
};

// ---- network objects --------------------------------------------------------------------

class NetworkView;

struct NetworkMessageInfo {
  NetworkPlayer* Sender = nullptr;  // null when the sender has left or is the server
  int senderActor = 0;              // 0: the server
  NetworkView* view = nullptr;
  int seq = -1;  // a stream record's number in its view's stream (0-63, wrapping); -1: a call
};

// One state record, written by the owner and read by every copy, value by value in order.
class NetworkStream {
 public:
  explicit NetworkStream(bool writing) : writing_(writing) {}
  NetworkStream(std::vector<NetValue> values) : writing_(false), values_(std::move(values)) {}
  bool IsWriting() const { return writing_; }
  bool IsReading() const { return !writing_; }
  void SendNext(NetValue v) { values_.push_back(std::move(v)); }
  NetValue ReceiveNext();  // null past the end
  // The next value as T; a missing value or one of another type logs a warning and gives T{}.
  template <class T>
  T ReceiveNext();
  int Count() const { return int(values_.size()); }
  const std::vector<NetValue>& values() const { return values_; }

 private:
  bool writing_;
  std::vector<NetValue> values_;
  size_t next_ = 0;
};

// A component that knows its object's network view and can take part in its state stream.
class NetworkBehaviour : public Behaviour {
 public:
  NetworkView* networkView() const;  // the view on this object, or null
  // Called at the serialization rate: on the owner to write, on copies when a record arrives.
  virtual void OnSerializeNetworkView(NetworkStream& /*stream*/,
                                      const NetworkMessageInfo& /*info*/) {}
};

// A networked object's identity: id, owner, remote calls and the state stream.
class NetworkView : public Behaviour {
 public:
  int viewId() const { return viewId_; }
  // Gives a view placed with the scene its fixed id (1 to 999). Room-owned; the master controls it.
  void SetViewId(int id);
  bool IsMine() const;  // owned by this client (room objects: this is the master)
  int ownerActorNr() const { return owner_; }  // 0: the room
  int creatorActorNr() const { return creator_; }
  NetworkPlayer* Owner() const;
  bool isRoomObject() const { return owner_ == 0; }
  bool isSceneView() const { return viewId_ > 0 && viewId_ < kFirstDynamicViewId; }
  OwnershipOption ownershipTransfer() const { return transfer_; }
  void SetOwnershipTransfer(OwnershipOption o);  // the controller tells the server
  void RequestOwnership();                  // Takeover: granted at once; Request: the owner decides
  void TransferOwnership(int actorNumber);  // only by the current controller
  const std::vector<NetValue>& instantiationData() const { return data_; }
  int group() const { return group_; }
  // Components whose OnSerializeNetworkView write and read the stream, in order. Empty: every
  // NetworkBehaviour on this object, in the order they were added.
  std::vector<Ref<NetworkBehaviour>> observed;

  template <class... A>
  void RPC(const std::string& method, RpcTarget target, A&&... args);
  void RpcWithValues(const std::string& method, RpcTarget target, std::vector<NetValue> args);

  static NetworkView* Find(int viewId);  // a live view of the current room or scene
  static constexpr int kFirstDynamicViewId = ::pelangi::kFirstDynamicViewId;

  void OnCreate() override;
  void OnDestroy() override;

 private:
  friend struct NetworkClient;
  friend class Network;
  int viewId_ = 0;
  int owner_ = 0, creator_ = 0;
  int group_ = 0;
  OwnershipOption transfer_ = OwnershipOption::Fixed;
  std::vector<NetValue> data_;
  uint8_t lastSeq_ = 0, sendSeq_ = 0;
  bool seenSeq_ = false;
  int lastStreamSender_ = -1;
  NetworkClient* client_ = nullptr;  // the client current when the view was made, for its life
  NetworkClient& Client() const;
};

// ---- notifications ----------------------------------------------------------------------

// Everything the room service tells the game, on the main thread.
struct NetworkEvents {
  Event<> ConnectedToMaster;
  Event<DisconnectCause> Disconnected;
  Event<> JoinedLobby;
  Event<> LeftLobby;
  // On joining the lobby: every listed room. Afterwards: only the rooms that changed.
  Event<const std::vector<RoomInfo>&> RoomListUpdate;
  Event<> CreatedRoom;
  Event<int, const std::string&> CreateRoomFailed;  // return code, message
  Event<> JoinedRoom;
  Event<int, const std::string&> JoinRoomFailed;
  Event<> LeftRoom;
  Event<NetworkPlayer*> PlayerEnteredRoom;
  Event<NetworkPlayer*> PlayerLeftRoom;  // isInactive() tells which kind
  Event<NetworkPlayer*> MasterClientSwitched;
  Event<const NetProperties&> RoomPropertiesUpdate;
  Event<NetworkPlayer*, const NetProperties&> PlayerPropertiesUpdate;
  Event<NetworkView*, NetworkPlayer*> OwnershipRequest;             // view, requester
  Event<NetworkView*, NetworkPlayer*> OwnershipTransfered;          // view, previous owner
  Event<NetworkView*, const std::string&> OwnershipTransferFailed;  // view, reason
};

// The notifications as overridable calls. Subscribes when made and ends with the object; calls
// arrive only while the component is enabled on an active object and not being destroyed.
class NetworkCallbacks {
 public:
  NetworkCallbacks();
  virtual ~NetworkCallbacks() = default;
  NetworkCallbacks(const NetworkCallbacks&) = delete;
  NetworkCallbacks& operator=(const NetworkCallbacks&) = delete;
  virtual void OnConnectedToMaster() {}
  virtual void OnDisconnected(DisconnectCause /*cause*/) {}
  virtual void OnJoinedLobby() {}
  virtual void OnLeftLobby() {}
  virtual void OnRoomListUpdate(const std::vector<RoomInfo>& /*rooms*/) {}
  virtual void OnCreatedRoom() {}
  virtual void OnCreateRoomFailed(int /*returnCode*/, const std::string& /*message*/) {}
  virtual void OnJoinedRoom() {}
  virtual void OnJoinRoomFailed(int /*returnCode*/, const std::string& /*message*/) {}
  virtual void OnLeftRoom() {}
  virtual void OnPlayerEnteredRoom(NetworkPlayer* /*player*/) {}
  virtual void OnPlayerLeftRoom(NetworkPlayer* /*player*/) {}  // isInactive() tells which kind
  virtual void OnMasterClientSwitched(NetworkPlayer* /*newMaster*/) {}
  virtual void OnRoomPropertiesUpdate(const NetProperties& /*changed*/) {}
  virtual void OnPlayerPropertiesUpdate(NetworkPlayer* /*player*/,
                                        const NetProperties& /*changed*/) {}
  virtual void OnOwnershipRequest(NetworkView* /*view*/, NetworkPlayer* /*requester*/) {}
  virtual void OnOwnershipTransfered(NetworkView* /*view*/, NetworkPlayer* /*previousOwner*/) {}
  virtual void OnOwnershipTransferFailed(NetworkView* /*view*/, const std::string& /*reason*/) {}

 private:
  bool Listening() const;
  template <class... A>
  void Listen(Event<A...>& event, void (NetworkCallbacks::*call)(A...));
  std::vector<Subscription> subscriptions_;
};

// The usual base of a game component that also wants the notifications.
class NetworkBehaviourCallbacks : public NetworkBehaviour, public NetworkCallbacks {};

// ---- the service ------------------------------------------------------------------------

class Network {
 public:
  // Connection.
  static void SetServerAddress(const std::string& hostPort);  // --rooms; empty: env, then default
  static std::string ServerAddress();                         // what ConnectUsingSettings uses
  static bool ServerAddressConfigured();                      // set by option or environment
  static bool IsValidServerAddress(const std::string& hostPort);  // "HOST:PORT", port 1-65535
  // With no address configured, ConnectUsingSettings first asks this for a server on this
  // machine (the game starts one in-process); it fills the address to use, or returns false.
  using LocalServerProvider = std::function<bool(std::string& hostPort)>;
  static void SetLocalServerProvider(LocalServerProvider provider);
  // The connect token: before it connects, the client asks this for a pass from the account
  // service for the room service at `service` ("HOST:PORT" as configured) and sends it in its
  // Hello; the server admits the player under the account's display name. `done` must be called
  // once, on the main thread; an empty token connects as a guest (admitted only where the server
  // lets guests in). None set: every connection is a guest's.
  struct ConnectPass {
    std::vector<uint8_t> token;
    std::array<uint8_t, 32> clientToServer{}, serverToClient{};  // the connection's keys
  };
  using ConnectPassSource =
      std::function<void(const std::string& service, std::function<void(ConnectPass)> done)>;
  static void SetConnectPassSource(ConnectPassSource source);
  static bool ConnectUsingSettings();  // false (with a log line) when already connecting/connected
  static void Disconnect();
  static bool IsConnected();          // welcomed by the server (in lobby or room too)
  static bool IsConnectedAndReady();  // connected and not between operations
  // The link dropped and the client is getting its seat in the room back on its own (the room
  // keeps it for its player time-to-live): the game is still in the room meanwhile.
  static bool IsReconnecting();
  static ClientState NetworkClientState();
  static DisconnectCause LastDisconnectCause();
  static const std::string& NickName();  // once connected: the name the server admitted
  static bool IsGuest();  // connected as a guest (no pass from the account service)
  static void SetNickName(const std::string& name);
  static int CountOfPlayers();  // players on the service, refreshed every few seconds
  static int CountOfRooms();

  // Lobby.
  static bool InLobby();
  static bool JoinLobby();  // refused (false, logged) unless connected and outside lobby and room
  static bool LeaveLobby();

  // Rooms.
  static bool CreateRoom(const std::string& name, const RoomOptions& options = {});
  static bool JoinRoom(const std::string& name, const std::string& password = "");
  static bool LeaveRoom(bool becomeInactive = true);
  static bool InRoom();
  static NetworkRoom* CurrentRoom();
  static NetworkPlayer* LocalPlayer();              // null outside a room
  static std::vector<NetworkPlayer*> PlayerList();  // active players of the room
  static std::vector<NetworkPlayer*> PlayerListOthers();
  static NetworkPlayer* MasterClient();
  static bool IsMasterClient();
  static NetworkEvents& Events();  // subscribe here; see the top of this file
  static bool AutomaticallySyncScene();
  static void SetAutomaticallySyncScene(bool on);
  // The master loads a scene and, with AutomaticallySyncScene, the room follows: the scene name
  // travels in the room property "curScn".
  static void LoadLevel(const std::string& scene);

  // Network objects. The template is looked up by name (RegisterTemplate, else Resources) and
  // must carry a NetworkView on its root. Null (logged) when not in a room or not found.
  static void RegisterTemplate(const Template& t);
  static void UnregisterTemplates();
  static GameObject* Instantiate(const std::string& templateName, const glm::vec3& pos,
                                 const glm::quat& rot, int group = 0,
                                 std::vector<NetValue> data = {});
  // A room object: it stays when its creator leaves. Only the master client may create one.
  static GameObject* InstantiateRoomObject(const std::string& templateName, const glm::vec3& pos,
                                           const glm::quat& rot, int group = 0,
                                           std::vector<NetValue> data = {});
  static bool Destroy(GameObject* obj);  // on every client; only what this client controls
  static bool Destroy(NetworkView* view);

  // Streams.
  static int SerializationRate();
  static void SetSerializationRate(int perSecond);

  // Counters of this connection since it was made (messages and bytes the client library saw).
  struct Traffic {
    uint64_t bytesIn = 0, bytesOut = 0, messagesIn = 0, messagesOut = 0;
    // What arrived, by kind: state records by the template of the object they keep in step
    // (objects this client does not copy included), and remote calls. A record counts its own
    // bytes; the rest of bytesIn is message framing, instantiations and the lobby and room.
    struct Kind {
      uint64_t count = 0, bytes = 0;
    };
    std::map<std::string, Kind> recordsIn;
    Kind callsIn;
    uint64_t callsRefused = 0;  // calls that arrived from a player who may not send them
    uint64_t sealedRefused = 0;  // sealed messages that did not open (forged, altered, replayed)
    uint64_t seatsKept = 0;  // times the connection dropped and the seat in the room came back
  };
  static Traffic TrafficStats();
  // The connection's smoothed round-trip time to its server in seconds (0 while not connected).
  static double RoundTripTime();
};

// ---- remote-call registry ---------------------------------------------------------------

class NetworkRpc {
 public:
  // Registers a handler of class T under a call name. Parameters are any of bool, int32_t,
  // int64_t, float, double, std::string, glm::vec3, glm::quat, NetBytes (by value or const
  // reference), optionally followed by `const NetworkMessageInfo&`. Registering the same name
  // for the same class again replaces the handler.
  template <class T, class... A>
  static void Register(const std::string& name, void (T::*handler)(A...));
  static bool Has(const std::string& name);
  static void Clear();

  // Used by the client: runs every handler of `name` found on the components of obj. False
  // when none exists (the caller logs the drop).
  static bool Invoke(GameObject& obj, const std::string& name, const std::vector<NetValue>& args,
                     const NetworkMessageInfo& info);

 private:
  using Invoker =
      std::function<bool(Component*, const std::vector<NetValue>&, const NetworkMessageInfo&)>;
  static void Add(const std::string& name, std::type_index type, Invoker invoker);

  template <class P>
  static bool Convert(const NetValue& v, P& out);
};

// ---- inline templates -------------------------------------------------------------------

namespace detail {
inline NetValue ToNetValue(bool v) {
  return v;
}
inline NetValue ToNetValue(int32_t v) {
  return v;
}
inline NetValue ToNetValue(int64_t v) {
  return v;
}
inline NetValue ToNetValue(float v) {
  return v;
}
inline NetValue ToNetValue(double v) {
  return v;
}
inline NetValue ToNetValue(const char* v) {
  return std::string(v);
}
inline NetValue ToNetValue(std::string v) {
  return v;
}
inline NetValue ToNetValue(std::string_view v) {
  return std::string(v);
}
inline NetValue ToNetValue(const glm::vec3& v) {
  return v;
}
inline NetValue ToNetValue(const glm::quat& v) {
  return v;
}
inline NetValue ToNetValue(NetBytes v) {
  return v;
}
inline NetValue ToNetValue(NetValue v) {
  return v;
}
template <class T>
struct IsInfoParam : std::is_same<std::remove_cvref_t<T>, NetworkMessageInfo> {};
void WarnStreamType(const char* wanted, const NetValue& got);
}  // namespace detail

template <class... A>
void NetworkView::RPC(const std::string& method, RpcTarget target, A&&... args) {
  RpcWithValues(method, target,
                std::vector<NetValue>{detail::ToNetValue(std::forward<A>(args))...});
}

template <class T>
T NetworkStream::ReceiveNext() {
  NetValue v = ReceiveNext();
  if (auto* p = std::get_if<T>(&v)) return *p;
  detail::WarnStreamType(NetValueTypeName(NetValue(T{})), v);
  return T{};
}

template <class P>
bool NetworkRpc::Convert(const NetValue& v, P& out) {
  if (auto* p = std::get_if<P>(&v)) {
    out = *p;
    return true;
  }
  if constexpr (std::is_same_v<P, int64_t>) {  // a small int64 may travel as an int32
    if (auto* p = std::get_if<int32_t>(&v)) {
      out = *p;
      return true;
    }
  }
  return false;
}

template <class T, class... A>
void NetworkRpc::Register(const std::string& name, void (T::*handler)(A...)) {
  static_assert(std::is_base_of_v<Component, T>, "remote-call handlers live on components");
  constexpr size_t n = sizeof...(A);
  constexpr bool withInfo = [] {
    if constexpr (n == 0) {
      return false;
    } else {
      using Last = std::tuple_element_t<n - 1, std::tuple<A...>>;
      return detail::IsInfoParam<Last>::value;
    }
  }();
  constexpr size_t valueCount = withInfo ? n - 1 : n;
  Add(name, typeid(T),
      [handler, name](Component* c, const std::vector<NetValue>& args,
                      const NetworkMessageInfo& info) -> bool {
        T* self = dynamic_cast<T*>(c);
        if (!self) return false;
        if (args.size() != valueCount) {
          Log::Warning("[Network] Remote call " + name + " expects " + std::to_string(valueCount) +
                       " arguments but got " + std::to_string(args.size()) + "; dropped");
          return true;
        }
        std::tuple<std::remove_cvref_t<A>...> values;
        bool ok = true;
        size_t bad = 0;
        [&]<size_t... I>(std::index_sequence<I...>) {
          auto one = [&]<size_t K>(std::integral_constant<size_t, K>) {
            if constexpr (K < valueCount) {
              if (ok && !Convert(args[K], std::get<K>(values))) {
                ok = false;
                bad = K;
              }
            } else {
              std::get<K>(values) = info;
            }
          };
          (one(std::integral_constant<size_t, I>{}), ...);
          (void)one;  // a call without arguments folds over nothing
        }
        (std::index_sequence_for<A...>{});
        if (!ok) {
          Log::Warning("[Network] Remote call " + name + ": argument " + std::to_string(bad + 1) +
                       " has the wrong type (" + NetValueTypeName(args[bad]) + "); dropped");
          return true;
        }
        std::apply([&](auto&... v) { (self->*handler)(v...); }, values);
        return true;
      });
}

}  // namespace pelangi
