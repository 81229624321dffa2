// The frame loop: the screensaver's second thread, which resets, updates and draws the scene
// and measures the frame rate, until the message loop has ended.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/power_source.h"
#include "saver/renderer_calls.h"
#include "scene/scene_model.h"

namespace tetrabloom {

struct FrameLoopCalls {
  std::uint32_t (*tickCount)();  // milliseconds, wrapping at 2^32
  void (*seedRandom)(std::uint32_t seed);
  void (*resetScene)(FractalScene& scene);
  void (*updateScene)(FractalScene& scene, float frameMs);
  const RendererCalls* renderer;
  // The scene's tetrahedron bound follows the measured frame rate (scene/tetrahedron_budget.h);
  // false keeps the bound fixed, as tests need.
  bool followFrameRate = false;
  // Waits between frames; null never waits.
  void (*sleepMs)(std::uint32_t ms) = nullptr;
  // Frames a second at most (each frame starts in its own 1/maxFps slot); 0 unpaced.
  std::int32_t maxFps = 0;
  // While on the battery, frames a second at most (the lower of it and maxFps); 0: no such cap.
  std::int32_t batteryFps = 0;
  // Asked at the start and then every kPowerCheckMs, at a measurement; null: never on battery.
  PowerSource (*powerSource)() = nullptr;
  // Whether the frames can be seen, asked before each with 0 (at once); while not, the loop
  // draws nothing and waits for it in pieces of kHiddenWaitMs. Null: always seen.
  bool (*waitToBeSeen)(std::uint32_t timeoutMs) = nullptr;
  // The generator's seed; none: the clock at the loop's start.
  std::optional<std::uint32_t> seed = std::nullopt;
};

// ms of one wait while nothing can be seen, after which a quit is looked for. Being seen again
// ends the wait at once.
inline constexpr std::uint32_t kHiddenWaitMs = 100;

// ms between two looks at the power source: an unplugged laptop is capped within seconds.
inline constexpr std::uint32_t kPowerCheckMs = 5000;

// The real clock, generator, scene and renderer.
extern const FrameLoopCalls kFrameLoopCalls;

// ms: the step of the first three frames.
inline constexpr float kInitialFrameMs = 16.666666f;

// Runs the loop on the calling thread over AppScene until an iteration ends with AppRunning at 0
// (none runs when it is 0 at the start). Holds the renderer's context current throughout.
// Under a cap MeasuredFps stays the rate seen (waits included), while the tetrahedron bound is
// fed the rate the frames could be made at (waits left out): a cap never shrinks the scene.
// After a time nothing could be seen the scene goes on where it stopped: the step stays the one
// measured before, and the measurement starts again.
void RunFrameLoop(const FrameLoopCalls& calls);

// Thread routine for StartThread: argument is the const FrameLoopCalls*.
void* FrameLoopThread(void* argument);

}  // namespace tetrabloom
