// The room client's public face: the Network service, players, rooms and the events.
#include <cstdlib>

#include <enet/enet.h>

#include "platform/multiplayer/client_internal.h"
#include "platform/multiplayer_clients.h"
#include "platform/multiplayer_settings.h"

namespace pelangi {

using wire::Msg;
using wire::Writer;

// ---- clients ------------------------------------------------------------------------------

namespace {
// Every client made, by id; they live for the process, like the engine (a message posted to
// the main thread may still name one).
std::vector<NetworkClient*>& Clients() {
  // Never destroyed either: the clients stay reachable (and alive) through the exit.
  static auto* all = new std::vector<NetworkClient*>{new NetworkClient()};
  // The list starts with one client, so it is never empty and C() can rely on front().
  return *all;
}
NetworkClient* g_current = nullptr;
// A static inside a function is built on first use, so a hook can be set during static
// initialisation of another source file.
std::function<void(NetworkClients::Id)>& SwitchHook() {
  static std::function<void(NetworkClients::Id)> hook;
  return hook;
}
}  // namespace

// The client that the static Network functions act on. Until one is chosen it is the first in the
// list, which is made on the first call.
NetworkClient& C() {
  if (!g_current) g_current = Clients().front();
  return *g_current;
}

// Null or the client already current does nothing, so the hook runs on real changes only.
// g_current is set first: code in the hook that uses Network already reaches the new client.
void MakeClientCurrent(NetworkClient* c) {
  if (!c || c == &C()) return;
  g_current = c;
  if (SwitchHook()) SwitchHook()(c->id);
}

// prev_ is taken before the body switches, so nested scopes unwind to the client each one found.
// With a null client the scope changes nothing on entry.
ClientScope::ClientScope(NetworkClient* c) : prev_(&C()) { MakeClientCurrent(c); }
ClientScope::~ClientScope() { MakeClientCurrent(prev_); }

NetworkClients::Id NetworkClients::Create() {
  auto* c = new NetworkClient();
  // The id is the client's index, taken before the push: with only the first client there, Create
  // returns 1. Nothing is ever removed from the list, so ids stay valid and are not reused. The
  // new client does not become current.
  c->id = int(Clients().size());
  Clients().push_back(c);
  return c->id;
}

NetworkClients::Id NetworkClients::Current() { return C().id; }

void NetworkClients::MakeCurrent(Id id) {
  if (id < 0 || size_t(id) >= Clients().size()) return;
  MakeClientCurrent(Clients()[size_t(id)]);
}

// Replaces the earlier hook; an empty function turns it off, since the hook is tested before it is
// called.
void NetworkClients::SetSwitchHook(std::function<void(Id)> hook) { SwitchHook() = std::move(hook); }

void NetworkClients::SetMirrorsOthers(Id id, bool on) {
  if (id < 0 || size_t(id) >= Clients().size()) return;
  Clients()[size_t(id)]->mirrorOthers = on;
}

void NetworkClients::SetCallTap(Id id, CallTap tap) {
  if (id < 0 || size_t(id) >= Clients().size()) return;
  Clients()[size_t(id)]->callTap = std::move(tap);
}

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
  // Reached only by a value outside the enumerators above. Without a default case, the compiler
  // can warn when a new state has no name here.
  return "Unknown";
}

// ---- players and rooms --------------------------------------------------------------------

bool NetworkPlayer::isMasterClient() const {
  // A player is judged by the room of the client it belongs to, which need not be the current one.
  // C() is the fallback for a player with no client.
  NetworkRoom* r = (client_ ? *client_ : C()).room.get();
  return r && r->masterClientId() == actor_;
}

bool NetworkPlayer::SetCustomProperties(const NetProperties& changes) {
  auto& c = client_ ? *client_ : C();
  // Turns away a player object left from an earlier room or replaced in this one, even if its
  // actor number is in use again.
  if (!c.room || c.room->GetPlayer(actor_) != this) return false;
  if (!local_) {
    Log::Warning("[Network] Only the local player's own properties can be set");
    return false;
  }
  Writer w(Msg::SetPlayerProps);
  w.Props(changes);
  // props_ is not touched here. It changes when the server sends the change back as PlayerProps
  // and OnProperties merges it, so true means sent, not applied.
  c.SendReliable(w);
  return true;
}

