// Costs of the overlay's text on the CPU: finding the face, building the atlas once, and
// formatting and laying out both texts as every frame does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "render/font_atlas.h"
#include "render/overlay_text.h"
#include "render/text_layout.h"

namespace tetrabloom {
namespace {

void BM_ResolveFace(benchmark::State& state) {
  for (auto _ : state) {
    FontFace face;
    std::string error;
    if (!ResolveFontFace("FixedSys", face, error)) std::abort();
    benchmark::DoNotOptimize(face.file.data());
  }
}
BENCHMARK(BM_ResolveFace)->Unit(benchmark::kMillisecond);

// Whole creation (resolve included) at a font height of state.range(0).
void BM_BuildAtlas(benchmark::State& state) {
  FontAtlas atlas;
  for (auto _ : state) {
    std::string error;
    if (!BuildFontAtlas("FixedSys", static_cast<std::int32_t>(state.range(0)), atlas, error)) {
      std::abort();
    }
    benchmark::DoNotOptimize(atlas.coverage.data());
  }
  state.counters["atlas_w"] = atlas.width;
  state.counters["atlas_h"] = atlas.height;
}
BENCHMARK(BM_BuildAtlas)->Arg(20)->Arg(-64)->Arg(256)->Unit(benchmark::kMillisecond);

// One frame's text: both texts formatted and laid out into one quad list.
void BM_FormatAndLayoutBothTexts(benchmark::State& state) {
  FontAtlas atlas;
  std::string error;
  if (!BuildFontAtlas("FixedSys", 20, atlas, error)) std::abort();
  FractalScene scene;
  scene.elapsedMs = 16.67f;
  scene.polygonCount = 1234567;
  scene.particles.push_back(Particle{.generation = 7,
                                     .age = 0.0f,
                                     .growthTimer = -1234.5f,
                                     .size = 1.0f,
                                     .position = {},
                                     .velocity = {}});
  MaxPerformanceTable table;
  table.entries = {1, 22, 333, 4444, 55555, 12345678};
  const FrameInputs inputs{
      .scene = &scene, .sceneSeconds = 0.0f, .measuredFps = 59.9f, .cameraActive = true};
  std::vector<GlyphQuad> quads;
  for (auto _ : state) {
    quads.clear();
    LayoutText(atlas, FormatStatusText(inputs), 10.0f, 10.0f, quads);
    LayoutText(atlas, FormatPerformanceText(table), 600.0f, 420.0f, quads);
    benchmark::DoNotOptimize(quads.data());
  }
  state.counters["quads"] = static_cast<double>(quads.size());
}
BENCHMARK(BM_FormatAndLayoutBothTexts)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tetrabloom

BENCHMARK_MAIN();
