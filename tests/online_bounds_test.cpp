// What the game takes from a hostile room server (or a peer it relays): messages written as such
// a server would write them are fed to the game's room client as if they had just arrived, and
// each row says what the player still gets. The lobby and room screens are the real play scene's.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "content/scenes.h"
#include "online/lobby_manager.h"
#include "online/online_manager.h"
#include "online/room_manager.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "platform/multiplayer/client_internal.h"
#include "platform/multiplayer/client_limits.h"
#include "protocol/wire.h"
#include "server/rooms/room_server.h"
#include "shell/settings_keys.h"
#include "tests/support/fixture.h"
#include "tests/support/online_game_fixture.h"

namespace pelangi {
namespace {

using wire::Msg;
using wire::Writer;
namespace limits = client_limits;

// As though the server had just sent it.
void Arrives(Writer& w) { C().Handle(w.bytes()); }

void RoomEntry(Writer& w, const std::string& name, int players, const NetProperties& props = {}) {
  w.Str(name);
  w.VarU(uint64_t(players));
  w.VarU(16);
  w.U8(wire::kFlagOpen | wire::kFlagVisible);
  w.Props(props);
}

std::string Numbered(const char* stem, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%06d", stem, i);
  return buf;
}

class HostileServerTest : public testing::OnlineGameTest {
 protected:
  void SetUp() override {
    OnlineGameTest::SetUp();
    if (HasFatalFailure()) return;
    pumpSeconds_ = 10;
    ASSERT_TRUE(SceneManager::LoadScene("Play"));
    online_ = FindObjectOfType<OnlineManager>();
    lobby_ = FindObjectOfType<LobbyManager>();
    ASSERT_TRUE(online_ && lobby_);
    ASSERT_TRUE(Pump([] { return Network::InLobby(); }));
  }
  size_t Rows() const { return lobby_->RoomList ? size_t(lobby_->RoomList->transform()->childCount()) : 0; }

