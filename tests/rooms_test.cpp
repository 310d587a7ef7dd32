// The room service and its client, end to end: the lobby and its list, joining and leaving,
// the master's hand-over, passwords, inactive players, the master's scene, how notifications reach
// components, and the server binary that stands without the engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/rooms_fixture.h"

namespace pelangi {
namespace {

using namespace testing;  // the fixture, its players and the server's names

// Actor numbers follow the order of joining: Ani creates the room as 1, the game is 2 and Bayu is
// 3. The later checks on masters and counts rest on this order, so a client added earlier would
// shift them all.
TEST_F(RoomsTest, LobbyListRoomsJoinLeaveAndMasterHandOver) {
  ConnectGame();
  ASSERT_TRUE(Expect(Network::JoinLobby, "JoinedLobby"));

  WireClient& a = Wire("Ani");
  // Two properties are set but only Map is named for the lobby. Secret must therefore be missing
  // from the list, yet readable once the game is inside the room.
  a.CreateRoom("Kelas7B", 16, "", {{"Map", std::string("Pantai")}, {"Secret", int32_t(5)}},
               {"Map"});
  ASSERT_TRUE(a.AwaitJoined());
  EXPECT_EQ(a.actor, 1);
  ASSERT_TRUE(Saw("List:Kelas7B:1"));
  // An assertion that stops the test, because the next line takes element 0 and an empty list has
  // none.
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
  // The change must also reach the other members, so Bayu's connection is checked as well as the
  // game's own copy.
  ASSERT_TRUE(WaitWire(b, Msg::PlayerProps).has_value());

  a.LeaveRoom();
  ASSERT_TRUE(Saw("Master:2"));
  EXPECT_TRUE(probe_->Saw("Left:1"));
  EXPECT_TRUE(Network::IsMasterClient());
  // Three were in the room; without Ani, the game and Bayu remain.
  EXPECT_EQ(Network::CurrentRoom()->playerCount(), 2);

  // Actor numbers are never reused in a room.
  a.JoinRoom("Kelas7B");
  ASSERT_TRUE(a.AwaitJoined());
  EXPECT_EQ(a.actor, 4);

  // Drops the notice of the first hand-over, from 1 to 2. Left in Bayu's queue, it could be taken
  // for the one awaited below, which must name actor 3.
  b.Take(Msg::MasterChanged);
  ASSERT_TRUE(Network::LeaveRoom(false));
  ASSERT_TRUE(Saw("LeftRoom"));
  EXPECT_FALSE(Network::InRoom());
  EXPECT_EQ(Network::NetworkClientState(), ClientState::ConnectedToMasterServer);
  auto m = WaitWire(b, Msg::MasterChanged);
  ASSERT_TRUE(m.has_value());
  // Bayu (3) and the returned Ani (4) are left. Ani made the room, but that gives no claim to be
  // master again.
  EXPECT_EQ(m->reader().VarU(), 3u) << "the lowest remaining actor";
}

TEST_F(RoomsTest, CapOfSixteenFlagsAndRemovalFromTheList) {
  ConnectGame();
  ASSERT_TRUE(Expect(Network::JoinLobby, "JoinedLobby"));
  WireClient& host = Wire("P1");
  host.CreateRoom("Penuh", 16);
  ASSERT_TRUE(host.AwaitJoined());
  // The host is the first player, so clients 2 to 16 bring the room to exactly its cap.
  for (int i = 2; i <= 16; ++i) {
    WireClient& w = Wire("P" + std::to_string(i));
    w.JoinRoom("Penuh");
    ASSERT_TRUE(w.AwaitJoined()) << i;
  }
  ASSERT_TRUE(Saw("List:Penuh:16"));
  // JoinRoom returns true because the request was sent; the refusal comes later as an event
  // carrying the error code.
  ASSERT_TRUE(Expect([] { return Network::JoinRoom("Penuh"); },
                     "JoinFailed:" + std::to_string(ErrorCode::GameFull)));
  // A failed join leaves the client on the master server and out of the lobby, so it has to join
  // the lobby again before it can hear list changes.
  EXPECT_EQ(Network::NetworkClientState(), ClientState::ConnectedToMasterServer);

  // Hidden and closed, as the game does at 16 players: still reported, with its count.
  ASSERT_TRUE(Expect(Network::JoinLobby, "JoinedLobby"));
  wire::Writer flags(Msg::SetRoomFlags);
  // The first byte selects the flags to change and the second gives their new values: both
  // selected with 0 closes and hides the room.
  flags.U8(wire::kFlagOpen | wire::kFlagVisible);
  flags.U8(0);
  // The comma expression sends the message and then yields true, the result Expect needs from its
  // action. The count stays 16 because the room leaves the list while its players stay in it.
  ASSERT_TRUE(Expect([&] { return host.Send(flags), true; }, "List:Penuh:16:removed"));
  EXPECT_FALSE(probe_->lastList[0].isOpen);
  EXPECT_FALSE(probe_->lastList[0].isVisible);

  // A closed room refuses joins even with space.
  wires_.back()->LeaveRoom();
  // Waits until the host has heard of the departure, so the room surely holds 15 of 16. Otherwise
  // the next join could be refused as full, and the closed flag would go untested.
  ASSERT_TRUE(Pump(
      [&] { return server_.stats().rooms == 1 && host.WaitFor(Msg::PlayerLeft, 0).has_value(); }));
  ASSERT_TRUE(Expect([] { return Network::JoinRoom("Penuh"); },
                     "JoinFailed:" + std::to_string(ErrorCode::GameClosed)));
  ASSERT_TRUE(Expect([] { return Network::JoinRoom("Tidak Ada"); },
                     "JoinFailed:" + std::to_string(ErrorCode::GameDoesNotExist)));

  // Visible and open again, then everybody leaves: the room goes with a count of 0.
  ASSERT_TRUE(Expect(Network::JoinLobby, "JoinedLobby"));
  // A new writer is needed: the old one still holds the first message's bytes, and further flags
  // would be appended to them.
  flags = wire::Writer(Msg::SetRoomFlags);
  flags.U8(wire::kFlagOpen | wire::kFlagVisible);
  flags.U8(wire::kFlagOpen | wire::kFlagVisible);
  ASSERT_TRUE(Expect([&] { return host.Send(flags), true; }, "List:Penuh:15"));
  ASSERT_TRUE(Expect(
      [&] {
        // The game's client is only in the lobby, so it is not counted and can still hear the room
        // go. The loop also covers the sixteenth client, which has already left.
        for (auto& w : wires_) w->LeaveRoom();
        return true;
      },
      "List:Penuh:0:removed"));
  EXPECT_EQ(server_.stats().rooms, 0u);
}

TEST_F(RoomsTest, PasswordIsCheckedByTheServer) {
  WireClient& a = Wire("Ani");
  // "Password" is deliberately named as a lobby key, to show that asking for it does not put it in
  // the list.
  a.CreateRoom("Rahasia", 16, "123456", {{"Map", std::string("Sekolah")}}, {"Map", "Password"});
  ASSERT_TRUE(a.AwaitJoined());
  ConnectGame();
  // Waits for the list entry and not just for JoinedLobby, since the next lines read lastList.
  ASSERT_TRUE(Expect(Network::JoinLobby, "List:Rahasia:1"));
  EXPECT_TRUE(probe_->lastList[0].passwordProtected);
  EXPECT_EQ(probe_->lastList[0].customProperties.count("Password"), 0u) << "never listed";

  struct Case {
    const char* password;
    int failure;  // 0: joins
  };
  // The wrong entries are one of the right length, none at all, and the right one with a digit
  // added, which would pass a prefix comparison. The correct one comes last because it puts the
  // client in the room.
  for (Case c : {Case{"654321", ErrorCode::WrongPassword}, Case{"", ErrorCode::WrongPassword},
                 Case{"1234567", ErrorCode::WrongPassword}, Case{"123456", 0}}) {
    // The three refusals produce the same event text, so without clearing, the second case would
    // be satisfied by the first one's event.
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

TEST_F(RoomsTest, InactivePlayerKeepsItsPlaceUntilItsTimeRunsOut) {
  WireClient& a = Wire("Ani");
  a.CreateRoom("Istirahat", 16, "", {}, {}, true, true, /*ttlMs=*/400);
  ASSERT_TRUE(a.AwaitJoined());
  int obj = a.Instantiate("Siswa");
  ConnectGame();
  GameJoins("Istirahat");
  // The object must exist in the game before Ani leaves; otherwise the checks that it stays would
  // have nothing to find.
  ASSERT_TRUE(Pump([&] { return StudentOf(obj) != nullptr; }));

  a.LeaveRoom(/*inactive=*/true);
  ASSERT_TRUE(Saw("Left:1"));
  // The inactive player can still be looked up by number but is not counted: two members, one
  // active, gives a playerCount of 1.
  EXPECT_TRUE(Network::CurrentRoom()->GetPlayer(1)->isInactive());
  EXPECT_EQ(Network::CurrentRoom()->playerCount(), 1);
  EXPECT_TRUE(Network::IsMasterClient()) << "an inactive master hands over";
  // A player removed at once would have had its objects destroyed before the leave reached us.
  EXPECT_NE(NetworkView::Find(obj), nullptr) << "an inactive player's objects stay";
  clock_.Advance(0.3);
  // The reply shows that the server has handled a message since the clock moved. Without it, the
  // object might be found merely because its removal had not arrived yet.
  Network::CurrentRoom()->SetCustomProperties({{"Mark", int32_t(1)}});  // a round trip
  ASSERT_TRUE(Saw("RoomProp:Mark"));
  EXPECT_NE(NetworkView::Find(obj), nullptr) << "0.3 s of 0.4 s";

  // 0.3 s and 0.2 s make 0.5 s, past the 0.4 s allowed.
  clock_.Advance(0.2);
  ASSERT_TRUE(Pump([&] { return NetworkView::Find(obj) == nullptr; })) << "gone with its time";
  ASSERT_TRUE(Pump([&] { return Network::CurrentRoom()->GetPlayer(1) == nullptr; }));

  // Alone and inactive, the room waits for the player; then it is removed.
  ASSERT_TRUE(Network::LeaveRoom(true));
  ASSERT_TRUE(Saw("LeftRoom"));
  EXPECT_EQ(server_.stats().rooms, 1u);
  // The game's own absence starts a new wait, and 0.5 s again exceeds the room's 0.4 s.
  clock_.Advance(0.5);
  ASSERT_TRUE(Pump([&] { return server_.stats().rooms == 0; }));
}

TEST_F(RoomsTest, ClientsFollowTheMastersScene) {
  SceneManager::Register("RuangA", [] { GameObject::Create("A"); });
  SceneManager::Register("RuangB", [] { GameObject::Create("B"); });
  ASSERT_NO_FATAL_FAILURE(FollowTheMasterFrom("RuangA"));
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

// A subscription ends with the component that owns it; a callbacks component hears nothing while
// disabled, nor once Destroy is called on it (its destruction waits for the end of the frame).
class LobbyWatcher : public Behaviour {
 public:
  // Points at a counter owned by the test, which can still be read after the component is gone.
  int* heard = nullptr;
  Subscription sub;
  void OnCreate() override {
    // The callback captures this, so the subscription is kept as a member and ends with the
    // component. The pointer is read only when the event fires, which lets the test set it after
    // AddComponent returns.
    sub = Network::Events().JoinedLobby.Subscribe([this] { ++*heard; });
  }
};

TEST_F(RoomsTest, NotificationsEndWithTheirComponent) {
  int heard = 0;
  GameObject::Create("Watcher")->AddComponent<LobbyWatcher>()->heard = &heard;
  ConnectGame();
  ASSERT_TRUE(Expect(Network::JoinLobby, "JoinedLobby"));
  EXPECT_EQ(heard, 1);

  // Other components may be subscribed too, so the test compares against this count instead of
  // expecting zero.
  size_t before = Network::Events().JoinedLobby.subscriberCount();
  Destroy(GameObject::Find("Watcher"));
  // Destruction happens at the end of a frame, so one must pass before the count can drop.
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
  // Invoked directly, with no frame in between: the component being destroyed still exists at this
  // point, and must stay silent all the same.
  Network::Events().JoinedLobby.Invoke();  // within this frame
  EXPECT_TRUE(quiet->events.empty());
  EXPECT_TRUE(hidden->events.empty());
  EXPECT_TRUE(leaving->events.empty());
  // The counter-check: the same component hears the event once enabled, so its earlier silence
  // came from being disabled.
  quiet->SetEnabled(true);
  Network::Events().JoinedLobby.Invoke();
  EXPECT_TRUE(quiet->Saw("JoinedLobby"));
}

TEST_F(RoomsTest, WithoutAnAddressTheLocalServerIsUsed) {
  unsetenv("PELANGI_ROOMS");
  Network::SetServerAddress("");
  int asked = 0;
  // The provider fills in the address and returns true. It counts its calls, to show that one
  // connection asks once.
  Network::SetLocalServerProvider([&](std::string& address) {
    ++asked;
    address = server_.address();
    return true;
  });
  EXPECT_FALSE(Network::ServerAddressConfigured());
  ConnectGame();
  // The lambda refers to this test's local counter, so it must be removed before the test returns.
  Network::SetLocalServerProvider(nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Network::ServerAddress(), server_.address());
}

// The room service runs on machines without a display: neither its link line nor the libraries
// its binary loads name the engine's SDL, OpenGL, EGL or Bullet.
TEST(RoomServerBinaryTest, LinksNoEngineLibrary) {
  const std::string dir = PELANGI_BINARY_DIR;
  const char* forbidden[] = {"SDL",    "libGL",      "libEGL",           "libOpenGL",
                             "Bullet", "LinearMath", "pelangi_platform", "pelangi_game"};
  // CMake writes link.txt only with its Makefile generators. With another generator this part is
  // skipped and the ldd check below stands alone.
  std::ifstream link(dir + "/CMakeFiles/pelangi-server.dir/link.txt");
  if (link) {
    std::stringstream text;
    text << link.rdbuf();
    for (const char* name : forbidden)
      EXPECT_EQ(text.str().find(name), std::string::npos) << "link line names " << name;
  }
  // Error output is merged in, so that a failing ldd shows its reason in the test's message.
  std::FILE* p = popen(("ldd '" + dir + "/pelangi-server' 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  ASSERT_EQ(pclose(p), 0) << out;
  // Proves that the output really is a library list; the searches below would also succeed on
  // empty text.
  ASSERT_NE(out.find("libenet"), std::string::npos) << out;
  // Names match as substrings, so "SDL" also catches a versioned name such as libSDL2.
  for (const char* name : forbidden)
    EXPECT_EQ(out.find(name), std::string::npos) << "pelangi-server loads " << name << ":\n" << out;
}

}  // namespace
}  // namespace pelangi
