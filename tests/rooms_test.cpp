// The room service and its client, end to end: a real server on 127.0.0.1 (any free port), the
// game's client library stepped through Engine::StepFrame, and bare protocol clients as the
// other players. Nothing here asserts after a fixed wait: a test waits (with a generous bound)
// for the message or notification that proves its point, uses a round trip as a barrier before a
// check that something did not arrive, and steps the server's rule clock by hand.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "protocol/defaults.h"
#include "protocol/wire_client.h"
#include "server/rooms/room_server.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

using rooms::RoomServer;
using rooms::RoomServerSettings;
using testing::EngineTest;
using wire::Msg;
using wire::WireClient;

std::vector<std::string> g_calls;  // "<viewId>:<text>" per handled call, "create:<viewId>" per copy

// Records every notification the client library delivers.
class Probe : public NetworkBehaviourCallbacks {
 public:
  std::vector<std::string> events;
  std::vector<RoomInfo> lastList;
  bool Saw(const std::string& e) const {
    return std::find(events.begin(), events.end(), e) != events.end();
  }
  void OnConnectedToMaster() override { events.push_back("ConnectedToMaster"); }
  void OnDisconnected(DisconnectCause c) override {
    events.push_back(std::string("Disconnected:") + ToString(c));
  }
  void OnJoinedLobby() override { events.push_back("JoinedLobby"); }
  void OnLeftLobby() override { events.push_back("LeftLobby"); }
  void OnRoomListUpdate(const std::vector<RoomInfo>& rooms) override {
    lastList = rooms;
    for (auto& r : rooms)
      events.push_back("List:" + r.name + ":" + std::to_string(r.playerCount) +
                       (r.removedFromList ? ":removed" : ""));
  }
  void OnCreatedRoom() override { events.push_back("CreatedRoom"); }
  void OnJoinedRoom() override { events.push_back("JoinedRoom"); }
  void OnJoinRoomFailed(int code, const std::string&) override {
    events.push_back("JoinFailed:" + std::to_string(code));
  }
  void OnLeftRoom() override { events.push_back("LeftRoom"); }
  void OnPlayerEnteredRoom(NetworkPlayer* p) override {
    events.push_back("Entered:" + std::to_string(p->actorNumber()));
  }
  void OnPlayerLeftRoom(NetworkPlayer* p) override {
    events.push_back("Left:" + std::to_string(p->actorNumber()));
  }
  void OnMasterClientSwitched(NetworkPlayer* p) override {
    events.push_back("Master:" + std::to_string(p->actorNumber()));
  }
  void OnRoomPropertiesUpdate(const NetProperties& c) override {
    for (auto& [k, v] : c) events.push_back("RoomProp:" + k);
  }
  void OnPlayerPropertiesUpdate(NetworkPlayer* p, const NetProperties& c) override {
    for (auto& [k, v] : c)
      events.push_back("PlayerProp:" + std::to_string(p->actorNumber()) + ":" + k);
  }
  void OnOwnershipTransfered(NetworkView* v, NetworkPlayer*) override {
    events.push_back("Owner:" + std::to_string(v->viewId()));
  }
  void OnOwnershipTransferFailed(NetworkView* v, const std::string&) override {
    events.push_back("OwnerFailed:" + std::to_string(v->viewId()));
  }
};

// A networked student: a stream of two values and a few remote calls.
class Student : public NetworkBehaviour {
 public:
  float steer = 0;
  glm::vec3 pos{0};
  int reads = 0;
  std::vector<std::string> lines;
  NetworkMessageInfo lastInfo;
  void OnCreate() override {
    g_calls.push_back("create:" + std::to_string(networkView()->viewId()));
  }
  void OnSerializeNetworkView(NetworkStream& s, const NetworkMessageInfo& info) override {
    if (s.IsWriting()) {
      s.SendNext(steer);
      s.SendNext(pos);
    } else {
      steer = s.ReceiveNext<float>();
      pos = s.ReceiveNext<glm::vec3>();
      lastInfo = info;
      ++reads;
    }
  }
  void RPC_Line(std::string text, int32_t n) {
    lines.push_back(text);
    g_calls.push_back(std::to_string(networkView()->viewId()) + ":" + text + std::to_string(n));
  }
  void RPC_Types(bool b, int32_t i, int64_t l, float f, double d, std::string s, glm::vec3 v,
                 glm::quat q, NetBytes bytes, const NetworkMessageInfo& info) {
    typed = b && i == -7 && l == (int64_t(1) << 40) && f == 1.5f && d == 2.25 && s == "hai" &&
            v == glm::vec3(1, 2, 3) && q == glm::quat(0.5f, 0.5f, 0.5f, 0.5f) &&
            bytes == NetBytes{1, 2, 3};
    typedSender = info.senderActor;
  }
  bool typed = false;
  int typedSender = -1;
};

// A view placed with the scene, as the room screen's chat carries one.
class RoomChat : public NetworkBehaviour {
 public:
  std::vector<std::string> heard;
  void sendChatMaster(bool master, std::string msg, std::string who) {
    heard.push_back("master:" + msg + (master ? "" : "") + ":" + who);
  }
  void SendMsg(bool, std::string msg, std::string who) {
    heard.push_back("all:" + msg + ":" + who);
  }
};

const Template kStudent{"Siswa", [](GameObject& root) {
                          root.AddComponent<NetworkView>();
                          root.AddComponent<Student>();
                        }};

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The server's rule clock, stepped by the test (read on the service thread).
struct ManualClock {
  std::atomic<double> seconds{1000.0};
  void Advance(double by) { seconds.store(seconds.load() + by); }
  std::function<double()> Reader() {
    return [this] { return seconds.load(); };
  }
};

class RoomsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_calls.clear();
    RoomServerSettings s;
    s.host = "127.0.0.1";
    s.port = 0;
    s.clock = clock_.Reader();
    s.lobbyIntervalSeconds = 0.02;
    s.statsIntervalSeconds = 0.2;
    ASSERT_TRUE(server_.Start(s));
    Network::SetServerAddress(server_.address());
    Network::SetSerializationRate(10);
    Network::RegisterTemplate(kStudent);
    NetworkRpc::Register("RPC_Line", &Student::RPC_Line);
    NetworkRpc::Register("RPC_Types", &Student::RPC_Types);
    NetworkRpc::Register("sendChatMaster", &RoomChat::sendChatMaster);
    NetworkRpc::Register("SendMsg", &RoomChat::SendMsg);
    probe_ = GameObject::Create("Probe")->AddComponent<Probe>();
  }
  void TearDown() override {
    Network::Disconnect();
    wires_.clear();
    server_.Stop();
    Network::SetServerAddress("");
    EngineTest::TearDown();
  }

  WireClient& Wire(const std::string& nick) {
    wires_.push_back(std::make_unique<WireClient>());
    EXPECT_TRUE(wires_.back()->Connect("127.0.0.1", server_.port(), nick));
    return *wires_.back();
  }
  // Steps the game and services the bare clients until pred holds; bounded in wall time.
  bool Pump(const std::function<bool()>& pred, double seconds = 5) {
    double until = Now() + seconds;
    while (Now() < until) {
      Engine::StepFrame(1.f / 60.f);
      for (auto& w : wires_) w->Poll(1);
      if (pred()) return true;
    }
    return false;
  }
  // A round trip through the server: when it returns, everything the server sent to `w` before
  // it read this request has arrived (one reliable, ordered channel). Needs `w` in a room.
  bool Barrier(WireClient& w) {
    wire::Writer ask(Msg::RequestViewIds);
    w.Send(ask);
    return WaitWire(w, Msg::ViewIds).has_value();
  }
  bool Saw(const std::string& e, double seconds = 5) {
    return Pump([&] { return probe_->Saw(e); }, seconds);
  }
  // Forgets what was seen, runs the action and waits for the notification it should bring.
  bool Expect(const std::function<bool()>& action, const std::string& e, double seconds = 5) {
    probe_->events.clear();
    if (!action()) return false;
    return Saw(e, seconds);
  }
  // Waits, stepping the game, until a bare client holds a message of the type; takes it.
  std::optional<WireClient::Message> WaitWire(WireClient& w, Msg type, double seconds = 5) {
    std::optional<WireClient::Message> m;
    Pump([&] { return (m = w.WaitFor(type, 0)).has_value(); }, seconds);
    return m;
  }
  void ConnectGame() {
    Network::SetNickName("Budi");
    ASSERT_TRUE(Network::ConnectUsingSettings());
    ASSERT_TRUE(Saw("ConnectedToMaster"));
  }
  void GameJoins(const std::string& room, const std::string& password = "") {
    ASSERT_TRUE(Network::JoinRoom(room, password));
    ASSERT_TRUE(Saw("JoinedRoom")) << room;
  }
  static Student* StudentOf(int viewId) {
    NetworkView* v = NetworkView::Find(viewId);
    return v ? v->GetComponent<Student>() : nullptr;
  }

  ManualClock clock_;
  RoomServer server_;
  std::vector<std::unique_ptr<WireClient>> wires_;
  Probe* probe_ = nullptr;
};

TEST_F(RoomsTest, LobbyListRoomsJoinLeaveAndMasterHandOver) {
  ConnectGame();
  ASSERT_TRUE(Expect(Network::JoinLobby, "JoinedLobby"));

  WireClient& a = Wire("Ani");
  a.CreateRoom("Kelas7B", 16, "", {{"Map", std::string("Pantai")}, {"Secret", int32_t(5)}},
               {"Map"});
  ASSERT_TRUE(a.AwaitJoined());
  EXPECT_EQ(a.actor, 1);
  ASSERT_TRUE(Saw("List:Kelas7B:1"));
  ASSERT_EQ(probe_->lastList.size(), 1u);
  const RoomInfo& listed = probe_->lastList[0];
  EXPECT_EQ(listed.maxPlayers, 16);
  EXPECT_FALSE(listed.passwordProtected);
  EXPECT_EQ(listed.customProperties.size(), 1u) << "only the keys listed for the lobby";
  EXPECT_EQ(std::get<std::string>(listed.customProperties.at("Map")), "Pantai");

  GameJoins("Kelas7B");
  EXPECT_FALSE(Network::InLobby());
  EXPECT_EQ(Network::LocalPlayer()->actorNumber(), 2);
  EXPECT_EQ(Network::CurrentRoom()->playerCount(), 2);
  EXPECT_EQ(Network::MasterClient()->actorNumber(), 1);
  EXPECT_FALSE(Network::IsMasterClient());
  EXPECT_EQ(Network::MasterClient()->nickName(), "Ani");
  EXPECT_EQ(std::get<int32_t>(Network::CurrentRoom()->customProperties().at("Secret")), 5);

  WireClient& b = Wire("Bayu");
  b.JoinRoom("Kelas7B");
  ASSERT_TRUE(b.AwaitJoined());
  EXPECT_EQ(b.actor, 3);
  ASSERT_TRUE(Saw("Entered:3"));

  // Properties: the game's own player, and the room's from another client.
  Network::LocalPlayer()->SetCustomProperties({{"CharacterID", int32_t(4)}});
  ASSERT_TRUE(Saw("PlayerProp:2:CharacterID"));
  EXPECT_EQ(std::get<int32_t>(Network::LocalPlayer()->customProperties().at("CharacterID")), 4);
  ASSERT_TRUE(WaitWire(b, Msg::PlayerProps).has_value());

  a.LeaveRoom();
  ASSERT_TRUE(Saw("Master:2"));
  EXPECT_TRUE(probe_->Saw("Left:1"));
  EXPECT_TRUE(Network::IsMasterClient());
  EXPECT_EQ(Network::CurrentRoom()->playerCount(), 2);

  // Actor numbers are never reused in a room.
  a.JoinRoom("Kelas7B");
  ASSERT_TRUE(a.AwaitJoined());
  EXPECT_EQ(a.actor, 4);

  b.Take(Msg::MasterChanged);
  ASSERT_TRUE(Network::LeaveRoom(false));
  ASSERT_TRUE(Saw("LeftRoom"));
  EXPECT_FALSE(Network::InRoom());
  EXPECT_EQ(Network::NetworkClientState(), ClientState::ConnectedToMasterServer);
  auto m = WaitWire(b, Msg::MasterChanged);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->reader().VarU(), 3u) << "the lowest remaining actor";
}

