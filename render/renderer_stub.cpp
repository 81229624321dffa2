// Draws nothing: the screensaver runs its window, loop and keys without a renderer.
#include "render/renderer.h"

namespace tetrabloom {

Result InitRenderer(const RendererSettings&, const RenderTarget&, const FractalScene&) {
  return kOk;
}

void ReleaseRenderer() {}

Result ToggleFullscreen() {
  return kOk;
}

bool MakeRendererCurrent(bool) {
  return true;
}

void SetEffectFloat(std::string_view, float) {}

Result RenderFrame(const FrameInputs&) {
  return kOk;
}

bool ReadFrame(std::vector<std::uint8_t>&, int&, int&) {
  return false;
}

}  // namespace tetrabloom
