// Start-up cost of the generated content: everything, and the heavier pieces on their own.
#include <benchmark/benchmark.h>

#include "content/assets/assets.h"
#include "content/assets/meshes.h"
#include "content/assets/sounds.h"
#include "content/assets/textures.h"
#include "content/templates/characters.h"
#include "platform/engine.h"

namespace pelangi {
namespace {

// Each function calls one content builder inside the timed loop and is registered by the BENCHMARK
// macro below it. Nothing is reset between iterations, so from the second pass on a builder runs
// on top of what the earlier passes left behind. Returned values go through DoNotOptimize, because
// the compiler could otherwise drop work whose result nobody reads.
void BM_RegisterAssets(benchmark::State& state) {
  Log::SetStderr(false);
  for (auto _ : state) content::RegisterAssets();
  Log::SetStderr(true);
}
BENCHMARK(BM_RegisterAssets)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_MusicLoop(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(content::MusicLoop());
}
BENCHMARK(BM_MusicLoop)->Unit(benchmark::kMillisecond);

void BM_Characters(benchmark::State& state) {
  for (auto _ : state) content::RegisterCharacters();
}
BENCHMARK(BM_Characters)->Unit(benchmark::kMillisecond);

void BM_Icons(benchmark::State& state) {
  // One iteration builds the whole icon set, so the reported time is for Icon::Count sprites
  // together.
  for (auto _ : state)
    for (int i = 0; i < int(content::Icon::Count); ++i)
      benchmark::DoNotOptimize(content::IconSprite(content::Icon(i)));
}
BENCHMARK(BM_Icons)->Unit(benchmark::kMillisecond);

void BM_TextTexture(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(content::TextTexture("Pelangi Town", 48));
}
BENCHMARK(BM_TextTexture)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelangi
