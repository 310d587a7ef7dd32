// Feedback in an online room, against the real room service on 127.0.0.1: the cues of joining, a
// student arriving, another's chat line (not one's own) and a student leaving; the horn of the
// player's own vehicle reaching the room as "RPC_Horn", and a copy sounding it only for its
// owner. Other players are bare protocol clients; every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera_hud/button_manager.h"
#include "character/character_manager.h"
#include "content/scenes.h"
#include "content/templates/characters.h"
#include "content/templates/vehicles.h"
#include "online/communicator.h"
#include "online/online_manager.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "protocol/wire_client.h"
#include "server/rooms/room_server.h"
#include "shell/feedback_sounds.h"
#include "shell/settings_keys.h"
#include "tests/support/fixture.h"
#include "tests/support/online_game_fixture.h"
#include "vehicle/vehicle_sounds.h"

namespace pelangi {
namespace {

using Cue = FeedbackSounds::Cue;
using wire::Msg;
using wire::WireClient;

class FeedbackOnlineTest : public testing::OnlineGameTest {
 protected:
  // Lets game time pass, so the next cue is not taken for a repeat of the last.
  void PassGameTime(double seconds) {
    const double until = Time::time + seconds;
    Pump([until] { return Time::time >= until; });
  }
  // How many calls named `method` a client has received for a view.
  static int Calls(WireClient& w, int viewId, const std::string& method) {
    int n = 0;
    for (auto& m : w.Take(Msg::Rpc)) {
      auto r = m.reader();
      r.VarU();  // sender
      if (int(r.VarU()) == viewId && r.Str(64) == method) ++n;
    }
    return n;
  }
};

// The room's events, in the order a player meets them, and the cue each plays (or not).
TEST_F(FeedbackOnlineTest, RoomEventsPlayTheirCues) {
  const int joins = FeedbackSounds::PlayCount(Cue::RoomJoin);
  WireClient* host = nullptr;
  GameObject* me = JoinRoom(host);
  ASSERT_TRUE(me);
  ASSERT_TRUE(Pump([&] { return FeedbackSounds::PlayCount(Cue::RoomJoin) == joins + 1; }))
      << "joining the room";
  PassGameTime(0.5);

  // The host's student, and a line from it.
  const int view = host->Instantiate(content::Student(0).name);
  const std::string copyName = "Pemain_" + std::to_string(host->actor);
  ASSERT_TRUE(Pump([&] { return GameObject::Find(copyName) != nullptr; }));
  const int pings = FeedbackSounds::PlayCount(Cue::ChatLine);
  host->Rpc(view, "RPC_ChatPlayer", RpcTarget::AllBuffered, {std::string("halo"), std::string("Host")});
  ASSERT_TRUE(Pump([&] { return FeedbackSounds::PlayCount(Cue::ChatLine) == pings + 1; }))
      << "another student's line";
  PassGameTime(0.5);

  // The player's own line shows but does not ping.
  auto* mine = me->GetComponent<Communicator>();
  ASSERT_TRUE(mine && mine->chatInputField && mine->chatList);
  mine->chatInputField->text = "apa kabar";
  mine->KirimChat();
  ASSERT_TRUE(Pump([&] { return mine->chatList->text.find("apa kabar") != std::string::npos; }));
  EXPECT_EQ(FeedbackSounds::PlayCount(Cue::ChatLine), pings + 1) << "one's own line";

  // A student arrives, then leaves.
  const int arrivals = FeedbackSounds::PlayCount(Cue::RoomJoin);
  const int departures = FeedbackSounds::PlayCount(Cue::PlayerLeft);
  WireClient& late = Wire("Late");
  late.JoinRoom("Kelas7B");
  ASSERT_TRUE(late.AwaitJoined());
  ASSERT_TRUE(Pump([&] { return FeedbackSounds::PlayCount(Cue::RoomJoin) == arrivals + 1; }))
      << "a student arrives";
  late.LeaveRoom();
  ASSERT_TRUE(Pump([&] { return FeedbackSounds::PlayCount(Cue::PlayerLeft) == departures + 1; }))
      << "a student leaves";
}

// Q in the player's own vehicle sounds the horn here and sends "RPC_Horn" to the room; a copy of
// the host's vehicle sounds the host's horn, and not a stranger's call about it.
TEST_F(FeedbackOnlineTest, TheHornReachesTheRoomFromTheOwnerOnly) {
  WireClient* host = nullptr;
  GameObject* me = JoinRoom(host);
  ASSERT_TRUE(me);
  auto* cm = me->GetComponent<CharacterManager>();
  auto* buttons = FindObjectOfType<ButtonManager>();
  ASSERT_TRUE(cm && buttons);
  buttons->TombolVehicles(0);
  ASSERT_TRUE(Pump([&] { return cm->Vehicle && cm->Vehicle->GetComponent<NetworkView>()->viewId() > 0; }));
  GameObject* car = cm->Vehicle.get();
  cm->Car = car;
  buttons->TombolRide();
  Pump([] { return false; }, 0.2);
  auto* sounds = car->GetComponent<VehicleSounds>();
  const int carView = car->GetComponent<NetworkView>()->viewId();
  Input::InjectKey(Key::Q, true);
  Engine::StepFrame(1.f / 60.f);
  Input::InjectKey(Key::Q, false);
  Engine::StepFrame(1.f / 60.f);
  EXPECT_EQ(sounds->horns, 1);
  int heard = 0;
  ASSERT_TRUE(Pump([&] {
    heard += Calls(*host, carView, VehicleSounds::kHornCall);
    return heard >= 1;
  })) << "the room hears the player's horn";

  // The host's own car, as this game's copy of it.
  WireClient& stranger = Wire("Stranger");
  stranger.JoinRoom("Kelas7B");
  ASSERT_TRUE(stranger.AwaitJoined());
  const int hostCar = host->Instantiate(content::VehicleResourcePath(1));
  ASSERT_GT(hostCar, 0);
  VehicleSounds* copy = nullptr;
  ASSERT_TRUE(Pump([&] {
    NetworkView* v = NetworkView::Find(hostCar);
    copy = v ? v->GetComponent<VehicleSounds>() : nullptr;
    return copy != nullptr;
  }));
  host->Rpc(hostCar, VehicleSounds::kHornCall, RpcTarget::Others, {});
  ASSERT_TRUE(Pump([&] { return copy->horns == 1; })) << "the owner's horn";
  stranger.Rpc(hostCar, VehicleSounds::kHornCall, RpcTarget::Others, {});
  PassGameTime(0.3);
  host->Rpc(hostCar, VehicleSounds::kHornCall, RpcTarget::Others, {});  // arrives after the stranger's
  ASSERT_TRUE(Pump([&] { return copy->horns >= 2; }));
  Pump([] { return false; }, 0.2);
  EXPECT_EQ(copy->horns, 2) << "a stranger's call about another's vehicle is ignored";
}

}  // namespace
}  // namespace pelangi
