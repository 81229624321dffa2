// Runs the saver's own frame loop offscreen (800 x 600 by default) with the settings of
// ./Tetrabloom.ini (defaults when there is none) for a wall-clock time, the tetrahedron bound
// following the frame rate, and prints per interval the median frame rate, the population and the
// bound, and the share of particles and of tetrahedra the frames could see (bounding spheres
// against the view, averaged over the interval's frames). At the end it stops the loop as SIGTERM
// would and prints how long that took; the longest frame of the run bounds how long a stop could
// have waited at any point. --no-cull draws every particle as before the view culling.
//   saver_soak [--minutes M] [--interval-s S] [--size WxH] [--fixed-bound] [--no-cull]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "math/matrix.h"
#include "platform/thread.h"
#include "render/particle_math.h"
#include "render/renderer.h"
#include "saver/app_state.h"
#include "saver/frame_loop.h"
#include "saver/renderer_settings.h"
#include "saver/settings_file.h"
#include "scene/scene_model.h"

namespace tetrabloom {
namespace {

using Clock = std::chrono::steady_clock;

struct FrameSample {
  float fps;  // the loop's MeasuredFps when the frame was drawn
  double frameMs;
  std::size_t particles;
  std::uint64_t tetrahedra;
  std::uint64_t bound;
  double visibleParticles;  // shares, 0 to 1
  double visibleTetrahedra;
};

std::mutex gMutex;
std::vector<FrameSample> gSamples;
Clock::time_point gLastFrame;
double gLongestFrameMs = 0.0;
std::atomic<bool> gStop{false};
Matrix4 gProjection{};  // as the renderer makes it for the frame's size
float gTextureAlpha = 0.88f;
std::vector<float> gExtents;

Result MeasuredRenderFrame(const FrameInputs& inputs) {
  const Result result = RenderFrame(inputs);
  const Clock::time_point now = Clock::now();
  const double ms = std::chrono::duration<double, std::milli>(now - gLastFrame).count();
  gLastFrame = now;
  const FractalScene& scene = *inputs.scene;
  // Counted on every 8th frame only: the count costs about what the culling does.
  static Visibility v;
  static unsigned frame = 0;
  if (frame++ % 8 == 0) {
    v = CountVisible(
        scene, Multiply(LookAtLH(scene.camera.eye, scene.camera.at, scene.camera.up), gProjection),
        gTextureAlpha, gExtents);
  }
  auto share = [](std::uint64_t part, std::uint64_t whole) {
    return whole == 0 ? 1.0 : static_cast<double>(part) / static_cast<double>(whole);
  };
  std::lock_guard<std::mutex> lock(gMutex);
  gLongestFrameMs = std::max(gLongestFrameMs, ms);
  gSamples.push_back(FrameSample{inputs.measuredFps, ms, scene.particles.size(), scene.tetrahedra,
                                 scene.tetrahedronLimit, share(v.visibleParticles, v.particles),
                                 share(v.visibleTetrahedra, v.tetrahedra)});
  return result;
}

void OnSignal(int) {
  gStop.store(true);
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

int Run(int argc, char** argv) {
  double minutes = 10.0;
  double intervalS = 60.0;
  int width = 800, height = 600;
  bool fixedBound = false;
  bool cull = true;
  for (int i = 1; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (!std::strcmp(argv[i], "--minutes") && more) {
      minutes = std::atof(argv[++i]);
    } else if (!std::strcmp(argv[i], "--interval-s") && more) {
      intervalS = std::atof(argv[++i]);
    } else if (!std::strcmp(argv[i], "--size") && more) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) return 2;
    } else if (!std::strcmp(argv[i], "--fixed-bound")) {
      fixedBound = true;
    } else if (!std::strcmp(argv[i], "--no-cull")) {
      cull = false;
    } else {
      std::fprintf(stderr,
                   "usage: saver_soak [--minutes M] [--interval-s S] [--size WxH] [--fixed-bound] "
                   "[--no-cull]\n");
      return 2;
    }
  }
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);