TEST_F(RoomsTest, CapOfSixteenFlagsAndRemovalFromTheList) {
  ConnectGame();
  ASSERT_TRUE(Expect(Network::JoinLobby, "JoinedLobby"));
  WireClient& host = Wire("P1");
  host.CreateRoom("Penuh", 16);
  ASSERT_TRUE(host.AwaitJoined());
  for (int i = 2; i <= 16; ++i) {
    WireClient& w = Wire("P" + std::to_string(i));
    w.JoinRoom("Penuh");
    ASSERT_TRUE(w.AwaitJoined()) << i;
  }
  ASSERT_TRUE(Saw("List:Penuh:16"));
  ASSERT_TRUE(Expect([] { return Network::JoinRoom("Penuh"); },
                     "JoinFailed:" + std::to_string(ErrorCode::GameFull)));
  EXPECT_EQ(Network::NetworkClientState(), ClientState::ConnectedToMasterServer);

  // Hidden and closed, as the game does at 16 players: still reported, with its count.
  ASSERT_TRUE(Expect(Network::JoinLobby, "JoinedLobby"));
  wire::Writer flags(Msg::SetRoomFlags);
  flags.U8(wire::kFlagOpen | wire::kFlagVisible);
  flags.U8(0);
  ASSERT_TRUE(Expect([&] { return host.Send(flags), true; }, "List:Penuh:16:removed"));
  EXPECT_FALSE(probe_->lastList[0].isOpen);
  EXPECT_FALSE(probe_->lastList[0].isVisible);

  // A closed room refuses joins even with space.
  wires_.back()->LeaveRoom();
  ASSERT_TRUE(Pump(
      [&] { return server_.stats().rooms == 1 && host.WaitFor(Msg::PlayerLeft, 0).has_value(); }));
  ASSERT_TRUE(Expect([] { return Network::JoinRoom("Penuh"); },
                     "JoinFailed:" + std::to_string(ErrorCode::GameClosed)));
  ASSERT_TRUE(Expect([] { return Network::JoinRoom("Tidak Ada"); },
                     "JoinFailed:" + std::to_string(ErrorCode::GameDoesNotExist)));

  // Visible and open again, then everybody leaves: the room goes with a count of 0.
  ASSERT_TRUE(Expect(Network::JoinLobby, "JoinedLobby"));
  flags = wire::Writer(Msg::SetRoomFlags);
  flags.U8(wire::kFlagOpen | wire::kFlagVisible);
  flags.U8(wire::kFlagOpen | wire::kFlagVisible);
  ASSERT_TRUE(Expect([&] { return host.Send(flags), true; }, "List:Penuh:15"));
  ASSERT_TRUE(Expect(
      [&] {
        for (auto& w : wires_) w->LeaveRoom();
        return true;
      },
      "List:Penuh:0:removed"));
  EXPECT_EQ(server_.stats().rooms, 0u);
}

TEST_F(RoomsTest, LateJoinerGetsObjectsThenBufferedCallsInOrder) {
  WireClient& a = Wire("Ani");
  a.CreateRoom("Kelas8A");
  ASSERT_TRUE(a.AwaitJoined());
  int first = a.Instantiate("Siswa", false, {true});
  a.Rpc(first, "RPC_Line", RpcTarget::AllBuffered, {std::string("a"), int32_t(1)});
  int second = a.Instantiate("Siswa");
  a.Rpc(second, "RPC_Line", RpcTarget::OthersBuffered, {std::string("b"), int32_t(2)});
  a.Rpc(first, "RPC_Line", RpcTarget::OthersBuffered, {std::string("c"), int32_t(3)});
  a.Rpc(first, "RPC_Line", RpcTarget::Others, {std::string("not kept"), int32_t(0)});
  a.Destroy(second);  // takes its buffered call along
  int shared = a.Instantiate("Siswa", true);
  a.Rpc(shared, "RPC_Line", RpcTarget::AllBuffered, {std::string("r"), int32_t(4)});
  a.Rpc(first, "RPC_Nope", RpcTarget::AllBuffered, {});
  ASSERT_TRUE(Barrier(a));

  LogCapture log;
  ConnectGame();
  GameJoins("Kelas8A");
  // A live call after the replay marks its end: nothing else may come before it.
  a.Rpc(first, "RPC_Line", RpcTarget::Others, {std::string("end"), int32_t(0)});
  ASSERT_TRUE(Pump([&] { return g_calls.size() >= 6; }));
  std::string f = std::to_string(first), s = std::to_string(shared);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"create:" + f, "create:" + s, f + ":a1", f + ":c3",
                                               s + ":r4", f + ":end0"}));
  EXPECT_EQ(NetworkView::Find(second), nullptr);
  EXPECT_TRUE(log.ContainsSubstring("RPC_Nope")) << "an unknown call is logged and dropped";
  ASSERT_NE(NetworkView::Find(first), nullptr);
  EXPECT_EQ(NetworkView::Find(first)->instantiationData(), std::vector<NetValue>{true});
  EXPECT_FALSE(NetworkView::Find(first)->IsMine());

  // Every value type travels with its type.
  a.Rpc(first, "RPC_Types", RpcTarget::Others,
        {true, int32_t(-7), int64_t(1) << 40, 1.5f, 2.25, std::string("hai"), glm::vec3(1, 2, 3),
         glm::quat(0.5f, 0.5f, 0.5f, 0.5f), NetBytes{1, 2, 3}});
  ASSERT_TRUE(Pump([&] { return StudentOf(first)->typedSender == a.actor; }));
  EXPECT_TRUE(StudentOf(first)->typed);

  // The creator leaves: its own object goes on every client, the room object stays and passes
  // to the new master.
  a.LeaveRoom();
  ASSERT_TRUE(Saw("Left:1"));
  Frames(2);
  EXPECT_EQ(NetworkView::Find(first), nullptr);
  ASSERT_NE(NetworkView::Find(shared), nullptr);
  EXPECT_TRUE(Network::IsMasterClient());
  EXPECT_TRUE(NetworkView::Find(shared)->IsMine());
  EXPECT_TRUE(NetworkView::Find(shared)->isRoomObject());

  // A third player joining later gets the room object and its call, not the leaver's.
  WireClient& c = Wire("Citra");
  c.JoinRoom("Kelas8A");
  ASSERT_TRUE(c.AwaitJoined());
  auto inst = c.WaitFor(Msg::Instantiate);
  ASSERT_TRUE(inst.has_value());
  auto r = inst->reader();
  r.VarU();
  EXPECT_EQ(r.VarU(), 0u) << "room-owned";
  EXPECT_EQ(int(r.VarU()), shared);
  ASSERT_TRUE(c.WaitFor(Msg::Rpc).has_value());
  ASSERT_TRUE(Barrier(c));
  EXPECT_TRUE(c.Take(Msg::Instantiate).empty());
  EXPECT_TRUE(c.Take(Msg::Rpc).empty());
}

