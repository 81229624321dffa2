/*
 * Scales the frame into the window keeping its aspect, using integer arithmetic. The side that
 * would overflow the window is shortened and rounded to nearest, and the leftover margin is split
 * in two.
 */
#include "render/frame_fit.h"

#include <algorithm>
#include <cstdint>

namespace tetrabloom {

FitRect FitFrame(int frameWidth, int frameHeight, int windowWidth, int windowHeight) {
  if (frameWidth < 1 || frameHeight < 1 || windowWidth < 1 || windowHeight < 1) {
    return FitRect{};
  }
  // 64-bit products: sizes up to 16384 would overflow 32 bits when multiplied twice.
  const std::int64_t fw = frameWidth, fh = frameHeight, ww = windowWidth, wh = windowHeight;
  std::int64_t width = ww, height = wh;
  // E.g. a 1920x1080 window with a 640x480 frame: 1920*480 > 1080*640, so width = 1382880/960 =
  // 1440 and x = 240.
  if (ww * fh > wh * fw) {
    width = std::max<std::int64_t>(1, (2 * wh * fw + fh) / (2 * fh));  // rounded
  } else {
    height = std::max<std::int64_t>(1, (2 * ww * fh + fw) / (2 * fw));
  }
  return FitRect{.x = static_cast<int>((ww - width) / 2),
                 .y = static_cast<int>((wh - height) / 2),
                 .width = static_cast<int>(width),
                 .height = static_cast<int>(height)};
}

}  // namespace tetrabloom
