// One player cannot hurt another: a table per kind of abuse of the room service, each row an
// attack and what a bystander player still gets while (or right after) it runs. Every row starts
// its own server with small limits; the attackers come from 127.0.0.3 and up, the bystander from
// 127.0.0.2, and time-dependent rules read the fixture's hand-stepped clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "online/lobby_manager.h"
#include "tests/support/rooms_fixture.h"

namespace pelangi {
namespace {

using namespace testing;  // the fixture, its players and the server's names

// A server of one row, with its bare clients.
struct Arena {
  // Declared before `wires`, so the clients are destroyed first, while the server still exists.
  RoomServer server;
  // Held by pointer, so the WireClient* that Connect hands out stays good when a later connect
  // makes the vector grow. Closed clients stay in here too, and a row can still read their
  // disconnect data.
  std::vector<std::unique_ptr<WireClient>> wires;

  // Returns null when the connect fails, though the client is still kept in `wires`. With `hello`
  // false it connects with an empty nick and a null fourth argument; the rows about silent
  // connections use that form.
  WireClient* Connect(const std::string& nick, const std::string& from, bool hello = true) {
    wires.push_back(std::make_unique<WireClient>());
    WireClient& w = *wires.back();
    // Set before connecting, because the per-address limits count by the address the connection
    // comes from.
    w.sourceHost = from;
    bool ok = hello ? w.Connect("127.0.0.1", server.port(), nick)
                    : w.Connect("127.0.0.1", server.port(), "", nullptr);
    return ok ? &w : nullptr;
  }
  std::vector<WireClient*> all() const {
    std::vector<WireClient*> v;
    for (auto& w : wires)
      if (w->connected()) v.push_back(w.get());
    return v;
  }
  bool Until(const std::function<bool()>& pred, double seconds = 5) {
    // all() is evaluated once, before the wait begins, so a client that connects while the
    // predicate runs is not among those handed to Await.
    return Await(pred, all(), seconds);
  }
};

// The answer to a create or join: 0 when in the room, else the failure's code (and its message).
int Answer(WireClient& w, std::string* message = nullptr, double seconds = 5) {
  // Scans the inbox for the first Joined or OpFailed, removes just that message and leaves the
  // others for a later Take or WaitFor. Several requests sent in a row can therefore be answered
  // by calling this once for each. It gives -100 for a Joined that ReadJoined cannot read and -101
  // when time runs out or the client is disconnected; a disconnect ends the loop before the inbox
  // is looked at again.
  double until = Now() + seconds;
  while (Now() < until && !w.disconnected()) {
    for (size_t i = 0; i < w.inbox.size(); ++i) {
      // A copy, since the erase below removes the element it came from.
      auto m = w.inbox[i];
      if (m.type != Msg::Joined && m.type != Msg::OpFailed) continue;
      w.inbox.erase(w.inbox.begin() + long(i));
      if (m.type == Msg::Joined) return w.ReadJoined(m) ? 0 : -100;
      auto r = m.reader();
      // An OpFailed starts with a byte not needed here; the signed code and then the message text
      // follow it.
      r.U8();
      int code = int(r.VarI());
      std::string text = r.Str(1024);
      if (message) *message = text;
      return code;
    }
    w.Poll(5);
  }
  return -101;  // no answer
}

// The text of the first Refused a client holds or gets.
std::string Refusal(WireClient& w) {
  // Waits up to five seconds and gives "none" when nothing comes, so a comparison against the
  // expected text fails readably. The leading byte and number are skipped to reach the text.
  auto m = w.WaitFor(Msg::Refused, 5);
  if (!m) return "none";
  auto r = m->reader();
  r.U8(), r.VarU();
  return r.Str(1024);
}

// Everything the server sent to `w` before it read this has arrived (needs `w` in a room).
bool RoundTrip(WireClient& w) {
  // Relies on the server handling one client's messages in order: its answer to this request comes
  // after whatever the earlier ones caused. Call it before Take when a test must show that
  // something did not arrive.
  wire::Writer ask(Msg::RequestViewIds);
  w.Send(ask);
  return w.WaitFor(Msg::ViewIds, 5).has_value();
}

// A bystander from another address still makes a room and plays in it.
void BystanderPlays(Arena& a, const std::string& row) {
  // Runs after the row's attack on the same server, whose limits may be used up by then. Creating
  // a room tests the room caps, and the buffered call needs some of the server's kept memory, so a
  // budget spent by others would show up here as a refusal.
  WireClient* b = a.Connect("Bayu", "127.0.0.2");
  ASSERT_TRUE(b) << row << ": the bystander connects";
  b->CreateRoom("Kelas Bayu");
  std::string why;
  ASSERT_EQ(Answer(*b, &why), 0) << row << ": the bystander's room: " << why;
  int view = b->Instantiate("Siswa");
  b->Rpc(view, "RPC_Line", RpcTarget::AllBuffered, {std::string("halo"), 1});
  ASSERT_TRUE(RoundTrip(*b)) << row;
  EXPECT_TRUE(b->Take(Msg::Refused).empty()) << row << ": nothing the bystander did was refused";
}

// RunTable applies `limits` on top of the common settings before the server starts, then calls
// `run`, then the bystander, and looks for `logged` last. The log line may therefore come from the
// bystander's own actions, as in the row where its new room pushes out an old one.
struct Row {
  const char* attack;
  std::function<void(RoomServerSettings&)> limits;
  std::function<void(Arena&)> run;  // the attack, with its own checks
  const char* logged;               // a line the server logs for it
};

class RoomsAbuseTest : public RoomsTest {
 protected:
  // A server of the test's own: any free port, guests let in, rules on the test's clock.
  RoomServerSettings ArenaSettings() {
    // The clock moves only when a test calls Advance, so time-to-live, password waits and chat
    // allowances stand still however slowly the test runs.
    RoomServerSettings s;
    s.port = 0;
    s.allowGuests = true;  // bare test clients carry no connect token
    s.clock = clock_.Reader();
    return s;
  }
  void RunTable(const std::vector<Row>& rows,
                const std::function<void(Arena&, const std::string&)>& bystander = BystanderPlays) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.attack);
      // Made before the arena, so it captures from the server's start and outlives its shutdown.
      LogCapture log;
      Arena arena;
      RoomServerSettings s = ArenaSettings();
      s.lobbyIntervalSeconds = 0.02;
      row.limits(s);
      ASSERT_TRUE(arena.server.Start(s));
      row.run(arena);
      // A failed ASSERT inside a row's lambda leaves only that lambda, so the table has to ask
      // here; otherwise the bystander would run against a half-made attack.
      if (HasFatalFailure()) return;
      bystander(arena, row.attack);
      EXPECT_TRUE(log.ContainsSubstring(row.logged)) << row.logged;
    }
  }
};

