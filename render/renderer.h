// The renderer: an OpenGL 3.3 core context (on the screensaver's window or offscreen), the
// effect, the meshes and textures, and the drawing of one frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "scene/scene_model.h"

namespace tetrabloom {

struct PlatformWindow;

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
};

// window null: offscreen at width x height. Otherwise the size is read from the window.
struct RenderTarget {
  PlatformWindow* window;
  int width, height;
};

// Main thread, once, after the scene exists (the mesh is made from its unit tetrahedron and
// LoadTextures draws from the calling thread's generator). On failure the caller calls
// ReleaseRenderer. The context is current on the calling thread when it returns.
Result InitRenderer(const RendererSettings& settings, const RenderTarget& target,
                    const FractalScene& scene);
// Releases whatever exists, also after a half-made InitRenderer; leaves full screen first.
void ReleaseRenderer();
// Main thread; a window operation only, the next present fits the frame to the new size.
Result ToggleFullscreen();

// Makes the GL context current on the calling thread (true) or releases it (false).
bool MakeRendererCurrent(bool current);

// Effect variables by name; unknown names are ignored.
void SetEffectFloat(std::string_view name, float value);

struct FrameInputs {
  const FractalScene* scene;
  float sceneSeconds;
  float measuredFps;
  bool cameraActive;
  // Asked between groups of draws (any thread may make it true): true ends the frame there,
  // unpresented, so that a quit need not wait for a large frame. Null: never.
  bool (*stopRequested)() = nullptr;
};
// The frame loop's thread (with the context current). A frame cut short returns kOk.
Result RenderFrame(const FrameInputs& inputs);

// How RenderFrame draws the particles: kReference one call per tetrahedron, kFast a few
// instanced calls per frame. Both give the same pixels.
enum class ParticlePath { kFast, kReference };
void SetParticlePath(ParticlePath path);
// Whether the fast path skips particles whose bounding sphere lies wholly outside the view (on
// by default; the pixels are the same either way).
void SetParticleCulling(bool cull);

// The last frame as tightly packed RGB rows, top row first; false when there is none.
bool ReadFrame(std::vector<std::uint8_t>& rgb, int& width, int& height);

}  // namespace tetrabloom
