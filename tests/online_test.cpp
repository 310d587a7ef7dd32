// Online play in the real play scene against the real room service on 127.0.0.1: creating rooms,
// the room list and its password dialog, spawning on join, the room's 16-player close; the
// profanity filter and the escaping of player text. Other players are bare protocol clients.
// Every wait is for an event, bounded in wall time.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera_hud/camera_controller.h"
#include "content/scenes.h"
#include "content/templates/characters.h"
#include "content/templates/online_characters.h"
#include "character/character_controller.h"
#include "character/character_manager.h"
#include "online/chat_manager.h"
#include "online/character_network.h"
#include "online/communicator.h"
#include "online/lobby_manager.h"
#include "online/player_culling.h"
#include "online/pose_buffer.h"
#include "online/vehicle_network.h"
#include "vehicle/game_input.h"
#include "vehicle/vehicle_input.h"
#include "online/online_manager.h"
#include "online/rich_text.h"
#include "online/room_manager.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "platform/multiplayer_clients.h"
#include "platform/profanity.h"
#include "protocol/connect_token.h"
#include "protocol/wire_client.h"
#include "server/rooms/room_server.h"
#include "shell/settings_keys.h"
#include "tests/support/fixture.h"
#include "tests/support/online_game_fixture.h"
#include "protocol/wire.h"

namespace pelangi {
namespace {

using rooms::RoomServer;
using rooms::RoomServerSettings;
using wire::Msg;
using wire::WireClient;

// Counts the room notifications the game gets.
class Counter : public NetworkBehaviourCallbacks {
 public:
  int joined = 0, failed = 0, created = 0, lastFailure = 0;
  void OnJoinedRoom() override { ++joined; }
  void OnCreatedRoom() override { ++created; }
  void OnJoinRoomFailed(int code, const std::string&) override {
    ++failed;
    lastFailure = code;
  }
};

class OnlineTest : public testing::OnlineGameTest {
 protected:
  void AdjustServer(RoomServerSettings& s) override {
    s.statsIntervalSeconds = 0.2;
    // The game comes in on a pass, as from its account service (the name it carries is the
    // one it asked for here); the bare clients are guests.
    s.connectKey = key_;
  }
  void SetUp() override {
    OnlineGameTest::SetUp();
    if (HasFatalFailure()) return;
    Network::SetConnectPassSource([this](const std::string& service, auto done) {
      connect::ConnectClaims c;
      c.playerId = "P-" + Network::NickName();
      c.displayName = Network::NickName();
      c.service = service;
      c.expiresMs = connect::UnixMs() + 60'000;
      Network::ConnectPass pass;
      pass.token = connect::SealToken(key_, c);
      done(std::move(pass));
    });
  }
  void TearDown() override {
    Network::SetConnectPassSource(nullptr);
    OnlineGameTest::TearDown();
  }

  // The play scene, online, with the game in the lobby.
  void EnterLobby() {
    ASSERT_TRUE(SceneManager::LoadScene("Play"));
    counter_ = GameObject::Create("Counter")->AddComponent<Counter>();
    online_ = FindObjectOfType<OnlineManager>();
    lobby_ = FindObjectOfType<LobbyManager>();
    ASSERT_TRUE(online_ && lobby_);
    ASSERT_TRUE(Pump([] { return Network::InLobby(); })) << "the game joins the lobby by itself";
    EXPECT_TRUE(online_->lobbyPanel->activeSelf());
    EXPECT_FALSE(online_->LoadingPanel->activeSelf());
  }
  // A bare client makes a room and waits in it.
  WireClient& Host(const std::string& room, const std::string& password = "", int players = 16) {
    WireClient& w = Wire("Host" + room);
    w.CreateRoom(room, players, password);
    EXPECT_TRUE(w.AwaitJoined());
    return w;
  }
  RoomListEntry* Row(const std::string& room) {
    auto it = lobby_->roomListEntries.find(room);
    if (it == lobby_->roomListEntries.end() || !it->second) return nullptr;
    return it->second->GetComponent<RoomListEntry>();
  }
  bool Listed(const std::string& room, const std::string& players) {
    return Pump([&] {
      RoomListEntry* r = Row(room);
      return r && r->RoomPlayersText && r->RoomPlayersText->text == players;
    });
  }
  void Type(const Ref<InputField>& field, const std::string& text) { field->text = text; }