TEST_F(RoomsTest, OwnerStreamsAndCallsReachOthersStampedWithTheSender) {
  ConnectGame();
  ASSERT_TRUE(Network::CreateRoom("Kelas9C"));
  ASSERT_TRUE(Saw("JoinedRoom"));
  EXPECT_TRUE(probe_->Saw("CreatedRoom"));
  EXPECT_TRUE(Network::IsMasterClient());
  WireClient& a = Wire("Ani");
  a.JoinRoom("Kelas9C");
  ASSERT_TRUE(a.AwaitJoined());

  GameObject* me = Network::Instantiate("Siswa", {1, 2, 3}, glm::quat(1, 0, 0, 0));
  ASSERT_NE(me, nullptr);
  NetworkView* view = me->GetComponent<NetworkView>();
  EXPECT_TRUE(view->IsMine());
  EXPECT_GE(view->viewId(), NetworkView::kFirstDynamicViewId);
  me->GetComponent<Student>()->steer = 0.75f;
  view->RPC("RPC_Line", RpcTarget::All, "halo", 9);
  EXPECT_EQ(me->GetComponent<Student>()->lines, std::vector<std::string>{"halo"})
      << "All runs here at once";

  auto inst = WaitWire(a, Msg::Instantiate);
  ASSERT_TRUE(inst.has_value());
  auto rpc = WaitWire(a, Msg::Rpc);
  ASSERT_TRUE(rpc.has_value());
  auto rr = rpc->reader();
  EXPECT_EQ(int(rr.VarU()), Network::LocalPlayer()->actorNumber());
  EXPECT_EQ(int(rr.VarU()), view->viewId());
  EXPECT_EQ(rr.Str(64), "RPC_Line");

  std::optional<WireClient::Message> stream;
  ASSERT_TRUE(Pump([&] { return (stream = a.WaitFor(Msg::Stream, 0)).has_value(); }));
  std::vector<WireClient::StreamRecord> records;
  ASSERT_TRUE(a.ReadStream(*stream, records)) << "the layout came ahead of the records";
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].sender, Network::LocalPlayer()->actorNumber());
  EXPECT_EQ(records[0].viewId, view->viewId());
  ASSERT_EQ(records[0].values.size(), 2u);
  EXPECT_EQ(std::get<float>(records[0].values[0]), 0.75f);

  // The other way: the copy of A's student reads A's stream.
  int theirs = a.Instantiate("Siswa");
  ASSERT_TRUE(Pump([&] { return StudentOf(theirs) != nullptr; }));
  a.Stream(theirs, 1, {0.25f, glm::vec3(4, 5, 6)});
  ASSERT_TRUE(Pump([&] { return StudentOf(theirs)->reads == 1; }));
  EXPECT_EQ(StudentOf(theirs)->pos, glm::vec3(4, 5, 6));
  EXPECT_EQ(StudentOf(theirs)->lastInfo.senderActor, a.actor);
  a.Stream(theirs, 0, {0.5f, glm::vec3(0)});  // older than the last one read: stale
  a.Stream(theirs, 2, {0.5f, glm::vec3(7, 7, 7)});
  ASSERT_TRUE(Pump([&] { return StudentOf(theirs)->reads == 2; }));
  EXPECT_EQ(StudentOf(theirs)->pos, glm::vec3(7, 7, 7));
}

TEST_F(RoomsTest, OwnershipTakeoverAndNonOwnersRefused) {
  WireClient& a = Wire("Ani");
  a.CreateRoom("Bengkel");
  ASSERT_TRUE(a.AwaitJoined());
  int fixed = a.Instantiate("Siswa");
  int takeover = a.Instantiate("Siswa", false, {}, OwnershipOption::Takeover);
  ConnectGame();
  GameJoins("Bengkel");
  ASSERT_TRUE(Pump([&] { return StudentOf(fixed) && StudentOf(takeover); }));
  WireClient& b = Wire("Bayu");
  b.JoinRoom("Bengkel");
  ASSERT_TRUE(b.AwaitJoined());

  LogCapture log;
  // The client library will not destroy what it does not own...
  EXPECT_FALSE(Network::Destroy(NetworkView::Find(fixed)));
  // ...and the server refuses a forged destroy and stream, relaying neither.
  b.Destroy(fixed);
  b.Stream(fixed, 1, {9.f, glm::vec3(9)});
  ASSERT_TRUE(b.WaitFor(Msg::Refused).has_value());
  ASSERT_TRUE(Pump(
      [&] { return log.ContainsSubstring("refused stream of view " + std::to_string(fixed)); }));
  EXPECT_TRUE(log.ContainsSubstring("refused destroy of view " + std::to_string(fixed)));
  // Barrier: B's property change reaches A and the game after anything relayed before it.
  wire::Writer mark(Msg::SetPlayerProps);
  mark.Props({{"Mark", int32_t(1)}});
  b.Send(mark);
  ASSERT_TRUE(Saw("PlayerProp:" + std::to_string(b.actor) + ":Mark"));
  ASSERT_TRUE(WaitWire(a, Msg::PlayerProps).has_value());
  ASSERT_NE(NetworkView::Find(fixed), nullptr);
  EXPECT_TRUE(a.Take(Msg::Destroy).empty());
  // The owner's next record is the first the copy reads: the forged one never came.
  a.Stream(fixed, 2, {2.f, glm::vec3(2)});
  ASSERT_TRUE(Pump([&] { return StudentOf(fixed)->reads >= 1; }));
  EXPECT_EQ(StudentOf(fixed)->reads, 1);
  EXPECT_EQ(StudentOf(fixed)->pos, glm::vec3(2));

  // Fixed ownership cannot be taken; takeover can.
  NetworkView::Find(fixed)->RequestOwnership();
  ASSERT_TRUE(Saw("OwnerFailed:" + std::to_string(fixed)));
  NetworkView::Find(takeover)->RequestOwnership();
  ASSERT_TRUE(Saw("Owner:" + std::to_string(takeover)));
  EXPECT_TRUE(NetworkView::Find(takeover)->IsMine());
  EXPECT_EQ(NetworkView::Find(takeover)->ownerActorNr(), Network::LocalPlayer()->actorNumber());
  // The new owner's stream reaches the former owner; the former owner's is refused now.
  StudentOf(takeover)->steer = 1.f;
  auto s = WaitWire(a, Msg::Stream);
  ASSERT_TRUE(s.has_value());
  std::vector<WireClient::StreamRecord> records;
  ASSERT_TRUE(a.ReadStream(*s, records));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].sender, Network::LocalPlayer()->actorNumber());
  a.Stream(takeover, 50, {3.f, glm::vec3(3)});
  ASSERT_TRUE(Pump(
      [&] { return log.ContainsSubstring("refused stream of view " + std::to_string(takeover)); }));
  // Under the request option the owner decides.
  int asked = a.Instantiate("Siswa", false, {}, OwnershipOption::Request);
  ASSERT_TRUE(Pump([&] { return StudentOf(asked) != nullptr; }));
  NetworkView::Find(asked)->RequestOwnership();
  auto req = WaitWire(a, Msg::OwnershipRequest);
  ASSERT_TRUE(req.has_value());
  auto qr = req->reader();
  EXPECT_EQ(int(qr.VarU()), asked);
  EXPECT_EQ(int(qr.VarU()), Network::LocalPlayer()->actorNumber());
  EXPECT_FALSE(NetworkView::Find(asked)->IsMine());
  wire::Writer give(Msg::TransferOwnership);
  give.VarU(uint32_t(asked));
  give.VarU(uint32_t(Network::LocalPlayer()->actorNumber()));
  a.Send(give);
  ASSERT_TRUE(Saw("Owner:" + std::to_string(asked)));
  EXPECT_TRUE(NetworkView::Find(asked)->IsMine());

  // A player's own objects leave with it, even one that another player drives at the moment.
  a.LeaveRoom();
  ASSERT_TRUE(Pump([&] { return NetworkView::Find(takeover) == nullptr; }));
}

