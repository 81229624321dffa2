// Frame rate of the particle paths side by side, offscreen at 800 x 600: the reference (one call
// per tetrahedron), the fast path (a few calls of 12 vertices a tetrahedron), and a bare instanced
// draw of the same tetrahedra with their world matrices made beforehand (one instanced call: the
// best instancing does; the same clear and floor grid). Before timing,
// each scene's fast frame is checked against the reference frame pixel for pixel.
//
// Then the information overlay's cost: frames with and without it, interleaved.
//
// Then scenes captured from the saver's own loop (default settings, seed 1, 16.67 ms a frame,
// the tetrahedron bound following 60 frames a second) at minutes 3, 5, 7 and 9 of scene time:
// the share of tetrahedra in particles the view may touch, and the fast path without and with
// the view culling (interleaved rounds) beside the reference; each picture checked against the
// reference's.
//
// render_bench [--seconds 2] [--reference-seconds 4] [--no-soak] [--overlay-only]
//              [--captured-only] [--count N]
// Set LP_NUM_THREADS=2 (the default here) for llvmpipe with two threads.
// --count N draws the fast frame of each single particle (generations 8, 9, 10) N times, untimed,
// each row dumped apart under callgrind ("generation G fast"): instructions a loaded machine does
// not move, e.g.
//   valgrind --tool=callgrind --dump-instr=no render_bench --count 2
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
// Without the callgrind header both macros expand to nothing, so a --count run still draws its
// frames untimed but dumps no counts.
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include "render/renderer_internal.h"
#include "scene/crt_random.h"
#include "scene/scene_model.h"
#include "scene/tetrahedron_budget.h"

namespace tetrabloom {
namespace {

// The offscreen target size given to every InitRenderer call in main and printed in the header
// line.
constexpr int kWidth = 800, kHeight = 600;

// The running renderer's ways of drawing, switched between frames to time them side by side.
RenderTuning& Tuning() {
  // Returns a reference into the live renderer's settings, so a change made through it applies
  // from the next RenderFrame; each measurement sets the path and culling it wants before drawing.
  return AppRenderer().settings.tuning;
}

// Each instance reads its world matrix as four consecutive RGBA32F texels starting at
// gl_InstanceID * 4, which matches the 16 floats per tetrahedron that BareDraw::Make writes; the
// normal is turned by the matrix's upper 3 x 3 only.
const char* const kBareVertex = R"(#version 330 core
layout(location = 0) in vec4 Pos;
layout(location = 1) in vec3 Nor;
layout(location = 2) in vec2 Tex;
uniform samplerBuffer worlds;
uniform mat4 View;
uniform mat4 Projection;
out vec3 psNor;
out vec2 psTex;
void main() {
  int w = gl_InstanceID * 4;
  mat4 world = mat4(texelFetch(worlds, w), texelFetch(worlds, w + 1), texelFetch(worlds, w + 2),
                    texelFetch(worlds, w + 3));
  gl_Position = Projection * (View * (world * Pos));
  psNor = mat3(world) * Nor;
  psTex = Tex;
})";

// Three fixed directional lights, each clamped on its own before summing, then 0.1 added and
// clamped again, times the texture sample and the mesh colour.
const char* const kBarePixel = R"(#version 330 core
uniform sampler2D txDiffuse;
uniform vec4 vMeshColor;
const vec3 vLightDir[3] = vec3[3](vec3(-0.577, -0.577, 0.577), vec3(0.577, 0.577, -0.577),
                                  vec3(0.577, -0.577, -0.577));
const vec3 vLightCol[3] = vec3[3](vec3(1.0, 0.95, 0.95), vec3(0.65, 0.6, 0.6),
                                  vec3(0.25, 0.25, 0.25));
in vec3 psNor;
in vec2 psTex;
out vec4 target;
void main() {
  vec3 light = vec3(0.0);
  for (int i = 0; i < 3; ++i) light += clamp(vLightCol[i] * dot(psNor, vLightDir[i]), 0.0, 1.0);
  light = clamp(light + vec3(0.1), 0.0, 1.0);
  target = texture(txDiffuse, psTex) * vMeshColor * vec4(light, 1.0);
})";