  connect::Key key_ = connect::RandomKey();
  Counter* counter_ = nullptr;
  OnlineManager* online_ = nullptr;
  LobbyManager* lobby_ = nullptr;
};

TEST_F(OnlineTest, CreatingARoomChecksTheNameAfterTheFilterAndThePasswordLength) {
  EnterLobby();
  struct Case {
    std::string name, password;
    bool nameWarning, passwordWarning, created, locked;
  };
  const Case cases[] = {
      {"Kelas", "", true, false, false, false},          // 5 characters
      {"Kelas7", "", false, false, true, false},         // 6 characters, open
      {"Kelas8", "a", false, true, false, false},        // 1 to 5
      {"Kelas8", "abcde", false, true, false, false},
      {"Kelas8", "abcdefg", false, true, false, false},  // 7
      {"Kelas8", "rahasi", false, false, true, true},    // exactly 6: protected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.password);
    if (Network::InRoom()) {
      online_->ButtonLeaveRoom();
      ASSERT_TRUE(Pump([] { return Network::InLobby(); }));
    }
    ASSERT_TRUE(Press("OpenCreateRoomPanel"));
    Type(online_->RoomNameInput, c.name);
    Type(online_->PasswordInput, c.password);
    const int before = counter_->joined;
    ASSERT_TRUE(Press("ButtonCreateRoom"));
    EXPECT_EQ(online_->RoomNameWarning->activeSelf(), c.nameWarning);
    EXPECT_EQ(online_->PasswordWarning->activeSelf(), c.passwordWarning);
    if (!c.created) {
      EXPECT_TRUE(online_->CreateRoomPanel->activeSelf());
      EXPECT_TRUE(Network::InLobby());
      online_->CloseCreateRoomPanel();
      continue;
    }
    EXPECT_FALSE(online_->CreateRoomPanel->activeSelf());
    ASSERT_TRUE(Pump([&] { return counter_->joined == before + 1; }));
    EXPECT_EQ(Network::CurrentRoom()->maxPlayers(), 16);
    EXPECT_EQ(Network::CurrentRoom()->passwordProtected(), c.locked);
    // The password goes to the service, never into the room's properties (the town may keep
    // its own there, such as the traffic lights' phase).
    for (const auto& [key, value] : Network::CurrentRoom()->customProperties()) {
      EXPECT_EQ(key.find("assword"), std::string::npos) << key;
      if (const auto* text = std::get_if<std::string>(&value); text && !c.password.empty())
        EXPECT_NE(*text, c.password) << key;
    }
  }
}

TEST_F(OnlineTest, JoiningSpawnsTheStoredStudentAtTheActorsSpawnPointAndTellsTheCharacter) {
  EnterLobby();
  WireClient& host = Host("Kelas7B");
  ASSERT_TRUE(Listed("Kelas7B", "1 / 16"));
  StoredSettings::SetInt(keys::kCharacterID, 2);  // changed after the scene was made
  ASSERT_TRUE(Press("TombolJointRoom_Kelas7B"));
  ASSERT_TRUE(Pump([&] { return online_->Player_ != nullptr; }));
  NetworkPlayer* me = Network::LocalPlayer();
  ASSERT_EQ(me->actorNumber(), 2);
  GameObject* student = online_->Player_.get();
  EXPECT_EQ(online_->CharacterID, 2);
  EXPECT_EQ(student->GetComponent<NetworkView>()->ownerActorNr(), 2);
  EXPECT_EQ(student->name, "Pemain_2");
  EXPECT_EQ(student->tag, "Player");
  Transform* spawn = online_->spawn[2].get();
  EXPECT_LT(glm::distance(student->transform()->position(), spawn->position()), 0.1f);
  EXPECT_EQ(me->tagObject.get(), student->transform()) << "the culling's reference point";
  EXPECT_EQ(online_->cameraController->Player.get(), student->transform());
  EXPECT_TRUE(online_->PanelKontrol->activeSelf());
  EXPECT_FALSE(online_->lobbyPanel->activeSelf());
  EXPECT_TRUE(online_->RoomPanel->activeSelf());

  // Someone else comes in: the local player announces its character as a player property.
  WireClient& late = Wire("Late");
  late.JoinRoom("Kelas7B");
  ASSERT_TRUE(late.AwaitJoined());
  ASSERT_TRUE(Pump([&] {
    auto it = me->customProperties().find("CharacterID");
    return it != me->customProperties().end() && std::get<int32_t>(it->second) == 2;
  }));
  EXPECT_EQ(online_->playerCounter, 3);
  auto* room = FindObjectOfType<RoomManager>();
  ASSERT_TRUE(room->playerListEntries);
  EXPECT_EQ(room->playerListEntries->size(), 3u);
  EXPECT_EQ(room->playerNumber->text, "3");
  (void)host;

  // The student of another player is named for its actor and does not answer to "Player".
  const int view = late.Instantiate(content::Student(0).name);
  ASSERT_GT(view, 0);
  ASSERT_TRUE(Pump([] { return GameObject::Find("Pemain_3") != nullptr; }));
  EXPECT_EQ(GameObject::Find("Pemain_3")->tag, "Untagged");
  EXPECT_EQ(GameObject::FindWithTag("Player"), student);

  // Leaving goes back to the lobby with the room screen's chat text "Leave".
  online_->ButtonLeaveRoom();
  ASSERT_TRUE(Pump([] { return Network::InLobby(); }));
  EXPECT_TRUE(online_->lobbyPanel->activeSelf());
  EXPECT_EQ(room->ChatText->text, "Leave");
  EXPECT_FALSE(room->playerListEntries);
}

TEST_F(OnlineTest, TheRoomClosesAtSixteenPlayersAndReopensAtFifteen) {
  EnterLobby();
  ASSERT_TRUE(Press("OpenCreateRoomPanel"));
  Type(online_->RoomNameInput, "Kelas Penuh");
  ASSERT_TRUE(Press("ButtonCreateRoom"));
  ASSERT_TRUE(Pump([] { return Network::InRoom(); }));
  std::vector<WireClient*> others;
  for (int i = 0; i < 15; ++i) {
    WireClient& w = Wire("Murid" + std::to_string(i));
    w.JoinRoom("Kelas Penuh");
    ASSERT_TRUE(w.AwaitJoined()) << i;
    others.push_back(&w);
  }
  NetworkRoom* room = Network::CurrentRoom();
  ASSERT_TRUE(Pump([&] { return room->playerCount() == 16 && !room->isOpen(); }));
  EXPECT_FALSE(room->isVisible());
  EXPECT_EQ(online_->playerCounter, 16);

  // A bare client in the lobby sees it listed as full and removed; the game's list keeps it.
  others.back()->LeaveRoom();
  ASSERT_TRUE(Pump([&] { return room->playerCount() == 15 && room->isOpen(); }));
  EXPECT_TRUE(room->isVisible());
}

TEST_F(OnlineTest, RoomRowsShowOpenProtectedAndFullRooms) {
  EnterLobby();
  Host("Terbuka");
  Host("Rahasia", "rahasi");
  Host("Satu", "x");  // a one-character password: still protected by the service
  WireClient& small = Host("Kecil", "", 2);
  ASSERT_TRUE(Listed("Terbuka", "1 / 16"));
  ASSERT_TRUE(Listed("Rahasia", "1 / 16"));
  ASSERT_TRUE(Listed("Kecil", "1 / 2"));

  RoomListEntry* open = Row("Terbuka");
  EXPECT_TRUE(open->JoinRoomButton->activeSelf());
  EXPECT_FALSE(open->LockIcon->activeSelf());
  EXPECT_FALSE(open->JoinRoomPasswordButton->activeSelf());
  for (const char* locked : {"Rahasia", "Satu"}) {
    RoomListEntry* r = Row(locked);
    ASSERT_TRUE(r) << locked;
    EXPECT_FALSE(r->JoinRoomButton->activeSelf()) << locked;
    EXPECT_TRUE(r->LockIcon->activeSelf()) << locked;
    EXPECT_TRUE(r->JoinRoomPasswordButton->activeSelf()) << locked;
  }
  EXPECT_NE(GameObject::Find("TombolJointRoomPassword_Rahasia"), nullptr);

  // Sixteen players read "full" without any join button, though the service hides the room.
  lobby_->OnRoomListUpdate({RoomInfo{"Penuh", 16, 16, false, false, true, false, {}}});
  RoomListEntry* full = Row("Penuh");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->RoomPlayersText->text, "full");
  EXPECT_FALSE(full->JoinRoomButton->activeSelf());
  EXPECT_FALSE(full->JoinRoomPasswordButton->activeSelf());