int NetworkRoom::playerCount() const {
  int n = 0;
  // Inactive players hold a seat but are not counted, so this can be less than players().size().
  for (auto& [a, p] : players_) n += p->isInactive() ? 0 : 1;
  return n;
}

void NetworkRoom::SetIsVisible(bool visible) {
  auto& c = client_ ? *client_ : C();
  if (c.room.get() != this || c.localActor != master_) return;  // the master's call
  // Unlike properties, the flag changes here at once, without waiting for the server.
  visible_ = visible;
  Writer w(Msg::SetRoomFlags);
  // The first byte says which flag is meant and the second gives its new value. Hiding a room
  // sends kFlagVisible and then 0, which leaves the open flag out of it.
  w.U8(wire::kFlagVisible);
  w.U8(visible ? wire::kFlagVisible : 0);
  c.SendReliable(w);
}

void NetworkRoom::SetIsOpen(bool open) {
  auto& c = client_ ? *client_ : C();
  if (c.room.get() != this || c.localActor != master_) return;  // the master's call
  open_ = open;
  Writer w(Msg::SetRoomFlags);
  w.U8(wire::kFlagOpen);
  w.U8(open ? wire::kFlagOpen : 0);
  c.SendReliable(w);
}

bool NetworkRoom::SetCustomProperties(const NetProperties& changes) {
  auto& c = client_ ? *client_ : C();
  if (c.room.get() != this) return false;
  // Other clients drop room properties that don't come from the master (see OnProperties), so a
  // change from anyone else is stopped before it is sent.
  if (c.localActor != master_) {
    Log::Warning("[Network] Only the master client sets the room's properties");
    return false;
  }
  Writer w(Msg::SetRoomProps);
  w.Props(changes);
  c.SendReliable(w);
  return true;
}

NetworkPlayer* NetworkRoom::GetPlayer(int actorNumber) const {
  // Actor number 0 means whoever is master now: with master_ 3, GetPlayer(0) and GetPlayer(3) give
  // the same player. An unknown number gives null.
  auto it = players_.find(actorNumber == 0 ? master_ : actorNumber);
  return it == players_.end() ? nullptr : it->second.get();
}

// Includes inactive players, which Network::PlayerList filters out. The pointers are borrowed from
// the room.
std::vector<NetworkPlayer*> NetworkRoom::players() const {
  std::vector<NetworkPlayer*> out;
  for (auto& [a, p] : players_) out.push_back(p.get());
  return out;
}

// ---- the service --------------------------------------------------------------------------

void Network::SetServerAddress(const std::string& hostPort) {
  C().addressOverride = hostPort;
}

// The first source that is not empty wins: the address set in code, the environment variable, the
// local server's address, then the built-in default. An environment variable that is set but empty
// counts as absent.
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

void Network::SetConnectPassSource(ConnectPassSource source) {
  C().passSource = std::move(source);
}

bool Network::IsGuest() {
  // The guest mark keeps its value from the last welcome, so it is believed only while connected.
  return IsConnected() && C().guest;
}

// True for the first two sources of ServerAddress alone; a local server or the built-in default
// does not count as configured.
bool Network::ServerAddressConfigured() {
  const char* env = std::getenv(build::kRoomsAddressEnv);
  return !C().addressOverride.empty() || (env && *env);
}