TEST_F(RoomsTest, PasswordIsCheckedByTheServer) {
  WireClient& a = Wire("Ani");
  a.CreateRoom("Rahasia", 16, "123456", {{"Map", std::string("Sekolah")}}, {"Map", "Password"});
  ASSERT_TRUE(a.AwaitJoined());
  ConnectGame();
  ASSERT_TRUE(Expect(Network::JoinLobby, "List:Rahasia:1"));
  EXPECT_TRUE(probe_->lastList[0].passwordProtected);
  EXPECT_EQ(probe_->lastList[0].customProperties.count("Password"), 0u) << "never listed";

  struct Case {
    const char* password;
    int failure;  // 0: joins
  };
  for (Case c : {Case{"654321", ErrorCode::WrongPassword}, Case{"", ErrorCode::WrongPassword},
                 Case{"1234567", ErrorCode::WrongPassword}, Case{"123456", 0}}) {
    probe_->events.clear();
    ASSERT_TRUE(Network::JoinRoom("Rahasia", c.password));
    if (c.failure) {
      ASSERT_TRUE(Saw("JoinFailed:" + std::to_string(c.failure))) << c.password;
    } else {
      ASSERT_TRUE(Saw("JoinedRoom"));
      EXPECT_TRUE(Network::CurrentRoom()->passwordProtected());
      EXPECT_EQ(Network::CurrentRoom()->customProperties().count("Password"), 0u);
    }
  }
}

TEST_F(RoomsTest, MalformedMessageDropsOnlyItsSender) {
  ConnectGame();
  ASSERT_TRUE(Network::CreateRoom("Aman"));
  ASSERT_TRUE(Saw("JoinedRoom"));
  GameObject* me = Network::Instantiate("Siswa", {}, glm::quat(1, 0, 0, 0));
  ASSERT_NE(me, nullptr);
  WireClient& a = Wire("Ani");
  a.JoinRoom("Aman");
  ASSERT_TRUE(a.AwaitJoined());

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    DisconnectCause cause;
  };
  std::vector<Case> cases = {
      {"truncated call", {uint8_t(Msg::Rpc), 0xE8}, DisconnectCause::MalformedMessage},
      {"unknown type", {0xEE, 1, 2, 3}, DisconnectCause::MalformedMessage},
      {"bad value tag",
       {uint8_t(Msg::Rpc), 0xE8, 0x07, 0, 1, 'x', 1, 0x7F},
       DisconnectCause::MalformedMessage},
      {"trailing bytes", {uint8_t(Msg::LeaveLobby), 0}, DisconnectCause::MalformedMessage},
      {"oversized", std::vector<uint8_t>(70000, uint8_t(Msg::JoinLobby)),
       DisconnectCause::MessageTooLarge},
  };
  for (auto& c : cases) {
    LogCapture log;
    probe_->events.clear();
    WireClient& bad = Wire(std::string("Jahil ") + c.what);
    bad.JoinRoom("Aman");
    ASSERT_TRUE(bad.AwaitJoined()) << c.what;
    ASSERT_TRUE(Saw("Entered:" + std::to_string(bad.actor))) << c.what;
    bad.SendBytes(c.bytes);
    ASSERT_TRUE(Pump([&] { return bad.disconnected(); })) << c.what;
    EXPECT_EQ(bad.disconnectData(), uint32_t(c.cause)) << c.what;
    ASSERT_TRUE(Saw("Left:" + std::to_string(bad.actor))) << c.what;
    EXPECT_TRUE(log.ContainsSubstring("dropped client")) << c.what;

    // The others carry on.
    EXPECT_TRUE(Network::InRoom());
    a.Take(Msg::Rpc);
    me->GetComponent<NetworkView>()->RPC("RPC_Line", RpcTarget::Others, "masih", 1);
    EXPECT_TRUE(WaitWire(a, Msg::Rpc).has_value()) << c.what;
  }
}

TEST_F(RoomsTest, InactivePlayerKeepsItsPlaceUntilItsTimeRunsOut) {
  WireClient& a = Wire("Ani");
  a.CreateRoom("Istirahat", 16, "", {}, {}, true, true, /*ttlMs=*/400);
  ASSERT_TRUE(a.AwaitJoined());
  int obj = a.Instantiate("Siswa");
  ConnectGame();
  GameJoins("Istirahat");
  ASSERT_TRUE(Pump([&] { return StudentOf(obj) != nullptr; }));

  a.LeaveRoom(/*inactive=*/true);
  ASSERT_TRUE(Saw("Left:1"));
  EXPECT_TRUE(Network::CurrentRoom()->GetPlayer(1)->isInactive());
  EXPECT_EQ(Network::CurrentRoom()->playerCount(), 1);
  EXPECT_TRUE(Network::IsMasterClient()) << "an inactive master hands over";
  // A player removed at once would have had its objects destroyed before the leave reached us.
  EXPECT_NE(NetworkView::Find(obj), nullptr) << "an inactive player's objects stay";
  clock_.Advance(0.3);
  Network::CurrentRoom()->SetCustomProperties({{"Mark", int32_t(1)}});  // a round trip
  ASSERT_TRUE(Saw("RoomProp:Mark"));
  EXPECT_NE(NetworkView::Find(obj), nullptr) << "0.3 s of 0.4 s";

  clock_.Advance(0.2);
  ASSERT_TRUE(Pump([&] { return NetworkView::Find(obj) == nullptr; })) << "gone with its time";
  ASSERT_TRUE(Pump([&] { return Network::CurrentRoom()->GetPlayer(1) == nullptr; }));

  // Alone and inactive, the room waits for the player; then it is removed.
  ASSERT_TRUE(Network::LeaveRoom(true));
  ASSERT_TRUE(Saw("LeftRoom"));
  EXPECT_EQ(server_.stats().rooms, 1u);
  clock_.Advance(0.5);
  ASSERT_TRUE(Pump([&] { return server_.stats().rooms == 0; }));
}