// A ghost: a room made, left as an inactive player, and the connection gone.
void Ghost(WireClient& w, const std::string& name, bool open = true, int ttlMs = 2000000000) {
  // The default time-to-live, 2,000,000,000 ms, is about 23 days and still fits a 32-bit int. On
  // the test's clock such a seat never runs out unless the clock is advanced that far.
  w.CreateRoom(name, 16, "", {}, {}, open, false, ttlMs);
  ASSERT_EQ(Answer(w), 0) << name;
  w.LeaveRoom(true);
  // Waiting for LeftRoom means the server has dealt with the leave before the caller makes another
  // room or closes the connection.
  ASSERT_TRUE(w.WaitFor(Msg::LeftRoom, 5).has_value()) << name;
}

TEST_F(RoomsAbuseTest, GhostRoomsNeverLockOutAPlayer) {
  RunTable({
      {"a time-to-live of 2,000,000,000 ms is lowered to the server's cap",
       [](RoomServerSettings& s) { s.maxPlayerTtlMs = 60000; },
       [&](Arena& a) {
         WireClient* g = a.Connect("Hantu", "127.0.0.3");
         // Spelled out instead of calling Ghost, because Answer would use up the Joined message
         // and this row must read the granted time from it.
         g->CreateRoom("Hantu", 16, "", {}, {}, true, false, 2000000000);
         auto joined = g->WaitFor(Msg::Joined, 5);
         ASSERT_TRUE(joined.has_value());
         auto r = joined->reader();
         // The room name, a number and a byte come before the time-to-live in Joined.
         r.Str(256), r.VarU(), r.U8();
         EXPECT_EQ(r.VarU(), 60000u) << "the time-to-live granted";
         g->LeaveRoom(true);
         ASSERT_TRUE(g->WaitFor(Msg::LeftRoom, 5).has_value());
         g->Close();
         // One second past the 60,000 ms cap. Had the requested time been kept, the room would
         // still be there and the wait below would fail.
         clock_.Advance(61);
         ASSERT_TRUE(a.Until([&] { return a.server.stats().rooms == 0; }));
       },
       "inactive actor 1 of room 'Hantu' expired"},
      {"closed hidden rooms left inactive", [](RoomServerSettings&) {},
       [&](Arena& a) {
         WireClient* g = a.Connect("Hantu", "127.0.0.3");
         // The last argument makes each room closed. The clock is not advanced, so the rooms must
         // go at once and not because a seat expired.
         for (int i = 0; i < 5; ++i) Ghost(*g, "Tutup" + std::to_string(i), false);
         ASSERT_TRUE(a.Until([&] { return a.server.stats().rooms == 0; }))
             << "nobody can ever join them again";
       },
       "removed: closed and nobody connected"},
      {"one player leaves room after room as an inactive player",
       [](RoomServerSettings& s) { s.maxRoomsPerPlayer = 3; },
       [&](Arena& a) {
         WireClient* g = a.Connect("Hantu", "127.0.0.3");
         // One connection makes all three rooms, and leaving them does not lower the count, since
         // the rooms still exist. The fourth create is then over the limit of 3.
         for (int i = 0; i < 3; ++i) Ghost(*g, "Hantu" + std::to_string(i));
         g->CreateRoom("Hantu3", 16, "", {}, {}, true, false, 2000000000);
         std::string why;
         EXPECT_EQ(Answer(*g, &why), ErrorCode::MaxRoomsReached);
         EXPECT_EQ(why, "rooms made by this player: 3 still exist (limit 3)");
       },
       "rooms made by this player: 3 still exist"},
      {"one address makes each ghost on a new connection",
       [](RoomServerSettings& s) { s.maxRoomsPerAddress = 4; },
       [&](Arena& a) {
         // A new connection for each room keeps every player at one room, so only the count for
         // the address can stop the fifth create.
         for (int i = 0; i < 4; ++i) {
           WireClient* g = a.Connect("Hantu", "127.0.0.3");
           Ghost(*g, "Hantu" + std::to_string(i));
           g->Close();
         }
         WireClient* g = a.Connect("Hantu", "127.0.0.3");
         g->CreateRoom("Hantu4");
         EXPECT_EQ(Answer(*g), ErrorCode::MaxRoomsReached);
       },
       "rooms made from this address: 4 still exist (limit 4)"},
      {"ghosts from many addresses fill the server's room cap",
       [](RoomServerSettings& s) { s.maxRooms = 5; },
       [&](Arena& a) {
         for (int i = 0; i < 5; ++i) {
           WireClient* g = a.Connect("Hantu", "127.0.0." + std::to_string(3 + i));
           Ghost(*g, "Hantu" + std::to_string(i));
           g->Close();
         }
         ASSERT_TRUE(a.Until([&] { return a.server.stats().rooms == 5; }));
       },
       "room 'Hantu0' removed: made place for a new room"},
      {"inactive seats past the address's cap",
       [](RoomServerSettings& s) { s.maxInactiveSeatsPerAddress = 2; },
       [&](Arena& a) {
         // The first two seats reach the cap of 2. The third leave is still answered with LeftRoom
         // but keeps no seat, so that room is empty and goes, leaving two.
         for (int i = 0; i < 3; ++i) {
           WireClient* g = a.Connect("Hantu", "127.0.0.3");
           Ghost(*g, "Hantu" + std::to_string(i));
           g->Close();
         }
         ASSERT_TRUE(a.Until([&] { return a.server.stats().rooms == 2; }))
             << "the third left for good, and its room with it";
       },
       "its address keeps 2 already; it leaves for good"},
  });
}

