// A kept seat: the game's link to the room service is cut (a UDP hop that drops everything both
// ways, as a phone between networks) and healed. Within the room's player time-to-live the game
// gets back into its seat on its own, as the same actor with its objects, and the other player
// sees it carry on; past it the connection ends as a lost one always did; and nobody else can
// claim the seat.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "online/online_manager.h"
#include "online/room_manager.h"
#include "protocol/connect_token.h"
#include "shell/feedback_sounds.h"
#include "tests/support/link_cutter.h"
#include "tests/support/online_game_fixture.h"
#include "tests/support/rooms_fixture.h"

namespace pelangi {
namespace {

using namespace testing;

int Count(const std::vector<std::string>& v, const std::string& what) {
  return int(std::count(v.begin(), v.end(), what));
}

// The actor a PlayerLeft names, and whether it may come back.
std::pair<int, bool> LeftOf(const WireClient::Message& m) {
  auto r = m.reader();
  int actor = int(r.VarU());
  return {actor, r.U8() != 0};
}

class SeatsTest : public RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    ASSERT_TRUE(cutter_.Start(server_.port()));
    Network::SetServerAddress("127.0.0.1:" + std::to_string(cutter_.port()));
  }
  void TearDown() override {
    Network::Disconnect();
    cutter_.Stop();
    RoomsTest::TearDown();
  }

  // The game makes a room that keeps seats for ttlMs and puts its student in it; Bayu, a bare
  // client, joins and makes a student of his own, and a buffered call of his reaches the game.
  void GameAndBayuInARoom(int ttlMs) {
    probe_->events.clear();
    ConnectGame();
    RoomOptions o;
    o.playerTtlMs = ttlMs;
    room_ = "Kelas Sinyal " + std::to_string(++rooms_);
    ASSERT_TRUE(Network::CreateRoom(room_, o));
    ASSERT_TRUE(Saw("JoinedRoom"));
    me_ = Network::Instantiate("Siswa", glm::vec3(1, 0, 2), glm::quat(1, 0, 0, 0));
    ASSERT_TRUE(me_);
    myView_ = me_->GetComponent<NetworkView>()->viewId();
    actor_ = Network::LocalPlayer()->actorNumber();
    bayu_ = &Wire("Bayu");
    bayu_->JoinRoom(room_);
    ASSERT_TRUE(bayu_->AwaitJoined());
    bayuView_ = bayu_->Instantiate("Siswa");
    bayu_->Rpc(bayuView_, "RPC_Line", RpcTarget::OthersBuffered, {std::string("pagi"), int32_t(1)});
    ASSERT_TRUE(Pump([&] { return Count(g_calls, Line(bayuView_, "pagi1")) == 1; }));
    // One of ours after it: it is ours, and never comes back to us.
    me_->GetComponent<NetworkView>()->RPC("RPC_Line", RpcTarget::OthersBuffered,
                                          std::string("awal"), int32_t(5));
    ASSERT_TRUE(WaitWire(*bayu_, Msg::Rpc).has_value());
    // Our student's records reach Bayu: the stream is up.
    ASSERT_TRUE(WaitWire(*bayu_, Msg::Stream).has_value());
  }
  static std::string Line(int view, const std::string& text) {
    return std::to_string(view) + ":" + text;
  }
  // The cut, seen by the game: it is getting its seat back and says nothing else.
  void CutAndAwaitReconnecting() {
    cutter_.Cut();
    ASSERT_TRUE(Pump([] { return Network::IsReconnecting(); }, 15))
        << "the dead link went unnoticed";
    EXPECT_TRUE(Network::InRoom());
    EXPECT_TRUE(probe_->events.empty()) << probe_->events.front();
  }
  // What Bayu has heard of the game's player since the last call: leaves (inactive or gone),
  // joins, returns, and destruction of its student.
  struct Heard {
    std::vector<bool> left;  // each leave: true when the seat is kept
    size_t joined = 0, back = 0, destroyed = 0;
  };
  Heard HeardByBayu() {
    Heard h;
    for (auto& m : bayu_->Take(Msg::PlayerLeft))
      if (auto [a, inactive] = LeftOf(m); a == actor_) h.left.push_back(inactive);
    h.joined = bayu_->Take(Msg::PlayerJoined).size();
    h.back = bayu_->Take(Msg::PlayerBack).size();
    for (auto& m : bayu_->Take(Msg::Destroy)) {
      auto r = m.reader();
      r.VarU();
      h.destroyed += int(r.VarU()) == myView_;
    }
    return h;
  }