bool Network::ConnectUsingSettings() {
  auto& c = C();
  // A connection can start only from these two states, so a second call while one is being made or
  // closed is refused and leaves it alone.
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
  // Connected means welcomed by the service: connecting and disconnecting both count as not
  // connected.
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

bool Network::IsConnectedAndReady() {
  auto s = C().state;
  // Leaves out the states that wait for an answer (JoiningLobby, Joining, Leaving), in which
  // IsConnected is already true.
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
  if (IsConnected() && !c.guest) {
    // The room service shows the account's name; a new one reaches it with the next pass.
    Log::Message("[Network] The new name shows in rooms from the next connection");
    return;
  }
  // Before a connection the name is only stored, and OnWelcome later replaces it with the one the
  // service admitted. While connected as a guest it is also sent, and our own player's copy is
  // changed at once.
  c.nick = name;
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
  // The wait ends in Handle, where LobbyJoined turns this into JoinedLobby and raises the event.
  c.state = ClientState::JoiningLobby;
  Writer w(Msg::JoinLobby);
  c.SendReliable(w);
  return true;
}

bool Network::LeaveLobby() {
  auto& c = C();
  if (!c.inLobby && c.state != ClientState::JoiningLobby) return false;
  // The state is put back without waiting for an answer; the LeftLobby event still comes with the
  // server's LobbyLeft.
  c.inLobby = false;
  c.state = ClientState::ConnectedToMasterServer;
  Writer w(Msg::LeaveLobby);
  c.SendReliable(w);
  return true;
}

static bool CanEnterRoom(const char* what) {
  auto s = C().state;
  // JoiningLobby is accepted too, so a game can go for a room without waiting for the lobby to
  // answer.
  if (s == ClientState::ConnectedToMasterServer || s == ClientState::JoinedLobby ||
      s == ClientState::JoiningLobby)
    return true;
  Log::Warning(std::string("[Network] ") + what + " refused while " + ToString(s));
  return false;
}

// True means the request was sent. The outcome comes as CreatedRoom and JoinedRoom, or as
// CreateRoomFailed.
bool Network::CreateRoom(const std::string& name, const RoomOptions& o) {
  auto& c = C();
  if (!CanEnterRoom("CreateRoom")) return false;
  if (name.empty()) {
    Log::Warning("[Network] CreateRoom needs a room name");
    return false;
  }
  Writer w(Msg::CreateRoom);
  w.Str(name);
  // A negative number is sent as 0; cast directly, -1 would become 4294967295.
  w.VarU(uint32_t(std::max(0, o.maxPlayers)));
  w.U8((o.isOpen ? wire::kFlagOpen : 0) | (o.isVisible ? wire::kFlagVisible : 0));
  w.VarU(uint32_t(std::max(0, o.playerTtlMs)));
  w.Str(o.password);
  w.Props(o.customRoomProperties);
  w.VarU(o.customRoomPropertiesForLobby.size());
  for (auto& k : o.customRoomPropertiesForLobby) w.Str(k);
  c.SendReliable(w);
  // Kept whole because the room may be served elsewhere: after a redirect, OnWelcome sends these
  // same bytes to the new server. The redirect count starts again with each request.
  c.roomRequest = w.bytes();
  c.redirects = 0;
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
  // Kept for the same resending after a redirect, so the password goes along with it.
  c.roomRequest = w.bytes();
  c.redirects = 0;
  c.state = ClientState::Joining;
  c.inLobby = false;
  return true;
}

bool Network::LeaveRoom(bool becomeInactive) {
  auto& c = C();
  if (!c.room || c.state != ClientState::Joined) return false;
  Writer w(Msg::LeaveRoom);
  w.U8(becomeInactive ? 1 : 0);
  c.SendReliable(w);
  // The room object stays until the server's LeftRoom arrives. Until then InRoom is already false
  // while CurrentRoom still returns the room.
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
  // Actor 0 is no actor, so a client without a number is never taken for the master.
  return c.room && c.localActor != 0 && c.room->master_ == c.localActor;
}

bool Network::AutomaticallySyncScene() {
  return C().autoSyncScene;
}
void Network::SetAutomaticallySyncScene(bool on) {
  C().autoSyncScene = on;
}

void Network::LoadLevel(const std::string& scene) {
  // With syncing on, the master also stores the scene name in the room, and the others load it
  // through FollowScene. Anyone else who calls this loads the scene for themselves alone.
  if (IsMasterClient() && C().autoSyncScene) C().room->SetCustomProperties({{kSceneKey, scene}});
  SceneManager::LoadSceneAsync(scene);
}

void Network::RegisterTemplate(const Template& t) {
  // A template with a name already registered replaces the earlier one.
  C().templates[t.name] = t;
}
void Network::UnregisterTemplates() {
  C().templates.clear();
}

int Network::SerializationRate() {
  return C().serializationRate;
}
void Network::SetSerializationRate(int perSecond) {
  // Kept within 1 to 100: 0 becomes 1 and 250 becomes 100.
  C().serializationRate = std::clamp(perSecond, 1, 100);
}
Network::Traffic Network::TrafficStats() {
  return C().traffic;
}
double Network::RoundTripTime() {
  const NetworkClient& c = C();
  // ENet gives the time in milliseconds and this returns seconds, so 45 becomes 0.045. Without a
  // connected peer the result is 0.
  return c.peer && c.peer->state == ENET_PEER_STATE_CONNECTED ? c.peer->roundTripTime / 1000.0 : 0.0;
}

NetworkEvents& Network::Events() {
  return C().events;
}

}  // namespace pelangi

