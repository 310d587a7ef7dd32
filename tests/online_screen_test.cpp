// The online room screen as a player meets it, in the real play scene against the real room
// service on 127.0.0.1: its layout at a desktop window's and a phone's size, and the chat's
// history and notice as lines arrive. Every wait is for an event, bounded in wall time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "camera_hud/button_manager.h"
#include "character/character_manager.h"
#include "character/town_race.h"
#include "content/scenes.h"
#include "content/templates/characters.h"
#include "online/chat_limits.h"
#include "online/chat_manager.h"
#include "online/communicator.h"
#include "online/online_manager.h"
#include "online/rich_text.h"
#include "online/room_manager.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "platform/multiplayer/client_internal.h"
#include "protocol/wire.h"
#include "protocol/wire_client.h"
#include "server/rooms/room_server.h"
#include "shell/settings_keys.h"
#include "tests/support/fixture.h"
#include "tests/support/online_game_fixture.h"
#include "tests/support/hud_layout.h"

namespace pelangi {
namespace {

class OnlineScreenTest : public testing::OnlineGameTest {
 protected:
  void SetUp() override {
    OnlineGameTest::SetUp();
    pumpSeconds_ = 10;
  }
  void TearDown() override {
    Input::SetScreenSize(1280, 720);
    OnlineGameTest::TearDown();
  }
  // The play scene, online, with this game's student standing in a room of its own.
  void EnterRoom() {
    ASSERT_TRUE(SceneManager::LoadScene("Play"));
    online_ = FindObjectOfType<OnlineManager>();
    ASSERT_TRUE(online_);
    ASSERT_TRUE(Pump([] { return Network::InLobby(); }));
    ASSERT_TRUE(Press("OpenCreateRoomPanel"));
    online_->RoomNameInput->text = "Kelas 7B";
    ASSERT_TRUE(Press("ButtonCreateRoom"));
    ASSERT_TRUE(Pump([&] { return online_->Player_ != nullptr; }));
    RunFor(2.5f);  // the fade-in
    hud_ = GameObject::Find("CanvasOnline");
    ASSERT_TRUE(hud_);
  }

  OnlineManager* online_ = nullptr;
  GameObject* hud_ = nullptr;
};

// The minimap is drawn in layers (shade, map, markers, rim) and counts as one widget.
const std::vector<std::string> kWholes = {"Minimap"};

TEST_F(OnlineScreenTest, NothingOnTheRoomScreenOverlapsAtADesktopOrAPhoneSize) {
  EnterRoom();
  auto* buttons = online_->PanelKontrol->GetComponent<ButtonManager>();
  auto* room = online_->GetComponent<RoomManager>();
  ASSERT_TRUE(buttons && room);
  // A chat going on: lines in both histories, a long notice.
  for (int i = 0; i < 8; ++i)
    online_->chatList->text += ChatHistoryLine("Ani", "baris nomor " + std::to_string(i) + " dari obrolan kelas");
  room->ChatText->text += NewDriverLine("Ani");
  online_->chatNotification->text = NewStudentLine("Siti Nurhaliza Binti Abdullah");

  struct Size {
    int w, h;
  };
  for (Size size : {Size{1280, 720}, Size{2400, 1080}}) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    Input::SetScreenSize(size.w, size.h);
    Frames(2);
    EXPECT_TRUE(testing::NoWidgetsOverlap(hud_, kWholes)) << "walking, chat tab";
    EXPECT_TRUE(testing::AllWidgetsOnScreen(hud_, kWholes));
    room->TombolListPlayer();
    Frames(1);
    EXPECT_TRUE(testing::NoWidgetsOverlap(hud_, kWholes)) << "walking, players tab";
    room->TombolChat();
    for (auto toggle : {&ButtonManager::TombolToggleVehicles, &ButtonManager::TombolToggleAnimation,
                        &ButtonManager::TombolToggleCard}) {
      (buttons->*toggle)();
      Frames(1);
      EXPECT_TRUE(testing::NoWidgetsOverlap(hud_, kWholes)) << "a pop-up panel open";
    }
    buttons->TombolToggleCard();  // closes the last one
  }

  // Driving: the chat field and history go, the room panel and the notice stay.
  CharacterManager* me = buttons->characterManager.get();
  ASSERT_TRUE(me);
  me->SpawnVehicle(0);
  ASSERT_TRUE(Pump([&] { return me->Vehicle != nullptr; }));
  me->Car = me->Vehicle;
  buttons->TombolRide();
  Frames(2);
  ASSERT_FALSE(buttons->ChatOnline->activeSelf());
  for (Size size : {Size{1280, 720}, Size{2400, 1080}}) {
    SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
    Input::SetScreenSize(size.w, size.h);
    Frames(2);
    EXPECT_TRUE(testing::NoWidgetsOverlap(hud_, kWholes)) << "driving";
    EXPECT_TRUE(testing::AllWidgetsOnScreen(hud_, kWholes)) << "driving";
  }