  // A room that empties leaves the list at the next update.
  small.LeaveRoom();
  ASSERT_TRUE(Pump([&] { return Row("Kecil") == nullptr; }));
  EXPECT_TRUE(Row("Terbuka"));
  auto* rooms = FindObjectOfType<RoomNumber>();
  ASSERT_TRUE(Pump([&] { return rooms->JumlahRoom->text == "4"; }));
}

TEST_F(OnlineTest, ThePasswordDialogJoinsOnlyTheRoomThatOpenedItAndOnlyOnce) {
  EnterLobby();
  Host("KelasA", "aaaaaa");
  Host("KelasB", "bbbbbb");
  Host("KelasC");
  ASSERT_TRUE(Listed("KelasA", "1 / 16"));
  ASSERT_TRUE(Listed("KelasB", "1 / 16"));
  ASSERT_TRUE(Listed("KelasC", "1 / 16"));

  ASSERT_TRUE(Press("TombolJointRoomPassword_KelasA"));
  EXPECT_TRUE(lobby_->PasswordPanel->activeSelf());
  EXPECT_FALSE(lobby_->PasswordWrong->activeSelf());
  // The rows are rebuilt (another room appears): the dialog still belongs to KelasA.
  Host("KelasD");
  ASSERT_TRUE(Listed("KelasD", "1 / 16"));

  // B's password in A's dialog: refused by the service, the dialog stays open.
  Type(lobby_->PasswordInput, "bbbbbb");
  ASSERT_TRUE(Press("ButtonValidation"));
  ASSERT_TRUE(Pump([&] { return counter_->failed == 1; }));
  EXPECT_EQ(counter_->lastFailure, ErrorCode::WrongPassword);
  EXPECT_EQ(counter_->joined, 0);
  EXPECT_TRUE(lobby_->PasswordPanel->activeSelf());
  EXPECT_TRUE(lobby_->PasswordWrong->activeSelf());
  ASSERT_TRUE(Pump([] { return Network::InLobby(); })) << "the lobby is joined again";
  for (const char* room : {"KelasA", "KelasB", "KelasC", "KelasD"})
    EXPECT_TRUE(Listed(room, "1 / 16")) << room << ": every room is listed again";

  // The right one: two presses in one go send one join, into A.
  Type(lobby_->PasswordInput, "aaaaaa");
  lobby_->ValidatePassword();
  lobby_->ValidatePassword();
  ASSERT_TRUE(Pump([&] { return counter_->joined == 1; }));
  Frames(30);
  EXPECT_EQ(counter_->joined, 1);
  EXPECT_EQ(counter_->failed, 1);
  EXPECT_EQ(Network::CurrentRoom()->name(), "KelasA");
  EXPECT_FALSE(lobby_->PasswordPanel->activeSelf());
}


// ---- replication ------------------------------------------------------------------------------

// Plays records of a walk at 3 m/s, 10 a second with arrival jitter, into a buffer drawn at
// 60 frames a second: the drawn path has no pops, runs about 100 ms behind, carries on briefly
// and slowing when the records stop, and takes a teleport at once.
TEST(PoseBufferTest, PlaysBackSmoothlyBehindExtrapolatesBrieflyAndSnapsOnTeleports) {
  PoseBuffer buffer;
  const glm::quat rot(1.f, 0.f, 0.f, 0.f);
  const float speed = 3.f;
  glm::vec3 drawn(0.f), last(0.f);
  const double jitter[] = {0.0, 0.012, 0.004, 0.016, 0.0, 0.008};
  double nextSend = 0.1;
  int sent = 0;
  float worstStep = 0.f, worstLag = 0.f;
  for (int frame = 1; frame <= 180; ++frame) {  // three seconds
    const double now = frame / 60.0;
    while (sent < 20 && nextSend + jitter[sent % 6] <= now) {  // records for two seconds
      if (sent == 0) buffer.Seed(now, drawn, rot);  // as a copy does on its first record
      buffer.Push(now, glm::vec3(speed * float(nextSend), 0.f, 0.f), rot, drawn);
      nextSend += 0.1;
      ++sent;
    }
    glm::quat r;
    if (sent == 0) continue;
    ASSERT_TRUE(buffer.Sample(now, drawn, r));
    worstStep = std::max(worstStep, glm::distance(drawn, last));
    if (now > 0.4 && now < 2.0) worstLag = std::max(worstLag, speed * float(now) - drawn.x);
    last = drawn;
  }
  EXPECT_LT(worstStep, speed / 60.f * 2.5f) << "a pop is a step far beyond the walking speed";
  EXPECT_LT(worstLag, speed * 0.14f) << "about 100 ms behind, plus a frame of arrival";
  // The last record was for 2.0 s; 100 ms more along the way at full speed, then slowing to a
  // stop within another 100 ms of travel.
  EXPECT_NEAR(drawn.x, speed * float(2.0 + PoseBuffer::kFullExtrapolation + PoseBuffer::kDampedExtrapolation), 0.05f);

  glm::vec3 p;
  glm::quat r;
  EXPECT_TRUE(buffer.Push(3.0, glm::vec3(50.f, 0.f, 0.f), rot, drawn)) << "a teleport";
  ASSERT_TRUE(buffer.Sample(3.0, p, r));
  EXPECT_EQ(p, glm::vec3(50.f, 0.f, 0.f));
  EXPECT_FALSE(buffer.Push(3.1, glm::vec3(59.9f, 0.f, 0.f), rot, p)) << "under 10 units: blended";
}

class ReplicationTest : public OnlineTest {
 protected:
  // The game in a room that a bare client made, so the bare client is the master.
  WireClient& JoinHostsRoom() {
    for (const Template& t : content::OnlineCharacterTemplates()) Network::RegisterTemplate(t);
    WireClient& host = Host("Kelas7B");
    EXPECT_TRUE(Network::ConnectUsingSettings());
    EXPECT_TRUE(Pump([] { return Network::IsConnectedAndReady(); }));
    EXPECT_TRUE(Network::JoinRoom("Kelas7B"));
    EXPECT_TRUE(Pump([] { return Network::InRoom(); }));
    return host;
  }
  // The values of the newest record of a view that reached a bare client.
  static bool LastRecord(WireClient& w, int viewId, std::vector<NetValue>& out) {
    bool found = false;
    for (auto& m : w.Take(Msg::Stream)) {
      std::vector<WireClient::StreamRecord> records;
      if (!w.ReadStream(m, records)) continue;
      for (auto& r : records)
        if (r.viewId == viewId) {
          out = r.values;
          found = true;
        }
    }
    return found;
  }
};

TEST_F(ReplicationTest, VehicleRecordsCarryHandbrakeBeforeBrakeBothWays) {
  StoredSettings::SetString(keys::kGameType, keys::kOnline);
  WireClient& host = JoinHostsRoom();
  GameObject* car = Network::Instantiate("Vehicles/Mobil_0", glm::vec3(0, 0.5f, 0), glm::quat(1, 0, 0, 0));
  ASSERT_TRUE(car);
  // Parked (its relay off until someone boards), with the brake held and the handbrake off.
  auto* relay = car->GetComponent<VehicleInput>();
  relay->Brake = 1.f;
  relay->Handbrake = 0.f;
  std::vector<NetValue> rec;
  ASSERT_TRUE(Pump([&] {
    return LastRecord(host, car->GetComponent<NetworkView>()->viewId(), rec) && rec.size() == 6 &&
           std::get<float>(rec[3]) == 1.f;
  }));
  EXPECT_EQ(std::get<float>(rec[2]), 0.f) << "handbrake third";
  EXPECT_EQ(std::get<float>(rec[3]), 1.f) << "brake fourth";

  // A copy reads them in the same order.
  const int theirs = host.Instantiate("Vehicles/Mobil_1");
  ASSERT_TRUE(Pump([&] { return NetworkView::Find(theirs) != nullptr; }));
  host.Stream(theirs, 1, {0.f, 0.f, 0.f, 1.f, glm::vec3(1, 0, 1), glm::quat(1, 0, 0, 0)});
  auto* input = NetworkView::Find(theirs)->GetComponent<VehicleInput>();
  ASSERT_TRUE(Pump([&] { return input->Brake == 1.f; }));
  EXPECT_EQ(input->Handbrake, 0.f);
}

// A parked vehicle sends one record a second until something changes, and a seated student none:
// in a full room with drivers these were most of what every player received.
TEST_F(ReplicationTest, RecordsSlowAtRestAndPauseWhileSeated) {
  StoredSettings::SetString(keys::kGameType, keys::kOnline);
  WireClient& host = JoinHostsRoom();
  GameObject* car = Network::Instantiate("Vehicles/Mobil_0", glm::vec3(0, 0.5f, 0), glm::quat(1, 0, 0, 0));
  GameObject* student = Network::Instantiate(content::OnlineCharacterTemplate(0).name,
                                             glm::vec3(5, 0, 0), glm::quat(1, 0, 0, 0));
  ASSERT_TRUE(car && student);
  // No ground here: the car is held where it stands, as one parked on a street rests.
  if (auto* body = car->GetComponent<Rigidbody>()) body->SetKinematic(true);
  const int carView = car->GetComponent<NetworkView>()->viewId();
  const int studentView = student->GetComponent<NetworkView>()->viewId();
  // Records per view over `seconds` of game time.
  auto count = [&](double seconds) {
    std::map<int, int> n;
    for (double t = 0; t < seconds; t += 1.0 / 60) {
      Engine::StepFrame(1.f / 60.f);
      host.Poll(1);
      for (auto& m : host.Take(Msg::Stream)) {
        std::vector<WireClient::StreamRecord> records;
        if (host.ReadStream(m, records))
          for (auto& r : records) ++n[r.viewId];
      }
    }
    return n;
  };
  count(0.5);
  auto atRest = count(3.0);
  EXPECT_GE(atRest[carView], 2);
  EXPECT_LE(atRest[carView], 4) << "about one a second, not thirty";

  auto* relay = car->GetComponent<VehicleInput>();
  relay->Steer = 0.5f;  // something changed: sent at once, then at rest again
  EXPECT_GE(count(0.25)[carView], 1);

  student->GetComponent<CharacterManager>()->Car = car;
  student->GetComponent<CharacterManager>()->naikKendaraan();
  count(0.3);
  auto seated = count(2.0);
  EXPECT_EQ(seated[studentView], 0) << "a seated student's copy rides in the vehicle's copy";
  student->GetComponent<CharacterManager>()->turunKendaraan();
  EXPECT_GE(count(0.3)[studentView], 1) << "out again, its records resume";
}

TEST_F(ReplicationTest, AStudentCopyWalksSmoothlyFromTenRecordsASecondAndJumps) {
  WireClient& host = JoinHostsRoom();
  const int view = host.Instantiate(content::Student(1).name);
  ASSERT_TRUE(Pump([&] { return NetworkView::Find(view) != nullptr; }));
  GameObject* copy = NetworkView::Find(view)->gameObject();
  auto* input = copy->GetComponent<CharacterInput>();
  const glm::quat facing(1, 0, 0, 0);
  const glm::vec3 start = copy->transform()->position();
  glm::vec3 last = start;
  float worst = 0.f;
  int seq = 0;
  bool sawJump = false;
  // Two metres a second along x for two seconds, one record every 100 ms of game time. Frames
  // never run ahead of the wall clock, so a record has crossed the loopback service before the
  // frame that should see it, on a fast machine and on a slow one alike.
  const auto wallStart = std::chrono::steady_clock::now();
  for (int frame = 0; frame < 120; ++frame) {
    if (frame % 6 == 0) {
      const float t = float(seq) * 0.1f;
      host.Stream(view, uint8_t(++seq), {0.f, 1.f, seq == 5, start + glm::vec3(2.f * t, 0, 0), facing});
      host.Poll(0);
    }
    std::this_thread::sleep_until(wallStart + std::chrono::microseconds(16667 * frame));
    Engine::StepFrame(1.f / 60.f);
    host.Poll(0);
    sawJump |= input->Jump();
    const glm::vec3 p = copy->transform()->position();
    worst = std::max(worst, glm::distance(glm::vec2(p.x, p.z), glm::vec2(last.x, last.z)));
    last = p;
  }
  EXPECT_GT(last.x - start.x, 2.5f) << "it walked";
  EXPECT_LT(worst, 0.25f) << "no pops";
  EXPECT_TRUE(copy->GetComponent<Rigidbody>()->isKinematic()) << "a copy is drawn, not simulated";
  EXPECT_FLOAT_EQ(input->Accell(), 1.f) << "the copy's relay walks it";
  EXPECT_TRUE(sawJump) << "a record's jump reaches the copy's locomotion";
}

TEST_F(ReplicationTest, TakingOverAMovingVehicleKeepsItMovingWithoutAJump) {
  WireClient& host = JoinHostsRoom();
  const int view = host.Instantiate("Vehicles/Mobil_0", true, {true}, OwnershipOption::Takeover);
  ASSERT_TRUE(Pump([&] { return NetworkView::Find(view) != nullptr; }));
  NetworkView* v = NetworkView::Find(view);
  GameObject* car = v->gameObject();
  const glm::quat facing(1, 0, 0, 0);
  // Five metres a second along z, records every 0.1 s of game time.
  for (int i = 1; i <= 20; ++i) {
    host.Stream(view, uint8_t(i), {0.f, 0.f, 0.f, 0.f, glm::vec3(0, 0.6f, 0.5f * float(i)), facing});
    ASSERT_TRUE(Pump([&] { return car->GetComponent<VehicleNetwork>()->hasState(); }));
    Frames(6);
  }
  const glm::vec3 before = car->transform()->position();
  v->RequestOwnership();
  ASSERT_TRUE(Pump([&] { return v->IsMine(); }));
  Frames(1);
  const glm::vec3 after = car->transform()->position();
  auto* body = car->GetComponent<Rigidbody>();
  EXPECT_FALSE(body->isKinematic()) << "physics has it again";
  EXPECT_LT(glm::distance(before, after), 0.5f) << "no jump";
  EXPECT_GT(body->velocity().z, 2.f) << "still moving at about the copy's speed";
}

TEST_F(OnlineTest, CullingHidesBeyondFourHundredUnitsAndFreezesTheBody) {
  EnterLobby();
  Host("Kelas7B");
  ASSERT_TRUE(Listed("Kelas7B", "1 / 16"));
  ASSERT_TRUE(Press("TombolJointRoom_Kelas7B"));
  ASSERT_TRUE(Pump([&] { return online_->Player_ != nullptr; }));
  const glm::vec3 me = online_->Player_->transform()->position();
  auto make = [&](const std::string& name, float distance, bool body) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(me + glm::vec3(distance, 0, 0));
    go->AddComponent<MeshRenderer>();
    if (body) {
      go->AddComponent<BoxCollider>();
      go->AddComponent<Rigidbody>()->SetUseGravity(false);
    }
    return go->AddComponent<PlayerCulling>();
  };
  PlayerCulling* at = make("At", 400.f, true);
  PlayerCulling* past = make("Past", 400.01f, true);
  PlayerCulling* bare = make("Bare", 500.f, false);
  Frames(2);
  EXPECT_TRUE(at->shown());
  EXPECT_TRUE(at->renderers[0]->enabled());
  EXPECT_FALSE(past->shown());
  EXPECT_FALSE(past->renderers[0]->enabled());
  EXPECT_TRUE(past->rb->isKinematic());
  EXPECT_FALSE(past->rb->detectCollisions());
  EXPECT_FALSE(bare->renderers[0]->enabled()) << "renderers only";
  past->transform()->SetPosition(me + glm::vec3(100.f, 0, 0));
  Frames(2);
  EXPECT_TRUE(past->renderers[0]->enabled());
  EXPECT_FALSE(past->rb->isKinematic());
  EXPECT_TRUE(past->rb->detectCollisions());
}