// Returns the shader name; the caller attaches it, links, then deletes it.
GLuint Compile(GLenum stage, const char* source) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

// The bare draw: every world matrix of the scene in one buffer, drawn in one call.
struct BareDraw {
  // The program, the buffer of world matrices and the buffer texture that views it; all zero until
  // Make.
  GLuint program = 0, buffer = 0, texture = 0;
  // The number of world matrices in the buffer, one per tetrahedron over all particles, used as
  // the instance count of the single draw.
  GLsizei instances = 0;

  // Builds every world matrix on the CPU once, before timing, so that the bare frame measures only
  // the drawing; it needs the renderer already made for this scene.
  void Make(const FractalScene& scene) {
    Renderer& r = AppRenderer();
    program = glCreateProgram();
    const GLuint vs = Compile(GL_VERTEX_SHADER, kBareVertex);
    const GLuint ps = Compile(GL_FRAGMENT_SHADER, kBarePixel);
    glAttachShader(program, vs);
    glAttachShader(program, ps);
    // Once linked, the program keeps what it needs, so both shader objects can be deleted straight
    // away.
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(ps);
    std::vector<float> worlds;
    for (const Particle& p : scene.particles) {
      // Generation numbers start at 1 while the table starts at 0.
      const Generation& g = *scene.generationTable[p.generation - 1];
      const ParticleDrawing d = PrepareParticle(p, g, r.settings.textureColor);
      for (int j = 0; j < g.count; ++j) {
        // Centroids are stored four floats per tetrahedron, so tetrahedron j starts at float 4 *
        // j.
        const Matrix4 w = TetrahedronWorld(d, g.centroids + 4 * static_cast<std::size_t>(j));
        worlds.insert(worlds.end(), &w.m[0][0], &w.m[0][0] + 16);
      }
    }
    // Sixteen floats per matrix; for a single particle this equals that generation's count.
    instances = static_cast<GLsizei>(worlds.size() / 16);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_TEXTURE_BUFFER, buffer);
    // The size is in bytes: four bytes per float.
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(worlds.size() * 4), worlds.data(),
                 GL_STATIC_DRAW);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_BUFFER, texture);
    // With RGBA32F each texel holds four floats, so one matrix spans four texels, as the vertex
    // shader's texelFetch calls expect.
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, buffer);
  }

  void Frame(const FractalScene& scene) {
    Renderer& r = AppRenderer();
    // Draws into the renderer's own framebuffer with a fixed clear colour rather than the
    // settings' background.
    glBindFramebuffer(GL_FRAMEBUFFER, r.framebuffer);
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The floor grid as every frame has it, so that only the particles' drawing differs.
    const Matrix4 view = LookAtLH(scene.camera.eye, scene.camera.at, scene.camera.up);
    const Matrix4 identity = Identity();
    static constexpr float kGridColor[4] = {0.5f, 0.5f, 1.0f, 0.1f};
    SetEffectFloats(r.effect, r.view, &view.m[0][0], 16);
    SetEffectFloats(r.effect, r.world, &identity.m[0][0], 16);
    SetEffectFloats(r.effect, r.meshColor, kGridColor, 4);
    ApplyTechnique(r.effect, r.techniqueBasic);
    glBindVertexArray(r.grid.layout);
    glDrawElements(GL_LINES, kGridVertices, GL_UNSIGNED_INT, nullptr);
    // Switching to this program behind the effect's back, so the effect's remembered state is
    // invalidated before the next ApplyTechnique relies on it.
    glUseProgram(program);
    InvalidateEffectState(r.effect);
    // Uniform locations are looked up each frame; the cost is part of what is timed.
    glUniformMatrix4fv(glGetUniformLocation(program, "View"), 1, GL_FALSE, &view.m[0][0]);
    glUniformMatrix4fv(glGetUniformLocation(program, "Projection"), 1, GL_FALSE,
                       &r.projectionMatrix.m[0][0]);
    glUniform4fv(glGetUniformLocation(program, "vMeshColor"), 1, r.settings.textureColor);
    glUniform1i(glGetUniformLocation(program, "txDiffuse"), 0);
    // The diffuse texture goes on unit 0 and the matrix buffer on unit 1, matching the two
    // glActiveTexture binds below.
    glUniform1i(glGetUniformLocation(program, "worlds"), 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, r.textures.entries[0]);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_BUFFER, texture);
    glBindVertexArray(r.mesh.layout);
    // One call draws kMeshVertices indices for each of the instances tetrahedra.
    glDrawElementsInstanced(GL_TRIANGLES, kMeshVertices, GL_UNSIGNED_INT, nullptr, instances);
    glBindVertexArray(0);
  }

  void Release() {
    glDeleteProgram(program);
    glDeleteTextures(1, &texture);
    glDeleteBuffers(1, &buffer);
    // Invalidated again because the effect's program is no longer the bound one.
    InvalidateEffectState(AppRenderer().effect);
  }
};

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Frames per second of draw(), each frame finished before the next.
template <typename Draw>
double Fps(Draw draw, double seconds) {
  // One warm-up frame, finished and not counted, so setup work on the first draw does not enter
  // the rate.
  draw();
  glFinish();
  int frames = 0;
  const double start = Now();
  double elapsed = 0.0;
  // At least two frames, then stop at `seconds` or 500 frames, whichever comes first: at 1 ms a
  // frame and 2 seconds it stops after 500 frames, about half a second.
  while (frames < 2 || (elapsed < seconds && frames < 500)) {
    draw();
    glFinish();
    ++frames;
    elapsed = Now() - start;
  }
  return frames / elapsed;
}

