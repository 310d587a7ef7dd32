// Rooms spread over workers behind lobbies that meet in a directory, in-process or in a private
// Redis: a room made through one lobby is listed and joinable through another, a name has one
// owner, and a worker that dies leaves the list when its heartbeat runs out while its players
// lose the connection with a cause.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "protocol/wire_client.h"
#include "server/directory/directory.h"
#include "server/rooms/room_server.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

using rooms::DirectoryHub;
using rooms::RoomRole;
using rooms::RoomServer;
using rooms::RoomServerSettings;
using wire::Msg;
using wire::WireClient;

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A redis-server of the test's own: loopback only, no persistence, in a temporary folder.
class PrivateRedis {
 public:
  ~PrivateRedis() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // False with the reason when there is no redis-server or it does not come up.
  bool Start(std::string* why) {
    const char* exe = "/usr/bin/redis-server";
    if (access(exe, X_OK) != 0) {
      *why = "redis-server is not installed (scripts/install-deps installs it)";
      return false;
    }
    port_ = testing::FreeLoopbackPort();
    std::string port = std::to_string(port_), log = dir_.path() + "/redis.log";
    pid_ = fork();
    if (pid_ == 0) {
      std::freopen(log.c_str(), "w", stdout);
      execl(exe, exe, "--port", port.c_str(), "--bind", "127.0.0.1", "--save", "", "--appendonly",
            "no", "--dir", dir_.path().c_str(), (char*)nullptr);
      _exit(127);
    }
    std::string error;
    for (double until = Now() + 10; Now() < until;) {
      auto hub = rooms::MakeRedisDirectory(url(), &error);
      if (hub && hub->Open(&error)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *why = "the test's redis-server did not answer: " + error;
    return false;
  }
  std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
  void Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // A stopped process keeps its sockets open and answers nothing: a stalled Redis.
  void Pause() { kill(pid_, SIGSTOP); }
  void Resume() { kill(pid_, SIGCONT); }

 private:
  testing::TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

class Probe : public NetworkBehaviourCallbacks {
 public:
  std::vector<std::string> events;
  bool Saw(const std::string& e) const {
    return std::find(events.begin(), events.end(), e) != events.end();
  }
  void OnConnectedToMaster() override { events.push_back("ConnectedToMaster"); }
  void OnJoinedRoom() override { events.push_back("JoinedRoom"); }
  void OnDisconnected(DisconnectCause c) override {
    events.push_back(std::string("Disconnected:") + ToString(c));
  }
};

// What a lobby client has heard of the room list, full lists and changes together.
struct HeardList {
  std::map<std::string, int> players;  // listed rooms
  void Read(WireClient& w) {
    for (auto& m : w.Take(Msg::RoomList)) {
      auto r = m.reader();
      bool full = r.U8() == 1;
      if (full) players.clear();
      uint32_t n = r.Count(1 << 16);
      for (uint32_t i = 0; i < n && !r.failed(); ++i) {
        std::string name = r.Str(256);
        int count = int(r.VarU());
        r.VarU();
        uint8_t flags = r.U8();
        NetProperties p;
        r.Props(p, 64, 4096);
        if (flags & wire::kFlagRemoved)
          players.erase(name);
        else
          players[name] = count;
      }
    }
  }
};

class RoomWorkersTest : public testing::EngineTest {
 protected:
  void TearDown() override {
    StopCluster();
    Network::SetServerAddress("");
    EngineTest::TearDown();
  }
  void StopCluster() {
    Network::Disconnect();
    wires_.clear();
    for (auto* s : {&w2_, &w1_, &lobbyB_, &lobbyA_}) s->Stop();
  }
  // The cluster on a directory in a Redis of the test's own; skips the test where there is no
  // redis-server to start.
  void StartRedisCluster(PrivateRedis& redis) {
    std::string why;
    if (!redis.Start(&why)) GTEST_SKIP() << why;
    std::string error;
    auto hub = rooms::MakeRedisDirectory(redis.url(), &error);
    ASSERT_TRUE(hub) << error;
    StartCluster(hub);
  }
  void StartCluster(std::shared_ptr<DirectoryHub> hub) {
    auto start = [&](RoomServer& srv, RoomRole role) {
      RoomServerSettings s;
      s.allowGuests = true;  // bare test clients carry no connect token
      s.port = 0;
      s.role = role;
      s.directory = hub;
      s.lobbyIntervalSeconds = 0.02;
      s.heartbeatSeconds = 0.1;
      s.heartbeatExpirySeconds = 0.6;
      std::string error;
      ASSERT_TRUE(srv.Start(s, &error)) << error;
    };
    start(w1_, RoomRole::RoomsOnly);
    start(w2_, RoomRole::RoomsOnly);
    start(lobbyA_, RoomRole::LobbyOnly);
    start(lobbyB_, RoomRole::LobbyOnly);
  }
  WireClient& Wire(RoomServer& at, const std::string& nick) {
    wires_.push_back(std::make_unique<WireClient>());
    EXPECT_TRUE(wires_.back()->Connect("127.0.0.1", at.port(), nick));
    return *wires_.back();
  }
  bool Pump(const std::function<bool()>& pred, double seconds = 5) {
    for (double until = Now() + seconds; Now() < until;) {
      Engine::StepFrame(1.f / 60.f);
      for (auto& w : wires_) w->Poll(1);
      if (pred()) return true;
    }
    return false;
  }

  // The whole story, whichever directory the servers share.
  void RoomsAcrossWorkers() {
    Probe* probe = GameObject::Create("Probe")->AddComponent<Probe>();
    WireClient& watcher = Wire(lobbyA_, "Wati");  // in the lobby before the room exists
    watcher.JoinLobby();
    ASSERT_TRUE(watcher.WaitFor(Msg::LobbyJoined).has_value());
    HeardList heard;

    WireClient& ani = Wire(lobbyA_, "Ani");
    ani.CreateRoom("Kelas9A");
    ASSERT_TRUE(ani.AwaitJoined()) << "created on a worker through lobby A";
    RoomServer* host = ani.redirectedTo == w1_.address() ? &w1_ : &w2_;
    ASSERT_EQ(ani.redirectedTo, host->address());
    ASSERT_TRUE(Pump([&] { return heard.Read(watcher), heard.players.count("Kelas9A") > 0; }))
        << "the change reached lobby A's list";

    // Through the other lobby: listed, and joined where it lives.
    WireClient& bayu = Wire(lobbyB_, "Bayu");
    bayu.JoinLobby();
    HeardList heardB;
    ASSERT_TRUE(Pump([&] { return heardB.Read(bayu), heardB.players.count("Kelas9A") > 0; }));
    bayu.JoinRoom("Kelas9A");
    ASSERT_TRUE(bayu.AwaitJoined());
    EXPECT_EQ(bayu.redirectedTo, host->address());
    EXPECT_TRUE(ani.WaitFor(Msg::PlayerJoined).has_value());
    ASSERT_TRUE(Pump([&] { return heard.Read(watcher), heard.players["Kelas9A"] == 2; }));

    // The name has one owner, whichever lobby asks.
    WireClient& copy = Wire(lobbyB_, "Citra");
    copy.CreateRoom("Kelas9A");
    auto failed = copy.WaitFor(Msg::OpFailed);
    ASSERT_TRUE(failed.has_value());
    auto fr = failed->reader();
    fr.U8();
    EXPECT_EQ(int(fr.VarI()), ErrorCode::GameIdAlreadyExists);

    // The game's own client follows the lobby's redirect too.
    Network::SetServerAddress(lobbyB_.address());
    Network::SetNickName("Budi");
    ASSERT_TRUE(Network::ConnectUsingSettings());
    ASSERT_TRUE(Pump([&] { return probe->Saw("ConnectedToMaster"); }));
    ASSERT_TRUE(Network::JoinRoom("Kelas9A"));
    ASSERT_TRUE(Pump([&] { return probe->Saw("JoinedRoom"); }));
    EXPECT_EQ(Network::CurrentRoom()->playerCount(), 3);

    // The worker dies: its entry runs out, the room leaves the list, its players are cut off.
    ani.SetTimeout(500, 1500);
    host->Abandon();
    ASSERT_TRUE(Pump([&] { return heard.Read(watcher), heard.players.count("Kelas9A") == 0; }))
        << "gone from the list once the heartbeat expired";
    ASSERT_TRUE(Pump([&] { return ani.disconnected(); }, 10));
    ASSERT_TRUE(Pump([&] { return probe->Saw("Disconnected:ServerTimeout"); }, 25));
    EXPECT_EQ(Network::LastDisconnectCause(), DisconnectCause::ServerTimeout);

    // The lobby places new rooms on the worker that is left.
    RoomServer* other = host == &w1_ ? &w2_ : &w1_;
    WireClient& dewi = Wire(lobbyA_, "Dewi");
    dewi.CreateRoom("Kelas9A");
    ASSERT_TRUE(dewi.AwaitJoined()) << "the name is free again";
    EXPECT_EQ(dewi.redirectedTo, other->address());
  }

  RoomServer lobbyA_, lobbyB_, w1_, w2_;
  std::vector<std::unique_ptr<WireClient>> wires_;
};

TEST_F(RoomWorkersTest, InProcessDirectory) {
  StartCluster(rooms::MakeInProcessDirectory());
  RoomsAcrossWorkers();
}

TEST_F(RoomWorkersTest, RedisDirectory) {
  PrivateRedis redis;
  StartRedisCluster(redis);
  if (IsSkipped() || HasFatalFailure()) return;
  RoomsAcrossWorkers();

  // Without its directory a worker cannot vouch for a name: it says so, not "exists".
  redis.Kill();
  WireClient& eka = Wire(w1_.running() ? w1_ : w2_, "Eka");
  eka.CreateRoom("Kelas9B");
  auto failed = eka.WaitFor(Msg::OpFailed);
  ASSERT_TRUE(failed.has_value());
  auto r = failed->reader();
  r.U8();
  EXPECT_EQ(int(r.VarI()), ErrorCode::InvalidOperation);
  EXPECT_NE(r.Str(256).find("directory cannot be reached"), std::string::npos);
  StopCluster();
}

TEST(RoomDirectoryTest, SettingsThatCannotWorkAreRefusedWithAReason) {
  std::string error;
  EXPECT_FALSE(rooms::MakeRedisDirectory("redis://nohost", &error));
  EXPECT_NE(error.find("redis://HOST:PORT"), std::string::npos) << error;
  EXPECT_FALSE(rooms::MakeRedisDirectory("http://127.0.0.1:6379", &error));

  RoomServer lobby;
  RoomServerSettings s;
  s.allowGuests = true;  // bare test clients carry no connect token
  s.port = 0;
  s.role = RoomRole::LobbyOnly;
  EXPECT_FALSE(lobby.Start(s, &error));
  EXPECT_NE(error.find("needs a directory"), std::string::npos) << error;

  // Nothing listens there: the server says so instead of starting half way.
  s.directory = rooms::MakeRedisDirectory(
      "redis://127.0.0.1:" + std::to_string(testing::FreeLoopbackPort()), &error);
  ASSERT_TRUE(s.directory);
  EXPECT_FALSE(lobby.Start(s, &error));
  EXPECT_NE(error.find("cannot reach Redis"), std::string::npos) << error;
}

// A stalled directory (Redis stopped: its connections stay open and nothing answers) holds up
// placing rooms only. The players of a room keep getting each other's records while it is
// stopped, and a new room is refused with a reason, not waited for.
TEST_F(RoomWorkersTest, AStalledDirectoryHoldsUpRoomPlacementOnly) {
  PrivateRedis redis;
  StartRedisCluster(redis);
  if (IsSkipped() || HasFatalFailure()) return;
  WireClient& ani = Wire(lobbyA_, "Ani");
  ani.CreateRoom("Kelas9C");
  ASSERT_TRUE(ani.AwaitJoined());
  WireClient& bayu = Wire(lobbyA_, "Bayu");
  bayu.JoinRoom("Kelas9C");
  ASSERT_TRUE(bayu.AwaitJoined());
  int view = ani.Instantiate("Siswa");
  ASSERT_TRUE(bayu.WaitFor(Msg::Instantiate).has_value());

  redis.Pause();
  // Each record is seen well within the time one directory call may block (2 s), ten times
  // over the longest stretch a blocked service thread would have held them.
  uint8_t seq = 0;
  for (double until = Now() + 3; Now() < until;) {
    ani.Stream(view, ++seq, {NetValue(float(seq))});
    double sent = Now();
    bool seen = false;
    while (!seen && Now() < sent + 1.5) {
      ani.Poll(1);
      bayu.Poll(5);
      std::vector<WireClient::StreamRecord> records;
      for (auto& m : bayu.Take(Msg::Stream))
        if (bayu.ReadStream(m, records))
          for (auto& rec : records) seen = seen || rec.seq == seq;
    }
    ASSERT_TRUE(seen) << "record " << int(seq) << " was held up while Redis was stopped";
    for (double next = sent + 0.1; Now() < next;) ani.Poll(1), bayu.Poll(1);  // 10 a second
  }
  WireClient& citra = Wire(w1_.running() && ani.address() != w1_.address() ? w1_ : w2_, "Citra");
  citra.CreateRoom("Kelas9D");
  auto failed = citra.WaitFor(Msg::OpFailed);
  ASSERT_TRUE(failed.has_value()) << "refused while the directory cannot vouch for the name";
  redis.Resume();
  StopCluster();
}

}  // namespace
}  // namespace pelangi
