// The fixture of the room-service suites: a real server on 127.0.0.1 (any free port) with its
// rule clock stepped by hand, the game's client library stepped through Engine::StepFrame, bare
// protocol clients as the other players, and a probe that records every notification. Nothing
// built on it asserts after a fixed wait: a test waits (with a generous bound) for the message or
// notification that proves its point, and uses a round trip as a barrier before a check that
// something did not arrive.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "protocol/wire_client.h"
#include "server/rooms/room_server.h"
#include "tests/support/fixture.h"

namespace pelangi::testing {

using rooms::RoomServer;
using rooms::RoomServerSettings;
using wire::Msg;
using wire::WireClient;

inline std::vector<std::string> g_calls;  // "<viewId>:<text>" per handled call, "create:<viewId>" per copy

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

inline const Template kStudent{"Siswa", [](GameObject& root) {
                          root.AddComponent<NetworkView>();
                          root.AddComponent<Student>();
                        }};

inline double Now() {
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

// A real room server on 127.0.0.1 (any free port, guests let in) that the game is pointed at,
// with bare protocol clients made by Wire() and serviced, with the game, by Pump().
class LiveRoomTest : public EngineTest {
 protected:
  // Starts the server on the suite's settings; false (with the failure recorded) if it will not.
  bool StartRoomServer(RoomServerSettings s) {
    s.allowGuests = true;  // bare test clients carry no connect token
    s.host = "127.0.0.1";
    s.port = 0;
    if (!server_.Start(s)) {
      ADD_FAILURE() << "the room server did not start";
      return false;
    }
    Network::SetServerAddress(server_.address());
    return true;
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
  // Steps the game and services the bare clients until pred holds; bounded in wall time (by
  // pumpSeconds_ unless the caller gives a bound).
  bool Pump(const std::function<bool()>& pred, double seconds = 0) {
    const double until = Now() + (seconds > 0 ? seconds : pumpSeconds_);
    while (Now() < until) {
      Engine::StepFrame(1.f / 60.f);
      for (auto& w : wires_) w->Poll(1);
      if (pred()) return true;
    }
    return false;
  }

  double pumpSeconds_ = 5;
  RoomServer server_;
  std::vector<std::unique_ptr<WireClient>> wires_;
};

class RoomsTest : public LiveRoomTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_calls.clear();
    RoomServerSettings s;
    s.clock = clock_.Reader();
    s.lobbyIntervalSeconds = 0.02;
    s.statsIntervalSeconds = 0.2;
    ASSERT_TRUE(StartRoomServer(s));
    Network::SetSerializationRate(10);
    Network::RegisterTemplate(kStudent);
    NetworkRpc::Register("RPC_Line", &Student::RPC_Line);
    NetworkRpc::Register("RPC_Types", &Student::RPC_Types);
    NetworkRpc::Register("sendChatMaster", &RoomChat::sendChatMaster);
    NetworkRpc::Register("SendMsg", &RoomChat::SendMsg);
    probe_ = GameObject::Create("Probe")->AddComponent<Probe>();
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
  // The game in `scene` (which the test registers), following the master's scene from there on,
  // with a fresh probe kept over scene loads.
  void FollowTheMasterFrom(const std::string& scene) {
    ASSERT_TRUE(SceneManager::LoadScene(scene));
    probe_ = GameObject::Create("Probe")->AddComponent<Probe>();
    SurviveSceneLoads(probe_->gameObject());
    Network::SetAutomaticallySyncScene(true);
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
  Probe* probe_ = nullptr;
};

// Waits, servicing the bare clients only, until pred holds; bounded in wall time.
inline bool Await(const std::function<bool()>& pred, const std::vector<wire::WireClient*>& wires,
                  double seconds = 5) {
  double until = Now() + seconds;
  while (Now() < until) {
    for (wire::WireClient* w : wires) w->Poll(1);
    if (pred()) return true;
  }
  return false;
}

}  // namespace pelangi::testing
