// The frame loop with a scripted clock, a scene whose update only advances its clock, and a
// renderer that records what it is handed.
#include "saver/frame_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/null/null_window.h"
#include "platform/thread.h"
#include "saver/app_state.h"

namespace tetrabloom {
namespace {

struct Recording {
  std::vector<std::uint32_t> ticks;  // handed out in order; the last repeats
  std::size_t nextTick = 0;
  std::vector<std::string> events;
  std::vector<float> steps;
  std::vector<FrameInputs> frames;
  std::vector<std::pair<std::string, float>> effects;
  int stopAfterFrames = 1;
  int resetAtFrame = -1;        // sets ResetRequested while drawing this frame (1-based)
  int resumeAtFrame = -1;       // sets ResumedFromStop while drawing this frame
  std::vector<bool> stopAsked;  // what each frame's stopRequested() said as it ended
};

Recording* recording = nullptr;

std::uint32_t ScriptedTick() {
  Recording& r = *recording;
  const std::uint32_t tick = r.ticks[std::min(r.nextTick, r.ticks.size() - 1)];
  ++r.nextTick;
  return tick;
}

void RecordSeed(std::uint32_t) {
  recording->events.push_back("seed");
}

void RecordReset(FractalScene&) {
  recording->events.push_back("reset");
}

void AdvanceClock(FractalScene& scene, float frameMs) {
  recording->events.push_back("update");
  recording->steps.push_back(frameMs);
  scene.elapsedMs += frameMs;
}

bool RecordCurrent(bool current) {
  recording->events.push_back(current ? "current" : "released");
  return true;
}

void RecordEffect(std::string_view name, float value) {
  recording->effects.emplace_back(std::string(name), value);
}

Result RecordFrame(const FrameInputs& inputs) {
  Recording& r = *recording;
  r.events.push_back("render");
  r.frames.push_back(inputs);
  const int frame = static_cast<int>(r.frames.size());
  if (frame == r.resetAtFrame) ResetRequested.store(true);
  if (frame == r.resumeAtFrame) ResumedFromStop.store(true);
  if (frame >= r.stopAfterFrames) AppRunning.store(0);
  r.stopAsked.push_back(inputs.stopRequested != nullptr && inputs.stopRequested());
  return kOk;
}

Result NoInit(const RendererSettings&, const RenderTarget&, const FractalScene&) {
  return kOk;
}
void NoRelease() {}
Result NoToggle() {
  return kOk;
}

const RendererCalls kRecordingRenderer = {NoInit,       NoRelease,   NoToggle, RecordCurrent,
                                          RecordEffect, RecordFrame, nullptr,  nullptr};
const FrameLoopCalls kRecordingCalls = {ScriptedTick, RecordSeed, RecordReset, AdvanceClock,
                                        &kRecordingRenderer};

class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recording = &record_;
    AppScene = &scene_;
    AppRunning.store(1);
    ResetRequested.store(false);
    ResumedFromStop.store(false);
    CameraActive.store(true);
    MeasuredFps = kInitialMeasuredFps;
    SceneSeconds = 0.0f;
  }
  void TearDown() override {
    AppScene = nullptr;
    recording = nullptr;
  }
  // ticks: the start, the seed, then one per measurement.
  void Run(std::vector<std::uint32_t> ticks, int frames) {
    record_.ticks = std::move(ticks);
    record_.stopAfterFrames = frames;
    RunFrameLoop(kRecordingCalls);
  }
  std::vector<float> FpsSeen() const {
    std::vector<float> fps;
    for (const FrameInputs& f : record_.frames) fps.push_back(f.measuredFps);
    return fps;
  }

  Recording record_;
  FractalScene scene_;
};

TEST_F(FrameLoopTest, FirstThreeFramesStepBy16_666666AndShow66ThenThe45MsMeasurement) {
  Run({1000, 1000, 1045}, 4);
  EXPECT_EQ(record_.steps, (std::vector<float>{16.666666f, 16.666666f, 16.666666f, 15.0f}));
  EXPECT_EQ(FpsSeen(), (std::vector<float>{66.0f, 66.0f, 66.0f, 66.666664f}));
  EXPECT_EQ(MeasuredFps, 66.666664f);
  EXPECT_EQ(record_.nextTick, 3u);  // one clock reading per three frames
}

