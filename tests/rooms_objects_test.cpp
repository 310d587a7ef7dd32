// Network objects across the room service: copies and buffered calls for a late joiner, streams and
// calls stamped with their sender, ownership and its takeover, and calls on views placed with the
// scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/rooms_fixture.h"

namespace pelangi {
namespace {

using namespace testing;  // the fixture, its players and the server's names

TEST_F(RoomsTest, LateJoinerGetsObjectsThenBufferedCallsInOrder) {
  WireClient& a = Wire("Ani");
  a.CreateRoom("Kelas8A");
  ASSERT_TRUE(a.AwaitJoined());
  int first = a.Instantiate("Siswa", false, {true});
  a.Rpc(first, "RPC_Line", RpcTarget::AllBuffered, {std::string("a"), int32_t(1)});
  int second = a.Instantiate("Siswa");
  a.Rpc(second, "RPC_Line", RpcTarget::OthersBuffered, {std::string("b"), int32_t(2)});
  a.Rpc(first, "RPC_Line", RpcTarget::OthersBuffered, {std::string("c"), int32_t(3)});
  a.Rpc(first, "RPC_Line", RpcTarget::Others, {std::string("not kept"), int32_t(0)});
  a.Destroy(second);  // takes its buffered call along
  int shared = a.Instantiate("Siswa", true);
  a.Rpc(shared, "RPC_Line", RpcTarget::AllBuffered, {std::string("r"), int32_t(4)});
  a.Rpc(first, "RPC_Nope", RpcTarget::AllBuffered, {});
  ASSERT_TRUE(Barrier(a));

  LogCapture log;
  ConnectGame();
  GameJoins("Kelas8A");
  // A live call after the replay marks its end: nothing else may come before it.
  a.Rpc(first, "RPC_Line", RpcTarget::Others, {std::string("end"), int32_t(0)});
  ASSERT_TRUE(Pump([&] { return g_calls.size() >= 6; }));
  std::string f = std::to_string(first), s = std::to_string(shared);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"create:" + f, "create:" + s, f + ":a1", f + ":c3",
                                               s + ":r4", f + ":end0"}));
  EXPECT_EQ(NetworkView::Find(second), nullptr);
  EXPECT_TRUE(log.ContainsSubstring("RPC_Nope")) << "an unknown call is logged and dropped";
  ASSERT_NE(NetworkView::Find(first), nullptr);
  EXPECT_EQ(NetworkView::Find(first)->instantiationData(), std::vector<NetValue>{true});
  EXPECT_FALSE(NetworkView::Find(first)->IsMine());

  // Every value type travels with its type.
  a.Rpc(first, "RPC_Types", RpcTarget::Others,
        {true, int32_t(-7), int64_t(1) << 40, 1.5f, 2.25, std::string("hai"), glm::vec3(1, 2, 3),
         glm::quat(0.5f, 0.5f, 0.5f, 0.5f), NetBytes{1, 2, 3}});
  ASSERT_TRUE(Pump([&] { return StudentOf(first)->typedSender == a.actor; }));
  EXPECT_TRUE(StudentOf(first)->typed);

  // The creator leaves: its own object goes on every client, the room object stays and passes
  // to the new master.
  a.LeaveRoom();
  ASSERT_TRUE(Saw("Left:1"));
  Frames(2);
  EXPECT_EQ(NetworkView::Find(first), nullptr);
  ASSERT_NE(NetworkView::Find(shared), nullptr);
  EXPECT_TRUE(Network::IsMasterClient());
  EXPECT_TRUE(NetworkView::Find(shared)->IsMine());
  EXPECT_TRUE(NetworkView::Find(shared)->isRoomObject());

  // A third player joining later gets the room object and its call, not the leaver's.
  WireClient& c = Wire("Citra");
  c.JoinRoom("Kelas8A");
  ASSERT_TRUE(c.AwaitJoined());
  auto inst = c.WaitFor(Msg::Instantiate);
  ASSERT_TRUE(inst.has_value());
  auto r = inst->reader();
  r.VarU();
  EXPECT_EQ(r.VarU(), 0u) << "room-owned";
  EXPECT_EQ(int(r.VarU()), shared);
  ASSERT_TRUE(c.WaitFor(Msg::Rpc).has_value());
  ASSERT_TRUE(Barrier(c));
  EXPECT_TRUE(c.Take(Msg::Instantiate).empty());
  EXPECT_TRUE(c.Take(Msg::Rpc).empty());
}