  // The race card: in the start box (here, where the car stands), then this master's invitation
  // with its GO NOW, then the count.
  auto* race = FindObjectOfType<TownRace>();
  ASSERT_TRUE(race && race->card && race->room);
  race->startAt = me->Car->transform()->position();
  Frames(3);
  ASSERT_TRUE(race->card->activeSelf());
  auto clear = [&](const char* state) {
    for (Size size : {Size{1280, 720}, Size{2400, 1080}}) {
      SCOPED_TRACE(std::string(state) + " at " + std::to_string(size.w) + "x" + std::to_string(size.h));
      Input::SetScreenSize(size.w, size.h);
      Frames(2);
      EXPECT_TRUE(testing::NoWidgetsOverlap(hud_, kWholes));
      EXPECT_TRUE(testing::AllWidgetsOnScreen(hud_, kWholes));
    }
  };
  clear("the race card in the start box");
  race->TombolRaceStart();
  Frames(2);
  ASSERT_FALSE(race->invitation.empty());
  race->canGoNow = true;  // as when someone else has joined
  clear("the race invitation");
  race->BeginCountdown(3.f);
  clear("the race's countdown");
}

// The history over the world is there only while it holds a line, and has no card behind it.
TEST_F(OnlineScreenTest, TheChatHistoryShowsOnlyOnceALineArrives) {
  EnterRoom();
  auto seen = [&](const std::string& name) {
    for (const auto& w : testing::VisibleWidgets(hud_, kWholes))
      if (w.object->name == name) return true;
    return false;
  };
  EXPECT_FALSE(seen("chatList"));
  EXPECT_FALSE(seen("ChatHistory")) << "no card of its own";
  online_->chatInputField->text = "halo semua";
  ASSERT_TRUE(Press("TombolKirimChat"));
  ASSERT_TRUE(Pump([&] { return !online_->chatList->text.empty(); }));
  Frames(1);
  EXPECT_TRUE(seen("chatList"));
  EXPECT_FALSE(seen("ChatHistory"));
  // One place to type: the room panel's own field and send button are not shown.
  EXPECT_FALSE(seen("TextSend"));
  EXPECT_FALSE(seen("sendChatOfMasterViaBtn"));
}

// A flood of long lines from another player (through the play chat and the room chat's relay):
// every line shown is cut to its most, and each history keeps only its newest lines.
TEST_F(OnlineScreenTest, AChatFloodKeepsBothHistoriesShort) {
  ASSERT_TRUE(SceneManager::LoadScene("Play"));
  online_ = FindObjectOfType<OnlineManager>();
  ASSERT_TRUE(online_);
  wire::WireClient host;
  ASSERT_TRUE(host.Connect("127.0.0.1", server_.port(), "Ani"));
  host.CreateRoom("Kelas Banjir");
  ASSERT_TRUE(host.AwaitJoined());
  const int view = host.Instantiate(content::Student(0).name);
  ASSERT_TRUE(Pump([&] { return online_->lobbyPanel->activeInHierarchy() && Press("TombolJointRoom_Kelas Banjir"); }));
  ASSERT_TRUE(Pump([&] {
    host.Poll(0);
    return online_->Player_ != nullptr;
  }));
  auto* room = online_->GetComponent<RoomManager>();
  ASSERT_TRUE(room && room->ChatText);

  ASSERT_TRUE(Pump([&] {
    host.Poll(0);
    return NetworkView::Find(view) != nullptr;
  }));

  // The calls as the service relays them from Ani, whatever limits the service itself keeps.
  auto relayed = [&](int viewId, const char* method, const std::vector<NetValue>& args) {
    wire::Writer w(wire::Msg::Rpc);
    w.VarU(uint64_t(host.actor));
    w.VarU(uint64_t(viewId));
    w.Str(method);
    w.Values(args);
    C().Handle(w.bytes());
  };
  constexpr int kLines = 100;
  const std::string filler(60000, 'x');
  for (int i = 0; i < kLines; ++i) {
    const std::string line = "baris " + std::to_string(i) + " " + filler;
    relayed(view, "RPC_ChatPlayer", {line, std::string("Ani")});
    relayed(7, "SendMsg", {true, line, std::string("Ani")});  // the master's relay
  }
  Frames(2);

  for (const std::string* history : {&online_->chatList->text, &room->ChatText->text}) {
    EXPECT_EQ(std::count(history->begin(), history->end(), '\n'), kMaxChatHistoryLines);
    EXPECT_EQ(history->find("baris " + std::to_string(kLines - kMaxChatHistoryLines - 1) + " "), std::string::npos)
        << "the oldest lines are gone";
    EXPECT_NE(history->find("baris " + std::to_string(kLines - kMaxChatHistoryLines) + " "), std::string::npos);
    // Each line: its colour tags, the name and at most the line's most of the message.
    size_t start = 0;
    for (size_t end; (end = history->find('\n', start)) != std::string::npos; start = end + 1)
      EXPECT_LT(end - start, size_t(kMaxChatLineCharacters) + 80u);
  }
  NetworkView* theirs = NetworkView::Find(view);
  ASSERT_TRUE(theirs);
  EXPECT_EQ(CharacterCount(theirs->gameObject()->GetComponent<Communicator>()->chatPlayer->text),
            kMaxChatLineCharacters)
      << "the bubble over the sender too";
}

}  // namespace
}  // namespace pelangi
