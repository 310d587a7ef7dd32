// What a hostile room server costs the game: the online play scene receives what such a server
// (or a peer it relays) sends, written into the room client as if it had just arrived, and runs
// the frame that follows. No server is needed; the game's connection attempt goes nowhere.
//
//   build/online_hostile_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "content/scenes.h"
#include "content/templates/characters.h"
#include "online/lobby_manager.h"
#include "online/online_manager.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "platform/multiplayer/client_internal.h"
#include "protocol/wire.h"
#include "shell/settings_keys.h"

namespace pelangi {
namespace {

using wire::Msg;
using wire::Writer;

std::filesystem::path StartOnlinePlay(const char* folder) {
  const auto dir = std::filesystem::temp_directory_path() / folder;
  std::filesystem::remove_all(dir);
  Engine::Reset();
  StoredSettings::Open(dir.string());
  content::RegisterAll();
  StoredSettings::SetString(keys::kGameType, keys::kOnline);
  StoredSettings::SetString(keys::kUsername, "Budi");
  StoredSettings::SetInt(keys::kCharacterID, 0);
  Network::SetServerAddress("127.0.0.1:9");  // nothing answers there
  SceneManager::LoadScene("Play");
  for (int i = 0; i < 5; ++i) Engine::StepFrame(1.f / 60.f);
  return dir;
}

void Finish(const std::filesystem::path& dir) {
  Network::Disconnect();
  Engine::Reset();
  StoredSettings::Close();
  std::filesystem::remove_all(dir);
}

// A full room list of range(0) rooms, then the frame that shows it.
void BM_RoomListOf(benchmark::State& state) {
  const auto dir = StartOnlinePlay("pelangi-bench-hostile-list");
  const int rooms = int(state.range(0));
  Writer w(Msg::RoomList);
  w.U8(1);
  w.VarU(uint64_t(rooms));
  for (int i = 0; i < rooms; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Kelas %06d", i);
    w.Str(name);
    w.VarU(uint64_t(1 + i % 15));
    w.VarU(16);
    w.U8(wire::kFlagOpen | wire::kFlagVisible);
    w.Props({});
  }
  for (auto _ : state) {
    C().Handle(w.bytes());
    Engine::StepFrame(1.f / 60.f);
  }
  if (auto* lobby = FindObjectOfType<LobbyManager>()) state.counters["rows"] = double(lobby->roomListEntries.size());
  Finish(dir);
}
BENCHMARK(BM_RoomListOf)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

// In a room with another student, who sends a 60 KB line every frame: one line and its frame,
// over a stay of 600 lines.
void BM_ChatFloodLine(benchmark::State& state) {
  const auto dir = StartOnlinePlay("pelangi-bench-hostile-chat");
  Writer joined(Msg::Joined);
  joined.Str("Kelas 7B");
  joined.VarU(16);
  joined.U8(wire::kFlagOpen | wire::kFlagVisible);
  joined.VarU(0);
  joined.Props({});
  joined.VarU(0);
  joined.VarU(2);  // the master: the other student
  joined.VarU(1);  // us
  joined.U8(0);
  joined.VarU(1000), joined.VarU(1000);
  joined.VarU(2);
  for (int actor : {1, 2}) {
    joined.VarU(uint64_t(actor));
    joined.Str(actor == 1 ? "Budi" : "Ani");
    joined.U8(0);
    joined.Props({});
  }
  C().Handle(joined.bytes());
  constexpr int kView = 2001;
  Writer inst(Msg::Instantiate);
  inst.VarU(2), inst.VarU(2), inst.VarU(kView);
  inst.Str(content::Student(1).name);
  inst.Vec3({2, 0, 2}), inst.Quat(glm::quat(1, 0, 0, 0));
  inst.VarU(0), inst.U8(0);
  inst.Values({});
  C().Handle(inst.bytes());
  for (int i = 0; i < 10; ++i) Engine::StepFrame(1.f / 60.f);
  if (!NetworkView::Find(kView)) state.SkipWithError("the other student was not made");

  Writer line(Msg::Rpc);
  line.VarU(2), line.VarU(kView);
  line.Str("RPC_ChatPlayer");
  line.Values({std::string(60000, 'x'), std::string("Ani")});
  for (auto _ : state) {
    C().Handle(line.bytes());
    Engine::StepFrame(1.f / 60.f);
  }
  if (auto* online = FindObjectOfType<OnlineManager>(); online && online->chatList)
    state.counters["historyKB"] = double(online->chatList->text.size()) / 1024.0;
  Finish(dir);
}
BENCHMARK(BM_ChatFloodLine)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
}  // namespace pelangi