// Sums the tetrahedra that each particle's generation holds, over all particles.
std::uint64_t Tetrahedra(const FractalScene& scene) {
  std::uint64_t n = 0;
  for (const Particle& p : scene.particles) n += ParticleTetrahedra(p.generation);
  return n;
}

// Defaults match the usage line; count 0 means timing mode, any positive count switches main to
// the untimed callgrind run.
struct Options {
  double seconds = 2.0;
  double referenceSeconds = 4.0;
  bool soak = true;
  bool overlayOnly = false;
  bool capturedOnly = false;
  int count = 0;
};

bool Measure(const char* name, FractalScene& scene, const Options& options) {
  Renderer& r = AppRenderer();
  // One empty centroid buffer per generation table entry, filled by the renderer as it draws;
  // those it made are deleted at the end so the next scene starts empty.
  r.centroidBuffers.assign(scene.generationTable.size(), CentroidBuffer{});
  const FrameInputs inputs{
      .scene = &scene, .sceneSeconds = 1.0f, .measuredFps = 60.0f, .cameraActive = true};
  std::vector<std::uint8_t> reference, fast;
  int w = 0, h = 0;
  // The reference frame is drawn and read first, then the fast one, both from the same inputs, for
  // a byte-by-byte comparison.
  Tuning().particlePath = ParticlePath::kReference;
  RenderFrame(inputs);
  ReadFrame(reference, w, h);
  Tuning().particlePath = ParticlePath::kFast;
  RenderFrame(inputs);
  ReadFrame(fast, w, h);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < fast.size(); ++i) differing += fast[i] != reference[i];
  std::size_t covered = 0;
  // Samples every third byte from byte 3 and counts those unlike byte 0; at most 1000 such bytes
  // marks the row "(little drawn)", so a zero difference there proves little.
  for (std::size_t i = 3; i < fast.size(); i += 3) covered += fast[i] != fast[0];

  Tuning().particlePath = ParticlePath::kReference;
  // The reference path gets its own, longer timing window.
  const double referenceFps = Fps([&] { RenderFrame(inputs); }, options.referenceSeconds);
  Tuning().particlePath = ParticlePath::kFast;
  const double fastFps = Fps([&] { RenderFrame(inputs); }, options.seconds);
  BareDraw bare;
  bare.Make(scene);
  const double bareFps = Fps([&] { bare.Frame(scene); }, options.seconds);
  bare.Release();
  for (CentroidBuffer& c : r.centroidBuffers) {
    if (c.texture != 0) glDeleteTextures(1, &c.texture);
    if (c.buffer != 0) glDeleteBuffers(1, &c.buffer);
  }
  // Prints the two ratios fast/reference and bare/fast, then the number of differing bytes.
  std::printf("%-22s %9llu %8zu %10.2f %10.2f %10.2f %10.2f %12.3f %9zu %s\n", name,
              static_cast<unsigned long long>(Tetrahedra(scene)), scene.particles.size(),
              referenceFps, fastFps, bareFps, fastFps / referenceFps, bareFps / fastFps, differing,
              covered > 1000 ? "" : "(little drawn)");
  std::fflush(stdout);
  // Passes only when not one byte of the fast frame differs from the reference frame.
  return differing == 0;
}