namespace pelangi {

// Ties one event to one callback and keeps the subscription with the object. Listening() is asked
// each time the event fires, not here, so a component that is disabled falls silent and hears
// events again once enabled, without subscribing anew.
template <class... A>
void NetworkCallbacks::Listen(Event<A...>& event, void (NetworkCallbacks::*call)(A...)) {
  subscriptions_.push_back(event.Subscribe([this, call](A... args) {
    if (Listening()) (this->*call)(args...);
  }));
}

NetworkCallbacks::NetworkCallbacks() {
  // Subscribes to the client that is current while the object is constructed, and a later switch
  // does not move it. To listen to another client, construct the object inside a ClientScope for
  // that one.
  NetworkEvents& e = Network::Events();
  Listen(e.ConnectedToMaster, &NetworkCallbacks::OnConnectedToMaster);
  Listen(e.Disconnected, &NetworkCallbacks::OnDisconnected);
  Listen(e.JoinedLobby, &NetworkCallbacks::OnJoinedLobby);
  Listen(e.LeftLobby, &NetworkCallbacks::OnLeftLobby);
  Listen(e.RoomListUpdate, &NetworkCallbacks::OnRoomListUpdate);
  Listen(e.CreatedRoom, &NetworkCallbacks::OnCreatedRoom);
  Listen(e.CreateRoomFailed, &NetworkCallbacks::OnCreateRoomFailed);
  Listen(e.JoinedRoom, &NetworkCallbacks::OnJoinedRoom);
  Listen(e.JoinRoomFailed, &NetworkCallbacks::OnJoinRoomFailed);
  Listen(e.LeftRoom, &NetworkCallbacks::OnLeftRoom);
  Listen(e.PlayerEnteredRoom, &NetworkCallbacks::OnPlayerEnteredRoom);
  Listen(e.PlayerLeftRoom, &NetworkCallbacks::OnPlayerLeftRoom);
  Listen(e.MasterClientSwitched, &NetworkCallbacks::OnMasterClientSwitched);
  Listen(e.RoomPropertiesUpdate, &NetworkCallbacks::OnRoomPropertiesUpdate);
  Listen(e.PlayerPropertiesUpdate, &NetworkCallbacks::OnPlayerPropertiesUpdate);
  Listen(e.OwnershipRequest, &NetworkCallbacks::OnOwnershipRequest);
  Listen(e.OwnershipTransfered, &NetworkCallbacks::OnOwnershipTransfered);
  Listen(e.OwnershipTransferFailed, &NetworkCallbacks::OnOwnershipTransferFailed);
}

bool NetworkCallbacks::Listening() const {
  // The cast looks at the complete object, which may be a component as well as a NetworkCallbacks.
  // It would not find the component from within this class's constructor, another reason to ask
  // when an event fires.
  auto* b = dynamic_cast<const Behaviour*>(this);
  if (!b) return true;  // not a component: always listening
  const GameObject* go = b->gameObject();
  // A component hears events only while it is enabled on an active object and neither of the two
  // is due to be destroyed; one with no object hears nothing.
  return b->enabled() && !b->destroyRequested() && go && go->activeInHierarchy() &&
         !go->destroyRequested();
}

}  // namespace pelangi