TEST_F(FrameLoopTest, ThreeFramesInOneTickStepByZeroAndGiveInfiniteFps) {
  Run({500, 500, 500}, 5);
  ASSERT_EQ(record_.steps.size(), 5u);
  EXPECT_EQ(record_.steps[3], 0.0f);
  EXPECT_EQ(record_.steps[4], 0.0f);
  EXPECT_EQ(MeasuredFps, std::numeric_limits<float>::infinity());
  EXPECT_EQ(scene_.elapsedMs, 3 * 16.666666f);  // the zero steps advance nothing
}

TEST_F(FrameLoopTest, IntervalAcrossTheTickWrapIsTakenModulo2To32) {
  Run({0xFFFFFFF0u, 0, 0x0000001Du, 0x0000001Du + 60}, 7);
  ASSERT_EQ(record_.steps.size(), 7u);
  EXPECT_EQ(record_.steps[3], 15.0f);
  EXPECT_EQ(record_.steps[6], 20.0f);
}

TEST_F(FrameLoopTest, BoundFollowsTheFrameRateOnlyWhenAsked) {
  // 10 fps: every measurement covers 300 ms; 2 s of it is past the reaction time.
  std::vector<std::uint32_t> ticks = {0, 0};
  for (std::uint32_t t = 300; t <= 3000; t += 300) ticks.push_back(t);
  scene_.tetrahedra = 500000;
  Run(ticks, 30);
  EXPECT_EQ(scene_.tetrahedronLimit, kTetrahedronLimit);  // the recording calls keep it fixed

  FrameLoopCalls following = kRecordingCalls;
  following.followFrameRate = true;
  record_ = Recording{};
  record_.ticks = ticks;
  record_.stopAfterFrames = 30;
  AppRunning.store(1);
  RunFrameLoop(following);
  EXPECT_EQ(scene_.tetrahedronLimit, 375000u);  // 3/4 of the scene's tetrahedra
}

