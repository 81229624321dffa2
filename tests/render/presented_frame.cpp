/*
 * Draws the renderer's current frame through PresentFrame into a temporary RGBA8 renderbuffer of
 * the window's size, then reads it back as packed RGB rows, top row first. The buffer is cleared
 * first to the stale colour, or black, so a test can tell which pixels presentation wrote.
 */
#include "tests/render/presented_frame.h"

#include "render/renderer_internal.h"

namespace tetrabloom {

std::vector<std::uint8_t> PresentedFrame(int width, int height, const std::uint8_t* stale) {
  GLuint colour = 0, target = 0;
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glGenFramebuffers(1, &target);
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  if (stale != nullptr) {
    glClearColor(stale[0] / 255.0f, stale[1] / 255.0f, stale[2] / 255.0f, 1.0f);
  } else {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  }
  glClear(GL_COLOR_BUFFER_BIT);
  PresentFrame(AppRenderer(), target, width, height);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
  // Rows come back unpadded, matching the vector's size.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // Restores the renderer's own framebuffer before the temporary one is deleted.
  glBindFramebuffer(GL_FRAMEBUFFER, AppRenderer().framebuffer);
  glDeleteFramebuffers(1, &target);
  glDeleteRenderbuffers(1, &colour);
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  // GL's rows run bottom up.
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* in = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      rgb.insert(rgb.end(), {in[0], in[1], in[2]});
    }
  }
  return rgb;
}

}  // namespace tetrabloom
