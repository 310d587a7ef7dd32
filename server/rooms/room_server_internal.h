// The room service's state, shared by its files and seen by nothing else:
//   sessions.cpp      connections, limits, the first message, sending
//   lobby.cpp         the room list and the service counts
//   rooms.cpp         rooms, players, the master, properties
//   objects.cpp       network objects, buffered calls, remote calls, ownership
//   stream_relay.cpp  state streams from owners to the other players
//   placement.cpp     the shared directory: heartbeats, rooms of other workers, redirects
//   room_server.cpp   the service thread and its start and stop
// Everything here runs on the service thread.
#pragma once
#include <enet/enet.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "protocol/link_crypto.h"
#include "protocol/stream_record.h"
#include "protocol/values.h"
#include "protocol/wire.h"
#include "server/directory/directory.h"
#include "server/rooms/batched_socket.h"
#include "server/rooms/limits.h"
#include "server/rooms/room_server.h"

namespace pelangi::rooms {

using wire::Msg;
using wire::Op;
using wire::Reader;
using wire::Writer;

inline constexpr size_t kMaxMethodName = 128;
inline constexpr size_t kMaxTemplateName = 128;
inline constexpr size_t kMaxPassword = 64;
inline constexpr uint32_t kMaxValues = 255;
inline constexpr uint32_t kMaxStreamUpdates = 256;
inline constexpr uint32_t kMaxLobbyKeys = 64;
inline constexpr uint32_t kMaxPropCount = 1024;
inline constexpr int kViewBlock = 1000;
inline constexpr size_t kStreamFlushBytes = 1100;  // keep unsequenced datagrams under a typical MTU

// Seconds on the machine's steady clock: what the service loop schedules by.
inline double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// One ENet packet held by the server beside ENet's own references, so that a buffered call is
// stored once and every joiner's replay sends that same copy.
class SharedPacket {
 public:
  explicit SharedPacket(ENetPacket* p) : p_(p) { ++p_->referenceCount; }
  SharedPacket(SharedPacket&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  SharedPacket& operator=(SharedPacket&& o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  SharedPacket(const SharedPacket&) = delete;
  SharedPacket& operator=(const SharedPacket&) = delete;
  ~SharedPacket() {
    if (p_ && --p_->referenceCount == 0) enet_packet_destroy(p_);
  }
  ENetPacket* get() const { return p_; }
  size_t size() const { return p_->dataLength; }

 private:
  ENetPacket* p_;
};

struct Client;
struct Room;

struct Actor {
  int nr = 0;
  Client* client = nullptr;  // null while inactive
  std::string nick;
  bool guest = false;  // admitted without the account service's word
  NetProperties props;
  bool inactive = false;
  double inactiveUntil = 0;
  std::vector<std::pair<int, int>> blocks;  // granted view ids [first, first + count)
  int viewsGranted = 0;
  uint64_t serial = 0;       // the connection it came with, for the ledger
  uint32_t addressHost = 0;  // and its source address
  // Who may claim this seat back after a dropped connection (seats.cpp): the account the connect
  // token named (empty for a guest), and the secret the seat was issued with.
  std::string playerId;
  std::array<uint8_t, wire::kSeatKeyBytes> seatKey{};
  uint64_t heardOnLink = 0;  // messages its last connection brought, when it went
  // The calls relayed to it unbuffered, newest last, with their number among the reliable
  // messages of the connection that carried them (0: none did, the seat was away): what a dead
  // connection never delivered goes again when the seat comes back (seats.cpp).
  std::deque<std::pair<uint64_t, SharedPacket>> callsOut;
};

// The layout of a view's stream records as its controller last announced it.
struct ViewLayout {
  bool set = false;
  uint8_t nr = 0;  // 0 to 3, carried in each record's sequence byte
  int by = 0;      // the actor that announced it
  wire::Layout tags;
};

struct NetObject {
  int viewId = 0;
  int creator = 0;
  int owner = 0;  // 0: the room (the master controls it)
  bool roomObject = false;
  OwnershipOption option = OwnershipOption::Fixed;
  uint64_t seq = 0;
  std::vector<uint8_t> body;  // the creator's Instantiate message from the view id on
  ViewLayout layout;
};

struct BufferedCall {
  int viewId = 0;
  int sender = 0;
  SharedPacket packet;  // the relay message as sent to every client
  bool chat = false;    // a chat line (the room keeps only the newest of those)
  uint64_t id = 0;      // its number in the room, carried at the end of the relay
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
  std::map<int, ViewLayout> sceneLayouts;  // of the views placed with the scene (ids below 1000)
  std::deque<BufferedCall> buffer;
  size_t bufferedBytes = 0;                // buffered calls and live instantiations
  std::map<int, size_t> bufferedBySender;  // the same, by the actor that sent them
  int nextViewId = kFirstDynamicViewId;
  uint64_t seq = 0;
  uint64_t nextCallId = 1;  // of buffered calls, so that a returning player gets only the new ones
  bool listedLast = false;       // as the lobby last saw it
  std::vector<Client*> members;  // clients of the active players, for the relay loops
  // Who made it, for the ledger; when its last connected player left (0: somebody is here).
  uint64_t creatorSerial = 0;
  uint32_t creatorAddress = 0;
  double idleSince = 0;
  size_t propsBytes = 0;     // its properties and its players', encoded, as counted in the budget
  size_t bufferedChat = 0;   // chat lines among the buffered calls
  std::map<int, uint32_t> senderAddress;  // the source address of each actor that buffered

  int activeCount() const {
    int n = 0;
    for (auto& [nr, a] : actors) n += a.inactive ? 0 : 1;
    return n;
  }
  bool listed() const { return visible && open; }
};

struct Client {
  ENetPeer* peer = nullptr;
  uint64_t serial = 0;  // tells a client from a later one on the same ENet peer slot
  uint32_t addressHost = 0;
  std::string who;  // "127.0.0.1:54321"
  bool welcomed = false, closing = false, inLobby = false;
  std::string nick;
  // Who the account service says this is (empty for a guest), from the connect token.
  std::string playerId;
  bool guest = false;
  // The sealed link of a player admitted on a token (protocol/link_crypto.h); null: plain.
  std::unique_ptr<connect::LinkCrypto> link;
  int forged = 0;  // messages that did not open, over the connection
  uint64_t heard = 0;  // messages on the reliable channel, each counted once as it arrives
  uint64_t sent = 0;   // and those that went to it
  std::deque<std::pair<uint64_t, SharedPacket>> callsOut;  // see Actor::callsOut
  double callRefusalsSince = -1e9;  // refused calls in the window from then
  int callRefusals = 0;
  Room* room = nullptr;
  int actor = 0;
  double windowStart = 0;
  int windowCount = 0;
  bool rateNoticed = false;
  double lastRefusalLog = -1e9;
  int refusalsUnlogged = 0;
  std::vector<uint8_t> streamOut;  // stream updates gathered for this client
  uint32_t streamOutCount = 0;
  ChatBucket chat;  // chat lines it may still send
};

struct RoomServer::Impl {
  RoomServerSettings s;
  ENetHost* host = nullptr;
  std::unordered_map<ENetPeer*, std::unique_ptr<Client>> clients;
  std::map<std::string, std::unique_ptr<Room>> rooms;
  std::set<std::string> lobbyDirty;
  std::map<std::string, int> removedRooms;  // name -> max players, for the removal entry
  std::vector<Client*> streamDirty;
  std::unordered_map<uint32_t, size_t> perAddress;  // connections by source address
  struct HelloDue {
    double at;
    ENetPeer* peer;
    uint64_t serial;
  };
  std::deque<HelloDue> helloDue;  // in connection order, so in deadline order
  uint64_t nextSerial = 1;
  size_t bufferedBytes = 0;  // over every room
  // limits.h: what each player and address holds, the memory budget, room passwords, and the
  // connections still waiting for their hello, by source address.
  Ledger ledger;
  KeptBudget budget;
  size_t propsBytes = 0;  // room and player properties over every room
  PasswordGuard passwords;
  std::map<uint64_t, ENetPeer*> waitingPeers;  // by serial: the oldest first
  std::unordered_map<uint32_t, std::set<uint64_t>> waitingByAddress;
  size_t welcomedNow = 0;
  bool quietRemoval = false;  // a room going for a reason already logged
  int evictedUnlogged = 0;
  uint64_t quietDrops = 0;
  struct Churn {
    double since = 0;  // the second being counted
    size_t closed = 0;  // connections of the address closed before their hello in it
  };
  std::unordered_map<uint32_t, Churn> churn;
  double lastEvictionLog = -1e9;
  size_t freedSinceTrim = 0;
  double nextLobbyFlush = 0, nextStats = 0, nextExpiry = 0;
  // The service thread's smoothed busy share and what it sets: the stream gathering window and
  // the pause between passes (see UpdateLoad).
  double load = 0, loadSampleAt = 0, loadSampleCpu = 0, nextLoadSample = 0;
  double pressure = 0, loadSampleWaited = 0;
  double streamWindowMs = 0, pacingMs = 0;
  // When the records now gathered began waiting (the kernel's arrival time of the oldest
  // datagram of the pass that opened the window; 0: nothing gathered), and the longest delay of
  // the flushes since the last load sample (negative: none).
  double gatherSince = 0, sampleDelayMs = -1;
  double nextRelayLog = 0;
  BatchedSocketCounts lastRelayLog;
  mutable std::mutex statsMu;
  RoomServerStats st;

  // The time that rules are measured in (time-outs, rate windows, inactive players): the
  // settings' clock when one is given (tests), else the steady clock.
  double Now() const { return s.clock ? s.clock() : SteadySeconds(); }

  // sessions.cpp
  static std::string Who(const Client& c);
  void CountRefusal();
  void LogRefusal(Client& c, const std::string& what, bool throttle = false);
  void Send(Client& c, Writer& w);
  void SendRaw(Client& c, const std::vector<uint8_t>& bytes);
  void Broadcast(Room& r, const std::vector<uint8_t>& bytes, int except = 0);
  void BroadcastPacket(Room& r, ENetPacket* p, int except = 0);  // the caller owns p
  void CountOut(uint64_t n);
  void Bye(Client& c, DisconnectCause cause, const std::string& message);
  void Refuse(Client& c, Op op, int viewId, const std::string& message);
  void OpFailed(Client& c, Op op, int code, const std::string& message);
  void Drop(Client& c, DisconnectCause cause, const std::string& reason);
  void OnConnect(ENetPeer* peer);
  // `meant`: the client said it goes (its disconnect carries DisconnectByClientLogic), so its
  // seat goes too; silence or anything else keeps it for the room's time-to-live.
  void OnDisconnect(ENetPeer* peer, bool meant = false);
  void DropSilent();  // connections past the hello deadline
  void UpdateCounts();
  uint64_t WelcomedCount() const;
  void OnReceive(Client& c, ENetPacket* packet, uint8_t channel);
  bool Handle(Client& c, Msg type, Reader& r);
  bool OnHello(Client& c, Reader& r);
  // The connect token after the Hello's fields: true when the client is admitted (c.nick, c.guest
  // and c.playerId set), false when it was told why not and is closing.
  bool Admit(Client& c, Reader& r, const std::string& nick);
  // Tokens already admitted here, until they expire (unix ms): a token copied off the wire
  // cannot bring in a second player under the same name.
  std::unordered_map<std::string, int64_t> usedTokens;
  // A refused call counts towards dropping its sender; true when the sender was dropped.
  bool CountRefusedCall(Client& c);
  // Sealed links (link.cpp). A packet for one client, sealed when its link is; a packet shared
  // by several clients, sent as it is to plain links and as a sealed copy to sealed ones; and
  // a received message opened (false: dropped and counted, the sender dropped after many).
  ENetPacket* MakePacket(Client& c, uint8_t channel, const uint8_t* data, size_t size,
                         uint32_t flags);
  int SendShared(Client& c, uint8_t channel, ENetPacket* p);
  bool OpenReceived(Client& c, uint8_t channel, ENetPacket* packet, std::vector<uint8_t>& plain);
  void SetNick(Client& c, const std::string& nick);
  void SendOpFailed(Client& c, Op op, int code, const std::string& message);  // without a log line
  void LogSendFailure(Client& c, size_t bytes);
  // limits.cpp's rules applied (abuse.cpp)
  bool AdmitWaiting(Client& c);  // a new connection takes a waiting slot; false: it was refused
  void StopWaiting(Client& c);   // it said hello, or went
  bool EvictOldestWaiting(uint32_t host, const Client& keep);  // false: none to evict
  void CloseNow(Client& c, DisconnectCause cause);  // ends a connection before its hello, at once
  bool MayCreateRoom(Client& c);  // false: refused with OpFailed
  bool MakePlaceForRoom();        // at the room cap: the room left longest by everybody goes
  void CountRoom(Room& room, Client& creator);
  void UncountRoom(Room& room);
  bool MayKeepInactive(Client& c, Room& room);  // this leave may keep an inactive seat
  void CountInactive(Actor& a, int delta);
  void RemoveRoomNow(Room& room, const std::string& why);  // every player goes, the room with them
  void RoomLeftByEverybody(Room& room);  // the last connected player left: it may be dead now
  std::string BudgetRefusal(Client& c, size_t bytes);
  void CountProps(Room& room, long delta);
  bool MayChat(Client& c, const std::string& method, int viewId, const uint8_t* args,
               size_t argsBytes);
  void KeepChatLine(Room& room);  // a chat line was buffered: the oldest goes past the cap
  bool PasswordWait(Client& c, Room& room);  // true: refused, the player must wait
  void WrongPassword(Client& c, Room& room, bool given);
  void TrimFreed(size_t bytes);   // freed replay memory goes back to the system in big steps

  // lobby.cpp
  void WriteEntry(Writer& w, const Room& r, bool removed);
  // Room-list messages of at most listPageBytes each out of encoded entries (lobby.cpp).
  std::vector<std::vector<uint8_t>> ListPages(bool full,
                                              const std::vector<std::vector<uint8_t>>& entries);
  size_t ListedBytes(const Room& r) const;
  void SendFullList(Client& c);
  void FlushLobby();
  void SendStats();

  // rooms.cpp
  bool OnCreateRoom(Client& c, Reader& r);
  bool OnJoinRoom(Client& c, Reader& r);
  void Enter(Client& c, Room& room, bool created);
  void Leave(Client& c, bool inactive, bool tellClient);
  // Takes c out of its room's members and forgets what it had queued there; its actor stays.
  void DetachFromRoom(Client& c);
  void RemoveActor(Room& room, int nr);
  void HandOverMaster(Room& room, int leaving);
  void ExpireInactive();
  bool OnSetProps(Client& c, Reader& r, bool player);
  bool OnSetFlags(Client& c, Reader& r);
  // The room as a player entering it sees it (Joined, Rejoined).
  void WriteRoomState(Writer& w, Room& room, Client& c, bool created);

  // seats.cpp: a seat claimed back after a dropped connection
  void IssueSeat(Client& c, Actor& a);
  bool OnRejoinRoom(Client& c, Reader& r);
  void TakeSeatFrom(Client& old);  // its connection is dead: the seat moves without a word
  // An unbuffered call to the room's active players but `except` (or to `only`), kept for the
  // seats of the room that may come back.
  void RelayCall(Room& room, const std::vector<uint8_t>& bytes, int except, int only = 0);

  // objects.cpp
  void GrantBlock(Room& room, Actor& a);
  bool OnRequestViewIds(Client& c);
  bool Controls(const Room& room, int actor, int viewId, const NetObject* o) const;
  NetObject* FindObject(Room& room, int viewId);
  // Whether the room may keep `bytes` more from this client; refuses with the reason if not.
  bool MayBuffer(Client& c, Room& room, size_t bytes, Op op, int viewId, const std::string& what);
  void Hold(Room& room, int sender, size_t bytes);  // counts what the room keeps for replay
  void Release(Room& room, int sender, size_t bytes);
  void ReleaseRoom(Room& room);  // the room is going: everything it kept
  static std::vector<uint8_t> InstantiateRelay(const NetObject& o);
  void DropObject(Room& room, int viewId);
  bool OnInstantiate(Client& c, Reader& r);
  bool OnDestroy(Client& c, Reader& r);
  bool OnRpc(Client& c, Reader& r);
  bool OnOwnership(Client& c, Msg type, Reader& r);

  // stream_relay.cpp
  // Null for a view that does not exist; create makes the entry of a scene view.
  ViewLayout* LayoutOf(Room& room, int viewId, bool create);
  static std::vector<uint8_t> LayoutRelay(int viewId, const ViewLayout& l);
  bool OnStreamLayout(Client& c, Reader& r);
  bool OnStream(Client& c, Reader& r);
  static size_t PutVarU(uint8_t* out, uint32_t v);
  void FlushStream(Client& to);
  void FlushStreams();

  // placement.cpp
  std::unique_ptr<Directory> dir;  // null: this server alone
  std::string workerId, publicAddress;
  double nextHeartbeat = 0, nextSweep = 0, nextWorkerList = 0;
  std::set<std::string> remoteListed;  // other workers' rooms the lobby last listed
  std::vector<DirectoryWorker> workerList;  // as last read, for placing new rooms
  std::map<std::string, int> placedSince;   // rooms sent to each worker since that read
  uint64_t servicePlayers = 0, serviceRooms = 0;  // over every worker, for the counts
  std::atomic<bool> abandon{false};  // set by Abandon from another thread
  bool hostsRooms() const { return s.role != RoomRole::LobbyOnly; }
  bool OpenDirectory(std::string* error);
  void DirectoryPeriodic(double now);
  void CloseDirectory();
  DirectoryRoom EntryOf(const Room& r) const;
  void Publish(const Room& r);
  void Unpublish(const std::string& name);
  // Placement of a create or join that this server does not host: true when answered (a
  // redirect to the worker that does, or a failure).
  bool PlaceCreate(Client& c, const std::string& name);
  bool PlaceJoin(Client& c, const std::string& name);
  void Redirect(Client& c, Op op, const std::string& address, const std::string& room);
  void WriteRemoteEntry(Writer& w, const DirectoryRoom& r, bool removed);
  uint64_t PlayersOnService() const;
  uint64_t RoomsOnService() const;

  // room_server.cpp
  void UpdateLoad(double now);
  void Periodic();
  void Dispatch(ENetEvent& ev);
  void Run(std::atomic<bool>& stop);
};

}  // namespace pelangi::rooms