// A host stops the process for a minute while its unlock dialog is up: the interval that spans the
// stop is one more normal step, not a leap; a slow interval without a stop still counts in full.
TEST_F(FrameLoopTest, AStopIsOneNormalStepAndASlowFrameIsNot) {
  struct Case {
    const char* what;
    int resumeAtFrame;
    std::vector<std::uint32_t> ticks;  // start, seed, then the readings
    std::vector<float> steps;          // frames 7 to 10
    float fps;
  };
  const std::vector<Case> cases = {
      // 45 ms for frames 1-3, a minute for 4-6, then the reading taken again, 45 ms for 7-9.
      {"stopped",
       5,
       {1000, 1000, 1045, 61045, 61045, 61090},
       {15.0f, 15.0f, 15.0f, 15.0f},
       66.666664f},
      {"slow",
       -1,
       {1000, 1000, 1045, 61045, 61090},
       {20000.0f, 20000.0f, 20000.0f, 15.0f},
       66.666664f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    record_ = Recording{};
    record_.resumeAtFrame = c.resumeAtFrame;
    Run(c.ticks, 10);
    ASSERT_EQ(record_.steps.size(), 10u);
    EXPECT_EQ(std::vector<float>(record_.steps.begin() + 6, record_.steps.end()), c.steps);
    EXPECT_EQ(MeasuredFps, c.fps);
    EXPECT_FALSE(ResumedFromStop.load());
  }
}

TEST_F(FrameLoopTest, EnterGivesOneResetBeforeTheNextUpdate) {
  ResetRequested.store(true);
  record_.resetAtFrame = 2;
  Run({0}, 4);
  EXPECT_EQ(record_.events, (std::vector<std::string>{
                                "seed", "current", "reset", "update", "render", "update", "render",
                                "reset", "update", "render", "update", "render", "released"}));
  EXPECT_FALSE(ResetRequested.load());
}

TEST_F(FrameLoopTest, PublishesSceneSecondsAndTheEffectVariables) {
  scene_.elapsedMs = 2500.0f - 16.666666f;
  CameraActive.store(false);
  Run({0}, 1);
  EXPECT_EQ(SceneSeconds, scene_.elapsedMs / 1000.0f);
  EXPECT_NEAR(SceneSeconds, 2.5f, 1e-6f);
  ASSERT_EQ(record_.effects.size(), 2u);
  EXPECT_EQ(record_.effects[0], (std::pair<std::string, float>{"fTime", SceneSeconds}));
  EXPECT_EQ(record_.effects[1].first, "fEffectCoe");
  EXPECT_EQ(record_.effects[1].second, static_cast<float>(std::sin(double{SceneSeconds})));
  EXPECT_NEAR(record_.effects[1].second, 0.598f, 0.001f);
  ASSERT_EQ(record_.frames.size(), 1u);
  EXPECT_EQ(record_.frames[0].scene, &scene_);
  EXPECT_EQ(record_.frames[0].sceneSeconds, SceneSeconds);
  EXPECT_FALSE(record_.frames[0].cameraActive);
}

TEST_F(FrameLoopTest, StopsAfterTheIterationThatSawAppRunningAtZero) {
  Run({100, 100, 130}, 3);  // the third frame clears AppRunning while it draws
  EXPECT_EQ(record_.frames.size(), 3u);
  EXPECT_EQ(MeasuredFps, 100.0f);  // that iteration still made its measurement
  EXPECT_EQ(record_.events.back(), "released");
  // The frame in progress is told to stop once AppRunning is 0, or once the display has gone.
  EXPECT_EQ(record_.stopAsked, (std::vector<bool>{false, false, true}));
  AppRunning.store(1);
  ResetNullWindowSystem();
  EXPECT_FALSE(record_.frames[0].stopRequested());
  LoseNullDisplay();
  EXPECT_TRUE(record_.frames[0].stopRequested());
  ResetNullWindowSystem();
}

TEST_F(FrameLoopTest, RunsNoFrameWhenAppRunningIsZeroAtTheStart) {
  AppRunning.store(0);
  record_.ticks = {0};
  RunFrameLoop(kRecordingCalls);
  EXPECT_EQ(record_.events, (std::vector<std::string>{"seed", "current", "released"}));
}

// A capped loop on a clock that moves only when a frame is drawn (renderMs) or the loop sleeps.
struct PacedClock {
  std::uint32_t now = 1000;
  std::uint32_t renderMs = 0;
  std::vector<std::uint32_t> sleeps;
  std::vector<std::uint32_t> waits;        // for the window to be seen
  std::vector<std::uint32_t> frameStarts;  // ms after the start
  int frames = 0, stopAfterFrames = 0;
  std::uint32_t unplugAtMs = UINT32_MAX;  // on the battery from then on
  std::uint32_t plugAtMs = UINT32_MAX;    // and on the mains again from then on
  std::uint32_t hideAtMs = UINT32_MAX, showAtMs = UINT32_MAX;  // nothing can be seen between
};
PacedClock* pacedClock = nullptr;

std::uint32_t PacedTick() {
  return pacedClock->now;
}
bool PacedSeen() {
  const std::uint32_t ms = pacedClock->now - 1000;
  return ms < pacedClock->hideAtMs || ms >= pacedClock->showAtMs;
}
void PacedSleep(std::uint32_t ms) {
  pacedClock->sleeps.push_back(ms);
  pacedClock->now += ms;
}
// Waits as the window system does: cut short by the window showing again.
bool PacedWaitToBeSeen(std::uint32_t timeoutMs) {
  if (PacedSeen() || timeoutMs == 0) return PacedSeen();
  pacedClock->waits.push_back(timeoutMs);
  const std::uint32_t ms = pacedClock->now - 1000;
  pacedClock->now += std::min(timeoutMs, pacedClock->showAtMs - ms);
  return PacedSeen();
}
PowerSource PacedPower() {
  const std::uint32_t ms = pacedClock->now - 1000;
  return ms >= pacedClock->unplugAtMs && ms < pacedClock->plugAtMs ? PowerSource::kBattery
                                                                   : PowerSource::kMains;
}
Result PacedFrame(const FrameInputs&) {
  pacedClock->frameStarts.push_back(pacedClock->now - 1000);
  pacedClock->now += pacedClock->renderMs;
  if (++pacedClock->frames >= pacedClock->stopAfterFrames) AppRunning.store(0);
  return kOk;
}
void Nothing(std::string_view, float) {}
bool AlwaysCurrent(bool) {
  return true;
}
const RendererCalls kPacedRenderer = {NoInit,  NoRelease,  NoToggle, AlwaysCurrent,
                                      Nothing, PacedFrame, nullptr,  nullptr};

class PacedFrameLoopTest : public FrameLoopTest {
 protected:
  // Runs frames frames of renderMs each under a cap of maxFps; returns the clock's end.
  std::uint32_t RunPaced(std::int32_t maxFps, std::uint32_t renderMs, int frames,
                         bool follow = false, std::int32_t batteryFps = 0,
                         std::uint32_t unplugAtMs = UINT32_MAX) {
    clock_ = PacedClock{};
    clock_.renderMs = renderMs;
    clock_.unplugAtMs = unplugAtMs;
    clock_.plugAtMs = plugAtMs_;
    clock_.hideAtMs = hideAtMs_;
    clock_.showAtMs = showAtMs_;
    clock_.stopAfterFrames = frames;
    pacedClock = &clock_;
    AppRunning.store(1);
    FrameLoopCalls calls = kRecordingCalls;
    calls.tickCount = PacedTick;
    calls.renderer = &kPacedRenderer;
    calls.sleepMs = PacedSleep;
    calls.maxFps = maxFps;
    calls.followFrameRate = follow;
    calls.batteryFps = batteryFps;
    calls.powerSource = PacedPower;
    calls.waitToBeSeen = PacedWaitToBeSeen;
    RunFrameLoop(calls);
    pacedClock = nullptr;
    return clock_.now - 1000;
  }
  PacedClock clock_;
  std::uint32_t plugAtMs_ = UINT32_MAX;
  std::uint32_t hideAtMs_ = UINT32_MAX, showAtMs_ = UINT32_MAX;
};

TEST_F(PacedFrameLoopTest, FramesStartInTheirSlotsAndTheRateStaysAMeasurement) {
  // 50 fps: a frame of 5 ms waits 15; the steps and the rate are the wall clock's.
  EXPECT_EQ(RunPaced(50, 5, 30), 29u * 20u + 5u);
  EXPECT_EQ(MeasuredFps, 50.0f);
  EXPECT_EQ(record_.steps.back(), 20.0f);
  // Waits come in short pieces, so a quit is seen within one of them.
  EXPECT_LE(*std::max_element(clock_.sleeps.begin(), clock_.sleeps.end()), 20u);
  // A loop slower than its cap never waits, nor rushes later frames to catch up.
  EXPECT_EQ(RunPaced(50, 30, 12), 12u * 30u);
  EXPECT_TRUE(clock_.sleeps.empty());
  // 0: unpaced, as without a cap.
  EXPECT_EQ(RunPaced(0, 5, 12), 60u);
  EXPECT_TRUE(clock_.sleeps.empty());
  // Slots of 1000 / 60 ms, kept in fractions: 60 frames take one second.
  EXPECT_NEAR(RunPaced(60, 1, 61), 1001u, 1u);
}

TEST_F(PacedFrameLoopTest, OnTheBatteryTheLowerCapHolds) {
  struct Case {
    std::int32_t maxFps, batteryFps;
    std::uint32_t unplugAtMs;
    float fps;
  };
  const Case cases[] = {
      {0, 30, 0, 30.0f},            // unpaced, unplugged from the start
      {60, 30, 0, 30.0f},           // the host's cap gives way to the battery's
      {20, 30, 0, 20.0f},           // a lower cap stays
      {60, 30, UINT32_MAX, 60.0f},  // on the mains
      {60, 0, 0, 60.0f},            // no battery cap (the user set one)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maxFps << " " << c.batteryFps << " " << c.unplugAtMs);
    RunPaced(c.maxFps, 2, 90, false, c.batteryFps, c.unplugAtMs);
    EXPECT_NEAR(MeasuredFps, c.fps, 0.5f);
  }
}

TEST_F(PacedFrameLoopTest, UnpluggedAndPluggedInTheCapFollowsWithinALookAtThePower) {
  plugAtMs_ = 20000;
  RunPaced(60, 2, 60 * 30, false, 30, 3000);
  const std::vector<std::uint32_t>& starts = clock_.frameStarts;
  const auto gap = [&](auto from, bool longer) {
    return std::adjacent_find(from, starts.end(),
                              [&](auto a, auto b) { return (b - a > 25) == longer; });
  };
  const auto slow = gap(starts.begin(), true);
  ASSERT_NE(slow, starts.end());
  EXPECT_GE(*slow, 3000u);
  EXPECT_LE(*slow, 3000u + kPowerCheckMs + 50);
  const auto fast = gap(slow, false);
  ASSERT_NE(fast, starts.end());
  EXPECT_GE(*fast, 20000u);
  EXPECT_LE(*fast, 20000u + kPowerCheckMs + 50);
  EXPECT_NEAR(MeasuredFps, 60.0f, 0.5f);
}

// Unmapped, covered or on a display powered down: no frame is drawn, the loop sleeps, and it
// draws again within one wait once it can be seen, the scene going on where it stopped.
TEST_F(PacedFrameLoopTest, NothingIsDrawnWhileNothingCanBeSeen) {
  hideAtMs_ = 1000;
  showAtMs_ = 61000;
  RunPaced(60, 2, 60 * 3);
  const std::vector<std::uint32_t>& starts = clock_.frameStarts;
  const auto after = std::upper_bound(starts.begin(), starts.end(), 1000u);
  ASSERT_NE(after, starts.end());
  EXPECT_GE(*after, 61000u);
  EXPECT_LE(*after, 61000u + 2);
  EXPECT_LE(*(after - 1), 1000u);
  // A minute of waits, not of spinning.
  EXPECT_LE(clock_.waits.size(), 60000 / kHiddenWaitMs + 1);
  // No step makes up for the minute: each stays a frame's.
  EXPECT_LE(*std::max_element(record_.steps.begin(), record_.steps.end()), 1000.0f / 60 + 0.5f);
  EXPECT_NEAR(scene_.elapsedMs, 16.67f * 180, 30.0f);
}

TEST_F(PacedFrameLoopTest, TheBoundJudgesHowFastFramesAreMadeNotTheCap) {
  scene_.tetrahedra = 500000;
  // Made in 10 ms, shown at 30 fps: fast, the scene keeps its bound.
  RunPaced(30, 10, 200, true);
  EXPECT_NEAR(MeasuredFps, 30.0f, 0.5f);
  EXPECT_EQ(scene_.tetrahedronLimit, kTetrahedronLimit);
  // Made in 50 ms under the same cap: slow, the bound tightens to 3/4 of the tetrahedra.
  RunPaced(30, 50, 60, true);
  EXPECT_EQ(scene_.tetrahedronLimit, 375000u);
}

// The flags cross threads: another thread ends the loop and asks for resets while it runs.
std::atomic<int> threadFrames{0};
std::atomic<int> threadResets{0};
std::uint32_t ZeroTick() {
  return 0;
}
void SeedNothing(std::uint32_t) {}
void CountReset(FractalScene&) {
  threadResets.fetch_add(1);
}
void Step(FractalScene& scene, float frameMs) {
  scene.elapsedMs += frameMs;
}
Result CountFrame(const FrameInputs&) {
  threadFrames.fetch_add(1);
  return kOk;
}
bool Current(bool) {
  return true;
}
void IgnoreEffect(std::string_view, float) {}
const RendererCalls kCountingRenderer = {NoInit,       NoRelease,  NoToggle, Current,
                                         IgnoreEffect, CountFrame, nullptr,  nullptr};
const FrameLoopCalls kThreadCalls = {ZeroTick, SeedNothing, CountReset, Step, &kCountingRenderer};

TEST(FrameLoopThread, EndsAfterTheMainThreadClearsAppRunning) {
  FractalScene scene;
  AppScene = &scene;
  AppRunning.store(1);
  ResetRequested.store(false);
  ThreadHandle thread{};
  ASSERT_TRUE(StartThread(thread, FrameLoopThread, const_cast<FrameLoopCalls*>(&kThreadCalls)));
  while (threadFrames.load() < 10) {
  }
  ResetRequested.store(true);
  while (ResetRequested.load()) {
  }
  AppRunning.store(0);
  JoinThread(thread);
  const int frames = threadFrames.load();
  EXPECT_EQ(threadResets.load(), 1);
  EXPECT_GE(frames, 10);
  // The clock never moves: after the first three frames every step is 0.
  EXPECT_EQ(scene.elapsedMs, 16.666666f + 16.666666f + 16.666666f);
  AppScene = nullptr;
}

// The display powered down (or the window hidden), as the window system reports it: the loop's
// thread draws nothing until it is told otherwise, and a quit still ends it.
TEST(FrameLoopThread, WaitsWhileTheWindowSystemSaysNothingCanBeSeen) {
  FractalScene scene;
  AppScene = &scene;
  AppRunning.store(1);
  ResetRequested.store(false);
  threadFrames.store(0);
  ResetNullWindowSystem();
  SetNullWindowVisible(false);
  FrameLoopCalls calls = kThreadCalls;
  calls.waitToBeSeen = kFrameLoopCalls.waitToBeSeen;
  ThreadHandle thread{};
  ASSERT_TRUE(StartThread(thread, FrameLoopThread, &calls));
  SleepMs(300);
  EXPECT_EQ(threadFrames.load(), 0);
  SetNullWindowVisible(true);
  while (threadFrames.load() < 10) {
  }
  SetNullWindowVisible(false);
  AppRunning.store(0);
  JoinThread(thread);
  ResetNullWindowSystem();
  AppScene = nullptr;
}

}  // namespace
}  // namespace tetrabloom
