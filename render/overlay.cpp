#include "render/overlay.h"

#include "render/renderer.h"

namespace tetrabloom {

Result CreateOverlay(Overlay& overlay, const RendererSettings&) {
  overlay = Overlay{};
  return kOk;
}

void DrawOverlay(Overlay&, const RendererSettings&, const FrameInputs&) {}

void ReleaseOverlay(Overlay& overlay) {
  overlay = Overlay{};
}

}  // namespace tetrabloom