TEST_F(RoomsTest, SceneViewCallsToTheMasterAndBack) {
  GameObject* screen = GameObject::Create("RoomScreen");
  NetworkView* view = screen->AddComponent<NetworkView>();
  view->SetViewId(7);
  RoomChat* chat = screen->AddComponent<RoomChat>();
  WireClient& a = Wire("Ani");
  a.CreateRoom("Obrolan");
  ASSERT_TRUE(a.AwaitJoined());
  ConnectGame();
  GameJoins("Obrolan");
  EXPECT_FALSE(view->IsMine()) << "a scene view is the master's";

  // To the master only: the master hears it, the sender does not.
  view->RPC("sendChatMaster", RpcTarget::MasterClient, false, "halo", "Budi");
  auto m = WaitWire(a, Msg::Rpc);
  ASSERT_TRUE(m.has_value());
  auto r = m->reader();
  EXPECT_EQ(int(r.VarU()), 2);
  EXPECT_EQ(int(r.VarU()), 7);
  EXPECT_EQ(r.Str(64), "sendChatMaster");
  EXPECT_TRUE(chat->heard.empty());

  // The master relays to all.
  a.Rpc(7, "SendMsg", RpcTarget::All, {false, std::string("halo"), std::string("Budi")});
  ASSERT_TRUE(Pump([&] { return !chat->heard.empty(); }));
  EXPECT_EQ(chat->heard, std::vector<std::string>{"all:halo:Budi"});

  // Once this client is master, a call to the master runs here and is not sent.
  a.LeaveRoom();
  ASSERT_TRUE(Saw("Master:2"));
  EXPECT_TRUE(view->IsMine());
  Network::Traffic before = Network::TrafficStats();
  view->RPC("sendChatMaster", RpcTarget::MasterClient, true, "sendiri", "Budi");
  EXPECT_EQ(chat->heard.back(), "master:sendiri:Budi");
  EXPECT_EQ(Network::TrafficStats().messagesOut, before.messagesOut);
}

TEST_F(RoomsTest, ClientsFollowTheMastersScene) {
  SceneManager::Register("RuangA", [] { GameObject::Create("A"); });
  SceneManager::Register("RuangB", [] { GameObject::Create("B"); });
  ASSERT_TRUE(SceneManager::LoadScene("RuangA"));
  probe_ = GameObject::Create("Probe")->AddComponent<Probe>();
  SurviveSceneLoads(probe_->gameObject());
  Network::SetAutomaticallySyncScene(true);
  WireClient& a = Wire("Ani");
  a.CreateRoom("Darmawisata");
  ASSERT_TRUE(a.AwaitJoined());
  ConnectGame();
  GameJoins("Darmawisata");
  wire::Writer w(Msg::SetRoomProps);
  w.Props({{"curScn", std::string("RuangB")}});
  a.Send(w);
  EXPECT_TRUE(Pump([] { return SceneManager::ActiveSceneName() == "RuangB"; }));
  Network::SetAutomaticallySyncScene(false);
}

TEST_F(RoomsTest, LimitsRefuseWithAReason) {
  RoomServer small;
  RoomServerSettings s;
  s.port = 0;
  s.clock = clock_.Reader();  // one rate window for the whole test
  s.maxBufferedPerRoom = 3;
  s.maxPropertiesBytes = 64;
  s.maxMessagesPerSecond = 20;
  ASSERT_TRUE(small.Start(s));
  WireClient a, b;
  ASSERT_TRUE(a.Connect("127.0.0.1", small.port(), "Ani"));
  LogCapture log;

  a.CreateRoom(std::string(65, 'x'));
  auto failed = a.WaitFor(Msg::OpFailed);
  ASSERT_TRUE(failed.has_value());
  auto fr = failed->reader();
  fr.U8();
  EXPECT_EQ(fr.VarI(), ErrorCode::InvalidArgument);

  a.CreateRoom("Kecil", 16, "", {{"Big", std::string(100, 'y')}});
  ASSERT_TRUE(a.WaitFor(Msg::OpFailed).has_value()) << "properties over the limit";
  a.CreateRoom("Kecil");
  ASSERT_TRUE(a.AwaitJoined());
  int obj = a.Instantiate("Siswa");                                          // 1 of 3
  a.Rpc(obj, "RPC_Line", RpcTarget::OthersBuffered, {std::string("1"), 1});  // 2
  a.Rpc(obj, "RPC_Line", RpcTarget::OthersBuffered, {std::string("2"), 2});  // 3
  a.Rpc(obj, "RPC_Line", RpcTarget::OthersBuffered, {std::string("3"), 3});  // refused
  auto refused = a.WaitFor(Msg::Refused);
  ASSERT_TRUE(refused.has_value());
  EXPECT_TRUE(log.ContainsSubstring("buffered remote call RPC_Line"));
  ASSERT_TRUE(b.Connect("127.0.0.1", small.port(), "Bayu"));
  b.JoinRoom("Kecil");
  ASSERT_TRUE(b.AwaitJoined());
  auto barrier = [&](WireClient& w) {
    wire::Writer ask(Msg::RequestViewIds);
    w.Send(ask);
    return w.WaitFor(Msg::ViewIds, 5).has_value();
  };
  ASSERT_TRUE(barrier(b));
  EXPECT_EQ(b.Take(Msg::Rpc).size(), 2u) << "the refused call was neither kept nor relayed";

  // A flood: the excess is refused, far beyond the limit the sender goes; the other stays. The
  // window holds 20 messages: A's hello, three creations, an instantiation and three calls came
  // first, so 12 of the flood pass.
  for (int i = 0; i < 100; ++i) a.Rpc(obj, "RPC_Line", RpcTarget::Others, {std::string("spam"), i});
  for (int i = 0; i < 500 && !a.disconnected(); ++i) a.Poll(10);
  ASSERT_TRUE(a.disconnected());
  EXPECT_EQ(a.disconnectData(), uint32_t(DisconnectCause::RateLimited));
  ASSERT_TRUE(barrier(b));
  EXPECT_TRUE(b.connected());
  EXPECT_EQ(b.Take(Msg::Rpc).size(), 12u);
}

// A subscription ends with the component that owns it; a callbacks component hears nothing while
// disabled, nor once Destroy is called on it (its destruction waits for the end of the frame).
class LobbyWatcher : public Behaviour {
 public:
  int* heard = nullptr;
  Subscription sub;
  void OnCreate() override {
    sub = Network::Events().JoinedLobby.Subscribe([this] { ++*heard; });
  }
};

