// What each message from the room service does: connection, lobby, room and player state, and
// the events the game hears. Network objects, calls and streams are network_objects.cpp's.
#include "platform/engine/resources.h"
#include "platform/multiplayer/client_internal.h"
#include "platform/multiplayer/client_limits.h"

namespace pelangi {

using wire::Msg;
using wire::Reader;
namespace limits = client_limits;

// A change that holds the variant's first alternative (index 0) removes its key; another value
// adds or replaces it. So {a: 1, b: 2} merged with {b: empty, c: 3} gives {a: 1, c: 3}.
void MergeProperties(NetProperties& into, const NetProperties& changes) {
  for (auto& [k, v] : changes) {
    if (v.index() == 0)
      into.erase(k);
    else
      into[k] = v;
  }
}

// The first byte names the message type, and the case or handler for it reads the rest in wire
// order. A handler that finds r.failed() simply returns: the check after the switch does the
// logging.
void NetworkClient::Handle(const std::vector<uint8_t>& bytes) {
  if (bytes.size() > limits::kMessageBytes) {
    Log::Warning("[Network] Dropped a message of " + std::to_string(bytes.size()) +
                 " bytes from the server (the most we take is " +
                 std::to_string(limits::kMessageBytes) + ")");
    return;
  }
  Reader r(bytes.data(), bytes.size());
  Msg type = Msg(r.U8());
  switch (type) {
    case Msg::Welcome:
      OnWelcome(r);
      break;
    case Msg::Bye: {
      // The cause and the fact of the farewell are only noted here; this message changes no state
      // and raises no event itself.
      byeCause = DisconnectCause(r.U8());
      std::string message = limits::Cut(r.Str(kClientMaxLen), limits::kNoticeBytes);
      byeReceived = true;
      Log::Warning("[Network] The room service closed the connection: " + LogText(message));
      break;
    }
    case Msg::AppStats:
      countPlayers = limits::Clamp(r.VarU(), limits::kCounter);
      countRooms = limits::Clamp(r.VarU(), limits::kCounter);
      break;
    case Msg::LobbyJoined:
      inLobby = true;
      // The state moves on from these two alone. A reply that comes after CreateRoom or JoinRoom
      // has set Joining must not pull the state back to the lobby.
      if (state == ClientState::JoiningLobby || state == ClientState::ConnectedToMasterServer)
        state = ClientState::JoinedLobby;
      events.JoinedLobby.Invoke();
      break;
    case Msg::LobbyLeft:
      // LeaveLobby already reset inLobby and the state when it sent the request, so only the event
      // is left to do.
      events.LeftLobby.Invoke();
      break;
    case Msg::RoomList:
      OnRoomList(r);
      break;
    case Msg::OpFailed:
      OnOpFailed(r);
      break;
    case Msg::Joined:
      OnJoined(r);
      break;
    case Msg::LeftRoom:
      // The room is taken down before the event, so a LeftRoom listener finds no current room and
      // may enter another at once.
      LeaveRoomLocally();
      state = ClientState::ConnectedToMasterServer;
      events.LeftRoom.Invoke();
      break;
    case Msg::PlayerJoined:
      OnPlayerJoined(r);
      break;
    case Msg::PlayerLeft:
      OnPlayerLeft(r);
      break;
    case Msg::MasterChanged: {
      int actor = int(r.VarU());
      if (r.failed() || !room) break;
      // Players hold no master flag of their own: isMasterClient compares with this number, so one
      // assignment moves the role.
      room->master_ = actor;
      sentLayouts.clear();  // scene views have a new controller: it announces its layouts again
      events.MasterClientSwitched.Invoke(room->GetPlayer(actor));
      break;
    }
    case Msg::RoomProps:
    case Msg::PlayerProps:
      OnProperties(type, r);
      break;
    case Msg::RoomFlags: {
      int sender = int(r.VarU());
      uint8_t f = r.U8();
      // Room flags count only when they come from the master, like room properties. The byte
      // carries both flags, so both are replaced together.
      if (r.failed() || !room || !FromMaster(sender)) break;
      room->open_ = f & wire::kFlagOpen;
      room->visible_ = f & wire::kFlagVisible;
      break;
    }
    case Msg::PlayerNick: {
      int actor = int(r.VarU());
      std::string name = limits::Cut(r.Str(kClientMaxLen), limits::kNickBytes);
      if (!r.failed() && room)
        if (NetworkPlayer* p = room->GetPlayer(actor)) p->nick_ = name;
      break;
    }
    case Msg::ViewIds: {
      int first = int(r.VarU()), count = int(r.VarU());
      // The new block joins those already held, where OnJoined replaces them. The asked flag is
      // cleared even when the answer could not be read.
      if (!r.failed()) blocks.push_back({first, count});
      askedForIds = false;
      break;
    }
    case Msg::OwnerChanged: {
      int viewId = int(r.VarU()), owner = int(r.VarU()), prev = int(r.VarU());
      if (r.failed()) break;
      NetworkView* v = Find(viewId);
      if (!v) break;
      // What was remembered of the old owner's stream goes with the owner: the seen-sequence mark
      // and the layout noted as sent for this view.
      v->owner_ = owner;
      v->seenSeq_ = false;
      sentLayouts.erase(viewId);
      // GetPlayer takes 0 as the master, so a previous owner of 0 is reported as the room's
      // current master. Outside a room, or for an unlisted actor, listeners get null.
      events.OwnershipTransfered.Invoke(v, room ? room->GetPlayer(prev) : nullptr);
      break;
    }
    case Msg::OwnershipRequest: {
      int viewId = int(r.VarU()), requester = int(r.VarU());
      NetworkView* v = Find(viewId);
      if (r.failed() || !v || !room) break;
      // This case only passes the question on; the owner changes when an OwnerChanged message says
      // so.
      events.OwnershipRequest.Invoke(v, room->GetPlayer(requester));
      break;
    }
    case Msg::Refused:
      OnRefused(r);
      break;
    case Msg::Redirect:
      OnRedirect(r);
      break;
    case Msg::Seat:
      // The key is overwritten byte by byte as it is read, so haveSeat is settled last: a message
      // that ends early, or one that comes outside a room, leaves it false.
      for (uint8_t& b : seatKey) b = r.U8();
      haveSeat = !r.failed() && room != nullptr;
      break;
    case Msg::Rejoined:
      OnRejoined(r);
      break;
    case Msg::PlayerBack: {  // a player whose connection dropped has its seat again
      int actor = int(r.VarU());
      // Undoes what OnPlayerLeft did for an inactive leaver, who stayed in the list with the same
      // NetworkPlayer object.
      if (!r.failed() && room)
        if (NetworkPlayer* p = room->GetPlayer(actor)) p->inactive_ = false;
      break;
    }
    case Msg::Instantiate:
      OnInstantiate(r);
      break;
    case Msg::Destroy: {
      // Read only to move the reader on to the view id; the value is not used.
      r.VarU();
      int viewId = int(r.VarU());
      // The commas keep all three removals under the one check, so an unreadable id removes
      // nothing. The two side maps are cleared along with the view, or they would still name an
      // object that is gone.
      if (!r.failed()) unmirrored.erase(viewId), viewTemplates.erase(viewId), DestroyView(viewId);
      break;
    }
    case Msg::Rpc:
      // Counted before the call is read, so calls that turn out unreadable are in the totals too.
      // The size is that of the whole message, type byte included.
      ++traffic.callsIn.count;
      traffic.callsIn.bytes += bytes.size();
      OnRpc(r);
      break;
    case Msg::Stream:
      OnStream(r);
      break;
    case Msg::StreamLayout:
      OnStreamLayout(r);
      break;
    default:
      Log::Warning("[Network] Unknown message type " + std::to_string(int(type)) +
                   " from the server");
      // Returning here skips the check below, so an unknown type is logged once and not also as
      // unreadable.
      return;
  }
  if (r.failed())
    Log::Warning("[Network] Unreadable message of type " + std::to_string(int(type)) +
                 " from the server");
}

// A welcome leads one of three ways: reconnecting claims the seat, switching repeats the room
// request, and otherwise the client stands at the master server. ConnectedToMaster is raised in
// the last case alone, so a regained link or a hop to a room's server does not look like a fresh
// connection to the game.
void NetworkClient::OnWelcome(Reader& r) {
  r.U16();
  countPlayers = limits::Clamp(r.VarU(), limits::kCounter);
  countRooms = limits::Clamp(r.VarU(), limits::kCounter);
  // The account's name, or our own as a guest.
  std::string admitted = limits::Cut(r.Str(kClientMaxLen), limits::kNickBytes);
  bool asGuest = r.U8() != 0;
  if (r.failed()) return;
  // Name and guest mark are taken together, and only once everything has been read; a cut-off
  // welcome leaves the old ones.
  nick = admitted;
  guest = asGuest;
  if (reconnecting) {  // back on the room's server after the link dropped: claim the seat
    AskForSeat();
    return;
  }
  if (switching) {  // arrived at the room's worker: ask again there
    // roomRequest holds the complete CreateRoom or JoinRoom message, type byte included, so it is
    // copied raw into a writer with no type of its own. The flag is cleared first, so a later
    // welcome is not taken for another arrival.
    switching = false;
    state = ClientState::Joining;
    wire::Writer again;
    again.Raw(roomRequest.data(), roomRequest.size());
    SendReliable(again);
    return;
  }
  state = ClientState::ConnectedToMasterServer;
  Log::Message("[Network] Connected to the room service at " + LogText(Network::ServerAddress()));
  events.ConnectedToMaster.Invoke();
}

// A list is read whole (the message is bounded), but only its first kRoomsPerList usable rooms
// reach the game; a room with an over-long name or listed properties is skipped.
void NetworkClient::OnRoomList(Reader& r) {
  r.U8();
  uint32_t n = r.Count(1u << 20);
  std::vector<RoomInfo> list;
  uint32_t skipped = 0;
  for (uint32_t i = 0; i < n && !r.failed(); ++i) {
    RoomInfo info;
    info.name = r.Str(kClientMaxLen);
    info.playerCount = limits::Clamp(r.VarU(), limits::kPlayersPerRoom);
    info.maxPlayers = limits::Clamp(r.VarU(), limits::kPlayersPerRoom);
    uint8_t f = r.U8();
    info.isOpen = f & wire::kFlagOpen;
    info.isVisible = f & wire::kFlagVisible;
    info.removedFromList = f & wire::kFlagRemoved;
    info.passwordProtected = f & wire::kFlagProtected;
    r.Props(info.customProperties, 1u << 20, kClientMaxLen);
    // Tested before the limits, so a half-read entry is neither listed nor counted as skipped.
    if (r.failed()) break;
    // The entry has been read to its end by now, so the reader stands at the next room whether
    // this one is kept or not. Of 1003 usable rooms the first 1000 are listed and 3 are counted as
    // skipped.
    if (list.size() >= limits::kRoomsPerList || info.name.size() > limits::kRoomNameBytes ||
        wire::EncodedSize(info.customProperties) > limits::kPropertyBytes) {
      ++skipped;
      continue;
    }
    list.push_back(std::move(info));
  }
  // One unreadable entry discards the whole list: no event is raised, and the game keeps the list
  // it had.
  if (r.failed()) return;
  if (skipped)
    Log::Warning("[Network] The room list held " + std::to_string(n) + " rooms; " +
                 std::to_string(skipped) + " of them were left out (too many, or too large)");
  events.RoomListUpdate.Invoke(list);
}

// Follows a room to the server that holds it: SwitchServer connects there, and OnWelcome sends the
// kept request again. If that can't be done, the redirect ends as a failed create or join.
void NetworkClient::OnRedirect(Reader& r) {
  auto op = wire::Op(r.U8());
  std::string address = r.Str(256), name = r.Str(kClientMaxLen);
  if (r.failed()) return;
  std::string hostName;
  uint16_t port = 0;
  // The counter rises only while a request is waiting, and CreateRoom and JoinRoom set it back to
  // 0. Three redirects are followed for one request; the fourth fails, so servers that point at
  // each other cannot keep the client hopping.
  if (state == ClientState::Joining && !roomRequest.empty() && ++redirects <= 3 &&
      wire::ParseHostPort(address, hostName, port)) {
    Log::Message("[Network] Room " + LogText(name) + " is served at " + LogText(address));
    SwitchServer(hostName, port);
    return;
  }
  if (state == ClientState::Joining) state = ClientState::ConnectedToMasterServer;
  creating = false;
  std::string message = "the room service could not say where room " + name + " is served";
  Log::Warning("[Network] " + LogText(message) + " (sent to '" + LogText(address) + "')");
  if (op == wire::Op::CreateRoom)
    events.CreateRoomFailed.Invoke(ErrorCode::InvalidOperation, message);
  else
    events.JoinRoomFailed.Invoke(ErrorCode::InvalidOperation, message);
}

void NetworkClient::OnOpFailed(Reader& r) {
  auto op = wire::Op(r.U8());
  int code = int(r.VarI());
  std::string message = limits::Cut(r.Str(kClientMaxLen), limits::kNoticeBytes);
  if (r.failed()) return;
  // A refused seat is not a failed create or join, so neither event is raised here. If the client
  // has stopped reconnecting by the time this arrives, it is logged and nothing more happens.
  if (op == wire::Op::Rejoin) {
    Log::Warning("[Network] The room service would not give our seat back (" +
                 std::to_string(code) + "): " + LogText(message));
    if (reconnecting) GiveUpSeat(lostCause);
    return;
  }
  if (state == ClientState::Joining) state = ClientState::ConnectedToMasterServer;
  creating = false;
  Log::Warning("[Network] " + std::string(op == wire::Op::CreateRoom ? "Creating" : "Joining") +
               " the room failed (" + std::to_string(code) + "): " + LogText(message));
  // Any operation other than CreateRoom is reported as a failed join.
  if (op == wire::Op::CreateRoom)
    events.CreateRoomFailed.Invoke(code, message);
  else
    events.JoinRoomFailed.Invoke(code, message);
}

// Hands the new player to room->players_, replacing any entry that actor had. The returned pointer
// is borrowed and lasts as long as that entry. There must be a room, and localActor must be set
// already, since local_ is worked out from it.
NetworkPlayer* NetworkClient::AddPlayer(int actor, const std::string& name, bool inactive,
                                        NetProperties props, bool guest) {
  auto p = std::make_unique<NetworkPlayer>();
  p->actor_ = actor;
  p->nick_ = limits::Cut(name, limits::kNickBytes);
  p->inactive_ = inactive;
  p->guest_ = guest;
  p->props_ = std::move(props);
  p->local_ = actor == localActor;
  p->client_ = this;
  NetworkPlayer* raw = p.get();
  room->players_[actor] = std::move(p);
  return raw;
}

// Builds the room apart from the client's current one and fills out only at the very end. On
// false, out is as it was and the caller can keep its present state. The reads must stay in this
// order, which is that of the wire.
bool NetworkClient::ReadRoomState(Reader& r, RoomState& out) {
  auto rm = std::make_unique<NetworkRoom>();
  rm->client_ = this;
  rm->name_ = limits::Cut(r.Str(kClientMaxLen), limits::kRoomNameBytes);
  rm->maxPlayers_ = limits::Clamp(r.VarU(), limits::kPlayersPerRoom);
  uint8_t f = r.U8();
  rm->open_ = f & wire::kFlagOpen;
  rm->visible_ = f & wire::kFlagVisible;
  rm->protected_ = f & wire::kFlagProtected;
  rm->playerTtl_ = int(r.VarU());
  r.Props(rm->props_, 1u << 20, kClientMaxLen);
  // A set over the limit is dropped whole, not trimmed, and the room is still entered.
  if (wire::EncodedSize(rm->props_) > limits::kRoomPropertyBytes) {
    Log::Warning("[Network] The room's properties were too large to keep");
    rm->props_.clear();
  }
  uint32_t nk = r.Count(1u << 16);
  for (uint32_t i = 0; i < nk && !r.failed(); ++i) {
    std::string key = r.Str(kClientMaxLen);
    // Keys past the limit are still read, so that the fields after them line up.
    if (rm->lobbyKeys_.size() < limits::kLobbyKeys && key.size() <= limits::kRoomNameBytes)
      rm->lobbyKeys_.push_back(std::move(key));
  }
  rm->master_ = int(r.VarU());
  int you = int(r.VarU());
  bool created = r.U8() != 0;
  int first = int(r.VarU()), count = int(r.VarU());
  uint32_t np = r.Count(1u << 16);
  // Checked before the loop because the loop depends on these values: you decides whose place is
  // held.
  if (r.failed()) return false;
  // Our own player is kept whatever its place in the list; others up to the room's most.
  uint32_t left = 0;
  for (uint32_t i = 0; i < np && !r.failed(); ++i) {
    int actor = int(r.VarU());
    std::string name = r.Str(kClientMaxLen);
    uint8_t flags = r.U8();  // bit 0 inactive, bit 1 guest
    NetProperties props;
    r.Props(props, 1u << 20, kClientMaxLen);
    if (r.failed()) break;
    // One place is held back until our own player has been read. If 70 are listed and we come
    // last, 63 others are kept (63 + 1 reaches 64 and stops the next), 6 are left out, and we take
    // the 64th place.
    const int keptForUs = rm->players_.count(you) ? 0 : 1;
    if (actor != you && int(rm->players_.size()) + keptForUs >= limits::kPlayersPerRoom) {
      ++left;
      continue;
    }
    if (wire::EncodedSize(props) > limits::kPropertyBytes) props.clear();
    // AddPlayer does not serve here: it writes into the client's current room and compares with
    // localActor, and neither belongs to this new room yet.
    auto p = std::make_unique<NetworkPlayer>();
    p->actor_ = actor;
    p->nick_ = limits::Cut(name, limits::kNickBytes);
    p->inactive_ = flags & 1;
    p->guest_ = flags & 2;
    p->props_ = std::move(props);
    p->local_ = actor == you;
    p->client_ = this;
    rm->players_[actor] = std::move(p);
  }
  if (r.failed()) return false;
  if (left)
    Log::Warning("[Network] The room listed " + std::to_string(np) + " players; " +
                 std::to_string(left) + " past the " + std::to_string(limits::kPlayersPerRoom) +
                 " we keep were left out");
  out.room = std::move(rm);
  out.you = you;
  out.created = created;
  out.firstViewId = first;
  out.viewIdCount = count;
  return true;
}

// An unreadable message changes nothing. Otherwise the room and everything kept per room are set
// before the first event, so listeners see a finished state. The creator hears CreatedRoom and
// then JoinedRoom.
void NetworkClient::OnJoined(Reader& r) {
  RoomState got;
  if (!ReadRoomState(r, got)) return;
  room = std::move(got.room);
  localActor = got.you;
  overfullWarned = false;
  blocks = {{got.firstViewId, got.viewIdCount}};
  askedForIds = false;
  haveSeat = false;
  lastBufferedCall = 0;
  state = ClientState::Joined;
  inLobby = false;
  serializeClock = 0;
  creating = false;
  // Views placed with the scene belong to the room from now on.
  for (auto& [id, v] : views) v->owner_ = 0, v->seenSeq_ = false;
  Log::Message("[Network] Joined room '" + LogText(room->name_) + "' as actor " +
               std::to_string(localActor));
  if (got.created) events.CreatedRoom.Invoke();
  events.JoinedRoom.Invoke();
  // Comes after the events, so a listener that turns scene syncing on in JoinedRoom still has the
  // master's scene loaded.
  FollowScene();
}

void NetworkClient::OnPlayerJoined(Reader& r) {
  int actor = int(r.VarU());
  std::string name = r.Str(kClientMaxLen);
  uint8_t flags = r.U8();  // bit 1 guest
  NetProperties props;
  r.Props(props, 1u << 20, kClientMaxLen);
  if (r.failed() || !room) return;
  // An actor already in the list passes even when the room is full, because its entry is replaced
  // and the count does not grow.
  if (!room->players_.count(actor) && int(room->players_.size()) >= limits::kPlayersPerRoom) {
    if (!overfullWarned)
      Log::Warning("[Network] The room has " + std::to_string(limits::kPlayersPerRoom) +
                   " players already; more who enter are not shown");
    // Holds the warning to one while the room stays full; OnJoined sets it back for the next room.
    overfullWarned = true;
    return;
  }
  if (wire::EncodedSize(props) > limits::kPropertyBytes) props.clear();
  events.PlayerEnteredRoom.Invoke(AddPlayer(actor, name, false, std::move(props), flags & 2));
}

void NetworkClient::OnPlayerLeft(Reader& r) {
  int actor = int(r.VarU());
  bool inactive = r.U8() != 0;
  if (r.failed() || !room) return;
  auto it = room->players_.find(actor);
  // An actor we never listed, such as one past the limit, leaves without an event.
  if (it == room->players_.end()) return;
  std::unique_ptr<NetworkPlayer> keep;
  it->second->inactive_ = inactive;
  NetworkPlayer* p = it->second.get();
  // An inactive player stays in the list and its pointer stays good. One who left for good is
  // destroyed when this function returns, so a listener must not hold on to the pointer.
  if (!inactive) {
    keep = std::move(it->second);  // alive during the notification, gone from the list
    room->players_.erase(it);
  }
  events.PlayerLeftRoom.Invoke(p);
}

void NetworkClient::OnProperties(Msg type, Reader& r) {
  int sender = int(r.VarU());
  // Only PlayerProps carries an actor number here; reading one for RoomProps would shift the
  // fields that follow.
  int actor = type == Msg::PlayerProps ? int(r.VarU()) : 0;
  NetProperties changes;
  r.Props(changes, 1u << 20, kClientMaxLen);
  if (r.failed() || !room) return;
  auto refused = [&] {
    Log::Warning(std::string("[Network] A change of the ") +
                 (type == Msg::RoomProps ? "room's" : "player's") +
                 " properties was too large to keep");
  };
  if (type == Msg::RoomProps) {
    if (!FromMaster(sender)) {  // the room is steered by its master alone
      Log::Warning("[Network] Room properties from actor " + std::to_string(sender) +
                   ", who is not the master client; ignored");
      return;
    }
    // The size of the change is tested first, so an oversized one is refused before the room's set
    // is copied for the merge.
    if (wire::EncodedSize(changes) > limits::kPropertyBytes ||
        !limits::MergeBounded(room->props_, changes, limits::kRoomPropertyBytes))
      return refused();
    // Listeners get the change itself, removals included, and can read the merged set from the
    // room.
    events.RoomPropertiesUpdate.Invoke(changes);
    // Our own change needs no following, as LoadLevel starts the load itself.
    if (sender != localActor) FollowScene();
    return;
  }
  NetworkPlayer* p = room->GetPlayer(actor);
  if (!p) return;
  if (!limits::MergeBounded(p->props_, changes, limits::kPropertyBytes)) return refused();
  events.PlayerPropertiesUpdate.Invoke(p, changes);
}

void NetworkClient::OnRefused(Reader& r) {
  auto op = wire::Op(r.U8());
  int viewId = int(r.VarU());
  std::string message = limits::Cut(r.Str(kClientMaxLen), limits::kNoticeBytes);
  if (r.failed()) return;
  // View id 0 stands for no particular view and is left out of the text.
  Log::Warning("[Network] The room service refused an operation" +
               (viewId ? " on view " + std::to_string(viewId) : std::string()) + ": " +
               LogText(message));
  NetworkView* v = Find(viewId);
  if (op == wire::Op::Ownership && v) events.OwnershipTransferFailed.Invoke(v, message);
  // An object the server would not create exists only here; take it away so nothing talks
  // through it.
  if (op == wire::Op::Instantiate && v && v->creator_ == localActor) DestroyView(viewId);
}

// Loads the scene named under kSceneKey, which LoadLevel writes on the master. Nothing happens on
// the master itself, with syncing off, when the value is missing or not a string, when that scene
// is already active, or when SceneManager does not have it.
void NetworkClient::FollowScene() {
  if (!autoSyncScene || !room || localActor == room->master_) return;
  auto it = room->props_.find(kSceneKey);
  if (it == room->props_.end()) return;
  auto* scene = std::get_if<std::string>(&it->second);
  if (scene && *scene != SceneManager::ActiveSceneName() && SceneManager::Has(*scene))
    SceneManager::LoadSceneAsync(*scene);
}

void NetworkClient::LeaveRoomLocally() {
  if (!room) return;
  // Ids are collected first so that views is not changed while it is being walked. Views below
  // kFirstDynamicViewId came with the scene and outlive the room.
  std::vector<int> dynamicIds;
  for (auto& [id, v] : views)
    if (id >= kFirstDynamicViewId) dynamicIds.push_back(id);
  for (int id : dynamicIds) DestroyView(id);
  unmirrored.clear();
  viewTemplates.clear();
  // The room goes after its objects, so it still exists while they are destroyed. Pointers to the
  // room and its players that were handed out end here.
  room.reset();
  localActor = 0;
  blocks.clear();
  sentLayouts.clear();
  heardLayouts.clear();
}

}  // namespace pelangi