TEST_F(OnlineTest, OnlyTheMasterPlacesTheSharedVehicleInFrontOfItsStudent) {
  LogCapture log;
  EnterLobby();
  ASSERT_TRUE(Press("OpenCreateRoomPanel"));
  Type(online_->RoomNameInput, "Kelas Master");
  ASSERT_TRUE(Press("ButtonCreateRoom"));
  ASSERT_TRUE(Pump([&] { return online_->vehicleSpawner && online_->vehicleSpawner->spawned; }));
  EXPECT_TRUE(log.ContainsSubstring("MasterClient: Spawn satu kendaraan di depan pemain."));
  GameObject* shared = online_->vehicleSpawner->spawned.get();
  Transform* student = online_->Player_->transform();
  EXPECT_LT(glm::distance(shared->transform()->position(),
                          student->position() + student->forward() * 10.f), 0.05f);
  NetworkView* view = shared->GetComponent<NetworkView>();
  EXPECT_TRUE(view->isRoomObject());
  EXPECT_EQ(view->ownershipTransfer(), OwnershipOption::Takeover);
  EXPECT_EQ(shared->transform()->parent(), online_->sharedVehicleFolder.get());
  online_->ButtonLeaveRoom();
  ASSERT_TRUE(Pump([] { return Network::InLobby(); }));

  // In someone else's room this client spawns nothing.
  Host("Kelas Lain");
  ASSERT_TRUE(Listed("Kelas Lain", "1 / 16"));
  ASSERT_TRUE(Press("TombolJointRoom_Kelas Lain"));
  ASSERT_TRUE(Pump([&] { return log.ContainsSubstring("Bukan MasterClient, tidak melakukan spawn kendaraan."); }));
  EXPECT_FALSE(online_->vehicleSpawner->spawned);
}

