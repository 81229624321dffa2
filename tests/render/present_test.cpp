// The frame presented into windows of other shapes: fitted, black around it.
#include <cstdint>
#include <vector>

#include "tests/render/presented_frame.h"
#include "tests/render/render_fixture.h"

namespace tetrabloom {
namespace {

using PresentTest = RenderTest;

TEST_F(PresentTest, FillsTheFittedAreaAndBlacksOutTheBars) {
  settings.backgroundColor[0] = 0.4f;
  settings.backgroundColor[1] = 0.2f;
  settings.backgroundColor[2] = 0.1f;
  Init(40, 30);
  Look({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});  // nothing but the background
  Frame(0.0f);
  const Rgb frame{102, 102, 51};
  const Rgb black{0, 0, 0};
  const std::uint8_t stale[3] = {255, 255, 255};
  struct Case {
    int width, height;
    int left, top, right, bottom;  // the frame's pixels, inclusive
  } cases[] = {
      {96, 54, 12, 0, 83, 53},   // wider than 4:3: bars left and right
      {60, 100, 0, 28, 59, 72},  // taller: bars above and below
      {80, 60, 0, 0, 79, 59},    // the frame's shape: no bar
  };
  for (const Case& c : cases) {
    const Picture p{
        .width = c.width, .height = c.height, .rgb = PresentedFrame(c.width, c.height, stale)};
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