TEST_F(RoomsAbuseTest, RoomsFilledWithConnectedPlayersStillFailWithTheRoomCap) {
  // The counterpart of the ghost row above: both rooms hold a connected player, so the cap refuses
  // the newcomer and neither room makes place. The server is declared before the clients, which
  // are therefore destroyed first.
  RoomServer small;
  RoomServerSettings s;
  s.port = 0;
  s.allowGuests = true;  // bare test clients carry no connect token
  s.maxRooms = 2;
  ASSERT_TRUE(small.Start(s));
  WireClient a, b, c;
  a.sourceHost = "127.0.0.3", b.sourceHost = "127.0.0.4", c.sourceHost = "127.0.0.2";
  ASSERT_TRUE(a.Connect("127.0.0.1", small.port(), "Ani"));
  ASSERT_TRUE(b.Connect("127.0.0.1", small.port(), "Bayu"));
  ASSERT_TRUE(c.Connect("127.0.0.1", small.port(), "Citra"));
  a.CreateRoom("A");
  ASSERT_EQ(Answer(a), 0);
  b.CreateRoom("B");
  ASSERT_EQ(Answer(b), 0);
  c.CreateRoom("C");
  EXPECT_EQ(Answer(c), ErrorCode::MaxRoomsReached) << "nobody's room is taken from them";
}

