#include "saver/frame_loop.h"

#include <algorithm>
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
    .sleepMs = SleepMs,
    .maxFps = 0,
    .batteryFps = 0,
    .powerSource = [] { return ReadPowerSource(); },
    .waitToBeSeen = [](std::uint32_t ms) { return WaitWindowVisible(AppWindow, ms); },
};

namespace {

// Longest single wait: a quit or a reset asked for meanwhile is seen within this.
constexpr std::uint32_t kLongestWaitMs = 20;

// The slots of a capped loop: frame k may start kSlotMs * k after the origin. A loop that falls
// behind by more than a slot starts again from now instead of rushing to catch up.
struct FramePacer {
  double slotMs = 0.0;
  std::uint32_t origin = 0;
  double dueMs = 0.0;  // after origin

  // Waits for the next slot; returns the milliseconds spent waiting.
  std::uint32_t Wait(const FrameLoopCalls& calls) {
    std::uint32_t start = calls.tickCount();
    std::uint32_t now = start;
    for (;;) {
      const double elapsed = static_cast<double>(now - origin);
      if (elapsed >= dueMs) {
        if (elapsed - dueMs > slotMs) dueMs = elapsed;
        break;
      }
      if (AppRunning.load(std::memory_order_relaxed) == 0) break;
      const double left = std::ceil(dueMs - elapsed);
      calls.sleepMs(left > kLongestWaitMs ? kLongestWaitMs : static_cast<std::uint32_t>(left));
      now = calls.tickCount();
    }
    dueMs += slotMs;
    // Keeps the arithmetic exact: the origin follows the slots, far from the 2^32 wrap.
    if (dueMs > 1e6) {
      const auto shift = static_cast<std::uint32_t>(dueMs - 2 * slotMs);
      origin += shift;
      dueMs -= shift;
    }
    return now - start;
  }
};

// The cap in force: maxFps, or on the battery the lower of it and batteryFps.
std::int32_t FrameCap(const FrameLoopCalls& calls, bool onBattery) {
  if (!onBattery || calls.batteryFps <= 0) return calls.maxFps;
  return calls.maxFps > 0 ? std::min(calls.maxFps, calls.batteryFps) : calls.batteryFps;
}

bool OnBattery(const FrameLoopCalls& calls) {
  return calls.batteryFps > 0 && calls.powerSource != nullptr &&
         calls.powerSource() == PowerSource::kBattery;
}

FramePacer MakePacer(const FrameLoopCalls& calls, std::int32_t fps, std::uint32_t origin) {
  const double slotMs = fps > 0 && calls.sleepMs != nullptr ? 1000.0 / fps : 0.0;
  return FramePacer{.slotMs = slotMs, .origin = origin, .dueMs = slotMs};
}

}  // namespace

void RunFrameLoop(const FrameLoopCalls& calls) {
  std::uint32_t lastTick = calls.tickCount();
  float frameMs = kInitialFrameMs;
  int frames = 0;
  const std::uint32_t clockSeed = calls.tickCount();
  calls.seedRandom(calls.seed.value_or(clockSeed));
  const RendererCalls& renderer = *calls.renderer;
  renderer.bindToThisThread(true);
  if (AppRunning.load(std::memory_order_relaxed) == 0 || AppScene == nullptr) {
    renderer.bindToThisThread(false);
    return;
  }
  FractalScene& scene = *AppScene;
  TetrahedronBudget budget = MakeTetrahedronBudget(scene.generationMax);
  std::int32_t cap = FrameCap(calls, OnBattery(calls));
  std::uint32_t powerCheckedAt = lastTick;
  FramePacer pacer = MakePacer(calls, cap, lastTick);
  std::uint32_t waitedMs = 0;  // since the last measurement
  // After a time without frames (hidden, or the process stopped): no catch-up, the step stays
  // the last one measured, and the rate and the cap's slots count from a reading taken now.
  auto restartMeasurement = [&] {
    lastTick = calls.tickCount();
    frames = 0;
    waitedMs = 0;
    pacer = MakePacer(calls, cap, lastTick);
  };
  do {
    if (calls.waitToBeSeen != nullptr && !calls.waitToBeSeen(0)) {
      while (AppRunning.load(std::memory_order_relaxed) != 0 &&
             !calls.waitToBeSeen(kHiddenWaitMs)) {
      }
      if (AppRunning.load(std::memory_order_relaxed) == 0) break;
      restartMeasurement();
    }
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
      if (ResumedFromStop.exchange(false, std::memory_order_relaxed)) {
        // The interval spans a stop (a host's SIGSTOP while its unlock dialog is up). The new
        // reading is taken after the flag, so that a stop between the two is not counted either.
        restartMeasurement();
        continue;
      }
      const auto intervalMs = static_cast<float>(now - lastTick);  // modulo 2^32 across the wrap
      frameMs = intervalMs / 3.0f;
      MeasuredFps = 1000.0f / frameMs;
      if (calls.followFrameRate) {
        // How fast frames are made, the waits of a cap left out.
        const float makingMs =
            static_cast<float>(now - lastTick - std::min(waitedMs, now - lastTick));
        scene.tetrahedronLimit = StepTetrahedronBudget(
            budget, scene.tetrahedronLimit, scene.tetrahedra,
            pacer.slotMs > 0.0 ? 3000.0f / makingMs : MeasuredFps, intervalMs);
      }
      frames = 0;
      lastTick = now;
      waitedMs = 0;
      if (calls.batteryFps > 0 && now - powerCheckedAt >= kPowerCheckMs) {
        powerCheckedAt = now;
        const std::int32_t nowCap = FrameCap(calls, OnBattery(calls));
        if (nowCap != cap) {
          cap = nowCap;
          pacer = MakePacer(calls, cap, now);
        }
      }
    }
    if (pacer.slotMs > 0.0) waitedMs += pacer.Wait(calls);
  } while (AppRunning.load(std::memory_order_relaxed) != 0);
  renderer.bindToThisThread(false);
}

void* FrameLoopThread(void* argument) {
  RunFrameLoop(*static_cast<const FrameLoopCalls*>(argument));
  return nullptr;
}

}  // namespace tetrabloom