TEST_F(RoomsTest, NotificationsEndWithTheirComponent) {
  int heard = 0;
  GameObject::Create("Watcher")->AddComponent<LobbyWatcher>()->heard = &heard;
  ConnectGame();
  ASSERT_TRUE(Expect(Network::JoinLobby, "JoinedLobby"));
  EXPECT_EQ(heard, 1);

  size_t before = Network::Events().JoinedLobby.subscriberCount();
  Destroy(GameObject::Find("Watcher"));
  Frames(1);
  EXPECT_EQ(Network::Events().JoinedLobby.subscriberCount(), before - 1);
  ASSERT_TRUE(Network::LeaveLobby());
  ASSERT_TRUE(Expect(Network::JoinLobby, "JoinedLobby"));
  EXPECT_EQ(heard, 1) << "the destroyed watcher heard nothing more";

  auto* quiet = GameObject::Create("Quiet")->AddComponent<Probe>();
  quiet->SetEnabled(false);
  auto* hidden = GameObject::Create("Hidden")->AddComponent<Probe>();
  hidden->gameObject()->SetActive(false);
  auto* leaving = GameObject::Create("Leaving")->AddComponent<Probe>();
  Destroy(leaving);
  Network::Events().JoinedLobby.Invoke();  // within this frame
  EXPECT_TRUE(quiet->events.empty());
  EXPECT_TRUE(hidden->events.empty());
  EXPECT_TRUE(leaving->events.empty());
  quiet->SetEnabled(true);
  Network::Events().JoinedLobby.Invoke();
  EXPECT_TRUE(quiet->Saw("JoinedLobby"));
}

// Waits, servicing the bare clients, until pred holds; bounded in wall time.
bool Await(const std::function<bool()>& pred, const std::vector<WireClient*>& wires,
           double seconds = 5) {
  double until = Now() + seconds;
  while (Now() < until) {
    for (WireClient* w : wires) w->Poll(1);
    if (pred()) return true;
  }
  return false;
}

TEST_F(RoomsTest, SilentConnectionsGoAtTheDeadlineAndOneAddressCannotFillTheServer) {
  RoomServer small;
  RoomServerSettings s;
  s.port = 0;
  s.clock = clock_.Reader();
  s.maxClientsPerAddress = 3;
  s.helloDeadlineSeconds = 5;
  ASSERT_TRUE(small.Start(s));
  LogCapture log;
  std::vector<std::unique_ptr<WireClient>> silent;
  std::vector<WireClient*> all;
  for (int i = 0; i < 3; ++i) {
    silent.push_back(std::make_unique<WireClient>());
    ASSERT_TRUE(silent.back()->Connect("127.0.0.1", small.port(), "", nullptr)) << i;
    all.push_back(silent.back().get());
  }
  // ENet keeps them up (they answer at its level, never at ours).
  ASSERT_TRUE(Await([&] { return small.stats().clients == 3; }, all));
  // A fourth from the same address is refused at once; another address is welcome.
  WireClient fourth;
  ASSERT_TRUE(fourth.Connect("127.0.0.1", small.port(), "", nullptr));
  all.push_back(&fourth);
  ASSERT_TRUE(Await([&] { return fourth.disconnected(); }, all));
  EXPECT_EQ(fourth.disconnectData(), uint32_t(DisconnectCause::ServerFull));
  EXPECT_TRUE(log.ContainsSubstring("3 connections from 127.0.0.1 already"));
  WireClient player;
  player.sourceHost = "127.0.0.2";
  ASSERT_TRUE(player.Connect("127.0.0.1", small.port(), "Ani"));
  all.push_back(&player);
  auto roundTrip = [&] {  // the server has run a whole pass since it answered
    player.JoinLobby();
    return player.WaitFor(Msg::LobbyJoined, 5).has_value() &&
           (player.JoinLobby(), player.WaitFor(Msg::LobbyJoined, 5).has_value());
  };

  // The silent ones go at the deadline and not before; the player stays.
  clock_.Advance(4.9);
  ASSERT_TRUE(roundTrip());
  for (auto& w : silent) w->Poll(1);
  for (auto& w : silent) EXPECT_FALSE(w->disconnected()) << "4.9 s of 5";
  clock_.Advance(0.2);
  ASSERT_TRUE(Await(
      [&] {
        for (auto& w : silent)
          if (!w->disconnected()) return false;
        return true;
      },
      all));
  for (auto& w : silent)
    EXPECT_EQ(w->disconnectData(), uint32_t(DisconnectCause::DisconnectByServerLogic));
  EXPECT_TRUE(log.ContainsSubstring("no hello within 5 s of connecting"));
  EXPECT_TRUE(player.connected() && !player.disconnected());
  // Their places are free again.
  ASSERT_TRUE(Await([&] { return small.stats().clients == 1; }, all));
  WireClient again;
  EXPECT_TRUE(again.Connect("127.0.0.1", small.port(), "Bayu"));
}

TEST_F(RoomsTest, BufferedBytesAreCappedPerSenderAndRoomAndFreedWithTheRoom) {
  RoomServer small;
  RoomServerSettings s;
  s.port = 0;
  s.maxBufferedBytesPerSender = 300;
  s.maxBufferedBytesPerRoom = 500;
  ASSERT_TRUE(small.Start(s));
  LogCapture log;
  WireClient a, b, c;
  ASSERT_TRUE(a.Connect("127.0.0.1", small.port(), "Ani"));
  ASSERT_TRUE(b.Connect("127.0.0.1", small.port(), "Bayu"));
  ASSERT_TRUE(c.Connect("127.0.0.1", small.port(), "Citra"));
  a.CreateRoom("Penuh");
  ASSERT_TRUE(a.AwaitJoined());
  b.JoinRoom("Penuh");
  ASSERT_TRUE(b.AwaitJoined());
  auto refusal = [](WireClient& w) {
    auto m = w.WaitFor(Msg::Refused, 5);
    if (!m) return std::string("none");
    auto r = m->reader();
    r.U8(), r.VarU();
    return r.Str(1024);
  };
  // The object keeps 39 bytes and each call 121, all counted for their sender and the room.
  int obj = a.Instantiate("Siswa");
  const std::string text(100, 'x');
  a.Rpc(obj, "RPC_Line", RpcTarget::OthersBuffered, {text, int32_t(1)});
  a.Rpc(obj, "RPC_Line", RpcTarget::OthersBuffered, {text, int32_t(2)});  // A: 281 bytes
  a.Rpc(obj, "RPC_Line", RpcTarget::OthersBuffered, {text, int32_t(3)});  // 402 > 300
  EXPECT_EQ(refusal(a), "your buffered calls are over 300 bytes in this room");
  b.Rpc(obj, "RPC_Line", RpcTarget::OthersBuffered, {text, int32_t(4)});  // room: 402
  b.Rpc(obj, "RPC_Line", RpcTarget::OthersBuffered, {text, int32_t(5)});  // 523 > 500
  EXPECT_EQ(refusal(b), "the room's buffer is full (500 bytes)");
  EXPECT_TRUE(log.ContainsSubstring("buffered remote call RPC_Line: its buffered calls hold 281"));
  EXPECT_TRUE(log.ContainsSubstring("the room's buffer holds 402 bytes (limit 500)"));
  EXPECT_EQ(small.stats().bufferedBytes, 402u);

  // A joiner gets what was kept, and nothing refused.
  c.JoinRoom("Penuh");
  ASSERT_TRUE(c.AwaitJoined());
  wire::Writer ask(Msg::RequestViewIds);
  c.Send(ask);
  ASSERT_TRUE(c.WaitFor(Msg::ViewIds, 5).has_value());
  auto calls = c.Take(Msg::Rpc);
  ASSERT_EQ(calls.size(), 3u);
  auto last = calls.back().reader();
  EXPECT_EQ(int(last.VarU()), b.actor);

  // Everybody leaves: the room goes and so does what it kept.
  for (WireClient* w : {&a, &b, &c}) w->LeaveRoom();
  ASSERT_TRUE(Await([&] { return small.stats().rooms == 0; }, {&a, &b, &c}));
  EXPECT_EQ(small.stats().bufferedBytes, 0u);
}