TEST_F(RoomsAbuseTest, KeptMemoryHasOneBudgetForTheWholeServer) {
  const std::string kilobyte(1000, 'k');
  // Fills rooms one after the other with buffered calls until the server refuses, leaving each
  // as an inactive player; returns the refusal.
  auto hog = [&](Arena& a, int rooms) {
    // Each round uses a new connection and a new room, so the limit per sender in a room is never
    // what stops it. Forty rooms would ask for 40 x 9 x 1000 = 360,000 bytes against a budget of
    // 102,400, so a refusal must come long before the rooms run out.
    std::string refusal;
    for (int i = 0; i < rooms && refusal.empty(); ++i) {
      WireClient* g = a.Connect("Rakus", "127.0.0.3");
      // The seat lasts 60 s on a clock this test does not advance, so the buffered calls of
      // earlier rooms are still kept while later rooms add theirs.
      g->CreateRoom("Rakus" + std::to_string(i), 16, "", {}, {}, true, false, 60000);
      EXPECT_EQ(Answer(*g), 0);
      int view = g->Instantiate("Siswa");
      // Nine calls carry 9,000 bytes of text, leaving 1,240 of the 10,240 for what each call adds
      // around it.
      for (int k = 0; k < 9; ++k)  // under the 10 KB each player may keep in a room
        g->Rpc(view, "RPC_Line", RpcTarget::OthersBuffered, {kilobyte, k});
      // Makes sure any refusal of the nine calls has arrived before the inbox is searched.
      EXPECT_TRUE(RoundTrip(*g));
      auto refused = g->Take(Msg::Refused);
      if (!refused.empty()) {
        auto r = refused.front().reader();
        r.U8(), r.VarU();
        refusal = r.Str(1024);
      }
      g->LeaveRoom(true);
      g->Close();
    }
    return refusal;
  };
  RunTable({
      {"buffered calls of 1 KB in room after room",
       [](RoomServerSettings& s) {
         s.maxBufferedBytesPerSender = 10 * 1024;
         s.maxKeptBytes = 100 * 1024;
       },
       [&](Arena& a) {
         EXPECT_EQ(hog(a, 40), "the server has no memory left for kept calls and objects");
         EXPECT_LE(a.server.stats().bufferedBytes, 100u * 1024);
       },
       "of them come from this address"},
      {"room properties in room after room",
       [](RoomServerSettings& s) { s.maxKeptBytes = 64 * 1024; },
       [&](Arena& a) {
         // Twenty rooms with 8,000 bytes each would need 160,000 bytes against a budget of 65,536.
         std::string refusal;
         for (int i = 0; i < 20 && refusal.empty(); ++i) {
           WireClient* g = a.Connect("Rakus", "127.0.0.3");
           g->CreateRoom("Rakus" + std::to_string(i), 16, "", {}, {}, true, false, 60000);
           // The refusal can come as a failed create, whose message Answer stores in `refusal`, or
           // as a Refused to the property change below. That is why the check after the loop looks
           // for a part of the text only.
           if (Answer(*g, &refusal) != 0) break;
           wire::Writer w(Msg::SetRoomProps);
           w.Props({{"Isi", std::string(8000, 'p')}});
           g->Send(w);
           EXPECT_TRUE(RoundTrip(*g));
           for (auto& m : g->Take(Msg::Refused)) {
             auto r = m.reader();
             r.U8(), r.VarU();
             refusal = r.Str(1024);
           }
           g->LeaveRoom(true);
           g->Close();
         }
         EXPECT_NE(refusal.find("no memory left"), std::string::npos) << refusal;
         EXPECT_LE(a.server.stats().propertiesBytes, 64u * 1024);
       },
       "room properties: the server keeps"},
      {"a room full of inactive players keeps nothing for joiners",
       [](RoomServerSettings&) {},
       [&](Arena& a) {
         // The room has two seats and both stay taken by players who left as inactive, so nobody
         // new can come in to be sent the buffered call, and the server drops it while keeping the
         // room.
         WireClient* g = a.Connect("Rakus", "127.0.0.3");
         WireClient* h = a.Connect("Rakus2", "127.0.0.3");
         g->CreateRoom("Penuh", 2, "", {}, {}, true, true, 60000);
         ASSERT_EQ(Answer(*g), 0);
         h->JoinRoom("Penuh");
         ASSERT_EQ(Answer(*h), 0);
         int view = h->Instantiate("Siswa");
         h->Rpc(view, "RPC_Line", RpcTarget::OthersBuffered, {kilobyte, 1});
         ASSERT_TRUE(RoundTrip(*h));
         // Shows that the call really was kept, so the zero awaited below means it was dropped.
         EXPECT_GT(a.server.stats().bufferedBytes, 1000u);
         g->LeaveRoom(true);
         h->LeaveRoom(true);
         ASSERT_TRUE(a.Until([&] { return a.server.stats().bufferedBytes == 0; }));
         EXPECT_EQ(a.server.stats().rooms, 1u) << "the seats stay until their time runs out";
       },
       "room 'Penuh' is full of inactive players"},
  });
}

