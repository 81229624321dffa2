// The fixed cost of a frame in a window of the host's size: the near-empty default scene (its
// first seconds: one tetrahedron), drawn into a window on the current X display, split into what
// a frame does one step after another, each frame finished (glFinish) before the next:
//   clear, + grid, + particles, + panel (the overlay), + copy into the window surface, + present
//   (the swap: the image handed to the X server).
// The copy as it was (linear filtering) beside it, and whole frames (RenderFrame): through the
// window surface (copy and swap), and as the program shows them, from the window's shared image
// (read back, no copy and no swap) where the server has one. Each size is
// measured presenting through GLX, then through EGL. The steps run in alternating rounds so they
// share the machine's load; the figures are medians over the rounds in milliseconds per frame.
//
// Needs a display at least as large as the largest size, e.g.
//   Xvfb :9 -screen 0 3840x2160x24 & DISPLAY=:9 LP_NUM_THREADS=2 frame_cost_bench
//   frame_cost_bench [--sizes 800x600,1920x1080,3840x2160] [--gl glx,egl] [--seconds 0.6]
//                    [--rounds 7] [--count N]
// --count N draws each step and frame N times, untimed, for an instruction count of each that
// the machine's load cannot move: under callgrind each one is dumped apart, named by step and
// size (bench/render/frame_instructions.sh runs it and prints instructions per frame).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include "platform/gl_context.h"
#include "platform/window.h"
#include "render/renderer_internal.h"
#include "scene/crt_random.h"
#include "scene/scene_model.h"

namespace tetrabloom {
namespace {

constexpr float kGridColor[4] = {0.5f, 0.5f, 1.0f, 0.1f};
bool gLinearCopy = false;

std::intptr_t Ignore(PlatformWindow*, std::uint32_t, std::uintptr_t, std::intptr_t) {
  return 0;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Milliseconds per frame of draw(), each frame finished before the next.
double MsPerFrame(const std::function<void()>& draw, double seconds) {
  draw();
  glFinish();
  int frames = 0;
  const double start = Now();
  double elapsed = 0.0;
  while (frames < 3 || elapsed < seconds) {
    draw();
    glFinish();
    ++frames;
    elapsed = Now() - start;
  }
  return 1000.0 * elapsed / frames;
}

// Draws draw() count times, each finished, between a zeroing and a dump of callgrind's counts.
void Counted(const std::function<void()>& draw, int count, const std::string& name) {
  draw();
  glFinish();
  CALLGRIND_ZERO_STATS;
  for (int i = 0; i < count; ++i) {
    draw();
    glFinish();
  }
  CALLGRIND_DUMP_STATS_AT(name.c_str());
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The steps of a frame up to `last` (0 clear ... 5 present), into our framebuffer.
void Steps(int last, const FrameInputs& inputs) {
  Renderer& r = AppRenderer();
  const FractalScene& scene = *inputs.scene;
  float clear[4];
  ClearColour(r.settings.backgroundColor, inputs.sceneSeconds, clear);
  glBindFramebuffer(GL_FRAMEBUFFER, r.framebuffer);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (last >= 1) {
    const Matrix4 view = LookAtLH(scene.camera.eye, scene.camera.at, scene.camera.up);
    SetEffectFloats(r.effect, r.view, &view.m[0][0], 16);
    glBindVertexArray(r.grid.layout);
    SetEffectFloats(r.effect, r.meshColor, kGridColor, 4);
    const Matrix4 identity = Identity();
    SetEffectFloats(r.effect, r.world, &identity.m[0][0], 16);
    ApplyTechnique(r.effect, r.techniqueBasic);
    glDrawElements(GL_LINES, kGridVertices, GL_UNSIGNED_INT, nullptr);
  }
  if (last >= 2) {
    glBindVertexArray(r.mesh.layout);
    if (!DrawParticlesFast(r, scene)) DrawParticlesReference(r, scene);
    glBindVertexArray(0);
  }
  if (last >= 3) DrawOverlay(r.overlay, r.settings, inputs, PanelScale(r));
  if (last >= 4) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, r.width, r.height, 0, 0, r.width, r.height, GL_COLOR_BUFFER_BIT,
                      gLinearCopy ? GL_LINEAR : GL_NEAREST);
  }
  if (last >= 5) SwapGlBuffers(r.context);
}

bool Measure(int width, int height, const char* gl, double seconds, int rounds, int count) {
  setenv("TETRABLOOM_X11_GL", gl, 1);
  PlatformWindow* window = nullptr;
  if (CreatePlatformWindow({.kind = WindowKind::kTopLevel,
                            .width = width,
                            .height = height,
                            .title = "frame_cost_bench",
                            .proc = Ignore},
                           window) != kOk) {
    std::fprintf(stderr, "cannot make a %dx%d window\n", width, height);
    return false;
  }
  // The default scene in its first seconds, as a host shows it after start.
  FractalScene scene;
  if (CreateScene(scene, 8, 8000.0f, 0, false, 1) != kOk) return false;
  SeedRandom(1);
  for (int k = 0; k < 120; ++k) UpdateScene(scene, 16.67f);
  RendererSettings settings;
  settings.textureDir = "/nonexistent";
  if (Failed(InitRenderer(settings, RenderTarget{window, width, height}, scene))) {
    std::fprintf(stderr, "cannot make the renderer on the window\n");
    ReleaseRenderer();
    return false;
  }
  Renderer& r = AppRenderer();
  if (r.width != width || r.height != height) {
    std::fprintf(stderr, "the window is %dx%d, not %dx%d: is the display large enough?\n", r.width,
                 r.height, width, height);
  }
  const FrameInputs inputs{
      .scene = &scene, .sceneSeconds = 4.0f, .measuredFps = 45.0f, .cameraActive = true};
  static const char* const kNames[] = {"clear",          "+ grid",         "+ particles",
                                       "+ panel",        "+ copy",         "+ present",
                                       "+ copy, linear", "frame, surface", "frame"};
  constexpr int kCount = 9;
  if (count > 0) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + " " + gl;
    BindWindowSurface(r);
    for (int step = 0; step < 6; ++step) {
      Counted([&] { Steps(step, inputs); }, count, size + " " + kNames[step]);
    }
    r.settings.tuning.windowImagePresent = false;
    Counted([&] { RenderFrame(inputs); }, count, size + " " + kNames[7]);
    r.settings.tuning.windowImagePresent = true;
    // As the frame loop binds the context for the window image: without the window surface.
    BindRendererToThisThread(true);
    Counted([&] { RenderFrame(inputs); }, count, size + " " + kNames[8]);
    ReleaseRenderer();
    DestroyScene(scene);
    return true;
  }
  std::vector<std::vector<double>> ms(kCount);
  for (int round = 0; round < rounds; ++round) {
    BindWindowSurface(r);
    for (int step = 0; step < 6; ++step) {
      ms[step].push_back(MsPerFrame([&] { Steps(step, inputs); }, seconds));
    }
    gLinearCopy = true;
    ms[6].push_back(MsPerFrame([&] { Steps(4, inputs); }, seconds));
    gLinearCopy = false;
    r.settings.tuning.windowImagePresent = false;
    ms[7].push_back(MsPerFrame([&] { RenderFrame(inputs); }, seconds));
    r.settings.tuning.windowImagePresent = true;
    BindRendererToThisThread(true);
    ms[8].push_back(MsPerFrame([&] { RenderFrame(inputs); }, seconds));
  }
  std::printf("%dx%d, presented through %s\n", width, height, gl);
  double previous = 0.0;
  for (int i = 0; i < kCount; ++i) {
    const double m = Median(ms[i]);
    if (i < 6) {
      std::printf("  %-16s %8.2f ms  (step %+.2f ms)\n", kNames[i], m, m - previous);
      previous = m;
    } else if (i == 6) {
      std::printf("  %-16s %8.2f ms  (step %+.2f ms)\n", kNames[i], m, m - Median(ms[3]));
    } else {
      std::printf("  %-16s %8.2f ms  %7.1f fps\n", kNames[i], m, 1000.0 / m);
    }
  }
  std::fflush(stdout);
  ReleaseRenderer();
  DestroyScene(scene);
  return true;
}

}  // namespace
}  // namespace tetrabloom