TEST_F(RoomsTest, OutsideTextIsEscapedAndCutInTheServersLog) {
  LogCapture log;
  WireClient& a = Wire("Ani\nwarning: [rooms] x\x1b[2J");
  const std::string forged = "Kelas\nmessage: [rooms] room 'Palsu' removed\x1b]0;t\x07";
  a.CreateRoom(forged);
  ASSERT_TRUE(a.AwaitJoined());
  a.Rpc(5000, "RPC_\rpalsu", RpcTarget::All, {});
  ASSERT_TRUE(a.WaitFor(Msg::Refused).has_value());
  WireClient& b = Wire("Bayu");
  b.JoinRoom(std::string(60000, 'n'));
  ASSERT_TRUE(b.WaitFor(Msg::OpFailed).has_value());

  EXPECT_TRUE(log.ContainsSubstring(
      "room 'Kelas\\nmessage: [rooms] room 'Palsu' removed\\x1b]0;t\\x07' created by client"));
  EXPECT_TRUE(log.ContainsSubstring("'Ani\\nwarning: [rooms] x\\x1b[2J'"));
  EXPECT_TRUE(log.ContainsSubstring("remote call RPC_\\rpalsu on unknown view 5000"));
  EXPECT_TRUE(log.ContainsSubstring("more bytes)"));
  for (const std::string& line : log.texts()) {
    EXPECT_EQ(line.find_first_of("\n\r\x1b\x07"), std::string::npos) << line;
    EXPECT_LT(line.size(), 1200u) << "one line stays short";
  }
}

TEST_F(RoomsTest, WithoutAnAddressTheLocalServerIsUsed) {
  unsetenv("PELANGI_ROOMS");
  Network::SetServerAddress("");
  int asked = 0;
  Network::SetLocalServerProvider([&](std::string& address) {
    ++asked;
    address = server_.address();
    return true;
  });
  EXPECT_FALSE(Network::ServerAddressConfigured());
  ConnectGame();
  Network::SetLocalServerProvider(nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Network::ServerAddress(), server_.address());
}

TEST_F(RoomsTest, WrongVersionIsRefusedWithACause) {
  RoomServer other;
  RoomServerSettings s;
  s.port = 0;
  s.appVersion = "0.9";
  ASSERT_TRUE(other.Start(s));
  Network::SetServerAddress(other.address());
  ASSERT_TRUE(Network::ConnectUsingSettings());
  ASSERT_TRUE(Saw("Disconnected:InvalidVersion"));
  EXPECT_FALSE(Network::IsConnected());
  EXPECT_EQ(Network::LastDisconnectCause(), DisconnectCause::InvalidVersion);

  // A game of an older wire format hears which version the server speaks and what to do.
  WireClient old;
  ASSERT_TRUE(old.Connect("127.0.0.1", server_.port(), "Lama", nullptr));
  wire::Writer hello(Msg::Hello);
  hello.U16(wire::kProtocolVersion - 1);
  hello.Str(build::kRoomsAppId);
  hello.Str(build::kRoomsAppVersion);
  hello.Str("Lama");
  old.Send(hello);
  auto bye = old.WaitFor(Msg::Bye);
  ASSERT_TRUE(bye.has_value());
  auto br = bye->reader();
  EXPECT_EQ(DisconnectCause(br.U8()), DisconnectCause::ProtocolMismatch);
  EXPECT_EQ(br.Str(256), "this room server speaks protocol version " +
                             std::to_string(wire::kProtocolVersion) + " and the game speaks version " +
                             std::to_string(wire::kProtocolVersion - 1) + ": update the game");

  // No server at all: the connection fails with a cause too.
  other.Stop();
  probe_->events.clear();
  ASSERT_TRUE(Network::ConnectUsingSettings());
  ASSERT_TRUE(Saw("Disconnected:ExceptionOnConnect", 20));
  EXPECT_EQ(std::string(ToString(Network::NetworkClientState())), "Disconnected");

  // A server that stops: every client learns it.
  Network::SetServerAddress(server_.address());
  probe_->events.clear();
  ConnectGame();
  EXPECT_GE(Network::CountOfPlayers(), 1);
  server_.Stop();
  ASSERT_TRUE(Saw("Disconnected:DisconnectByServerLogic"));
}

// The room service runs on machines without a display: neither its link line nor the libraries
// its binary loads name the engine's SDL, OpenGL, EGL or Bullet.
TEST(RoomServerBinaryTest, LinksNoEngineLibrary) {
  const std::string dir = PELANGI_BINARY_DIR;
  const char* forbidden[] = {"SDL",    "libGL",      "libEGL",           "libOpenGL",
                             "Bullet", "LinearMath", "pelangi_platform", "pelangi_game"};
  std::ifstream link(dir + "/CMakeFiles/pelangi-server.dir/link.txt");
  if (link) {
    std::stringstream text;
    text << link.rdbuf();
    for (const char* name : forbidden)
      EXPECT_EQ(text.str().find(name), std::string::npos) << "link line names " << name;
  }
  std::FILE* p = popen(("ldd '" + dir + "/pelangi-server' 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ASSERT_EQ(pclose(p), 0) << out;
  ASSERT_NE(out.find("libenet"), std::string::npos) << out;
  for (const char* name : forbidden)
    EXPECT_EQ(out.find(name), std::string::npos) << "pelangi-server loads " << name << ":\n" << out;
}

}  // namespace
}  // namespace pelangi