TEST_F(RoomsAbuseTest, RoomListsOfAnySizeReachTheLobby) {
  // The bystander here is the game in the lobby: its lobby lists every room.
  LobbyManager* lobby = GameObject::Create("Lobby")->AddComponent<LobbyManager>();
  // Moves the fixture's game to this row's server: it must be seen disconnected before the address
  // changes, and old events are cleared so that only this server's rooms are counted.
  auto gameSeesEveryRoom = [&](Arena& a, const std::string& row, size_t rooms) {
    Network::Disconnect();
    ASSERT_TRUE(Pump([] { return !Network::IsConnected(); }));
    Network::SetServerAddress(a.server.address());
    probe_->events.clear();
    ConnectGame();
    ASSERT_TRUE(Network::JoinLobby());
    // The client library reads every page; the lobby shows as many rows as it keeps.
    auto heard = [&] {
      // A set, because the same room may be reported more than once and must count once.
      std::set<std::string> names;
      for (auto& e : probe_->events)
        if (e.rfind("List:", 0) == 0) names.insert(e);
      return names.size();
    };
    const size_t shown = std::min(rooms, LobbyManager::kMaxListedRooms);
    ASSERT_TRUE(Pump([&] {
      // The rooms' owners have to be polled while the game pumps, so that their connections stay
      // alive and their rooms listed.
      for (auto& w : a.wires) w->Poll(0);
      return heard() == rooms && lobby->cachedRoomList.size() == shown;
    }))
        << row << ": " << heard() << " of " << rooms << " rooms heard, "
        << lobby->cachedRoomList.size() << " listed";
  };
  auto makeRooms = [&](Arena& a, int n, size_t listedBytes) {
    for (int i = 0; i < n; ++i) {
      WireClient* w = a.Connect("Pemilik", "127.0.0." + std::to_string(3 + i / 60));
      // The padding makes every name at least 57 bytes long, so 300 names alone take over 17,000
      // bytes and cannot fit in one 16,384-byte page.
      std::string name = "Kelas " + std::to_string(i) + std::string(50, 'x');
      w->CreateRoom(name, 16, "", {{"Info", std::string(listedBytes, 'i')}}, {"Info"});
      ASSERT_EQ(Answer(*w), 0) << name;
      for (auto& other : a.wires) other->Poll(0);  // the earlier ones stay connected
    }
  };
  struct ListRow {
    const char* attack;
    std::function<void(RoomServerSettings&)> limits;
    int rooms;
    size_t listedBytes;
    const char* logged;
  };
  for (const ListRow& row : std::vector<ListRow>{
           {"a list over the packet limit (300 rooms, 16 KB packets)",
            [](RoomServerSettings& s) { s.maxMessageBytes = 4096; }, 300, 0, "created by"},
           {"many rooms with listed properties, in small pages",
            [](RoomServerSettings& s) { s.listPageBytes = 2048; }, 40, 900, "created by"},
       }) {
    SCOPED_TRACE(row.attack);
    LogCapture log;
    Arena a;
    RoomServerSettings s = ArenaSettings();
    s.lobbyIntervalSeconds = 0.02;
    row.limits(s);
    ASSERT_TRUE(a.server.Start(s));
    makeRooms(a, row.rooms, row.listedBytes);
    gameSeesEveryRoom(a, row.attack, size_t(row.rooms));
    // A bare client sees the pages' marks: the first starts the list, all but the last say more
    // follow.
    WireClient* w = a.Connect("Lihat", "127.0.0.2");
    w->JoinLobby();
    size_t listed = 0, pages = 0;
    bool last = false;
    while (!last) {
      auto m = w->WaitFor(Msg::RoomList, 5);
      ASSERT_TRUE(m.has_value()) << "page " << pages;
      EXPECT_LE(m->bytes.size(), std::min<size_t>(s.listPageBytes, s.maxMessageBytes * 4));
      auto r = m->reader();
      uint8_t kind = r.U8();
      // Bit 1 of the first byte is set on the first page alone; bit 2 is set while more pages
      // follow. The number after it is how many rooms the page holds, and these must add up to all
      // the rooms.
      EXPECT_EQ(kind & 1, pages == 0 ? 1 : 0);
      last = !(kind & 2);
      listed += r.VarU();
      ++pages;
    }
    EXPECT_EQ(listed, size_t(row.rooms));
    EXPECT_GT(pages, 1u);
    EXPECT_TRUE(log.ContainsSubstring(row.logged));
  }

  // A listed property over the cap is refused at creation and afterwards, with the reason.
  LogCapture log;
  Arena a;
  RoomServerSettings s;
  s.port = 0;
  s.allowGuests = true;  // bare test clients carry no connect token
  ASSERT_TRUE(a.server.Start(s));
  WireClient* w = a.Connect("Besar", "127.0.0.3");
  // The limit of 1024 is the default, as this server sets no other. The 15,000-character value is
  // counted as 15,009 bytes once it is encoded.
  w->CreateRoom("Besar", 16, "", {{"Info", std::string(15000, 'i')}}, {"Info"});
  std::string why;
  EXPECT_EQ(Answer(*w, &why), ErrorCode::InvalidArgument);
  EXPECT_EQ(why, "properties shown in the lobby take 15009 bytes (limit 1024)");
  // The same name can be used again, which also shows that the refused create left no room behind.
  w->CreateRoom("Besar", 16, "", {{"Info", std::string("kecil")}}, {"Info"});
  ASSERT_EQ(Answer(*w), 0);
  wire::Writer set(Msg::SetRoomProps);
  // A change to an existing room is answered with Refused, not OpFailed, so it is read with
  // Refusal instead of Answer.
  set.Props({{"Info", std::string(15000, 'i')}});
  w->Send(set);
  EXPECT_EQ(Refusal(*w), "properties shown in the lobby over the server's limit");
  EXPECT_TRUE(log.ContainsSubstring("room properties shown in the lobby: 15009 bytes"));
}