// The fast frame drawn count times between a zeroing and a dump of callgrind's counts.
void CountFast(const char* name, FractalScene& scene, int count) {
  // Same buffer reset as Measure, so each counted generation starts from empty centroid buffers.
  Renderer& r = AppRenderer();
  r.centroidBuffers.assign(scene.generationTable.size(), CentroidBuffer{});
  const FrameInputs inputs{
      .scene = &scene, .sceneSeconds = 1.0f, .measuredFps = 60.0f, .cameraActive = true};
  Tuning().particlePath = ParticlePath::kFast;
  // A warm-up frame outside the zeroing, so the first frame's buffer creation is left out of the
  // counts.
  RenderFrame(inputs);
  glFinish();
  CALLGRIND_ZERO_STATS;
  for (int i = 0; i < count; ++i) {
    RenderFrame(inputs);
    glFinish();
  }
  // Each generation is dumped under its own name, e.g. "generation 9 fast".
  CALLGRIND_DUMP_STATS_AT((std::string(name) + " fast").c_str());
  for (CentroidBuffer& c : r.centroidBuffers) {
    if (c.texture != 0) glDeleteTextures(1, &c.texture);
    if (c.buffer != 0) glDeleteBuffers(1, &c.buffer);
  }
  std::printf("%s: %d fast frames counted\n", name, count);
}

// One particle of `generation` in full view.
void SingleParticle(FractalScene& scene, int generation) {
  // Replaces every particle with one of the given generation at (0, 1, 0) and points the camera at
  // it.
  scene.particles.clear();
  scene.particles.push_back(Particle{.generation = generation,
                                     .age = 2000.0f,
                                     .growthTimer = -5000.0f,
                                     .size = 1.0f,
                                     .position = {0.0f, 1.0f, 0.0f},
                                     .velocity = {0, 0, 0}});
  scene.camera.eye = {0.8f, 1.6f, -2.6f};
  scene.camera.at = {0.0f, 1.0f, 0.0f};
  scene.camera.up = {0.0f, 1.0f, 0.0f};
}

// A seeded scene run, as the soak tool runs it, until it holds about `target` tetrahedra.
bool GrowTo(FractalScene& scene, std::uint64_t target, std::uint32_t seed) {
  // Starts over: any earlier scene is destroyed and a new one made from the seed.
  DestroyScene(scene);
  if (CreateScene(scene, 8, 8000.0f, 0, true, seed) != kOk) return false;
  // The random stream is seeded from a value derived from the seed; the unsigned product wraps
  // modulo 2^32.
  SeedRandom(seed * 2654435761u + 1);
  // At most two million updates; if the target is still not reached the function returns false and
  // the caller skips that size.
  for (int k = 0; k < 2000000 && Tetrahedra(scene) < target; ++k) UpdateScene(scene, 16.67f);
  return Tetrahedra(scene) >= target;
}