  Settings settings = LoadSettings("");
  FractalScene scene;
  if (Failed(CreateScene(scene, static_cast<std::uint16_t>(settings.GenerationMax),
                         settings.GrowingFactor, settings.RandomParticles,
                         settings.THGenerateAlgorithm != 0))) {
    std::fprintf(stderr, "saver_soak: cannot create the scene\n");
    return 1;
  }
  scene.splitEnable = settings.SplitEnable != 0;
  RendererSettings rendererSettings = MakeRendererSettings(settings);
  rendererSettings.tuning.cullParticles = cull;
  if (Failed(InitRenderer(rendererSettings, RenderTarget{nullptr, width, height}, scene))) {
    std::fprintf(stderr, "saver_soak: cannot create the renderer\n");
    ReleaseRenderer();
    return 1;
  }
  BindRendererToThisThread(false);
  gProjection =
      PerspectiveFovLH(std::numbers::pi_v<float> / 4.0f,
                       static_cast<float>(width) / static_cast<float>(height), 0.1f, 100.0f);
  gTextureAlpha = static_cast<float>(settings.TextureColorA);

  RendererCalls renderer = kRendererCalls;
  renderer.renderFrame = MeasuredRenderFrame;
  FrameLoopCalls calls = kFrameLoopCalls;
  calls.renderer = &renderer;
  calls.followFrameRate = !fixedBound;
  AppScene = &scene;
  AppRunning.store(1);
  gLastFrame = Clock::now();
  ThreadHandle loop{};
  if (!StartThread(loop, FrameLoopThread, &calls)) return 1;

  std::printf("%8s %10s %10s %10s %12s %12s %12s %10s %10s\n", "minute", "median_fps", "p10_fps",
              "particles", "tetrahedra", "bound", "longest_ms", "vis_part%", "vis_tetra%");
  const Clock::time_point start = Clock::now();
  const auto end = start + std::chrono::duration<double>(minutes * 60.0);
  auto next = start + std::chrono::duration<double>(intervalS);
  while (!gStop.load() && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (Clock::now() < next && Clock::now() < end) continue;
    next += std::chrono::duration<double>(intervalS);
    std::vector<FrameSample> samples;
    double longest = 0.0;
    {
      std::lock_guard<std::mutex> lock(gMutex);
      samples.swap(gSamples);
      longest = gLongestFrameMs;
      gLongestFrameMs = 0.0;
    }
    if (samples.empty()) continue;
    // The rate over the interval, frame by frame: 1000 / each frame's own wall time.
    std::vector<double> fps;
    for (const FrameSample& s : samples) fps.push_back(s.frameMs > 0 ? 1000.0 / s.frameMs : 1e9);
    std::sort(fps.begin(), fps.end());
    const FrameSample& last = samples.back();
    const double minute = std::chrono::duration<double>(Clock::now() - start).count() / 60.0;
    double visibleParticles = 0.0, visibleTetrahedra = 0.0;
    for (const FrameSample& s : samples) {
      visibleParticles += s.visibleParticles;
      visibleTetrahedra += s.visibleTetrahedra;
    }
    const double frames = static_cast<double>(samples.size());
    std::printf("%8.2f %10.1f %10.1f %10zu %12llu %12llu %12.1f %10.1f %10.1f\n", minute,
                Median(fps), fps[fps.size() / 10], last.particles,
                static_cast<unsigned long long>(last.tetrahedra),
                static_cast<unsigned long long>(last.bound), longest,
                100.0 * visibleParticles / frames, 100.0 * visibleTetrahedra / frames);
    std::fflush(stdout);
  }

  // What SIGTERM does in the saver: the loop finishes its frame, then everything is released.
  const Clock::time_point stop = Clock::now();
  AppRunning.store(0);
  JoinThread(loop);
  ReleaseRenderer();
  DestroyScene(scene);
  AppScene = nullptr;
  std::printf("stop: %.1f ms from the request to the end of the release\n",
              std::chrono::duration<double, std::milli>(Clock::now() - stop).count());
  return 0;
}

}  // namespace
}  // namespace tetrabloom

int main(int argc, char** argv) {
  return tetrabloom::Run(argc, argv);
}