  LinkCutter cutter_;
  std::string room_;
  int rooms_ = 0;
  GameObject* me_ = nullptr;
  int myView_ = 0, actor_ = 0, bayuView_ = 0;
  WireClient* bayu_ = nullptr;
};

// Healed as soon as the game notices (the server may not have: the seat is taken over from its
// dead connection without a word) or only once the server has kept the seat as inactive (Bayu
// hears that it may come back, and then that it is back).
TEST_F(SeatsTest, BackInTheSeatAsTheSameActorWithItsObjectsAndEveryCallOnce) {
  for (bool serverNoticed : {false, true}) {
    SCOPED_TRACE(serverNoticed ? "the server kept the seat as inactive" : "healed at once");
    ASSERT_NO_FATAL_FAILURE(GameAndBayuInARoom(20000));
    Ref<GameObject> mine = me_;
    GameObject* bayusStudent = StudentOf(bayuView_)->gameObject();
    probe_->events.clear();
    cutter_.Cut();
    // Into the dead link before the game knows: it must go again on the next connection.
    me_->GetComponent<NetworkView>()->RPC("RPC_Line", RpcTarget::OthersBuffered,
                                          std::string("hilang"), int32_t(4));
    ASSERT_NO_FATAL_FAILURE(CutAndAwaitReconnecting());
    // Meanwhile Bayu goes on (a call and a new vehicle) and so does the game's player (a line
    // that waits to go out).
    bayu_->Rpc(bayuView_, "RPC_Line", RpcTarget::OthersBuffered,
               {std::string("siang"), int32_t(2)});
    bayu_->Rpc(bayuView_, "RPC_Line", RpcTarget::Others, {std::string("kilat"), int32_t(6)});
    const int bayuCar = bayu_->Instantiate("Siswa");
    me_->GetComponent<NetworkView>()->RPC("RPC_Line", RpcTarget::OthersBuffered,
                                          std::string("sore"), int32_t(3));
    if (serverNoticed)
      ASSERT_TRUE(Pump([&] { return !HeardByBayu().left.empty(); }, 40))
          << "the server never noticed the silence";
    HeardByBayu();  // what it heard so far is checked above
    cutter_.Heal();
    ASSERT_TRUE(Pump([] { return !Network::IsReconnecting(); }, 10));

    ASSERT_TRUE(Network::InRoom());
    EXPECT_EQ(Network::LocalPlayer()->actorNumber(), actor_);
    EXPECT_TRUE(mine) << "our student was kept, not made again";
    EXPECT_EQ(StudentOf(bayuView_) ? StudentOf(bayuView_)->gameObject() : nullptr, bayusStudent);
    ASSERT_TRUE(
        Pump([&] { return StudentOf(bayuCar) && Count(g_calls, Line(bayuView_, "siang2")); }));
    EXPECT_EQ(Count(g_calls, Line(bayuView_, "pagi1")), 1) << "an old call came again";
    EXPECT_EQ(Count(g_calls, Line(myView_, "awal5")), 0) << "our own call came back to us";
    EXPECT_EQ(Count(g_calls, Line(bayuView_, "siang2")), 1);
    ASSERT_TRUE(Pump([&] { return Count(g_calls, Line(bayuView_, "kilat6")) > 0; }))
        << "an unbuffered call made while we were away";
    EXPECT_EQ(Count(g_calls, Line(bayuView_, "kilat6")), 1);
    EXPECT_EQ(Count(g_calls, "create:" + std::to_string(myView_)), 1);
    for (const std::string& e : probe_->events)
      EXPECT_TRUE(e.rfind("Disconnected", 0) && e.rfind("Joined", 0) && e.rfind("Left", 0) &&
                  e.rfind("Entered", 0))
          << e;

    // Bayu: the lost line and the held one, once each and in order, the student carrying on,
    // and no leave or join.
    ASSERT_TRUE(Pump([&] {
      return std::count_if(bayu_->inbox.begin(), bayu_->inbox.end(),
                           [](auto& m) { return m.type == Msg::Rpc; }) >= 2;
    }));
    bayu_->Take(Msg::Stream);
    ASSERT_TRUE(WaitWire(*bayu_, Msg::Stream).has_value()) << "our student's stream stopped";
    ASSERT_TRUE(Barrier(*bayu_));
    auto calls = bayu_->Take(Msg::Rpc);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(std::string(calls[0].bytes.begin(), calls[0].bytes.end()).find("hilang"),
              std::string::npos);
    EXPECT_NE(std::string(calls[1].bytes.begin(), calls[1].bytes.end()).find("sore"),
              std::string::npos);
    Heard h = HeardByBayu();
    EXPECT_TRUE(h.left.empty());
    EXPECT_EQ(h.joined, 0u);
    EXPECT_EQ(h.destroyed, 0u);
    EXPECT_EQ(h.back, serverNoticed ? 1u : 0u);

    Network::Disconnect();
    ASSERT_TRUE(Pump([] { return !Network::IsConnected(); }));
    wires_.clear();
    g_calls.clear();
  }
}

