// The renderer: an OpenGL 3.3 core context (on the screensaver's window or offscreen), the
// effect, the meshes and textures, and the drawing of one frame.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "render/renderer_inputs.h"
#include "scene/scene_model.h"

namespace tetrabloom {

struct PlatformWindow;

// The frame's size is the target's: a window's client size, or the offscreen size (window null).
// dpi: the density of the screen the frame is shown on, which sizes the panel (0: 96).
struct RenderTarget {
  PlatformWindow* window;
  int width, height;
  double dpi = 0.0;
};

// Main thread, once, after the scene exists (the mesh is made from its unit tetrahedron and
// LoadTextures draws from the calling thread's generator). On failure the caller calls
// ReleaseRenderer. The context is current on the calling thread when it returns.
Result InitRenderer(const RendererSettings& settings, const RenderTarget& target,
                    const FractalScene& scene);
// Releases whatever exists, also after a half-made InitRenderer; leaves full screen first.
void ReleaseRenderer();
// Main thread; a window operation, and the frame's size: a full-screen saver's frame is its
// target's size at the start (the configured one), fitted to the monitor at each present.
Result ToggleFullscreen();

// The target's client size is now width x height (the window's procedure, on its kWmSize; any
// thread offscreen): the frame, its depth and the projection's aspect follow at the first frame
// after the size has held the tuning's resizeSettleMs, so that a burst of sizes remakes them
// once. A window in full screen keeps the start size.
void ResizeFrame(int width, int height);

// The target's screen now has dpi (the window's procedure, on its kWmDpiChanged; any thread):
// the panel takes its scale at the next frame. dpi <= 0 changes nothing.
void SetPanelDpi(double dpi);

// Binds the GL context to the calling thread (true) or releases it from that thread (false); a
// context is bound to one thread at a time.
bool BindRendererToThisThread(bool bind);

// Effect variables by name; unknown names are ignored.
void SetEffectFloat(std::string_view name, float value);

// The frame loop's thread (with the context current). A frame cut short returns kOk.
Result RenderFrame(const FrameInputs& inputs);

// The last frame as tightly packed RGB rows, top row first; false when there is none.
bool ReadFrame(std::vector<std::uint8_t>& rgb, int& width, int& height);

}  // namespace tetrabloom