TEST_F(RoomsAbuseTest, ChatFloodsReachNobody) {
  // The bystander is the game in the attacker's room: it hears the room's ordinary lines.
  auto lines = [](const std::vector<WireClient::Message>& calls) {
    // Counts every call except RPC_Line, skipping the two numbers that come before the name.
    int n = 0;
    for (auto& m : calls) {
      auto r = m.reader();
      r.VarU(), r.VarU();
      n += r.Str(256) != "RPC_Line";
    }
    return n;
  };
  struct ChatRow {
    const char* attack;
    std::function<void(RoomServerSettings&)> limits;
    std::function<void(WireClient&, int view)> send;
    int relayed;  // of the attacker's chat calls, to the room's other player
    const char* logged;
  };
  for (const ChatRow& row : std::vector<ChatRow>{
           {"a line of 60 KB", [](RoomServerSettings&) {},
            [](WireClient& g, int view) {
              g.Rpc(view, "RPC_ChatPlayer", RpcTarget::AllBuffered,
                    {std::string(60000, 'x'), std::string("Banjir")});
            },
            0, "chat line RPC_ChatPlayer of 60000 bytes (limit 1024)"},
           {"600 lines at once", [](RoomServerSettings& s) { s.chatBurst = 10; },
            [](WireClient& g, int view) {
              // The clock stands still, so the allowance of 10 never refills: the first ten lines
              // pass and the other 590 are dropped.
              for (int i = 0; i < 600; ++i)
                g.Rpc(view, "RPC_ChatPlayer", RpcTarget::AllBuffered,
                      {std::string("banjir"), std::string("Banjir")});
            },
            10, "more than 10 lines at once or 1 a second"},
           {"a master relaying the room chat of sixteen", [](RoomServerSettings& s) { s.chatBurst = 2; },
            [](WireClient& g, int) {
              // These calls go out as SendMsg, and all sixteen must arrive although chatBurst is
              // 2: a master passing on the lines of others is not held to one player's allowance.
              for (int i = 0; i < 16; ++i)
                g.Rpc(7, "SendMsg", RpcTarget::Others,
                      {true, std::string("baris ") + std::to_string(i), std::string("X")});
            },
            16, "room 'Ramai' created"},
       }) {
    SCOPED_TRACE(row.attack);
    LogCapture log;
    Arena a;
    RoomServerSettings s = ArenaSettings();  // held still: no line's allowance comes back by itself
    // Lifts the general message limit out of the way, so that what stops the 600 calls is the chat
    // rule.
    s.maxMessagesPerSecond = 100000;
    row.limits(s);
    ASSERT_TRUE(a.server.Start(s));
    WireClient* g = a.Connect("Banjir", "127.0.0.3");
    g->CreateRoom("Ramai");
    ASSERT_EQ(Answer(*g), 0);
    int view = g->Instantiate("Siswa");
    WireClient* b = a.Connect("Bayu", "127.0.0.2");
    b->JoinRoom("Ramai");
    ASSERT_EQ(Answer(*b), 0);
    ASSERT_TRUE(RoundTrip(*b));
    // Throws away calls received on joining, so the count below holds only what the row sends.
    b->Take(Msg::Rpc);
    row.send(*g, view);
    // The order matters: the first round trip shows that the server has read the whole flood, the
    // second that everything it passed on has reached the other player.
    ASSERT_TRUE(RoundTrip(*g));
    ASSERT_TRUE(RoundTrip(*b));
    EXPECT_EQ(lines(b->Take(Msg::Rpc)), row.relayed);
    // The bystander's own line still goes round, and the room carries on.
    int own = b->Instantiate("Siswa");
    b->Rpc(own, "RPC_Line", RpcTarget::Others, {std::string("masih"), 1});
    ASSERT_TRUE(g->WaitFor(Msg::Rpc, 5).has_value());
    EXPECT_TRUE(log.ContainsSubstring(row.logged)) << row.logged;
  }

  // Late joiners get the newest buffered lines, up to the room's cap.
  Arena a;
  RoomServerSettings s = ArenaSettings();
  // Six lines are sent and three are kept, so the oldest, 0 to 2, fall out.
  s.maxBufferedChatLines = 3;
  ASSERT_TRUE(a.server.Start(s));
  WireClient* g = a.Connect("Ani", "127.0.0.3");
  g->CreateRoom("Sejarah");
  ASSERT_EQ(Answer(*g), 0);
  int view = g->Instantiate("Siswa");
  for (int i = 0; i < 6; ++i)
    g->Rpc(view, "RPC_ChatPlayer", RpcTarget::AllBuffered,
           {std::string("baris ") + std::to_string(i), std::string("Ani")});
  ASSERT_TRUE(RoundTrip(*g));
  WireClient* late = a.Connect("Telat", "127.0.0.2");
  late->JoinRoom("Sejarah");
  ASSERT_EQ(Answer(*late), 0);
  ASSERT_TRUE(RoundTrip(*late));
  std::vector<std::string> heard;
  for (auto& m : late->Take(Msg::Rpc)) {
    auto r = m.reader();
    r.VarU(), r.VarU(), r.Str(256);
    std::vector<NetValue> args;
    r.Values(args, 8, 1024);
    heard.push_back(std::get<std::string>(args.at(0)));
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"baris 3", "baris 4", "baris 5"}));
}

