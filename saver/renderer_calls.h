// The renderer's operations as the saver calls them: one table, given to the frame loop and,
// through the window's user data, to the window procedure. Tests inject their own.
#pragma once

#include <string_view>

#include "platform/result.h"
#include "render/renderer.h"
#include "scene/scene_model.h"

namespace tetrabloom {

struct RendererCalls {
  Result (*init)(const RendererSettings&, const RenderTarget&, const FractalScene&);
  void (*release)();
  Result (*toggleFullscreen)();
  bool (*bindToThisThread)(bool bind);
  void (*setEffectFloat)(std::string_view name, float value);
  Result (*renderFrame)(const FrameInputs&);
  void (*resizeFrame)(int width, int height);
  void (*setPanelDpi)(double dpi);
};

// The renderer of render/renderer.h.
extern const RendererCalls kRendererCalls;

}  // namespace tetrabloom
