// The room service's defences: a malformed message drops only its sender, limits refuse with a
// reason, silent connections go at their deadline, one address cannot fill the server, buffered
// bytes are capped, outside text is escaped in the log, and a wrong version is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/defaults.h"
#include "tests/support/rooms_fixture.h"

namespace pelangi {
namespace {

using namespace testing;  // the fixture, its players and the server's names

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

TEST_F(RoomsTest, LimitsRefuseWithAReason) {
  RoomServer small;
  RoomServerSettings s;
  s.allowGuests = true;  // bare test clients carry no connect token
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

TEST_F(RoomsTest, SilentConnectionsGoAtTheDeadlineAndOneAddressCannotFillTheServer) {
  RoomServer small;
  RoomServerSettings s;
  s.allowGuests = true;  // bare test clients carry no connect token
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
  // A fourth from the same address takes the oldest silent one's place (silent connections never
  // keep a newer one out); another address is welcome.
  silent.push_back(std::make_unique<WireClient>());
  ASSERT_TRUE(silent.back()->Connect("127.0.0.1", small.port(), "", nullptr));
  all.push_back(silent.back().get());
  ASSERT_TRUE(Await([&] { return silent.front()->disconnected(); }, all));
  EXPECT_EQ(silent.front()->disconnectData(), uint32_t(DisconnectCause::ServerFull));
  EXPECT_TRUE(log.ContainsSubstring("had not said hello, to let newer ones in"));
  std::erase_if(all, [](WireClient* w) { return w->disconnected(); });
  silent.erase(silent.begin());
  ASSERT_TRUE(Await([&] { return small.stats().clients == 3; }, all));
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
  s.allowGuests = true;  // bare test clients carry no connect token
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
  // The object keeps 39 bytes and each call 122 (its number in the room included), all counted for their sender and the room.
  int obj = a.Instantiate("Siswa");
  const std::string text(100, 'x');
  a.Rpc(obj, "RPC_Line", RpcTarget::OthersBuffered, {text, int32_t(1)});
  a.Rpc(obj, "RPC_Line", RpcTarget::OthersBuffered, {text, int32_t(2)});  // A: 283 bytes
  a.Rpc(obj, "RPC_Line", RpcTarget::OthersBuffered, {text, int32_t(3)});  // 405 > 300
  EXPECT_EQ(refusal(a), "your buffered calls are over 300 bytes in this room");
  int own = b.Instantiate("Siswa");                                        // room: 322
  b.Rpc(own, "RPC_Line", RpcTarget::OthersBuffered, {text, int32_t(4)});  // room: 444
  b.Rpc(own, "RPC_Line", RpcTarget::OthersBuffered, {text, int32_t(5)});  // 566 > 500
  EXPECT_EQ(refusal(b), "the room's buffer is full (500 bytes)");
  EXPECT_TRUE(log.ContainsSubstring("buffered remote call RPC_Line: its buffered calls hold 283"));
  EXPECT_TRUE(log.ContainsSubstring("the room's buffer holds 444 bytes (limit 500)"));
  EXPECT_EQ(small.stats().bufferedBytes, 444u);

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

TEST_F(RoomsTest, WrongVersionIsRefusedWithACause) {
  RoomServer other;
  RoomServerSettings s;
  s.allowGuests = true;  // bare test clients carry no connect token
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

}  // namespace
}  // namespace pelangi