int main(int argc, char** argv) {
  using namespace tetrabloom;
  setenv("LP_NUM_THREADS", "2", 0);
  std::string sizes = "800x600,1920x1080,3840x2160";
  std::string gls = "glx,egl";
  double seconds = 0.6;
  int rounds = 7;
  int count = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--sizes")) sizes = argv[i + 1];
    if (!std::strcmp(argv[i], "--gl")) gls = argv[i + 1];
    if (!std::strcmp(argv[i], "--seconds")) seconds = std::atof(argv[i + 1]);
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--count")) count = std::max(1, std::atoi(argv[i + 1]));
  }
  if (!OpenWindowSystem()) {
    std::fprintf(stderr, "frame_cost_bench: no display\n");
    return 1;
  }
  std::printf("llvmpipe threads: %s; milliseconds per frame, medians of %d interleaved rounds\n",
              std::getenv("LP_NUM_THREADS"), rounds);
  bool ok = true;
  for (std::size_t at = 0; at < sizes.size();) {
    const std::size_t comma = std::min(sizes.find(',', at), sizes.size());
    int w = 0, h = 0;
    if (std::sscanf(sizes.substr(at, comma - at).c_str(), "%dx%d", &w, &h) == 2) {
      for (const char* gl : {"glx", "egl"}) {
        if (gls.find(gl) != std::string::npos) ok &= Measure(w, h, gl, seconds, rounds, count);
      }
    }
    at = comma + 1;
  }
  CloseWindowSystem();
  return ok ? 0 : 1;
}
