// What one player cannot do to another through the room service: steer the room (its scene,
// its password, closing or hiding it) without being its master, call on another player's objects,
// or come in under somebody else's name. Each attack is one row; beside it, what a bystander
// still gets.
#include <gtest/gtest.h>
#include <enet/enet.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/connect_pass.h"
#include "platform/engine/device.h"
#include "protocol/connect_token.h"
#include "server/backend/backend_server.h"
#include "server/directory/directory.h"
#include "tests/support/rooms_fixture.h"

namespace pelangi {
namespace {

using namespace testing;  // the fixture, its players and the server's names

// The operation and reason of the next Refused message a bare client gets.
std::pair<wire::Op, std::string> NextRefusal(RoomsTest*, WireClient& w,
                                             const std::function<std::optional<WireClient::Message>(
                                                 WireClient&, Msg)>& wait) {
  auto m = wait(w, Msg::Refused);
  if (!m) return {wire::Op::Other, "none"};
  auto r = m->reader();
  auto op = wire::Op(r.U8());
  r.VarU();
  return {op, r.Str(1024)};
}

TEST_F(RoomsTest, OnlyTheMasterSteersTheRoom) {
  SceneManager::Register("RuangA", [] { GameObject::Create("A"); });
  SceneManager::Register("Menu", [] { GameObject::Create("M"); });
  SceneManager::Register("RuangB", [] { GameObject::Create("B"); });
  ASSERT_NO_FATAL_FAILURE(FollowTheMasterFrom("RuangA"));
  WireClient& guru = Wire("Guru");
  guru.CreateRoom("Kelas9C", 16, "", {{"Password", std::string("123456")}}, {"Password"});
  ASSERT_TRUE(guru.AwaitJoined());
  ConnectGame();  // the bystander: a game in the room, following the master's scene
  GameJoins("Kelas9C");
  WireClient& jahil = Wire("Jahil");
  jahil.JoinRoom("Kelas9C");
  ASSERT_TRUE(jahil.AwaitJoined());

  auto props = [](const NetProperties& p) {
    wire::Writer w(Msg::SetRoomProps);
    w.Props(p);
    return w;
  };
  auto flags = [](uint8_t mask, uint8_t values) {
    wire::Writer w(Msg::SetRoomFlags);
    w.U8(mask);
    w.U8(values);
    return w;
  };
  struct Attack {
    const char* what;
    wire::Writer message;
  } attacks[] = {
      {"sends everyone to the menu", props({{"curScn", std::string("Menu")}})},
      {"changes the listed password", props({{"Password", std::string("000000")}})},
      {"closes the room", flags(wire::kFlagOpen, 0)},
      {"hides the room", flags(wire::kFlagVisible, 0)},
  };
  auto wait = [this](WireClient& w, Msg m) { return WaitWire(w, m); };
  for (auto& a : attacks) {
    jahil.Send(a.message);
    auto [op, why] = NextRefusal(this, jahil, wait);
    EXPECT_EQ(op, wire::Op::Properties) << a.what << ": " << why;
    ASSERT_TRUE(Barrier(guru)) << a.what;
    EXPECT_TRUE(guru.Take(Msg::RoomProps).empty()) << a.what;
    EXPECT_TRUE(guru.Take(Msg::RoomFlags).empty()) << a.what;
  }
  // The bystander: still in its scene, the room as the master made it, and others can still
  // find and enter it.
  Frames(5);
  EXPECT_EQ(SceneManager::ActiveSceneName(), "RuangA");
  NetworkRoom* room = Network::CurrentRoom();
  ASSERT_TRUE(room);
  EXPECT_TRUE(room->isOpen() && room->isVisible());
  EXPECT_EQ(std::get<std::string>(room->customProperties().at("Password")), "123456");
  WireClient& later = Wire("Dewi");
  later.JoinLobby();
  auto list = WaitWire(later, Msg::RoomList);
  ASSERT_TRUE(list.has_value());
  EXPECT_NE(std::string(list->bytes.begin(), list->bytes.end()).find("Kelas9C"), std::string::npos);
  later.JoinRoom("Kelas9C");
  EXPECT_TRUE(later.AwaitJoined()) << "the room is still open";
  EXPECT_GE(server_.stats().refused, 4u);

  // A game that is not the master does not even ask.
  EXPECT_FALSE(room->SetCustomProperties({{"curScn", std::string("Menu")}}));
  room->SetIsOpen(false);
  EXPECT_TRUE(room->isOpen());

  // The master's own choice is followed.
  wire::Writer scene = props({{"curScn", std::string("RuangB")}});
  guru.Send(scene);
  EXPECT_TRUE(Pump([] { return SceneManager::ActiveSceneName() == "RuangB"; }));
  Network::SetAutomaticallySyncScene(false);
}

TEST_F(RoomsTest, CallsOnAnotherPlayersObjectAreRefusedAndOwnCallsStillArrive) {
  WireClient& budi = Wire("Budi");  // the victim
  budi.CreateRoom("Kelas9D");
  ASSERT_TRUE(budi.AwaitJoined());
  const int student = budi.Instantiate("Siswa");
  WireClient& jahil = Wire("Jahil");
  jahil.JoinRoom("Kelas9D");
  ASSERT_TRUE(jahil.AwaitJoined());
  const int bait = jahil.Instantiate("Siswa");
  ConnectGame();  // the bystander
  GameJoins("Kelas9D");
  ASSERT_TRUE(Pump([&] { return StudentOf(student) && StudentOf(bait); }));

  struct Attack {
    const char* what;
    int view;
    std::string method;
    RpcTarget target;
    std::vector<NetValue> args;
  } attacks[] = {
      {"seats the victim's student in its own object", student, "RPC_NaikKendaraan",
       RpcTarget::OthersBuffered, {int32_t(bait)}},
      {"changes the victim's student", student, "RPC_Character", RpcTarget::OthersBuffered,
       {int32_t(3)}},
      {"repaints the victim's vehicle", student, "RPC_SetLiveryNumber", RpcTarget::OthersBuffered,
       {int32_t(5)}},
      {"speaks in the victim's bubble", student, "RPC_ChatPlayer", RpcTarget::AllBuffered,
       {std::string("aku jahat"), std::string("Budi")}},
      {"a call nobody listed", student, "RPC_Line", RpcTarget::Others,
       {std::string("x"), int32_t(0)}},
      {"the master's chat relay from a player", 7, "SendMsg", RpcTarget::All,
       {true, std::string("palsu"), std::string("Guru")}},
      {"starts a race for the room as a player", 8, "RPC_RaceStart", RpcTarget::All,
       {int32_t(1), int64_t(0)}},
      {"posts race results as a player", 8, "RPC_RaceEnd", RpcTarget::All,
       {int32_t(1), std::string("Race results: 1st Jahil")}},
  };
  auto wait = [this](WireClient& w, Msg m) { return WaitWire(w, m); };
  for (auto& a : attacks) {
    jahil.Rpc(a.view, a.method, a.target, a.args);
    auto [op, why] = NextRefusal(this, jahil, wait);
    EXPECT_EQ(op, wire::Op::Rpc) << a.what << ": " << why;
  }
  // None reached the victim or the bystander; the victim's own calls still do.
  ASSERT_TRUE(Barrier(budi));
  EXPECT_TRUE(budi.Take(Msg::Rpc).empty());
  budi.Rpc(student, "RPC_Line", RpcTarget::OthersBuffered, {std::string("halo"), int32_t(1)});
  ASSERT_TRUE(Pump([&] { return !StudentOf(student)->lines.empty(); }));
  EXPECT_EQ(StudentOf(student)->lines, std::vector<std::string>{"halo"});
  EXPECT_EQ(server_.stats().callsRefused, std::size(attacks));

  // The bait goes: the victim's student stays, for the bystander and for a late joiner, who
  // gets the victim's own call and none of the attacker's.
  jahil.Destroy(bait);
  ASSERT_TRUE(Pump([&] { return StudentOf(bait) == nullptr; }));
  EXPECT_NE(StudentOf(student), nullptr);
  WireClient& late = Wire("Citra");
  late.JoinRoom("Kelas9D");
  ASSERT_TRUE(late.AwaitJoined());
  ASSERT_TRUE(Barrier(late));
  EXPECT_EQ(late.Take(Msg::Rpc).size(), 1u);

  // Who keeps on is dropped; everybody else plays on.
  for (int i = 0; i < 30 && !jahil.disconnected(); ++i)
    jahil.Rpc(student, "RPC_Character", RpcTarget::Others, {int32_t(i)});
  ASSERT_TRUE(Pump([&] { return jahil.disconnected(); }));
  EXPECT_EQ(jahil.disconnectData(), uint32_t(DisconnectCause::DisconnectByServerLogic));
  budi.Rpc(student, "RPC_Line", RpcTarget::Others, {std::string("masih"), int32_t(2)});
  EXPECT_TRUE(Pump([&] { return StudentOf(student)->lines.size() == 2; }));
}

// Who comes in, and under which name: a token sealed by the account service's key for this room
// service and not yet expired, or a guest where the server admits guests.
TEST_F(RoomsTest, PlayersComeInOnTheAccountServicesWord) {
  const connect::Key key = connect::RandomKey();
  const int64_t now = 5'000'000;
  RoomServer strict, open;
  for (RoomServer* srv : {&strict, &open}) {
    RoomServerSettings s;
    s.port = 0;
    s.connectKey = key;
    s.allowGuests = srv == &open;
    s.wallClockMs = [now] { return now; };
    ASSERT_TRUE(srv->Start(s));
  }
  auto token = [&](RoomServer& srv, int64_t expires, const connect::Key& k,
                   const std::string& service = "") {
    connect::ConnectClaims c;
    c.playerId = "1F0C";
    c.displayName = "Rina Putri";
    c.service = service.empty() ? srv.address() : service;
    c.expiresMs = expires;
    return connect::SealToken(k, c);
  };
  auto altered = [](std::vector<uint8_t> t) {
    t[t.size() / 2] ^= 1;
    return t;
  };
  const std::vector<uint8_t> once = token(strict, now + 60'000, key);
  struct Case {
    const char* what;
    RoomServer* server;
    std::vector<uint8_t> token;
    bool admitted;
    std::string name;  // as the server admits it
    bool guest;
  } cases[] = {
      {"valid", &strict, token(strict, now + 1, key), true, "Rina Putri", false},
      {"valid, first use", &strict, once, true, "Rina Putri", false},
      {"the same token again", &strict, once, false, "", false},
      {"expired", &strict, token(strict, now, key), false, "", false},
      {"wrong key", &strict, token(strict, now + 60'000, connect::RandomKey()), false, "", false},
      {"other server", &strict, token(strict, now + 60'000, key, "127.0.0.1:1"), false, "", false},
      {"altered", &strict, altered(token(strict, now + 60'000, key)), false, "", false},
      {"no token, no guests", &strict, {}, false, "", false},
      {"no token, guests allowed", &open, {}, true, "Palsu", true},
      {"a bad token is no guest", &open, token(open, now, key), false, "", false},
  };
  for (auto& c : cases) {
    WireClient w;
    w.token = c.token;
    bool welcomed = w.Connect("127.0.0.1", c.server->port(), "Palsu");
    EXPECT_EQ(welcomed, c.admitted) << c.what;
    if (!welcomed) {
      EXPECT_TRUE(Await([&] { return w.disconnected(); }, {&w})) << c.what;
      EXPECT_EQ(w.disconnectData(), uint32_t(DisconnectCause::NotAdmitted)) << c.what;
      continue;
    }
    // The room lists the name the server admitted, and whether it is a guest's.
    w.CreateRoom(std::string("Ruang ") + c.what);
    auto joined = w.WaitFor(Msg::Joined, 5);
    ASSERT_TRUE(joined.has_value()) << c.what;
    auto r = joined->reader();
    r.Str(256), r.VarU(), r.U8(), r.VarU();
    NetProperties p;
    r.Props(p, 64, 1024);
    for (uint32_t i = 0, n = r.Count(64); i < n; ++i) r.Str(256);
    r.VarU(), r.VarU(), r.U8(), r.VarU(), r.VarU();
    ASSERT_EQ(r.Count(64), 1u) << c.what;
    r.VarU();
    EXPECT_EQ(r.Str(256), c.name) << c.what;
    EXPECT_EQ((r.U8() & 2) != 0, c.guest) << c.what;
  }
  EXPECT_EQ(strict.stats().tokensRefused, 6u);
}

// The whole way: the game asks its account service for a pass for this room service and comes
// in under the account's display name; without a name there is no pass.
TEST_F(RoomsTest, TheGameComesInUnderItsAccountsName) {
  using backend_client::AccountClient;
  const connect::Key key = connect::RandomKey();
  TempDir data;
  backend::BackendSettings bs;
  bs.port = 0;
  bs.database = data.path();
  bs.connectKey = key;
  backend::BackendServer accounts;
  std::string error;
  ASSERT_TRUE(accounts.Start(bs, &error)) << error;
  RoomServer rooms;
  RoomServerSettings rs;
  rs.port = 0;
  rs.connectKey = key;  // no guests
  ASSERT_TRUE(rooms.Start(rs));
  Device::SetHasInternet(true);
  AccountClient::Reset();
  AccountClient::SetServerUrl(accounts.address());
  Network::SetServerAddress(rooms.address());

  std::string failure;
  Network::SetConnectPassSource([&](const std::string& service, auto done) {
    AccountClient::EnsureSession(
        [&, service, done] {
          AccountClient::RequestConnectToken(
              service,
              [done](const backend_client::ConnectToken& t) { done(ConnectPassFrom(t)); },
              [&, done](const backend_client::AccountError& e) {
                failure = e.error;
                done({});
              });
        },
        [&, done](const backend_client::AccountError& e) {
          failure = e.error;
          done({});
        });
  });
  // No display name yet: no pass, and this room service admits no guests.
  Network::SetNickName("Palsu");
  ASSERT_TRUE(Network::ConnectUsingSettings());
  ASSERT_TRUE(Saw("Disconnected:NotAdmitted", 15));
  EXPECT_EQ(failure, "NoDisplayName");

  bool named = false;
  AccountClient::UpdateDisplayName("Rina Putri", [&](const std::string&) { named = true; }, nullptr);
  ASSERT_TRUE(Pump([&] { return named; }, 15));
  probe_->events.clear();
  ASSERT_TRUE(Network::ConnectUsingSettings());
  ASSERT_TRUE(Saw("ConnectedToMaster", 15));
  EXPECT_EQ(Network::NickName(), "Rina Putri");
  EXPECT_FALSE(Network::IsGuest());
  ASSERT_TRUE(Expect([] { return Network::CreateRoom("Kelas Rina"); }, "JoinedRoom"));
  EXPECT_EQ(Network::LocalPlayer()->DisplayName(), "Rina Putri");

  Network::SetConnectPassSource(nullptr);
  Network::Disconnect();
  AccountClient::Reset();
  Device::ClearInternetOverride();
}

// The game's own checks, against a room service that relays what it should not: calls on an
// object from a player who does not control it, and room changes from a player who is not the
// master. A rogue relay on loopback speaks the protocol by hand.
TEST_F(RoomsTest, TheGameObeysOnlyWhatTheOwnerAndTheMasterSent) {
  SceneManager::Register("RuangA", [] { GameObject::Create("A"); });
  SceneManager::Register("RuangB", [] { GameObject::Create("B"); });
  ASSERT_NO_FATAL_FAILURE(FollowTheMasterFrom("RuangA"));
  ENetAddress at{};
  enet_address_set_host_ip(&at, "127.0.0.1");
  at.port = 0;
  ENetHost* rogue = enet_host_create(&at, 4, wire::kChannelCount, 0, 0);
  ASSERT_TRUE(rogue);
  ENetAddress bound{};
  enet_socket_get_address(rogue->socket, &bound);
  Network::SetServerAddress("127.0.0.1:" + std::to_string(bound.port));
  ENetPeer* game = nullptr;
  auto send = [&](wire::Writer& w) {
    enet_peer_send(game, wire::kChannelReliable,
                   enet_packet_create(w.bytes().data(), w.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(rogue);
  };
  auto serve = [&](const std::function<bool()>& until) {
    return Pump([&] {
      ENetEvent ev;
      while (enet_host_service(rogue, &ev, 0) > 0) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) game = ev.peer;
        if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
        const Msg type = Msg(ev.packet->data[0]);
        enet_packet_destroy(ev.packet);
        if (type == Msg::Hello) {
          wire::Writer w(Msg::Welcome);
          w.U16(wire::kProtocolVersion), w.VarU(3), w.VarU(1), w.Str("Budi"), w.U8(0);
          send(w);
        } else if (type == Msg::JoinRoom) {
          wire::Writer w(Msg::Joined);
          w.Str("Kelas"), w.VarU(16), w.U8(wire::kFlagOpen | wire::kFlagVisible), w.VarU(0);
          w.Props({}), w.VarU(0);
          w.VarU(1), w.VarU(2), w.U8(0), w.VarU(2000), w.VarU(1000);  // master 1, we are 2
          w.VarU(3);
          for (auto [nr, name] : {std::pair{1, "Guru"}, {2, "Budi"}, {3, "Jahil"}})
            w.VarU(uint32_t(nr)), w.Str(name), w.U8(0), w.Props({});
          send(w);
          wire::Writer o(Msg::Instantiate);  // Guru's student
          o.VarU(1), o.VarU(1), o.VarU(1000), o.Str("Siswa"), o.Vec3({0, 0, 0});
          o.Quat(glm::quat(1, 0, 0, 0)), o.VarU(0), o.U8(0), o.Values({});
          send(o);
        }
      }
      return until();
    });
  };
  ASSERT_TRUE(Network::ConnectUsingSettings());
  ASSERT_TRUE(serve([&] { return Network::IsConnected(); }));
  ASSERT_TRUE(Network::JoinRoom("Kelas"));
  ASSERT_TRUE(serve([&] { return StudentOf(1000) != nullptr; }));

  auto call = [&](int sender, const std::string& text) {
    wire::Writer w(Msg::Rpc);
    w.VarU(uint32_t(sender)), w.VarU(1000), w.Str("RPC_Line");
    w.Values({text, int32_t(0)});
    send(w);
  };
  auto scene = [&](int sender, const std::string& name) {
    wire::Writer w(Msg::RoomProps);
    w.VarU(uint32_t(sender));
    w.Props({{"curScn", name}});
    send(w);
  };
  call(3, "palsu");     // Jahil on Guru's student
  scene(3, "RuangB");   // Jahil steering the room
  call(1, "asli");      // Guru on his own: the mark that the others have been read
  ASSERT_TRUE(serve([&] { return !StudentOf(1000)->lines.empty(); }));
  EXPECT_EQ(StudentOf(1000)->lines, std::vector<std::string>{"asli"});
  EXPECT_EQ(SceneManager::ActiveSceneName(), "RuangA");
  EXPECT_EQ(Network::CurrentRoom()->customProperties().count("curScn"), 0u);
  EXPECT_EQ(Network::TrafficStats().callsRefused, 1u);
  scene(1, "RuangB");  // the master's choice is followed
  EXPECT_TRUE(serve([] { return SceneManager::ActiveSceneName() == "RuangB"; }));
  Network::SetAutomaticallySyncScene(false);
  Network::Disconnect();
  enet_host_destroy(rogue);
}

// Behind a lobby the room lives on a worker: one token, naming the service, admits the player to
// both (the worker hears the same hello again after the redirect).
TEST_F(RoomsTest, OneTokenAdmitsToTheLobbyAndItsWorkers) {
  const connect::Key key = connect::RandomKey();
  auto hub = rooms::MakeInProcessDirectory();
  RoomServer lobby, worker;
  for (RoomServer* srv : {&worker, &lobby}) {
    RoomServerSettings s;
    s.port = 0;
    s.role = srv == &lobby ? rooms::RoomRole::LobbyOnly : rooms::RoomRole::RoomsOnly;
    s.directory = hub;
    s.connectKey = key;
    s.serviceName = "kota-pelangi";
    s.heartbeatSeconds = 0.1;
    std::string error;
    ASSERT_TRUE(srv->Start(s, &error)) << error;
  }
  connect::ConnectClaims c;
  c.playerId = "1F0C";
  c.displayName = "Rina Putri";
  c.service = "kota-pelangi";
  c.expiresMs = connect::UnixMs() + 60'000;
  WireClient w;
  w.token = connect::SealToken(key, c);
  ASSERT_TRUE(w.Connect("127.0.0.1", lobby.port(), "Palsu"));
  // The lobby places rooms on the workers it has heard of; ask until it has.
  bool joined = false;
  for (int attempt = 0; attempt < 50 && !joined; ++attempt) {
    w.CreateRoom("Kelas Kota");
    joined = w.AwaitJoined(2);
  }
  ASSERT_TRUE(joined);
  EXPECT_EQ(w.redirectedTo, worker.address());
  EXPECT_EQ(worker.stats().tokensRefused, 0u);
  EXPECT_EQ(lobby.stats().tokensRefused, 0u);
}

// A player on a pass talks over a sealed link: a message replayed or altered on the way is
// dropped and counted, and the room gets each genuine one once.
TEST_F(RoomsTest, ReplayedAndAlteredMessagesAreDropped) {
  const connect::Key key = connect::RandomKey();
  RoomServer sealed;
  RoomServerSettings s;
  s.port = 0;
  s.connectKey = key;
  s.allowGuests = true;  // the bystander is a guest
  ASSERT_TRUE(sealed.Start(s));
  connect::ConnectClaims c;
  c.playerId = "1F0C";
  c.displayName = "Rina Putri";
  c.service = sealed.address();
  c.expiresMs = connect::UnixMs() + 60'000;
  c.clientToServer = connect::RandomKey();
  c.serverToClient = connect::RandomKey();
  WireClient rina, bystander;
  rina.token = connect::SealToken(key, c);
  rina.clientToServer = c.clientToServer;
  rina.serverToClient = c.serverToClient;
  ASSERT_TRUE(rina.Connect("127.0.0.1", sealed.port(), "Rina"));
  rina.CreateRoom("Kelas Rahasia", 16, "654321");
  ASSERT_TRUE(rina.AwaitJoined());
  ASSERT_TRUE(bystander.Connect("127.0.0.1", sealed.port(), "Dewi"));
  bystander.JoinRoom("Kelas Rahasia", "654321");
  ASSERT_TRUE(bystander.AwaitJoined());
  const int view = rina.Instantiate("Siswa");

  // A call, then the same sealed bytes again and an altered copy.
  rina.Rpc(view, "RPC_Line", RpcTarget::Others, {std::string("halo"), int32_t(1)});
  const std::vector<uint8_t> call = rina.lastSent;
  EXPECT_EQ(std::search(call.begin(), call.end(), std::begin("halo"), std::end("halo") - 1),
            call.end())
      << "the line is not readable on the way";
  rina.SendUnsealed(wire::kChannelReliable, call);
  auto altered = call;
  altered[altered.size() / 2] ^= 1;
  rina.SendUnsealed(wire::kChannelReliable, altered);
  // A stream record, then the same again and an altered copy.
  rina.Stream(view, 1, {1.5f, glm::vec3(1, 2, 3)});
  const std::vector<uint8_t> record = rina.lastSent;
  rina.SendUnsealed(wire::kChannelStream, record);
  auto bent = record;
  bent.back() ^= 1;
  rina.SendUnsealed(wire::kChannelStream, bent);
  ASSERT_TRUE(Await([&] { return sealed.stats().datagramsRefused >= 4; }, {&rina, &bystander}, 10));
  EXPECT_EQ(sealed.stats().datagramsRefused, 4u);

  // The link still holds: the next call arrives, and the bystander had each message once.
  rina.Rpc(view, "RPC_Line", RpcTarget::Others, {std::string("lagi"), int32_t(2)});
  size_t calls = 0, records = 0;
  auto count = [&] {
    calls += bystander.Take(Msg::Rpc).size();
    for (auto& m : bystander.Take(Msg::Stream)) {
      std::vector<WireClient::StreamRecord> got;
      if (bystander.ReadStream(m, got)) records += got.size();
    }
    return calls >= 2 && records >= 1;
  };
  ASSERT_TRUE(Await(count, {&rina, &bystander}));
  wire::Writer ask(Msg::RequestViewIds);  // a round trip: whatever else was coming is here
  bystander.Send(ask);
  ASSERT_TRUE(Await([&] { return !bystander.Take(Msg::ViewIds).empty(); }, {&rina, &bystander}));
  count();
  EXPECT_EQ(calls, 2u);
  EXPECT_EQ(records, 1u);
  EXPECT_FALSE(rina.disconnected());
}

// The account service's call by itself: a session is needed, and a key to seal with.
TEST(ConnectTokenCall, NeedsASessionANameAndTheKey) {
  TempDir data;
  backend::BackendSettings bs;
  bs.port = 0;
  bs.database = data.path();
  backend::BackendServer accounts;  // no connect key
  std::string error;
  ASSERT_TRUE(accounts.Start(bs, &error)) << error;
  httplib::Client cli(accounts.address());
  const std::string body = R"({"roomService":"127.0.0.1:27700"})";
  auto anonymous = cli.Post("/client/connect-token", body, "application/json");
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 401);
  auto login = cli.Post("/client/login", R"({"titleId":"5E1A7A","deviceId":"perangkat-1"})",
                        "application/json");
  ASSERT_TRUE(login && login->status == 200) << (login ? login->body : "no answer");
  const std::string ticket = nlohmann::json::parse(login->body)["sessionTicket"];
  httplib::Headers auth{{"Authorization", "Bearer " + ticket}};
  auto keyless = cli.Post("/client/connect-token", auth, body, "application/json");
  ASSERT_TRUE(keyless);
  EXPECT_EQ(keyless->status, 503);
  EXPECT_NE(keyless->body.find("ConnectTokensUnavailable"), std::string::npos) << keyless->body;
  auto nameless = cli.Post("/client/connect-token", auth, "{}", "application/json");
  ASSERT_TRUE(nameless);
  EXPECT_EQ(nameless->status, 400) << "no room service named";
}

}  // namespace
}  // namespace pelangi
