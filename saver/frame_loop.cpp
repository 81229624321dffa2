#include "saver/frame_loop.h"

#include <cmath>

#include "platform/clock.h"
#include "platform/window.h"
#include "saver/app_state.h"
#include "scene/crt_random.h"
#include "scene/tetrahedron_budget.h"

namespace tetrabloom {

namespace {

// A quit, or a display that has gone, need not wait for the rest of a large frame.
bool FrameStopRequested() {
  return AppRunning.load(std::memory_order_relaxed) == 0 || WindowSystemLost();
}

}  // namespace

const FrameLoopCalls kFrameLoopCalls = {
    .tickCount = TickCount,
    .seedRandom = SeedRandom,
    .resetScene = [](FractalScene& scene) { ResetScene(scene); },
    .updateScene = [](FractalScene& scene, float frameMs) { UpdateScene(scene, frameMs); },
    .renderer = &kRendererCalls,
    .followFrameRate = true,
};

void RunFrameLoop(const FrameLoopCalls& calls) {
  std::uint32_t lastTick = calls.tickCount();
  float frameMs = kInitialFrameMs;
  int frames = 0;
  calls.seedRandom(calls.tickCount());
  const RendererCalls& renderer = *calls.renderer;
  renderer.makeCurrent(true);
  if (AppRunning.load(std::memory_order_relaxed) == 0 || AppScene == nullptr) {
    renderer.makeCurrent(false);
    return;
  }
  FractalScene& scene = *AppScene;
  TetrahedronBudget budget = MakeTetrahedronBudget(scene.generationMax);
  do {
    if (ResetRequested.load(std::memory_order_relaxed)) {
      calls.resetScene(scene);
      ResetRequested.store(false, std::memory_order_relaxed);
    }
    calls.updateScene(scene, frameMs);
    SceneSeconds = scene.elapsedMs / 1000.0f;
    renderer.setEffectFloat("fTime", SceneSeconds);
    renderer.setEffectFloat("fEffectCoe", static_cast<float>(std::sin(double{SceneSeconds})));
    renderer.renderFrame(FrameInputs{
        .scene = &scene,
        .sceneSeconds = SceneSeconds,
        .measuredFps = MeasuredFps,
        .cameraActive = CameraActive.load(std::memory_order_relaxed),
        .stopRequested = FrameStopRequested,
    });
    if (++frames == 3) {
      const std::uint32_t now = calls.tickCount();
      const auto intervalMs = static_cast<float>(now - lastTick);  // modulo 2^32 across the wrap
      frameMs = intervalMs / 3.0f;
      MeasuredFps = 1000.0f / frameMs;
      if (calls.followFrameRate) {
        scene.tetrahedronLimit = StepTetrahedronBudget(budget, scene.tetrahedronLimit,
                                                       scene.tetrahedra, MeasuredFps, intervalMs);
      }
      frames = 0;
      lastTick = now;
    }
  } while (AppRunning.load(std::memory_order_relaxed) != 0);
  renderer.makeCurrent(false);
}

void* FrameLoopThread(void* argument) {
  RunFrameLoop(*static_cast<const FrameLoopCalls*>(argument));
  return nullptr;
}

}  // namespace tetrabloom