// Past the time-to-live the connection ends as a lost one: the game hears Disconnected (the
// lobby's reconnect panel follows from it) and its copies go. Either the game's own count runs
// out while the link stays cut, or the server let the seat go before the link came back.
TEST_F(SeatsTest, PastTheTimeToLiveTheConnectionEndsAsBefore) {
  struct Case {
    const char* what;
    int ttlMs;
    bool serverExpires;
  } cases[] = {{"the link stays cut", 3000, false}, {"the server let the seat go", 20000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(GameAndBayuInARoom(c.ttlMs));
    Ref<GameObject> mine = me_;
    probe_->events.clear();
    ASSERT_NO_FATAL_FAILURE(CutAndAwaitReconnecting());
    if (c.serverExpires) {
      ASSERT_TRUE(Pump([&] { return !HeardByBayu().left.empty(); }, 40));
      clock_.Advance(c.ttlMs / 1000.0 + 1);
      ASSERT_TRUE(Pump([&] { return HeardByBayu().destroyed == 1; }, 10));
      cutter_.Heal();
    }
    ASSERT_TRUE(Pump([&] { return probe_->Saw("Disconnected:ServerTimeout"); }, 15));
    EXPECT_FALSE(Network::IsReconnecting());
    EXPECT_FALSE(Network::InRoom());
    EXPECT_FALSE(mine) << "the copies go with the room";
    EXPECT_FALSE(probe_->Saw("JoinedRoom"));
    cutter_.Heal();
    wires_.clear();
    g_calls.clear();
  }
}

// A player on a pass from the account service: every connection says hello with a new pass
// (one is good for one connection), and the link stays sealed across the blip.
TEST_F(SeatsTest, APlayerOnAPassComesBackOnANewPass) {
  const connect::Key key = connect::RandomKey();
  RoomServer sealed;
  RoomServerSettings s;
  s.port = 0;
  s.connectKey = key;
  s.serviceName = "kota-pelangi";
  s.allowGuests = true;  // Bayu
  ASSERT_TRUE(sealed.Start(s));
  LinkCutter cutter;
  ASSERT_TRUE(cutter.Start(sealed.port()));
  Network::SetServerAddress("127.0.0.1:" + std::to_string(cutter.port()));
  int passes = 0;
  Network::SetConnectPassSource([&](const std::string&, auto done) {
    connect::ConnectClaims c;
    c.playerId = "1F0C";
    c.displayName = "Rina Putri";
    c.service = "kota-pelangi";
    c.expiresMs = connect::UnixMs() + 60'000;
    c.clientToServer = connect::RandomKey();
    c.serverToClient = connect::RandomKey();
    Network::ConnectPass pass;
    pass.token = connect::SealToken(key, c);
    pass.clientToServer = c.clientToServer;
    pass.serverToClient = c.serverToClient;
    ++passes;
    done(pass);
  });
  ConnectGame();
  RoomOptions o;
  o.playerTtlMs = 20000;
  ASSERT_TRUE(Expect([&] { return Network::CreateRoom("Kelas Rina", o); }, "JoinedRoom"));
  GameObject* me = Network::Instantiate("Siswa", glm::vec3(0), glm::quat(1, 0, 0, 0));
  ASSERT_TRUE(me);
  Ref<GameObject> mine = me;
  const int actor = Network::LocalPlayer()->actorNumber();
  WireClient bayu;
  ASSERT_TRUE(bayu.Connect("127.0.0.1", sealed.port(), "Bayu"));
  bayu.JoinRoom("Kelas Rina");
  ASSERT_TRUE(bayu.AwaitJoined());
  ASSERT_EQ(passes, 1);
  // Bayu is serviced with the game, as the fixture's own bare clients are (which also keeps the
  // game's frames, and its student's records, at a player's pace).
  auto pump = [&](const std::function<bool()>& pred, double seconds = 5) {
    return Pump([&] { return bayu.Poll(1), pred(); }, seconds);
  };

  probe_->events.clear();
  cutter.Cut();
  ASSERT_TRUE(pump([] { return Network::IsReconnecting(); }, 15));
  cutter.Heal();
  ASSERT_TRUE(pump([] { return !Network::IsReconnecting(); }, 10));
  ASSERT_TRUE(Network::InRoom());
  EXPECT_EQ(Network::LocalPlayer()->actorNumber(), actor);
  EXPECT_EQ(Network::LocalPlayer()->DisplayName(), "Rina Putri");
  EXPECT_TRUE(mine);
  EXPECT_EQ(passes, 2) << "a new pass for the new connection";
  EXPECT_EQ(sealed.stats().tokensRefused, 0u);
  me->GetComponent<NetworkView>()->RPC("RPC_Line", RpcTarget::Others, std::string("lagi"),
                                       int32_t(1));
  std::optional<WireClient::Message> line;
  ASSERT_TRUE(pump([&] { return (line = bayu.WaitFor(Msg::Rpc, 0)).has_value(); }));
  EXPECT_EQ(int(line->reader().VarU()), actor);
  EXPECT_TRUE(bayu.Take(Msg::PlayerJoined).empty());
  EXPECT_FALSE(probe_->Saw("Disconnected:ServerTimeout"));

  Network::SetConnectPassSource(nullptr);
  Network::Disconnect();
}

// The seat is its player's alone: the same account (on a new connection and a new pass) with the
// key the seat was issued with. Another account, a guest of the same name or a wrong key are
// refused alike, and the bystander hears nothing of any of it.
TEST_F(SeatsTest, NobodyElseClaimsTheSeat) {
  const connect::Key key = connect::RandomKey();
  RoomServer sealed;
  RoomServerSettings s;
  s.port = 0;
  s.connectKey = key;
  s.allowGuests = true;
  ASSERT_TRUE(sealed.Start(s));
  auto pass = [&](WireClient& w, const std::string& id, const std::string& name) {
    connect::ConnectClaims c;
    c.playerId = id;
    c.displayName = name;
    c.service = sealed.address();
    c.expiresMs = connect::UnixMs() + 60'000;
    c.clientToServer = connect::RandomKey();
    c.serverToClient = connect::RandomKey();
    w.token = connect::SealToken(key, c);
    w.clientToServer = c.clientToServer;
    w.serverToClient = c.serverToClient;
  };
  WireClient rina, dewi;
  pass(rina, "1F0C", "Rina");
  ASSERT_TRUE(rina.Connect("127.0.0.1", sealed.port(), "Rina"));
  rina.CreateRoom("Kelas Kursi", 16, "", {}, {}, true, true, 20000);
  ASSERT_TRUE(rina.AwaitJoined());
  auto seat = rina.WaitFor(Msg::Seat);
  ASSERT_TRUE(seat.has_value());
  std::vector<uint8_t> seatKey(seat->bytes.begin() + 1, seat->bytes.end());
  ASSERT_EQ(seatKey.size(), wire::kSeatKeyBytes);
  const int student = rina.Instantiate("Siswa");
  ASSERT_TRUE(dewi.Connect("127.0.0.1", sealed.port(), "Dewi"));
  dewi.JoinRoom("Kelas Kursi");
  ASSERT_TRUE(dewi.AwaitJoined());

  auto claim = [&](WireClient& w, std::vector<uint8_t> k) {
    wire::Writer c(Msg::RejoinRoom);
    c.Str("Kelas Kursi");
    c.VarU(uint32_t(rina.actor));
    c.Raw(k.data(), k.size());
    c.VarU(0);
    c.VarU(0);
    w.Send(c);
  };
  std::vector<uint8_t> wrongKey = seatKey;
  wrongKey[3] ^= 1;
  struct Claimant {
    const char* who;
    const char* id;  // null: a guest
    std::vector<uint8_t> key;
  } claimants[] = {
      {"another account", "9A9A", seatKey},
      {"a guest of the same name", nullptr, seatKey},
      {"the same account with a wrong key", "1F0C", wrongKey},
  };
  std::vector<std::unique_ptr<WireClient>> thieves;
  for (const Claimant& c : claimants) {
    thieves.push_back(std::make_unique<WireClient>());
    WireClient& w = *thieves.back();
    if (c.id) pass(w, c.id, "Rina");
    ASSERT_TRUE(w.Connect("127.0.0.1", sealed.port(), "Rina")) << c.who;
    claim(w, c.key);
    auto m = w.WaitFor(Msg::OpFailed);
    ASSERT_TRUE(m.has_value()) << c.who;
    EXPECT_EQ(wire::Op(m->reader().U8()), wire::Op::Rejoin) << c.who;
    EXPECT_FALSE(w.WaitFor(Msg::Rejoined, 0).has_value()) << c.who;
  }

  // Rina herself, on a new connection: her seat, her student, and not a word to Dewi.
  WireClient back;
  pass(back, "1F0C", "Rina");
  ASSERT_TRUE(back.Connect("127.0.0.1", sealed.port(), "Rina"));
  claim(back, seatKey);
  auto rejoined = back.WaitFor(Msg::Rejoined);
  ASSERT_TRUE(rejoined.has_value());
  back.Rpc(student, "RPC_Line", RpcTarget::Others, {std::string("masih aku"), int32_t(1)});
  auto line = dewi.WaitFor(Msg::Rpc);
  ASSERT_TRUE(line.has_value()) << "the seat's calls are hers";
  {
    auto r = line->reader();
    EXPECT_EQ(int(r.VarU()), rina.actor);
  }
  EXPECT_TRUE(dewi.Take(Msg::PlayerLeft).empty());
  EXPECT_TRUE(dewi.Take(Msg::PlayerJoined).empty());
  EXPECT_TRUE(dewi.Take(Msg::Destroy).empty());
  EXPECT_EQ(sealed.stats().rooms, 1u);
}

// The others' side, in the play scene. The game's rooms keep seats; a student whose connection
// dropped keeps its row on the room screen and plays no leave cue, and goes as any leaver when
// its seat runs out; and the game's own LEAVE is for good.
class SeatsInPlayTest : public OnlineGameTest {
 protected:
  void AdjustServer(RoomServerSettings& s) override { s.clock = clock_.Reader(); }
  ManualClock clock_;
};

TEST_F(SeatsInPlayTest, ADroppedStudentKeepsItsRowWithoutACueUntilItsSeatRunsOut) {
  using Cue = FeedbackSounds::Cue;
  ASSERT_TRUE(SceneManager::LoadScene("Play"));
  auto* online = FindObjectOfType<OnlineManager>();
  auto* rooms = FindObjectOfType<RoomManager>();
  ASSERT_TRUE(online && rooms);
  ASSERT_TRUE(Pump([] { return Network::InLobby(); }));
  ASSERT_TRUE(Press("OpenCreateRoomPanel"));
  online->RoomNameInput->text = "Kelas Sinyal";
  ASSERT_TRUE(Press("ButtonCreateRoom"));
  ASSERT_TRUE(Pump([&] { return online->Player_ != nullptr; }));
  EXPECT_EQ(Network::CurrentRoom()->playerTtlMs(), OnlineManager::kPlayerTtlMs);
  const int me = Network::LocalPlayer()->actorNumber();

  WireClient& late = Wire("Late");
  WireClient& saksi = Wire("Saksi");
  for (WireClient* w : {&late, &saksi}) {
    w->JoinRoom("Kelas Sinyal");
    ASSERT_TRUE(w->AwaitJoined());
  }
  ASSERT_TRUE(
      Pump([&] { return rooms->playerListEntries && rooms->playerListEntries->size() == 3; }));
  const int departures = FeedbackSounds::PlayCount(Cue::PlayerLeft);
  late.LeaveRoom(true);  // as a dropped connection leaves: its seat kept
  ASSERT_TRUE(Pump([&] {
    NetworkPlayer* p = Network::CurrentRoom()->GetPlayer(late.actor);
    return p && p->isInactive();
  }));
  EXPECT_EQ(FeedbackSounds::PlayCount(Cue::PlayerLeft), departures) << "no cue for a dropped link";
  EXPECT_EQ(rooms->playerListEntries->count(late.actor), 1u) << "its row stays";

  clock_.Advance(OnlineManager::kPlayerTtlMs / 1000.0 + 1);  // the seat runs out
  ASSERT_TRUE(Pump([&] { return FeedbackSounds::PlayCount(Cue::PlayerLeft) == departures + 1; }));
  EXPECT_EQ(rooms->playerListEntries->count(late.actor), 0u);

  // LEAVE: gone for good at once, the student with it.
  saksi.Take(Msg::PlayerLeft);
  ASSERT_TRUE(Press("ButtonLeaveRoom"));
  std::optional<WireClient::Message> left;
  ASSERT_TRUE(Pump([&] { return (left = saksi.WaitFor(Msg::PlayerLeft, 0)).has_value(); }));
  auto r = left->reader();
  EXPECT_EQ(int(r.VarU()), me);
  EXPECT_EQ(r.U8(), 0) << "left for good, not kept as inactive";
}

}  // namespace
}  // namespace pelangi