TEST_F(RoomsAbuseTest, SilentConnectionsNeverTakeAPlayersPlace) {
  auto silent = [](Arena& a, int n, const std::string& from) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(a.Connect("", from, false)) << from << " " << i;
  };
  RunTable(
      {
          {"silent connections from many addresses fill the waiting slots",
           [](RoomServerSettings& s) {
             s.maxWaitingClients = 4;
             s.maxWaitingPerAddress = 2;
           },
           [&](Arena& a) {
             // Four addresses open three connections each, 12 in all, against 2 waiting for each
             // address and 4 in total. Older silent ones are dropped, so the bystander still finds
             // a place.
             for (int k = 0; k < 4; ++k) silent(a, 3, "127.0.0." + std::to_string(3 + k));
             ASSERT_TRUE(a.Until([&] { return a.server.stats().clients <= 4; }));
           },
           "had not said hello, to let newer ones in"},
          {"silent connections up to the address's cap, a player behind the same address",
           [](RoomServerSettings& s) { s.maxClientsPerAddress = 3; },
           [&](Arena& a) {
             silent(a, 3, "127.0.0.3");
             WireClient* p = a.Connect("Tetangga", "127.0.0.3");
             ASSERT_TRUE(p) << "welcomed in the oldest silent one's place";
             // The front client is the first of the three silent ones, so this checks that the
             // oldest is the one to go.
             ASSERT_TRUE(a.Until([&] { return a.wires.front()->disconnected(); }));
             EXPECT_EQ(a.wires.front()->disconnectData(), uint32_t(DisconnectCause::ServerFull));
           },
           "had not said hello, to let newer ones in"},
          {"players up to the address's cap: the next one is refused",
           [](RoomServerSettings& s) { s.maxClientsPerAddress = 2; },
           [&](Arena& a) {
             ASSERT_TRUE(a.Connect("Satu", "127.0.0.3"));
             ASSERT_TRUE(a.Connect("Dua", "127.0.0.3"));
             // Connected without a hello so that the row holds a pointer to it and can read why it
             // was dropped; Arena::Connect returns null for a connect that fails. Both places
             // belong to players who said hello, and they are not moved aside.
             WireClient* third = a.Connect("", "127.0.0.3", false);
             ASSERT_TRUE(third);
             ASSERT_TRUE(a.Until([&] { return third->disconnected(); }));
             EXPECT_EQ(third->disconnectData(), uint32_t(DisconnectCause::ServerFull));
           },
           "2 connections from 127.0.0.3 already"},
      },
      [](Arena& a, const std::string& row) { BystanderPlays(a, row); });
}

