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

// window null: offscreen at width x height. Otherwise the size is read from the window. dpi: the
// density of the screen the frame is shown on, which sizes the panel (0: 96).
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
// Main thread; a window operation only, the next present fits the frame to the new size.
Result ToggleFullscreen();

// Makes the GL context current on the calling thread (true) or releases it (false).
bool MakeRendererCurrent(bool current);

// Effect variables by name; unknown names are ignored.
void SetEffectFloat(std::string_view name, float value);

// The frame loop's thread (with the context current). A frame cut short returns kOk.
Result RenderFrame(const FrameInputs& inputs);

// How RenderFrame draws the particles: kReference one call per tetrahedron, kFast a few
// instanced calls per frame. Both give the same pixels.
enum class ParticlePath { kFast, kReference };
void SetParticlePath(ParticlePath path);
// Whether the fast path skips particles whose bounding sphere lies wholly outside the view (on
// by default; the pixels are the same either way).
void SetParticleCulling(bool cull);
// Whether a frame of the window's own size is shown from the window's shared image where the
// window system has one (on by default; the pixels are the same either way).
void SetWindowImagePresent(bool use);

// The last frame as tightly packed RGB rows, top row first; false when there is none.
bool ReadFrame(std::vector<std::uint8_t>& rgb, int& width, int& height);

}  // namespace tetrabloom