TEST_F(OnlineTest, ASharedVehicleListWithATemplateWithoutAViewSpawnsNothing) {
  LogCapture log;
  EnterLobby();
  const Template plain{"Gerobak", [](GameObject& root) { root.AddComponent<BoxCollider>(); }};
  online_->sharedVehicles = {online_->sharedVehicles[0], plain, online_->sharedVehicles[1]};
  ASSERT_TRUE(Press("OpenCreateRoomPanel"));
  Type(online_->RoomNameInput, "Kelas Salah");
  ASSERT_TRUE(Press("ButtonCreateRoom"));
  ASSERT_TRUE(Pump([&] { return log.ContainsSubstring("Prefab Gerobak harus memiliki Linkward!"); }));
  Frames(5);
  EXPECT_FALSE(online_->vehicleSpawner->spawned);
  EXPECT_FALSE(log.ContainsSubstring("MasterClient: Spawn"));
}


// ---- chat -------------------------------------------------------------------------------------

class ChatTest : public OnlineTest {
 protected:
  // The game in the host's room, its student standing.
  void JoinAs(const std::string& room) {
    ASSERT_TRUE(Listed(room, "1 / 16"));
    ASSERT_TRUE(Press("TombolJointRoom_" + room));
    ASSERT_TRUE(Pump([&] { return online_->Player_ != nullptr; }));
    Frames(2);
  }
  Communicator* Mine() { return online_->Player_->GetComponent<Communicator>(); }
  static int Calls(WireClient& w, const std::string& method) {
    int n = 0;
    for (auto& m : w.Take(Msg::Rpc)) {
      auto r = m.reader();
      r.VarU();
      r.VarU();
      if (r.Str(256) == method) ++n;
    }
    return n;
  }
};