TEST_F(RoomsAbuseTest, WrongPasswordsSlowDownThenLockTheAddressOut) {
  // Tries a password; the answer's code.
  auto guess = [](WireClient& w, const std::string& password, std::string* why = nullptr) {
    w.JoinRoom("Rahasia", password);
    return Answer(w, why);
  };
  auto vault = [&](Arena& a) {
    WireClient* owner = a.Connect("Pemilik", "127.0.0.4");
    owner->CreateRoom("Rahasia", 16, "123456");
    ASSERT_EQ(Answer(*owner), 0);
  };
  auto limits = [](RoomServerSettings& s) {
    s.passwordFreeGuesses = 2;
    s.passwordLockAfter = 8;
    s.passwordLockSeconds = 600;
  };
  // The bystander, from another address, joins with the right password at once.
  auto bystander = [&](Arena& a, const std::string& row) {
    // Joins the very room that was being guessed at, which shows that the waits and the lock-out
    // belong to the guessing player or address and not to the room.
    WireClient* b = a.Connect("Bayu", "127.0.0.2");
    ASSERT_TRUE(b) << row;
    EXPECT_EQ(guess(*b, "123456"), 0) << row;
  };
  RunTable(
      {
          {"one player guessing as fast as it can", limits,
           [&](Arena& a) {
             vault(a);
             WireClient* g = a.Connect("Maling", "127.0.0.3");
             EXPECT_EQ(guess(*g, "000000"), ErrorCode::WrongPassword);
             EXPECT_EQ(guess(*g, "000001"), ErrorCode::WrongPassword);  // the free ones
             EXPECT_EQ(guess(*g, "000002"), ErrorCode::WrongPassword);  // then 1 s to wait
             std::string why;
             EXPECT_EQ(guess(*g, "123456", &why), ErrorCode::TooManyAttempts) << "not even checked";
             EXPECT_EQ(why, "too many wrong passwords: try again in 1 s");
             // Just past the 1 s wait. The refused try above did not lengthen it, and the next
             // wrong password brings a wait of 2 s.
             clock_.Advance(1.01);
             EXPECT_EQ(guess(*g, "000003"), ErrorCode::WrongPassword);
             EXPECT_EQ(guess(*g, "123456", &why), ErrorCode::TooManyAttempts);
             EXPECT_EQ(why, "too many wrong passwords: try again in 2 s") << "the wait doubles";
             clock_.Advance(2.01);
             EXPECT_EQ(guess(*g, "123456"), 0) << "the right one, once it may try";
           },
           "wrong password for room 'Rahasia' from client"},
          {"many connections of one address", limits,
           [&](Arena& a) {
             vault(a);
             int wrong = 0;
             // Only checked guesses count towards the eight; the bound of 40 ends the loop if the
             // server stops answering WrongPassword. Eight rounds of 40 s take 320 s, less than
             // the 600 s of the lock-out.
             for (int k = 0; wrong < 8 && k < 40; ++k) {
               clock_.Advance(40);  // past any one player's wait
               WireClient* g = a.Connect("Maling" + std::to_string(k), "127.0.0.3");
               // Six digits starting with 91, such as 910000 for the first, so no guess is ever
               // the right password.
               int code = guess(*g, "9" + std::to_string(10000 + k));
               wrong += code == ErrorCode::WrongPassword;
               g->Close();
             }
             ASSERT_EQ(wrong, 8);
             WireClient* g = a.Connect("Maling", "127.0.0.3");
             std::string why;
             EXPECT_EQ(guess(*g, "123456", &why), ErrorCode::TooManyAttempts);
             EXPECT_EQ(why, "too many wrong passwords from your address: locked out of this room for 600 s");
             clock_.Advance(601);
             EXPECT_EQ(guess(*g, "123456"), 0) << "after the lock-out";
           },
           "127.0.0.3 locked out of room 'Rahasia' for 600 s after 8 wrong passwords"},
      },
      bystander);
}

TEST_F(RoomsAbuseTest, AGuessingBurstIsLoggedOnce) {
  LogCapture log;
  RoomServer small;
  RoomServerSettings s = ArenaSettings();
  ASSERT_TRUE(small.Start(s));
  WireClient owner, g;
  owner.sourceHost = "127.0.0.4", g.sourceHost = "127.0.0.3";
  ASSERT_TRUE(owner.Connect("127.0.0.1", small.port(), "Pemilik"));
  owner.CreateRoom("Rahasia", 16, "123456");
  ASSERT_EQ(Answer(owner), 0);
  ASSERT_TRUE(g.Connect("127.0.0.1", small.port(), "Maling"));
  // All 200 joins are sent before any answer is read, and the clock does not move, so they form
  // one burst. The guesses run from 100000 to 100199 and miss the real password; each gets its own
  // failure, whether it was checked or held off.
  for (int i = 0; i < 200; ++i) g.JoinRoom("Rahasia", std::to_string(100000 + i));
  for (int i = 0; i < 200; ++i) EXPECT_NE(Answer(g), 0);
  int lines = 0;
  for (auto& t : log.texts()) lines += t.find("wrong password") != std::string::npos;
  EXPECT_EQ(lines, 1) << "one line for the burst, none per guess";
}

}  // namespace
}  // namespace pelangi