// Milliseconds per frame with and without the overlay, in alternating rounds so that both see
// the same machine load; the medians of the rounds.
void MeasureOverlay(const char* name, FractalScene& scene, const Options& options) {
  Renderer& r = AppRenderer();
  // The scene's centroid buffers start empty here too and are deleted after the rounds.
  r.centroidBuffers.assign(scene.generationTable.size(), CentroidBuffer{});
  const FrameInputs inputs{
      .scene = &scene, .sceneSeconds = 5.2f, .measuredFps = 45.0f, .cameraActive = true};
  constexpr int kRounds = 9;
  std::vector<double> without, with, difference;
  for (int round = 0; round < kRounds; ++round) {
    for (const bool info : {false, true}) {
      r.settings.infoEnable = info;
      // Each half of a round gets seconds / kRounds: with the default 2 seconds, about 0.22 s
      // each; milliseconds per frame are 1000 / fps.
      const double ms = 1000.0 / Fps([&] { RenderFrame(inputs); }, options.seconds / kRounds);
      (info ? with : without).push_back(ms);
    }
    // The per-round difference is kept apart, since the median of the differences need not equal
    // the difference of the medians.
    difference.push_back(with.back() - without.back());
  }
  // Left off afterwards so later measurements draw without the overlay.
  r.settings.infoEnable = false;
  for (CentroidBuffer& c : r.centroidBuffers) {
    if (c.texture != 0) glDeleteTextures(1, &c.texture);
    if (c.buffer != 0) glDeleteBuffers(1, &c.buffer);
  }
  // Takes the element at size / 2 after sorting: with 9 rounds that is index 4, the exact middle.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("%-22s %12.3f %12.3f %12.3f %10.3f\n", name, median(without), median(with),
              median(difference), median(with) / median(without));
  std::fflush(stdout);
}

// The particles and camera at one minute of scene time, copied so that each can be drawn later
// into the same scene.
struct Capture {
  int minute;
  std::vector<Particle> particles;
  CameraDirector camera;
};

// The saver's loop without the drawing: fixed seed and frame time, the bound stepped every three
// frames as the loop steps it at 60 frames a second. Stops at each minute asked for.
bool CaptureScenes(FractalScene& scene, const std::vector<int>& minutes,
                   std::vector<Capture>& captures) {
  constexpr float kFrameMs = 1000.0f / 60.0f;
  DestroyScene(scene);
  if (CreateScene(scene, 8, 8000.0f, 0, false, 1) != kOk) return false;
  SeedRandom(1);
  TetrahedronBudget budget = MakeTetrahedronBudget(scene.generationMax);
  long frame = 0;
  for (const int minute : minutes) {
    // The frame number at which this minute is reached: 3 minutes is 180000 ms / 16.67 ms, 10800
    // frames; frame carries over, so minutes must rise for later captures to advance.
    const long until = static_cast<long>(minute * 60000.0 / kFrameMs);
    for (; frame < until; ++frame) {
      UpdateScene(scene, kFrameMs);
      // Every third frame (frames 2, 5, 8 and so on), the bound is stepped with three frames'
      // time, 50 ms.
      if (frame % 3 == 2) {
        scene.tetrahedronLimit = StepTetrahedronBudget(budget, scene.tetrahedronLimit,
                                                       scene.tetrahedra, 60.0f, 3 * kFrameMs);
      }
    }
    captures.push_back(Capture{minute, scene.particles, scene.camera});
  }
  return true;
}