TEST_F(ChatTest, ALineReachesEveryoneFilteredAndEscapedWithABubbleOverTheSpeaker) {
  EnterLobby();
  WireClient& host = Host("Kelas7B");
  JoinAs("Kelas7B");
  ASSERT_TRUE(Pump([&] { return Calls(host, "RPC_NewPlayer") == 1; })) << "the new-student notice";

  // From the send button: one line, filtered, escaped, over this client's own student.
  online_->chatInputField->text = "halo <color=#000000>anjing";
  ASSERT_TRUE(Press("TombolKirimChat"));
  const std::string shown = "halo \xE2\x80\xB9" "color=#000000>******";
  ASSERT_TRUE(Pump([&] { return online_->chatList->text == ChatHistoryLine("Budi", shown); }));
  EXPECT_EQ(online_->chatNotification->text, ChatNotificationLine("Budi", shown));
  EXPECT_EQ(Mine()->chatPlayer->text, shown);
  EXPECT_TRUE(online_->chatInputField->text.empty());
  ASSERT_TRUE(Pump([&] { return Calls(host, "RPC_ChatPlayer") == 1; }));
  // With Enter: the same history line, exactly one call.
  online_->chatInputField->text = "halo <color=#000000>anjing";
  Input::InjectKey(Key::Return, true);
  Frames(1);
  Input::InjectKey(Key::Return, false);
  ASSERT_TRUE(Pump([&] { return online_->chatList->text == ChatHistoryLine("Budi", shown) +
                                                             ChatHistoryLine("Budi", shown); }));
  // Wait for that call to reach the host, then give a second one time to show up.
  int withEnter = 0;
  ASSERT_TRUE(Pump([&] { return (withEnter += Calls(host, "RPC_ChatPlayer")) >= 1; }));
  Frames(20);
  EXPECT_EQ(withEnter + Calls(host, "RPC_ChatPlayer"), 1);
  // An empty line is not sent.
  online_->chatInputField->text = "";
  Mine()->KirimChat();
  Frames(20);
  EXPECT_EQ(Calls(host, "RPC_ChatPlayer"), 0);

  // The bubble empties five seconds after the line (each line has its own timer, so wait for
  // the earlier ones first).
  RunFor(5.5f);
  online_->chatInputField->text = "sekali lagi";
  Mine()->KirimChat();
  ASSERT_TRUE(Pump([&] { return Mine()->chatPlayer->text == "sekali lagi"; }));
  RunFor(4.8f);
  EXPECT_FALSE(Mine()->chatPlayer->text.empty());
  RunFor(0.2f);
  EXPECT_TRUE(Mine()->chatPlayer->text.empty());
}

TEST_F(ChatTest, ALateJoinerReadsTheRoomsLinesInOrderUnderTheirSendersNames) {
  EnterLobby();
  WireClient& host = Host("Kelas7B");
  const int view = host.Instantiate(content::Student(0).name);
  host.Rpc(view, "RPC_NewPlayer", RpcTarget::OthersBuffered, {std::string("HostKelas7B")});
  for (const char* line : {"satu", "dua", "tiga"})
    host.Rpc(view, "RPC_ChatPlayer", RpcTarget::AllBuffered,
             {std::string(line), std::string("Palsu")});  // claims another name
  JoinAs("Kelas7B");  // the service has the host's calls before it hears this join
  // The test's players are guests of the service: the lists and the chat say so.
  const std::string all = ChatHistoryLine("HostKelas7B (guest)", "satu") +
                          ChatHistoryLine("HostKelas7B (guest)", "dua") +
                          ChatHistoryLine("HostKelas7B (guest)", "tiga");
  ASSERT_TRUE(Pump([&] { return online_->chatList->text == all; }));
  EXPECT_EQ(online_->chatNotification->text, ChatNotificationLine("HostKelas7B (guest)", "tiga"));
  GameObject* theirs = NetworkView::Find(view)->gameObject();
  EXPECT_EQ(theirs->GetComponent<Communicator>()->chatPlayer->text, "tiga") << "over the sender";
  EXPECT_TRUE(Mine()->chatPlayer->text.empty());

  // Two lines three seconds apart: the first line's timer empties the bubble after five.
  host.Rpc(view, "RPC_ChatPlayer", RpcTarget::AllBuffered, {std::string("empat"), std::string("x")});
  auto* bubble = theirs->GetComponent<Communicator>()->chatPlayer.get();
  ASSERT_TRUE(Pump([&] { return bubble->text == "empat"; }));
  RunFor(3.f);
  host.Rpc(view, "RPC_ChatPlayer", RpcTarget::AllBuffered, {std::string("lima"), std::string("x")});
  ASSERT_TRUE(Pump([&] { return bubble->text == "lima"; }));
  RunFor(2.2f);
  EXPECT_TRUE(bubble->text.empty());

  // A notice goes to the notification line, never into a bubble or the history.
  host.Rpc(view, "RPC_NewPlayer", RpcTarget::OthersBuffered, {std::string("<b>x")});
  ASSERT_TRUE(Pump([&] { return online_->chatNotification->text == NewStudentLine("HostKelas7B (guest)"); }));
  EXPECT_EQ(online_->chatNotification->text, "<color=#F54A94>New Studen:</color>HostKelas7B (guest)");
}

TEST_F(ChatTest, RoomChatIsRelayedByTheMasterAndOnlyTheMastersRelayIsShown) {
  EnterLobby();
  ASSERT_TRUE(Press("OpenCreateRoomPanel"));
  online_->RoomNameInput->text = "Kelas Chat";
  ASSERT_TRUE(Press("ButtonCreateRoom"));
  ASSERT_TRUE(Pump([&] { return online_->Player_ != nullptr; }));
  auto* chat = FindObjectOfType<ChatManager>();
  ASSERT_TRUE(chat);
  // Joining tells the room a new driver is here, through the master (this client).
  ASSERT_TRUE(Pump([&] { return chat->TextChat->text == NewDriverLine("Budi"); }));

  WireClient& other = Wire("Ani");
  other.JoinRoom("Kelas Chat");
  ASSERT_TRUE(other.AwaitJoined());
  // Ani asks the master to relay, claiming to be someone else: shown as Ani.
  other.Rpc(7, "sendChatMaster", RpcTarget::MasterClient,
            {true, std::string("halo semua"), std::string("Guru")});
  const std::string line = RoomChatLine("Ani (guest)", "halo semua");
  ASSERT_TRUE(Pump([&] { return chat->TextChat->text == NewDriverLine("Budi") + line; }));
  EXPECT_EQ(chat->TextPlayer->text, line);
  // Straight to everyone, around the master: not shown.
  other.Rpc(7, "SendMsg", RpcTarget::All, {true, std::string("palsu"), std::string("Guru")});
  other.Rpc(7, "sendChatMaster", RpcTarget::MasterClient,
            {false, std::string("lagi"), std::string("Ani")});
  ASSERT_TRUE(Pump([&] { return chat->TextChat->text.find("lagi") != std::string::npos; }));
  EXPECT_EQ(chat->TextChat->text.find("palsu"), std::string::npos);

  // The master's own line goes through its own relay, and shows over its own student.
  chat->TextSend->text = "dari master";
  chat->sendChatOfMasterViaBtn();
  ASSERT_TRUE(Pump([&] { return chat->TextPlayer->text == RoomChatLine("Budi", "dari master"); }));
  EXPECT_EQ(online_->Player_->GetComponent<CharacterManager>()->chatPlayer->text, "dari master");
  EXPECT_TRUE(chat->TextSend->text.empty());
}

TEST(ProfanityFilterTest, MasksWholeWordsInBothLanguagesWhateverTheCaseOrStandIns) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"kamu Anj1ng!", "kamu ******!"},
      {"SHIT happens", "**** happens"},
      {"dasar b4ngs4t", "dasar *******"},
      {"f*ck", "f*ck"},                     // not a word we know
      {"class assignment", "class assignment"},  // whole words only
      {"fuuuuck", "*******"},               // stretched letters
      {"cook book", "cook book"},           // a doubled letter stays itself
      {"Selamat pagi", "Selamat pagi"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ProfanityFilter::Censor(c.in), c.out) << c.in;
}

