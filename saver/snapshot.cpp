/*
 * Renders one offscreen frame of the scene after a fixed number of equal-length updates and writes
 * it as a PNG. It checks the options, derives the update count from seconds and frame time, builds
 * the scene and then a renderer with no window, reseeds, runs the updates, renders, reads the
 * pixels back and releases the renderer before the scene. Every failure prints its own message and
 * returns a nonzero exit code. On success it prints the output path and returns 0.
 */
#include "saver/snapshot.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/clock.h"
#include "platform/path_text.h"
#include "platform/window.h"
#include "render/image_decode.h"
#include "render/renderer.h"
#include "saver/exit_codes.h"
#include "saver/renderer_settings.h"
#include "saver/scene_settings.h"
#include "saver/settings_file.h"
#include "scene/crt_random.h"
#include "scene/scene_model.h"

namespace tetrabloom {
namespace {

// More updates than this (46 hours of scene time at 16.67 ms) would keep a snapshot running for
// hours; refused rather than waited for.
constexpr double kMaxSnapshotUpdates = 1e7;

// Building the path from a u8string makes the bytes be read as UTF-8, not in the narrow native
// encoding.
std::filesystem::path Utf8Path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The output's name when it lands in the texture folder: a picture written there by an earlier
// run would otherwise become a texture of the next one, and the same seed another picture.
std::string OutputInTextureFolder(const std::string& output, const std::string& textureDir) {
  // Example: "shots/a.png" gives cut 5 and folder "shots/", and "a.png" (no separator) gives
  // folder ".".
  const std::size_t cut = LastPathSeparator(output);
  const std::string_view folder = cut == std::string::npos
                                      ? std::string_view(".")
                                      : std::string_view(output).substr(0, cut + 1);
  std::error_code failed;
  // The error_code form reports failure (for example, a folder that does not exist) through
  // failed, so the empty name comes back instead of an exception.
  const bool same = std::filesystem::equivalent(
      Utf8Path(folder), Utf8Path(textureDir.empty() ? std::string(".") : textureDir), failed);
  // The result is the bare file name ("a.png" in both examples) only when the folders are the
  // same; otherwise it is empty.
  return same && !failed ? output.substr(cut == std::string::npos ? 0 : cut + 1) : std::string();
}

int Refuse(const char* what) {
  std::fprintf(stderr, "Tetrabloom --snapshot: %s\n", what);
  return 1;
}

}  // namespace

int RunSnapshot(const SnapshotOptions& options, const Settings& settings) {
  // Zero or a negative size means the settings' screen size.
  const int width = options.width > 0 ? options.width : settings.SCREENWIDTH;
  const int height = options.height > 0 ? options.height : settings.SCREENHEIGHT;
  if (options.file.empty()) return Refuse("no output file given");
  if (width < 1 || width > kMaxWindowSize || height < 1 || height > kMaxWindowSize) {
    return Refuse(
        ("the picture must be 1 to " + std::to_string(kMaxWindowSize) + " pixels on each side")
            .c_str());
  }
  if (!std::isfinite(options.seconds) || options.seconds < 0.0) {
    return Refuse("--seconds must be 0 or more");
  }
  if (!std::isfinite(options.frameMs) || options.frameMs <= 0.0) {
    return Refuse("--frame-ms must be more than 0");
  }
  // Example: 10 s at 16.666666 ms gives 10000 / 16.666666 = 600.000024, rounded to 600 updates; 0
  // seconds gives none, so the scene is drawn as it was created.
  const double updates = std::round(options.seconds * 1000.0 / options.frameMs);
  if (updates > kMaxSnapshotUpdates) return Refuse("more than 10,000,000 updates asked for");
  // Without a given seed, the tick count makes each run's picture different.
  const std::uint32_t seed = options.seedGiven ? options.seed : TickCount();
  const float frameMs = static_cast<float>(options.frameMs);

  FractalScene scene;
  SeedRandom(seed);
  if (Failed(CreateSceneFromSettings(scene, settings, seed))) {
    std::fprintf(stderr, "Tetrabloom --snapshot: the scene cannot be made: %s\n",
                 SceneFailureText(settings.GenerationMax).c_str());
    return kExitScene;
  }
  RendererSettings rendererSettings = MakeRendererSettings(settings);
  rendererSettings.tuning = options.tuning;
  // An empty name comes back when the output is elsewhere or the folders cannot be compared.
  rendererSettings.textureLeaveOut =
      OutputInTextureFolder(options.file, rendererSettings.textureDir);
  // The null target with the requested size is what keeps the render offscreen.
  if (Failed(InitRenderer(rendererSettings, RenderTarget{nullptr, width, height}, scene))) {
    // The renderer is released even though its init failed, then the scene.
    ReleaseRenderer();
    DestroyScene(scene);
    std::fprintf(stderr, "Tetrabloom --snapshot: the renderer cannot be made\n");
    return kExitRenderer;
  }
  // Reseeding makes the updates' draws start from the seed, whatever scene and renderer
  // construction drew from this thread's generator.
  SeedRandom(seed);
  // A double counter compares exactly against updates, which is at most 1e7.
  for (double k = 0; k < updates; ++k) UpdateScene(scene, frameMs);
  const float sceneSeconds = scene.elapsedMs / 1000.0f;
  SetEffectFloat("fTime", sceneSeconds);
  // Example: after 600 updates of 16.666666 ms, the time is about 10 s, and the coefficient is
  // sin(10), about -0.544.
  SetEffectFloat("fEffectCoe", std::sin(sceneSeconds));
  RenderFrame(FrameInputs{.scene = &scene,
                          .sceneSeconds = sceneSeconds,
                          .measuredFps = 1000.0f / frameMs,
                          .cameraActive = true});
  std::vector<std::uint8_t> rgb;
  int w = 0, h = 0;
  std::string error;
  // The pixels are read before the renderer is released, and both releases come before any return
  // so that every path frees them.
  const bool read = ReadFrame(rgb, w, h);
  ReleaseRenderer();
  DestroyScene(scene);
  if (!read) return Refuse("the frame cannot be read back");
  if (!WritePngRgb(options.file, rgb.data(), w, h, error)) {
    std::fprintf(stderr, "Tetrabloom --snapshot: cannot write %s: %s\n", options.file.c_str(),
                 error.c_str());
    return 1;
  }
  // On success, only the output path goes to standard output.
  std::printf("%s\n", options.file.c_str());
  return 0;
}

}  // namespace tetrabloom
