// Costs of UpdateScene: a burst at generation 8 and a step over 100,000 particles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "scene/crt_random.h"
#include "scene/scene_model.h"

namespace tetrabloom {
namespace {

constexpr float kFrameMs = 16.666666f;

void BuildScene(FractalScene& scene) {
  if (CreateScene(scene, 8, 8000.0f, 0, true, 1) != kOk) std::abort();
  scene.cameraRunning = false;
}

// One update in which a non-first particle at generation 8 bursts into 16,384 children; the list
// is set back (untimed) before each update.
void BM_BurstGeneration8(benchmark::State& state) {
  FractalScene scene;
  BuildScene(scene);
  const Particle seed = scene.particles[0];
  const Particle parent{8, 0.0f, -1.0f, 1.0f, {10.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}};
  for (auto _ : state) {
    state.PauseTiming();
    scene.particles.assign({seed, parent});
    if (state.range(0) == 0) scene.particles.shrink_to_fit();
    state.ResumeTiming();
    UpdateScene(scene, kFrameMs);
    benchmark::DoNotOptimize(scene.particles.data());
  }
  if (scene.particles.size() != 16385) std::abort();
  state.counters["children"] = 16384;
  state.counters["per_child"] = benchmark::Counter(
      16384, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// 0: the list must grow for the children; 1: its storage is already large enough.
BENCHMARK(BM_BurstGeneration8)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One update over 100,000 particles spread through the world with no generation due; the
// argument is the share (in percent) that lies outside the world and is removed.
void BM_Update100k(benchmark::State& state) {
  constexpr std::size_t kCount = 100000;
  FractalScene scene;
  BuildScene(scene);
  SeedRandom(7);
  std::vector<Particle> prepared(kCount);
  for (std::size_t i = 0; i < kCount; ++i) {
    Particle& p = prepared[i];
    const bool outside = static_cast<std::int64_t>(Random() % 100) < state.range(0);
    p.generation = 1 + Random() % 8;
    p.age = static_cast<float>(Random() % 8000);
    p.growthTimer = -static_cast<float>(1000 + Random() % 7000);
    p.size = 1.0f;
    p.position = {static_cast<float>(Random() % 180 - 90) + (outside ? 200.0f : 0.0f),
                  static_cast<float>(Random() % 180 - 90), static_cast<float>(Random() % 180 - 90)};
    p.velocity = {static_cast<float>(Random() % 400 - 200),
                  static_cast<float>(Random() % 400 - 200),
                  static_cast<float>(Random() % 400 - 200)};
  }
  scene.particles.reserve(kCount);
  for (auto _ : state) {
    state.PauseTiming();
    scene.particles.assign(prepared.begin(), prepared.end());
    state.ResumeTiming();
    UpdateScene(scene, kFrameMs);
    benchmark::DoNotOptimize(scene.particles.data());
  }
  state.counters["per_particle"] = benchmark::Counter(
      kCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Update100k)->Arg(0)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tetrabloom

BENCHMARK_MAIN();
