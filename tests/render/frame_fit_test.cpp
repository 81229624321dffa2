// The frame fitted into windows of other shapes: aspect kept, centred.
#include "render/frame_fit.h"

#include <gtest/gtest.h>

#include <vector>

namespace tetrabloom {
namespace {

TEST(FitFrameTest, KeepsTheAspectAndCentres) {
  struct Case {
    int frameWidth, frameHeight, windowWidth, windowHeight;
    FitRect fit;
  } cases[] = {
      {800, 600, 1920, 1080, {240, 0, 1440, 1080}},  // pillarbox: x 240 to 1679
      {800, 600, 800, 600, {0, 0, 800, 600}},        // the same size: untouched
      {800, 600, 400, 300, {0, 0, 400, 300}},        // same shape, smaller
      {1920, 1080, 1024, 768, {0, 96, 1024, 576}},   // letterbox
      {640, 480, 1280, 1024, {0, 32, 1280, 960}},
      {800, 600, 1366, 768, {171, 0, 1024, 768}},  // odd margin: the extra column on the right
      {3, 2, 100, 100, {0, 16, 100, 67}},          // 66.67 rounds to 67
      {16384, 1, 100, 100, {0, 49, 100, 1}},       // never thinner than a pixel
      {1, 16384, 16384, 16384, {8191, 0, 1, 16384}},
      {800, 600, 0, 600, {}},  // a window with no area gets nothing
      {800, 600, 600, -1, {}},
  };
  for (const Case& c : cases) {
    const FitRect fit = FitFrame(c.frameWidth, c.frameHeight, c.windowWidth, c.windowHeight);
    EXPECT_EQ((std::vector<int>{fit.x, fit.y, fit.width, fit.height}),
              (std::vector<int>{c.fit.x, c.fit.y, c.fit.width, c.fit.height}))
        << c.frameWidth << "x" << c.frameHeight << " in " << c.windowWidth << "x" << c.windowHeight;
  }
}

}  // namespace
}  // namespace tetrabloom
