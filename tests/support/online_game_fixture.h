// The game set to play online, as "Budi", against a real room server on 127.0.0.1 (see
// rooms_fixture.h); other players are bare protocol clients.
#pragma once
#include <string>

#include "content/scenes.h"
#include "online/online_manager.h"
#include "shell/settings_keys.h"
#include "tests/support/rooms_fixture.h"

namespace pelangi::testing {

class OnlineGameTest : public LiveRoomTest {
 protected:
  static void SetUpTestSuite() { content::RegisterAll(); }
  void SetUp() override {
    EngineTest::SetUp();
    content::RegisterAll();
    pumpSeconds_ = 8;
    RoomServerSettings s;
    s.lobbyIntervalSeconds = 0.02;
    AdjustServer(s);
    ASSERT_TRUE(StartRoomServer(s));
    StoredSettings::SetString(keys::kGameType, keys::kOnline);
    StoredSettings::SetString(keys::kUsername, "Budi");
  }
  // What a suite changes in the server's settings before it starts.
  virtual void AdjustServer(RoomServerSettings&) {}
  // The game in the room "Kelas7B" that a bare client made; returns the game's student.
  GameObject* JoinRoom(WireClient*& host) {
    EXPECT_TRUE(SceneManager::LoadScene("Play"));
    auto* online = FindObjectOfType<OnlineManager>();
    EXPECT_TRUE(online);
    EXPECT_TRUE(Pump([] { return Network::InLobby(); }));
    host = &Wire("Host");
    host->CreateRoom("Kelas7B");
    EXPECT_TRUE(host->AwaitJoined());
    EXPECT_TRUE(Pump([] { return GameObject::Find("TombolJointRoom_Kelas7B") != nullptr; }));
    EXPECT_TRUE(Press("TombolJointRoom_Kelas7B"));
    EXPECT_TRUE(Pump([&] { return online->Player_ != nullptr; }));
    return online->Player_.get();
  }
};

}  // namespace pelangi::testing
