// What the program gives the renderer: its settings, once, and each frame's inputs. Records only,
// so that the renderer's parts (the overlay) read them without the renderer's functions.
#pragma once

#include <cstdint>
#include <string>

namespace tetrabloom {

struct FractalScene;

// How RenderFrame draws the particles: kReference one call per tetrahedron, kFast a few
// instanced calls per frame. Both give the same pixels.
enum class ParticlePath { kFast, kReference };

// Ways of drawing that give the same pixels, for the tests and benchmarks that compare them.
struct RenderTuning {
  ParticlePath particlePath = ParticlePath::kFast;
  // The fast path skips particles whose bounding sphere lies wholly outside the view.
  bool cullParticles = true;
  // A frame of the window's own size is shown from the window's shared image where the window
  // system has one.
  bool windowImagePresent = true;
  // How long a new target size must hold before the frame is remade at it (ResizeFrame): a
  // window dragged to a new size remakes the buffers once, not at every step.
  std::uint32_t resizeSettleMs = 100;
};

// Made once by the program from its settings; the renderer never reads the settings itself.
struct RendererSettings {
  std::string fontName = "FixedSys";
  std::int32_t fontSize = 20;
  float fontColor[4] = {0.9f, 0.65f, 0.6f, 0.32f};
  std::string textureDir = ".";
  std::string textureLeaveOut;  // a file name in textureDir never loaded (a snapshot's output)
  // The default folder (the settings file's own): under a host that folder may not exist yet,
  // which is no mistake of the user's, so its absence is not reported.
  bool textureDirIsDefault = false;
  std::int32_t textureNum = 1;
  bool textureDuplication = false;
  float textureColor[4] = {1.0f, 1.0f, 1.0f, 0.88f};
  float backgroundColor[4] = {0.07f, 0.05f, 0.09f, 1.0f};
  bool infoEnable = true;
  std::int32_t screenWidth = 800;  // the configured size, where the overlay places its panel
  std::int32_t screenHeight = 600;
  // The panel in a frame of another size than the configured one: laid out as at that size and
  // scaled to the frame (a host's window, a preview). False: placed from the configured size.
  bool overlayFitsFrame = false;
  // Shows a message to a user at a display (a dialog); null: stderr only. The renderer writes
  // its messages to stderr in any case.
  void (*showMessage)(const char* text, const char* caption) = nullptr;
  // Asked while the textures load, between files and between JPEG scans; true (a quit during the
  // start) leaves the textures not yet loaded out. Null: every texture loads.
  bool (*stopLoading)() = nullptr;
  RenderTuning tuning = {};
};

struct FrameInputs {
  const FractalScene* scene;
  float sceneSeconds;
  float measuredFps;
  bool cameraActive;
  // Asked between groups of draws (any thread may make it true): true ends the frame there,
  // unpresented, so that a quit need not wait for a large frame. Null: never.
  bool (*stopRequested)() = nullptr;
};

}  // namespace tetrabloom
