// The race in a room when its master goes: the game races in a race that a bare client, the
// room's master, started the way the game's master does (room properties and calls on the
// race's view); the master leaves mid-race, the game becomes master, carries the race on and can
// end it, posting the results. Against the real room service on 127.0.0.1.
#include <gtest/gtest.h>

#include "camera_hud/button_manager.h"
#include "character/character_manager.h"
#include "character/town_race.h"
#include "content/scenes/play/race_hud.h"
#include "online/race_room.h"
#include "tests/support/online_game_fixture.h"

namespace pelangi {
namespace {

using testing::Msg;
using testing::WireClient;

class RaceRoomTest : public testing::OnlineGameTest {};

TEST_F(RaceRoomTest, TheNextMasterCarriesTheRaceOnAndEndsIt) {
  WireClient* host = nullptr;
  GameObject* me = JoinRoom(host);
  ASSERT_TRUE(me && host);
  auto* race = FindObjectOfType<TownRace>();
  auto* room = FindObjectOfType<RaceRoom>();
  ASSERT_TRUE(race && room);
  // The game's student gets into a car of its own.
  auto* buttons = FindObjectOfType<ButtonManager>();
  CharacterManager* cm = buttons->characterManager.get();
  ASSERT_TRUE(cm);
  cm->SpawnVehicle(0);
  ASSERT_TRUE(Pump([&] { return cm->Vehicle != nullptr; }));
  cm->Car = cm->Vehicle;
  buttons->TombolRide();
  Frames(2);

  // The master invites; the game joins and is put on the grid.
  auto props = [](const NetProperties& p) {
    wire::Writer w(Msg::SetRoomProps);
    w.Props(p);
    return w;
  };
  wire::Writer open = props({{"RaceId", int32_t(1)}, {"RaceState", int32_t(1)}});
  host->Send(open);
  host->Rpc(content::kRaceViewId, "RPC_RaceInvite", RpcTarget::All, {int32_t(1), int64_t(60000)});
  ASSERT_TRUE(Pump([&] { return GameObject::Find("TombolRaceJoin") != nullptr; }));
  ASSERT_TRUE(Press("TombolRaceJoin"));
  ASSERT_TRUE(race->invitedIn) << race->detail->text;
  ASSERT_TRUE(Pump([&] {
    host->Poll();
    return !host->Take(Msg::PlayerProps).empty();
  }));
  // GO at once (a moment already past on its clock).
  wire::Writer on = props({{"RaceState", int32_t(2)}, {"RaceGoAt", int64_t(0)}});
  host->Send(on);
  host->Rpc(content::kRaceViewId, "RPC_RaceStart", RpcTarget::All, {int32_t(1), int64_t(0)});
  ASSERT_TRUE(Pump([&] { return race->stage == TownRace::Stage::Racing; }));

  // The master goes: the game is master now, the race goes on, and its CANCEL ends it for all.
  host->LeaveRoom();
  ASSERT_TRUE(Pump([] { return Network::IsMasterClient(); }));
  Frames(2);
  EXPECT_EQ(race->stage, TownRace::Stage::Racing);
  EXPECT_EQ(room->state, 2);
  ASSERT_TRUE(Press("TombolRaceCancel"));
  ASSERT_TRUE(Pump([&] { return !room->lastResults.empty(); }));
  EXPECT_EQ(room->lastResults, "Race results: 1st Budi (guest) 0 rings");
  EXPECT_EQ(room->state, 0);
  EXPECT_EQ(race->stage, TownRace::Stage::Finished);
  EXPECT_FALSE(TownRace::Running());
  // The room's properties say so too, for whoever comes next.
  EXPECT_TRUE(Pump([] {
    const NetProperties& p = Network::CurrentRoom()->customProperties();
    auto it = p.find("RaceState");
    return it != p.end() && it->second == NetValue(int32_t(0));
  }));
}

}  // namespace
}  // namespace pelangi