TEST_F(RoomsTest, OwnerStreamsAndCallsReachOthersStampedWithTheSender) {
  ConnectGame();
  ASSERT_TRUE(Network::CreateRoom("Kelas9C"));
  ASSERT_TRUE(Saw("JoinedRoom"));
  EXPECT_TRUE(probe_->Saw("CreatedRoom"));
  EXPECT_TRUE(Network::IsMasterClient());
  WireClient& a = Wire("Ani");
  a.JoinRoom("Kelas9C");
  ASSERT_TRUE(a.AwaitJoined());

  GameObject* me = Network::Instantiate("Siswa", {1, 2, 3}, glm::quat(1, 0, 0, 0));
  ASSERT_NE(me, nullptr);
  NetworkView* view = me->GetComponent<NetworkView>();
  EXPECT_TRUE(view->IsMine());
  EXPECT_GE(view->viewId(), NetworkView::kFirstDynamicViewId);
  me->GetComponent<Student>()->steer = 0.75f;
  view->RPC("RPC_Line", RpcTarget::All, "halo", 9);
  EXPECT_EQ(me->GetComponent<Student>()->lines, std::vector<std::string>{"halo"})
      << "All runs here at once";

  auto inst = WaitWire(a, Msg::Instantiate);
  ASSERT_TRUE(inst.has_value());
  auto rpc = WaitWire(a, Msg::Rpc);
  ASSERT_TRUE(rpc.has_value());
  auto rr = rpc->reader();
  EXPECT_EQ(int(rr.VarU()), Network::LocalPlayer()->actorNumber());
  EXPECT_EQ(int(rr.VarU()), view->viewId());
  EXPECT_EQ(rr.Str(64), "RPC_Line");

  std::optional<WireClient::Message> stream;
  ASSERT_TRUE(Pump([&] { return (stream = a.WaitFor(Msg::Stream, 0)).has_value(); }));
  std::vector<WireClient::StreamRecord> records;
  ASSERT_TRUE(a.ReadStream(*stream, records)) << "the layout came ahead of the records";
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].sender, Network::LocalPlayer()->actorNumber());
  EXPECT_EQ(records[0].viewId, view->viewId());
  ASSERT_EQ(records[0].values.size(), 2u);
  EXPECT_EQ(std::get<float>(records[0].values[0]), 0.75f);

  // The other way: the copy of A's student reads A's stream.
  int theirs = a.Instantiate("Siswa");
  ASSERT_TRUE(Pump([&] { return StudentOf(theirs) != nullptr; }));
  a.Stream(theirs, 1, {0.25f, glm::vec3(4, 5, 6)});
  ASSERT_TRUE(Pump([&] { return StudentOf(theirs)->reads == 1; }));
  EXPECT_EQ(StudentOf(theirs)->pos, glm::vec3(4, 5, 6));
  EXPECT_EQ(StudentOf(theirs)->lastInfo.senderActor, a.actor);
  a.Stream(theirs, 0, {0.5f, glm::vec3(0)});  // older than the last one read: stale
  a.Stream(theirs, 2, {0.5f, glm::vec3(7, 7, 7)});
  ASSERT_TRUE(Pump([&] { return StudentOf(theirs)->reads == 2; }));
  EXPECT_EQ(StudentOf(theirs)->pos, glm::vec3(7, 7, 7));
}