TEST(RichTextTest, PlayerTextCannotOpenTagsOrBreakLines) {
  EXPECT_EQ(EscapeRichText("<color=#FF0000>merah</color>"),
            "\xE2\x80\xB9" "color=#FF0000>merah\xE2\x80\xB9" "/color>");
  EXPECT_EQ(EscapeRichText("satu\nDua\r\tTiga"), "satu Dua  Tiga");
  EXPECT_EQ(EscapeRichText("Halo, Budi!"), "Halo, Budi!");
  // Inside our own colour tags an escaped line stays one run of its own colour.
  const std::string line = "<color=#ffffff>" + EscapeRichText("<color=#000000>x") + "</color>";
  auto runs = ParseRichText(line, Color(0.f, 0.f, 0.f, 1.f));
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].color, Color(1.f, 1.f, 1.f, 1.f));
  EXPECT_EQ(CharacterCount("Budi\xE2\x80\xB9"), 5);
}

// Several room clients in one process (the bot's students): each has its own room, local player,
// objects and stored settings, and what it hears arrives with its client and settings current.
TEST_F(OnlineTest, SeveralClientsInOneProcessKeepTheirOwnRoomObjectsAndSettings) {
  std::map<NetworkClients::Id, int> storeOf{{0, 0}};
  NetworkClients::SetSwitchHook([&](NetworkClients::Id id) { StoredSettings::UseStore(storeOf[id]); });
  struct Student {
    NetworkClients::Id client;
    std::string name;
    std::vector<std::string> heardIn;  // the name in the settings current when a player entered
    Subscription entered;
  };
  std::vector<Student> students;
  for (const char* name : {"Ani", "Citra", "Dewi"}) {
    Student st{NetworkClients::Create(), name, {}, {}};
    storeOf[st.client] = StoredSettings::CreateMemoryStore();
    students.push_back(std::move(st));
  }
  NetworkClients::SetMirrorsOthers(students[2].client, false);  // Dewi copies nobody
  for (Student& st : students) {
    NetworkClients::Scope scope(st.client);
    StoredSettings::SetString(keys::kGameType, keys::kOnline);
    StoredSettings::SetString(keys::kUsername, st.name);
    Network::RegisterTemplate(content::OnlineCharacterTemplate(0));
    st.entered = Network::Events().PlayerEnteredRoom.Subscribe([&st](NetworkPlayer*) {
      st.heardIn.push_back(StoredSettings::GetString(keys::kUsername));
    });
    Network::SetServerAddress(server_.address());
    Network::SetNickName(st.name);
    ASSERT_TRUE(Network::ConnectUsingSettings());
  }
  auto in = [](const Student& st, auto what) {
    NetworkClients::Scope scope(st.client);
    return what();
  };
  ASSERT_TRUE(Pump([&] {
    for (auto& st : students)
      if (!in(st, [] { return Network::IsConnectedAndReady(); })) return false;
    return true;
  }));
  in(students[0], [] { return Network::CreateRoom("Kelas 7B"); });
  ASSERT_TRUE(Pump([&] { return in(students[0], [] { return Network::InRoom(); }); }));
  GameObject* ani = in(students[0], [] {
    return Network::Instantiate(content::OnlineCharacterTemplate(0).name, glm::vec3(0.f),
                                glm::quat(1.f, 0.f, 0.f, 0.f));
  });
  ASSERT_NE(ani, nullptr);
  for (size_t i = 1; i < students.size(); ++i)
    in(students[i], [] { return Network::JoinRoom("Kelas 7B"); });
  ASSERT_TRUE(Pump([&] {
    for (auto& st : students)
      if (!in(st, [] { return Network::InRoom(); })) return false;
    return true;
  }));

  // Each speaks as its own player; Ani's student is hers whoever is current.
  for (size_t i = 0; i < students.size(); ++i)
    EXPECT_EQ(in(students[i], [] { return Network::LocalPlayer()->actorNumber(); }), int(i) + 1);
  EXPECT_TRUE(in(students[2], [&] { return ani->GetComponent<NetworkView>()->IsMine(); }));
  // Citra copies Ani's student (and the copy is not hers); Dewi does not, yet counts its records.
  ASSERT_TRUE(Pump([&] {
    return in(students[2], [] {
      auto t = Network::TrafficStats().recordsIn;
      auto it = t.find(content::OnlineCharacterTemplate(0).name);
      return it != t.end() && it->second.count >= 3;
    });
  }));
  int copies = 0;
  for (CharacterNetwork* n : FindObjectsOfType<CharacterNetwork>())
    if (n->gameObject() != ani) {
      ++copies;
      EXPECT_FALSE(n->GetComponent<NetworkView>()->IsMine());
      EXPECT_EQ(n->gameObject()->name, "Pemain_1");
    }
  EXPECT_EQ(copies, 1);

  // Ani heard both arrivals with her own settings current; the others theirs.
  EXPECT_EQ(students[0].heardIn, (std::vector<std::string>{"Ani", "Ani"}));
  EXPECT_EQ(students[1].heardIn, (std::vector<std::string>{"Citra"}));
  EXPECT_TRUE(students[2].heardIn.empty());
  EXPECT_EQ(StoredSettings::GetString(keys::kUsername), "Budi") << "the device's own store is untouched";

  for (Student& st : students) {
    NetworkClients::Scope scope(st.client);
    st.entered.Reset();
    Network::Disconnect();
  }
  NetworkClients::SetSwitchHook(nullptr);
  NetworkClients::MakeCurrent(0);
  StoredSettings::UseStore(0);
}

}  // namespace
}  // namespace pelangi