std::size_t Differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Unequal sizes return the sum of both sizes, which is nonzero unless both are empty, so a size
  // mismatch never passes as equal.
  if (a.size() != b.size()) return a.size() + b.size();
  std::size_t differing = 0;
  for (std::size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
  return differing;
}

bool MeasureCaptured(FractalScene& scene, const Capture& capture, const Options& options) {
  Renderer& r = AppRenderer();
  // Only particles and camera are swapped in; the generation table and the renderer stay those
  // made for the scene CaptureScenes left.
  scene.particles = capture.particles;
  scene.camera = capture.camera;
  const FrameInputs inputs{.scene = &scene,
                           .sceneSeconds = capture.minute * 60.0f,
                           .measuredFps = 60.0f,
                           .cameraActive = true};
  std::vector<float> extents;
  // Counts tetrahedra against the view times projection, with the texture colour's alpha as an
  // input, before any drawing.
  const Visibility v = CountVisible(
      scene,
      Multiply(LookAtLH(scene.camera.eye, scene.camera.at, scene.camera.up), r.projectionMatrix),
      r.settings.textureColor[3], extents);
  std::vector<std::uint8_t> reference, today, culled;
  int w = 0, h = 0;
  Tuning().particlePath = ParticlePath::kReference;
  RenderFrame(inputs);
  ReadFrame(reference, w, h);
  Tuning().particlePath = ParticlePath::kFast;
  Tuning().cullParticles = false;
  RenderFrame(inputs);
  ReadFrame(today, w, h);
  Tuning().cullParticles = true;
  RenderFrame(inputs);
  ReadFrame(culled, w, h);
  // Both fast variants are compared with the reference; the sum is zero only when both match
  // exactly.
  const std::size_t differing = Differing(reference, today) + Differing(reference, culled);

  Tuning().particlePath = ParticlePath::kReference;
  const double referenceFps = Fps([&] { RenderFrame(inputs); }, options.referenceSeconds);
  Tuning().particlePath = ParticlePath::kFast;
  // Three alternating rounds of fast without and with culling, each getting a third of the
  // seconds.
  constexpr int kRounds = 3;
  std::vector<double> todayFps, culledFps;
  for (int round = 0; round < kRounds; ++round) {
    for (const bool cull : {false, true}) {
      Tuning().cullParticles = cull;
      (cull ? culledFps : todayFps)
          .push_back(Fps([&] { RenderFrame(inputs); }, options.seconds / kRounds));
    }
  }
  auto median = [](std::vector<double> x) {
    std::sort(x.begin(), x.end());
    return x[x.size() / 2];
  };
  const std::string label = "captured " + std::to_string(capture.minute) + " min";
  // The visible share is shown as 100% when the capture holds no tetrahedra, avoiding a division
  // by zero.
  std::printf("%-16s %10llu %9.1f%% %10.2f %10.2f %10.2f %12.2f %9zu\n", label.c_str(),
              static_cast<unsigned long long>(v.tetrahedra),
              v.tetrahedra == 0 ? 100.0 : 100.0 * v.visibleTetrahedra / v.tetrahedra,
              median(todayFps), median(culledFps), referenceFps,
              median(culledFps) / median(todayFps), differing);
  std::fflush(stdout);
  return differing == 0;
}

}  // namespace
}  // namespace tetrabloom

