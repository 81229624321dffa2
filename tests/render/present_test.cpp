// The frame presented into windows of other shapes: fitted, black around it.
#include <cstdint>
#include <vector>

#include "tests/render/render_fixture.h"

namespace tetrabloom {
namespace {

using PresentTest = RenderTest;

// The present into a window-sized framebuffer, read back top row first.
Picture Present(int width, int height, Rgb stale) {
  GLuint colour = 0, target = 0;
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glGenFramebuffers(1, &target);
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  // What a previous frame or the window system left there.
  glClearColor(stale.r / 255.0f, stale.g / 255.0f, stale.b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  PresentFrame(AppRenderer(), target, width, height);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindFramebuffer(GL_FRAMEBUFFER, AppRenderer().framebuffer);
  glDeleteFramebuffers(1, &target);
  glDeleteRenderbuffers(1, &colour);
  Picture p{.width = width, .height = height, .rgb = {}};
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* in = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      p.rgb.insert(p.rgb.end(), {in[0], in[1], in[2]});
    }
  }
  return p;
}

TEST_F(PresentTest, FillsTheFittedAreaAndBlacksOutTheBars) {
  settings.backgroundColor[0] = 0.4f;
  settings.backgroundColor[1] = 0.2f;
  settings.backgroundColor[2] = 0.1f;
  Init(40, 30);
  Look({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});  // nothing but the background
  Frame(0.0f);
  const Rgb frame{102, 102, 51};
  const Rgb black{0, 0, 0}, stale{255, 255, 255};
  struct Case {
    int width, height;
    int left, top, right, bottom;  // the frame's pixels, inclusive
  } cases[] = {
      {96, 54, 12, 0, 83, 53},   // wider than 4:3: bars left and right
      {60, 100, 0, 28, 59, 72},  // taller: bars above and below
      {80, 60, 0, 0, 79, 59},    // the frame's shape: no bar
  };
  for (const Case& c : cases) {
    const Picture p = Present(c.width, c.height, stale);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
        ASSERT_EQ(p.At(x, y), inside ? frame : black)
            << x << "," << y << " in " << c.width << "x" << c.height;
      }
    }
  }
}

}  // namespace
}  // namespace tetrabloom