  OnlineManager* online_ = nullptr;
  LobbyManager* lobby_ = nullptr;
};

TEST_F(HostileServerTest, AHugeRoomListIsCutToWhatTheLobbyCanShow) {
  // 60,000 rooms in one message, among them one with a name past any real server's and one with
  // 20 KB of listed properties: the lobby lists its most, and none of those two.
  Writer w(Msg::RoomList);
  w.U8(1);
  w.VarU(60002);
  RoomEntry(w, std::string(300, 'n'), 1);
  RoomEntry(w, "Gemuk", 1, NetProperties{{"x", std::string(20000, 'x')}});
  for (int i = 0; i < 60000; ++i) RoomEntry(w, Numbered("r", i), 1 + i % 15);
  ASSERT_LT(w.size(), limits::kMessageBytes);
  Arrives(w);
  Frames(2);
  EXPECT_EQ(lobby_->cachedRoomList.size(), LobbyManager::kMaxListedRooms);
  EXPECT_EQ(Rows(), LobbyManager::kMaxListedRooms);
  EXPECT_FALSE(lobby_->cachedRoomList.count("Gemuk"));
  EXPECT_FALSE(lobby_->cachedRoomList.count(std::string(300, 'n')));

  // A room that empties makes way for one that waited.
  Writer change(Msg::RoomList);
  change.U8(0);
  change.VarU(2);
  RoomEntry(change, lobby_->cachedRoomList.begin()->first, 0);
  RoomEntry(change, "Kelas 7B", 3);
  Arrives(change);
  Frames(2);
  EXPECT_TRUE(lobby_->cachedRoomList.count("Kelas 7B"));
  EXPECT_EQ(Rows(), LobbyManager::kMaxListedRooms);

  // A message past the most the client reads is dropped unread: the list stays.
  Writer huge(Msg::RoomList);
  huge.U8(1);
  huge.VarU(1);
  RoomEntry(huge, "Raksasa", 1, NetProperties{{"x", std::string(limits::kMessageBytes, 'x')}});
  Arrives(huge);
  Frames(2);
  EXPECT_FALSE(lobby_->cachedRoomList.count("Raksasa"));
  EXPECT_TRUE(lobby_->cachedRoomList.count("Kelas 7B"));
}

TEST_F(HostileServerTest, ARoomOfThousandsKeepsItsMostAndTextsStayShort) {
  ASSERT_TRUE(Press("OpenCreateRoomPanel"));
  online_->RoomNameInput->text = "Kelas 7B";
  ASSERT_TRUE(Press("ButtonCreateRoom"));
  ASSERT_TRUE(Pump([&] { return online_->Player_ != nullptr; }));
  auto* room = online_->GetComponent<RoomManager>();
  ASSERT_TRUE(room);
  NetworkRoom* current = Network::CurrentRoom();
  ASSERT_TRUE(current);

  // 3,000 players arrive, each with a 10 KB name.
  for (int actor = 100; actor < 3100; ++actor) {
    Writer w(Msg::PlayerJoined);
    w.VarU(uint64_t(actor));
    w.Str(std::string(10000, 'a'));
    w.U8(0);  // not a guest
    w.Props({});
    Arrives(w);
  }
  Frames(2);
  EXPECT_EQ(int(Network::PlayerList().size()), limits::kPlayersPerRoom);
  ASSERT_TRUE(room->playerListEntries);
  EXPECT_EQ(int(room->playerListEntries->size()), limits::kPlayersPerRoom) << "one row each";
  ASSERT_TRUE(current->GetPlayer(100));
  EXPECT_EQ(current->GetPlayer(100)->nickName().size(), limits::kNickBytes);
  EXPECT_FALSE(current->GetPlayer(3099));

  // One kept player renames itself with a megabyte; the student of one left out arrives.
  Writer nick(Msg::PlayerNick);
  nick.VarU(101);
  nick.Str(std::string(limits::kMessageBytes - 64, 'b'));
  Arrives(nick);
  EXPECT_EQ(current->GetPlayer(101)->nickName().size(), limits::kNickBytes);
  const size_t objects = C().views.size();
  Writer inst(Msg::Instantiate);
  inst.VarU(3099), inst.VarU(3099), inst.VarU(900001);
  inst.Str(online_->Character[0].name);
  inst.Vec3({0, 0, 0}), inst.Quat(glm::quat(1, 0, 0, 0));
  inst.VarU(0), inst.U8(0);
  inst.Values({});
  Arrives(inst);
  Frames(2);
  EXPECT_EQ(C().views.size(), objects) << "not made";

  // Room properties past their bound are not taken; small ones still are (sent as the master,
  // whose word alone steers the room).
  const uint64_t master = uint64_t(current->masterClientId());
  Writer big(Msg::RoomProps);
  big.VarU(master);
  big.Props(NetProperties{{"Catatan", std::string(limits::kPropertyBytes + 1, 'c')}});
  Arrives(big);
  EXPECT_FALSE(current->customProperties().count("Catatan"));
  for (int i = 0; i < 8; ++i) {
    Writer w(Msg::RoomProps);
    w.VarU(master);
    w.Props(NetProperties{{"k" + std::to_string(i), std::string(limits::kPropertyBytes - 64, 'k')}});
    Arrives(w);
  }
  EXPECT_TRUE(current->customProperties().count("k0"));
  EXPECT_LE(wire::EncodedSize(current->customProperties()), limits::kRoomPropertyBytes);
  EXPECT_FALSE(current->customProperties().count("k7"));
}

// A room announced with 3,000 players at once: this client keeps itself and 63 others.
TEST(ClientBoundsTest, AJoinedRoomListingThousandsOfPlayersKeepsItsMostAndOurselves) {
  Writer w(Msg::Joined);
  w.Str(std::string(5000, 'R'));  // the room's name
  w.VarU(100000);                 // its most players
  w.U8(wire::kFlagOpen | wire::kFlagVisible);
  w.VarU(0);
  w.Props({});
  w.VarU(0);     // lobby keys
  w.VarU(1);     // master
  w.VarU(3000);  // you: the last of the list
  w.U8(0);
  w.VarU(1000), w.VarU(100);
  w.VarU(3000);
  for (int actor = 1; actor <= 3000; ++actor) {
    w.VarU(uint64_t(actor));
    w.Str(actor == 3000 ? "Budi" : "p" + std::to_string(actor));
    w.U8(0);
    w.Props({});
  }
  Arrives(w);
  NetworkRoom* room = Network::CurrentRoom();
  ASSERT_TRUE(room);
  EXPECT_EQ(int(Network::PlayerList().size()), limits::kPlayersPerRoom);
  ASSERT_TRUE(room->GetPlayer(3000)) << "ourselves, whatever our place in the list";
  EXPECT_TRUE(Network::LocalPlayer() && Network::LocalPlayer()->nickName() == "Budi");
  EXPECT_EQ(room->maxPlayers(), limits::kPlayersPerRoom);
  EXPECT_EQ(room->name().size(), limits::kRoomNameBytes);
  C().LeaveRoomLocally();
  C().state = ClientState::PeerCreated;
}

TEST(ClientBoundsTest, TextsAreCutWithoutSplittingACharacter) {
  EXPECT_EQ(limits::Cut("abc", 8), "abc");
  EXPECT_EQ(limits::Cut("abcdef", 3), "abc");
  EXPECT_EQ(limits::Cut("ab\xC3\xA9", 3), "ab") << "é is two bytes";
  EXPECT_EQ(limits::Clamp(uint64_t(1) << 40, 64), 64);
}

}  // namespace
}  // namespace pelangi
