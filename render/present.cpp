// Present: the frame, drawn at its own size, fitted into each of the window's surfaces as it is
// now.
#include "platform/gl_context.h"
#include "render/frame_fit.h"
#include "render/renderer_internal.h"

namespace tetrabloom {

void PresentFrame(const Renderer& r, GLuint target, int windowWidth, int windowHeight) {
  if (windowWidth < 1 || windowHeight < 1) return;
  const FitRect fit = FitFrame(r.width, r.height, windowWidth, windowHeight);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
  if (fit.width != windowWidth || fit.height != windowHeight) {
    // Only the bars: a surface's contents are undefined after a swap, and clearing the part the
    // frame covers anyway would cost a whole window's worth of writes every frame.
    const FitRect bars[2] = {
        fit.width != windowWidth ? FitRect{0, 0, fit.x, windowHeight}
                                 : FitRect{0, 0, windowWidth, fit.y},
        fit.width != windowWidth
            ? FitRect{fit.x + fit.width, 0, windowWidth - fit.x - fit.width, windowHeight}
            : FitRect{0, fit.y + fit.height, windowWidth, windowHeight - fit.y - fit.height},
    };
    glEnable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    for (const FitRect& bar : bars) {
      if (bar.width < 1 || bar.height < 1) continue;
      glScissor(bar.x, bar.y, bar.width, bar.height);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, r.framebuffer);
  // At the frame's own size (a host's window) each pixel lands on one: nearest gives the pixels
  // linear gives, and llvmpipe fetches one texel per pixel instead of four.
  const GLenum filter = fit.width == r.width && fit.height == r.height ? GL_NEAREST : GL_LINEAR;
  glBlitFramebuffer(0, 0, r.width, r.height, fit.x, fit.y, fit.x + fit.width, fit.y + fit.height,
                    GL_COLOR_BUFFER_BIT, filter);
}

bool ShowFrameInWindowImage(const Renderer& r, int windowWidth, int windowHeight, Result& result) {
  // Scaled frames (full screen over a larger monitor) need the driver's filtering pass anyway.
  if (!r.settings.tuning.windowImagePresent || !r.packInvert || windowWidth != r.width ||
      windowHeight != r.height) {
    return false;
  }
  // The driver rasterises the frame while the server may still be showing the last one.
  glFlush();
  WindowImage image;
  if (!MapWindowImage(r.context, r.width, r.height, image)) return false;
  // The colour buffer is stored B, G, R, A like the image: the driver copies rows, top row first.
  constexpr GLenum kPackInvertMesa = 0x8758;  // GL_MESA_pack_invert
  glBindFramebuffer(GL_READ_FRAMEBUFFER, r.framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, image.stride / 4);
  glPixelStorei(kPackInvertMesa, GL_TRUE);
  glReadPixels(0, 0, r.width, r.height, GL_BGRA, GL_UNSIGNED_BYTE, image.pixels);
  glPixelStorei(kPackInvertMesa, GL_FALSE);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  result = ShowWindowImage(r.context) ? kOk : kFail;
  return true;
}

namespace {

// The frame on the selected surface, from the window image where it can, else through the
// surface's swap.
Result ShowOnSurface(Renderer& r) {
  int width = 0, height = 0;
  if (!GetGlSurfaceSize(r.context, width, height)) {
    glFlush();
    return kOk;
  }
  if (Result shown = kOk; ShowFrameInWindowImage(r, width, height, shown)) return shown;
  if (!r.surfaceBound && !BindWindowSurface(r)) return kFail;
  PresentFrame(r, 0, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, r.framebuffer);
  return SwapGlBuffers(r.context) ? kOk : kFail;
}

}  // namespace

Result ShowFrame(Renderer& r) {
  const int count = GetGlSurfaceCount(r.context);
  if (count < 1) {
    glFlush();
    return kOk;
  }
  Result result = ShowOnSurface(r);
  if (count == 1) return result;
  // The window's own surface stays the selected one between frames: the panel's scale and the
  // next frame's first present read it.
  for (int i = 1; i < count; ++i) {
    // A cover that cannot be bound (its window gone with a monitor) is passed over: the list
    // that leaves it out follows.
    if (!SelectGlSurface(r.context, i)) continue;
    if (Failed(ShowOnSurface(r))) result = kFail;
  }
  SelectGlSurface(r.context, 0);
  return result;
}

}  // namespace tetrabloom