int main(int argc, char** argv) {
  using namespace tetrabloom;
  // Overwrite flag 0: a value already in the environment is kept.
  setenv("LP_NUM_THREADS", "2", 0);
  Options options;
  // Unknown arguments are ignored; options taking a value need one after them, else they keep
  // their default.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) options.seconds = std::atof(argv[++i]);
    if (!std::strcmp(argv[i], "--reference-seconds") && i + 1 < argc) {
      options.referenceSeconds = std::atof(argv[++i]);
    }
    if (!std::strcmp(argv[i], "--no-soak")) options.soak = false;
    if (!std::strcmp(argv[i], "--overlay-only")) options.overlayOnly = true;
    if (!std::strcmp(argv[i], "--captured-only")) options.capturedOnly = true;
    if (!std::strcmp(argv[i], "--count") && i + 1 < argc) options.count = std::atoi(argv[++i]);
  }
  FractalScene scene;
  if (CreateScene(scene, 10, 8000.0f, 0, true, 1) != kOk) return 1;
  RendererSettings settings;
  settings.textureDir = "/nonexistent";
  settings.infoEnable = false;
  // A null window makes the renderer draw offscreen at kWidth x kHeight.
  if (Failed(InitRenderer(settings, RenderTarget{nullptr, kWidth, kHeight}, scene))) return 1;
  std::printf("llvmpipe threads: %s; %dx%d offscreen; frames per second\n",
              std::getenv("LP_NUM_THREADS"), kWidth, kHeight);
  // The count run draws generations 8, 9 and 10 under callgrind and exits before any timing.
  if (options.count > 0) {
    for (int generation : {8, 9, 10}) {
      SingleParticle(scene, generation);
      CountFast(("generation " + std::to_string(generation)).c_str(), scene, options.count);
    }
    ReleaseRenderer();
    DestroyScene(scene);
    return 0;
  }
  bool same = true;
  if (!options.capturedOnly) {
    std::printf("overlay: milliseconds per frame (medians of interleaved rounds)\n");
    std::printf("%-22s %12s %12s %12s %10s\n", "scene", "without", "with", "overlay",
                "with/without");
    // The overlay is timed over a single particle of generation 1 and of generation 8.
    for (int generation : {1, 8}) {
      SingleParticle(scene, generation);
      MeasureOverlay(("generation " + std::to_string(generation)).c_str(), scene, options);
    }
    if (options.overlayOnly) {
      ReleaseRenderer();
      DestroyScene(scene);
      return 0;
    }
    std::printf("%-22s %9s %8s %10s %10s %10s %10s %12s %9s\n", "scene", "tetra", "particles",
                "reference", "fast", "bare", "fast/ref", "fast/bare t", "differ");
    for (int generation : {8, 9, 10}) {
      SingleParticle(scene, generation);
      same &= Measure(("generation " + std::to_string(generation)).c_str(), scene, options);
    }
    if (options.soak) {
      // GrowTo destroys and remakes the scene, so the renderer is released first and made again on
      // each grown scene.
      ReleaseRenderer();
      for (std::uint64_t target : {100000ull, 1000000ull}) {
        if (!GrowTo(scene, target, 3)) {
          std::printf("seeded scene: did not reach %llu tetrahedra\n",
                      static_cast<unsigned long long>(target));
          continue;
        }
        if (Failed(InitRenderer(settings, RenderTarget{nullptr, kWidth, kHeight}, scene))) return 1;
        same &= Measure(("seeded ~" + std::to_string(target)).c_str(), scene, options);
        ReleaseRenderer();
      }
    }
  }
  ReleaseRenderer();
  {
    const std::vector<int> minutes = {3, 5, 7, 9};
    std::vector<Capture> captures;
    // The captured scenes come from a newly made scene, so the renderer is made again on it below
    // with default settings.
    if (!CaptureScenes(scene, minutes, captures)) return 1;
    RendererSettings defaults;
    defaults.textureDir = "/nonexistent";
    defaults.infoEnable = false;
    if (Failed(InitRenderer(defaults, RenderTarget{nullptr, kWidth, kHeight}, scene))) return 1;
    std::printf("%-16s %10s %10s %10s %10s %10s %12s %9s\n", "scene", "tetra", "visible", "fast",
                "culled", "reference", "culled/fast", "differ");
    for (const Capture& capture : captures) same &= MeasureCaptured(scene, capture, options);
    ReleaseRenderer();
  }
  DestroyScene(scene);
  // Exit 2 when any picture differed from its reference; setup failures above exit with 1.
  return same ? 0 : 2;
}
