// Cost of the frame walk and of the stored settings.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/engine.h"

namespace pelangi {
namespace {

// Two costs are measured here: stepping a frame over many small behaviours, and reading or writing
// stored settings. The frame benchmark resets the engine, fills it with Spinners and steps it,
// then resets again so that the next benchmark starts empty. The settings benchmarks open the
// store on a freshly emptied temporary directory and close it when their loop ends.
struct Spinner : Behaviour {
  float angle = 0;
  void OnFrame() override { angle += Time::deltaTime; }
};

void BM_StepFrameBehaviours(benchmark::State& state) {
  Engine::Reset();
  const int n = int(state.range(0));
  for (int i = 0; i < n; ++i) GameObject::Create("B")->AddComponent<Spinner>();
  // One untimed frame first, so that work done only on the first frame stays out of the figure.
  Engine::StepFrame(1.f / 60.f);
  for (auto _ : state) Engine::StepFrame(1.f / 60.f);
  // An inverted rate is seconds divided by the count: 10000 behaviours in a 50 us frame give 5e-9
  // s each.
  state.counters["ns_per_behaviour"] = benchmark::Counter(
      double(n) * double(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  Engine::Reset();
}
BENCHMARK(BM_StepFrameBehaviours)->Arg(10000)->Unit(benchmark::kMicrosecond);

std::string BenchDir() {
  auto dir = std::filesystem::temp_directory_path() / "pelangi-bench-settings";
  std::filesystem::remove_all(dir);
  return dir.string();
}

void BM_GetIntFromMemory(benchmark::State& state) {
  StoredSettings::Open(BenchDir());
  for (int i = 0; i < 100; ++i) StoredSettings::SetInt("Character" + std::to_string(i), 3);
  const std::string key = "Character42";
  for (auto _ : state) benchmark::DoNotOptimize(StoredSettings::GetInt(key));
  state.SetItemsProcessed(state.iterations());
  StoredSettings::Close();
}
BENCHMARK(BM_GetIntFromMemory);

void BM_DurableSetInt(benchmark::State& state) {
  StoredSettings::Open(BenchDir());
  int i = 0;
  // The value changes on each pass, so no call stores what is already there.
  for (auto _ : state) StoredSettings::SetInt("FrontBumper_v3_0", ++i);
  state.SetItemsProcessed(state.iterations());
  StoredSettings::Close();
}
// Wall-clock time is used because time spent blocked on the disk does not count as CPU time.
BENCHMARK(BM_DurableSetInt)->UseRealTime();

}  // namespace
}  // namespace pelangi