TEST_F(RoomsTest, OwnershipTakeoverAndNonOwnersRefused) {
  WireClient& a = Wire("Ani");
  a.CreateRoom("Bengkel");
  ASSERT_TRUE(a.AwaitJoined());
  int fixed = a.Instantiate("Siswa");
  int takeover = a.Instantiate("Siswa", false, {}, OwnershipOption::Takeover);
  ConnectGame();
  GameJoins("Bengkel");
  ASSERT_TRUE(Pump([&] { return StudentOf(fixed) && StudentOf(takeover); }));
  WireClient& b = Wire("Bayu");
  b.JoinRoom("Bengkel");
  ASSERT_TRUE(b.AwaitJoined());

  LogCapture log;
  // The client library will not destroy what it does not own...
  EXPECT_FALSE(Network::Destroy(NetworkView::Find(fixed)));
  // ...and the server refuses a forged destroy and stream, relaying neither.
  b.Destroy(fixed);
  b.Stream(fixed, 1, {9.f, glm::vec3(9)});
  ASSERT_TRUE(b.WaitFor(Msg::Refused).has_value());
  ASSERT_TRUE(Pump(
      [&] { return log.ContainsSubstring("refused stream of view " + std::to_string(fixed)); }));
  EXPECT_TRUE(log.ContainsSubstring("refused destroy of view " + std::to_string(fixed)));
  // Barrier: B's property change reaches A and the game after anything relayed before it.
  wire::Writer mark(Msg::SetPlayerProps);
  mark.Props({{"Mark", int32_t(1)}});
  b.Send(mark);
  ASSERT_TRUE(Saw("PlayerProp:" + std::to_string(b.actor) + ":Mark"));
  ASSERT_TRUE(WaitWire(a, Msg::PlayerProps).has_value());
  ASSERT_NE(NetworkView::Find(fixed), nullptr);
  EXPECT_TRUE(a.Take(Msg::Destroy).empty());
  // The owner's next record is the first the copy reads: the forged one never came.
  a.Stream(fixed, 2, {2.f, glm::vec3(2)});
  ASSERT_TRUE(Pump([&] { return StudentOf(fixed)->reads >= 1; }));
  EXPECT_EQ(StudentOf(fixed)->reads, 1);
  EXPECT_EQ(StudentOf(fixed)->pos, glm::vec3(2));

  // Fixed ownership cannot be taken; takeover can.
  NetworkView::Find(fixed)->RequestOwnership();
  ASSERT_TRUE(Saw("OwnerFailed:" + std::to_string(fixed)));
  NetworkView::Find(takeover)->RequestOwnership();
  ASSERT_TRUE(Saw("Owner:" + std::to_string(takeover)));
  EXPECT_TRUE(NetworkView::Find(takeover)->IsMine());
  EXPECT_EQ(NetworkView::Find(takeover)->ownerActorNr(), Network::LocalPlayer()->actorNumber());
  // The new owner's stream reaches the former owner; the former owner's is refused now.
  StudentOf(takeover)->steer = 1.f;
  auto s = WaitWire(a, Msg::Stream);
  ASSERT_TRUE(s.has_value());
  std::vector<WireClient::StreamRecord> records;
  ASSERT_TRUE(a.ReadStream(*s, records));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].sender, Network::LocalPlayer()->actorNumber());
  a.Stream(takeover, 50, {3.f, glm::vec3(3)});
  ASSERT_TRUE(Pump(
      [&] { return log.ContainsSubstring("refused stream of view " + std::to_string(takeover)); }));
  // Under the request option the owner decides.
  int asked = a.Instantiate("Siswa", false, {}, OwnershipOption::Request);
  ASSERT_TRUE(Pump([&] { return StudentOf(asked) != nullptr; }));
  NetworkView::Find(asked)->RequestOwnership();
  auto req = WaitWire(a, Msg::OwnershipRequest);
  ASSERT_TRUE(req.has_value());
  auto qr = req->reader();
  EXPECT_EQ(int(qr.VarU()), asked);
  EXPECT_EQ(int(qr.VarU()), Network::LocalPlayer()->actorNumber());
  EXPECT_FALSE(NetworkView::Find(asked)->IsMine());
  wire::Writer give(Msg::TransferOwnership);
  give.VarU(uint32_t(asked));
  give.VarU(uint32_t(Network::LocalPlayer()->actorNumber()));
  a.Send(give);
  ASSERT_TRUE(Saw("Owner:" + std::to_string(asked)));
  EXPECT_TRUE(NetworkView::Find(asked)->IsMine());

  // A player's own objects leave with it, even one that another player drives at the moment.
  a.LeaveRoom();
  ASSERT_TRUE(Pump([&] { return NetworkView::Find(takeover) == nullptr; }));
}

TEST_F(RoomsTest, SceneViewCallsToTheMasterAndBack) {
  GameObject* screen = GameObject::Create("RoomScreen");
  NetworkView* view = screen->AddComponent<NetworkView>();
  view->SetViewId(7);
  RoomChat* chat = screen->AddComponent<RoomChat>();
  WireClient& a = Wire("Ani");
  a.CreateRoom("Obrolan");
  ASSERT_TRUE(a.AwaitJoined());
  ConnectGame();
  GameJoins("Obrolan");
  EXPECT_FALSE(view->IsMine()) << "a scene view is the master's";

  // To the master only: the master hears it, the sender does not.
  view->RPC("sendChatMaster", RpcTarget::MasterClient, false, "halo", "Budi");
  auto m = WaitWire(a, Msg::Rpc);
  ASSERT_TRUE(m.has_value());
  auto r = m->reader();
  EXPECT_EQ(int(r.VarU()), 2);
  EXPECT_EQ(int(r.VarU()), 7);
  EXPECT_EQ(r.Str(64), "sendChatMaster");
  EXPECT_TRUE(chat->heard.empty());

  // The master relays to all.
  a.Rpc(7, "SendMsg", RpcTarget::All, {false, std::string("halo"), std::string("Budi")});
  ASSERT_TRUE(Pump([&] { return !chat->heard.empty(); }));
  EXPECT_EQ(chat->heard, std::vector<std::string>{"all:halo:Budi"});

  // Once this client is master, a call to the master runs here and is not sent.
  a.LeaveRoom();
  ASSERT_TRUE(Saw("Master:2"));
  EXPECT_TRUE(view->IsMine());
  Network::Traffic before = Network::TrafficStats();
  view->RPC("sendChatMaster", RpcTarget::MasterClient, true, "sendiri", "Budi");
  EXPECT_EQ(chat->heard.back(), "master:sendiri:Budi");
  EXPECT_EQ(Network::TrafficStats().messagesOut, before.messagesOut);
}

}  // namespace
}  // namespace pelangi
