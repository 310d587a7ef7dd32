// Dances and cards in an online room, against the real room service on 127.0.0.1: what the
// player's student sends (buffered, in order, for late joiners) and what a copy of another
// player's student accepts. Other players are bare protocol clients; every wait is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "character/character_manager.h"
#include "content/scenes.h"
#include "content/templates/characters.h"
#include "online/online_manager.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "protocol/wire_client.h"
#include "server/rooms/room_server.h"
#include "shell/settings_keys.h"
#include "tests/support/fixture.h"
#include "tests/support/online_game_fixture.h"

namespace pelangi {
namespace {

using wire::Msg;
using wire::WireClient;

class ExpressionsOnlineTest : public testing::OnlineGameTest {
 protected:
  // The expression calls a client has received for a view, in order.
  static std::vector<std::pair<std::string, int>> Expressions(WireClient& w, int viewId) {
    std::vector<std::pair<std::string, int>> out;
    for (auto& m : w.Take(Msg::Rpc)) {
      auto r = m.reader();
      r.VarU();  // sender
      if (int(r.VarU()) != viewId) continue;
      std::string method = r.Str(64);
      std::vector<NetValue> values;
      if (!r.Values(values, 16, 1024) || values.size() != 1) continue;
      if (method == "RPC_Dancing" || method == "RPC_Card") out.emplace_back(method, std::get<int32_t>(values[0]));
    }
    return out;
  }
};

TEST_F(ExpressionsOnlineTest, ALateJoinerGetsEveryDanceAndCardInOrderButNoStop) {
  WireClient* host = nullptr;
  GameObject* me = JoinRoom(host);
  ASSERT_TRUE(me);
  auto* manager = me->GetComponent<CharacterManager>();
  const int view = me->GetComponent<NetworkView>()->viewId();
  manager->PlayDancing(2);
  manager->PlayCard(3);
  manager->StopDancing();
  manager->PlayDancing(4);
  manager->PlayCard(400);  // no such card: shown nowhere, sent nowhere
  EXPECT_EQ(manager->animator->GetCurrentStateName(), "Dance 4");
  EXPECT_EQ(manager->Card->sprite, manager->allCards[3]);

  // This client joins after all the calls were made, so it can't have been in the room when the
  // student performed them.
  WireClient& late = Wire("Late");
  late.JoinRoom("Kelas7B");
  ASSERT_TRUE(late.AwaitJoined());
  const std::vector<std::pair<std::string, int>> expected = {
      {"RPC_Dancing", 2}, {"RPC_Card", 3}, {"RPC_Dancing", 4}};
  std::vector<std::pair<std::string, int>> got;
  ASSERT_TRUE(Pump([&] {
    for (auto& e : Expressions(late, view)) got.push_back(e);
    // Using >= lets a surplus call end the wait too; the comparison below then fails with the full
    // list instead of a timeout.
    return got.size() >= expected.size();
  }));
  // A condition that is never true makes Pump run for the whole 0.3 s, so the false it returns is
  // expected and ignored.
  Pump([] { return false; }, 0.3);  // nothing more is on its way
  for (auto& e : Expressions(late, view)) got.push_back(e);
  EXPECT_EQ(got, expected);
  (void)host;
}

TEST_F(ExpressionsOnlineTest, ACopyTakesExpressionsOnlyFromItsOwnerAndOnlyKnownCards) {
  WireClient* host = nullptr;
  ASSERT_TRUE(JoinRoom(host));
  WireClient& stranger = Wire("Stranger");
  stranger.JoinRoom("Kelas7B");
  ASSERT_TRUE(stranger.AwaitJoined());
  const int view = host->Instantiate(content::Student(0).name);
  ASSERT_GT(view, 0);
  // The copy is named after its owner's actor number: actor 2 gives Pemain_2.
  const std::string copyName = "Pemain_" + std::to_string(host->actor);
  ASSERT_TRUE(Pump([&] { return GameObject::Find(copyName) != nullptr; }));
  auto* copy = GameObject::Find(copyName)->GetComponent<CharacterManager>();
  ASSERT_TRUE(copy && copy->Card && copy->animator);
  const auto cards = copy->allCards;
  // Indexes 5 and 7 are both used below. Card 7 must exist, or the stranger's call would be
  // refused for its number and prove nothing about its sender.
  ASSERT_GT(cards.size(), 7u);

  host->Rpc(view, "RPC_Card", RpcTarget::OthersBuffered, {int32_t(5)});
  host->Rpc(view, "RPC_Dancing", RpcTarget::OthersBuffered, {int32_t(6)});
  ASSERT_TRUE(Pump([&] { return copy->Card->sprite == cards[5]; }));
  ASSERT_TRUE(Pump([&] { return copy->animator->GetCurrentStateName() == "Dance 6"; }));

  // Someone else's calls about this student, and a card number that does not exist, change nothing.
  stranger.Rpc(view, "RPC_Card", RpcTarget::Others, {int32_t(7)});
  stranger.Rpc(view, "RPC_Dancing", RpcTarget::Others, {int32_t(9)});
  host->Rpc(view, "RPC_Card", RpcTarget::Others, {int32_t(100000)});
  host->Rpc(view, "RPC_Card", RpcTarget::Others, {int32_t(-1)});
  // This valid dance serves as a marker: once it shows, the host's two bad card calls sent before
  // it have had their turn, and the card can be checked without a blind wait.
  host->Rpc(view, "RPC_Dancing", RpcTarget::Others, {int32_t(3)});  // arrives after the others
  ASSERT_TRUE(Pump([&] { return copy->animator->GetCurrentStateName() == "Dance 3"; }));
  EXPECT_EQ(copy->Card->sprite, cards[5]);
}

}  // namespace
}  // namespace pelangi
