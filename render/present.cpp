// Present: the frame, drawn at its own size, fitted into each of the window's surfaces as it is
// now.
#include <vector>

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

namespace {

bool WindowImagesWanted(const Renderer& r) {
  return r.settings.tuning.windowImagePresent && r.packInvert;
}

// Shows framebuffer, width x height, from the selected surface's window image; false, with
// nothing done, where the window system has none.
bool ShowFromWindowImage(const Renderer& r, GLuint framebuffer, int width, int height,
                         Result& result) {
  // The driver rasterises the frame while the server may still be showing the last one.
  glFlush();
  WindowImage image;
  if (!MapWindowImage(r.context, width, height, image)) return false;
  // The colour buffer is stored B, G, R, A like the image: the driver copies rows, top row first.
  constexpr GLenum kPackInvertMesa = 0x8758;  // GL_MESA_pack_invert
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, image.stride / 4);
  glPixelStorei(kPackInvertMesa, GL_TRUE);
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, image.pixels);
  glPixelStorei(kPackInvertMesa, GL_FALSE);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  result = ShowWindowImage(r.context) ? kOk : kFail;
  return true;
}

// The frame fitted to width x height in the fitted buffer, unless it holds that already this
// frame; false where GL cannot make the buffer.
bool FitOnce(Renderer& r, int width, int height) {
  if (r.fittedDrawn && r.fittedWidth == width && r.fittedHeight == height) return true;
  if (r.fittedFramebuffer == 0) {
    glGenTextures(1, &r.fittedColor);
    glGenFramebuffers(1, &r.fittedFramebuffer);
  }
  if (r.fittedWidth != width || r.fittedHeight != height) {
    SizeColorBuffer(r.fittedColor, width, height);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.fittedFramebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r.fittedColor,
                           0);
    const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    r.fittedWidth = complete ? width : 0;
    r.fittedHeight = complete ? height : 0;
    if (!complete) return false;
  }
  PresentFrame(r, r.fittedFramebuffer, width, height);
  r.fittedDrawn = true;
  return true;
}

}  // namespace

bool ShowFrameInWindowImage(const Renderer& r, int windowWidth, int windowHeight, Result& result) {
  // Scaled frames (full screen over a larger monitor) need the driver's filtering pass anyway.
  if (!WindowImagesWanted(r) || windowWidth != r.width || windowHeight != r.height) return false;
  return ShowFromWindowImage(r, r.framebuffer, r.width, r.height, result);
}

namespace {

// The frame on the selected surface, from the window image where it can, else through the
// surface's swap.
Result ShowOnSurface(Renderer& r, int width, int height) {
  if (Result shown = kOk; ShowFrameInWindowImage(r, width, height, shown)) return shown;
  // A scaled size that several surfaces showed last frame is fitted once a frame and shown on
  // each from its window image, or where it has none copied 1:1 into its surface. A scaled
  // surface of a size of its own is fitted straight into it.
  const bool shared = width == r.sharedWidth && height == r.sharedHeight;
  if (shared && WindowImagesWanted(r) && FitOnce(r, width, height)) {
    if (Result shown = kOk; ShowFromWindowImage(r, r.fittedFramebuffer, width, height, shown)) {
      return shown;
    }
  }
  if (!r.surfaceBound && !BindWindowSurface(r)) return kFail;
  if (shared && FitOnce(r, width, height)) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.fittedFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  } else {
    PresentFrame(r, 0, width, height);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, r.framebuffer);
  return SwapGlBuffers(r.context) ? kOk : kFail;
}

struct SurfaceSize {
  int width = 0, height = 0;  // 0 x 0: none
};

// The frame on the selected surface, as it is now; the frame is only finished where the surface
// has no size.
Result ShowOnSelected(Renderer& r, SurfaceSize& size) {
  if (!GetGlSurfaceSize(r.context, size.width, size.height)) {
    size = {};
    glFlush();
    return kOk;
  }
  return ShowOnSurface(r, size.width, size.height);
}

// A scaled size (not the frame's own) that more than one of sizes holds; 0 x 0 where none does.
SurfaceSize SharedScaledSize(const Renderer& r, const std::vector<SurfaceSize>& sizes) {
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const SurfaceSize& a = sizes[i];
    if (a.width == 0 || (a.width == r.width && a.height == r.height)) continue;
    for (std::size_t j = i + 1; j < sizes.size(); ++j) {
      if (sizes[j].width == a.width && sizes[j].height == a.height) return a;
    }
  }
  return {};
}

}  // namespace

Result ShowFrame(Renderer& r) {
  const int count = GetGlSurfaceCount(r.context);
  if (count < 1) {
    glFlush();
    return kOk;
  }
  r.fittedDrawn = false;
  std::vector<SurfaceSize> sizes(static_cast<std::size_t>(count));
  Result result = ShowOnSelected(r, sizes[0]);
  // The window's own surface stays the selected one between frames: the panel's scale and the
  // next frame's first present read it.
  for (int i = 1; i < count; ++i) {
    // A cover that cannot be bound (its window gone with a monitor) is passed over: the list
    // that leaves it out follows.
    if (!SelectGlSurface(r.context, i)) continue;
    if (Failed(ShowOnSelected(r, sizes[static_cast<std::size_t>(i)]))) result = kFail;
  }
  if (count > 1) SelectGlSurface(r.context, 0);
  const SurfaceSize shared = SharedScaledSize(r, sizes);
  r.sharedWidth = shared.width;
  r.sharedHeight = shared.height;
  // No longer shared (a monitor gone or changed): the fitted buffer, 8 MB at 1920 x 1080, goes.
  if (shared.width == 0 && r.fittedFramebuffer != 0) ReleaseFittedBuffer(r);
  return result;
}

}  // namespace tetrabloom
