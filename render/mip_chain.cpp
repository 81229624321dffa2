// Mip levels on the CPU.
#include "render/mip_chain.h"

#include <algorithm>
#include <cstddef>

namespace tetrabloom {
namespace {

bool PowerOfTwo(int n) {
  // n & (n - 1) clears the lowest set bit. For example, 8 & 7 = 0, but 12 & 11 = 8.
  return n > 0 && (n & (n - 1)) == 0;
}

}  // namespace

bool HalvesExactly(int width, int height) {
  return PowerOfTwo(width) && PowerOfTwo(height);
}

std::vector<std::uint8_t> NextMipLevel(const std::uint8_t* rgba, int width, int height) {
  const int w = std::max(1, width / 2), h = std::max(1, height / 2);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row0 =
        rgba + static_cast<std::size_t>(std::min(2 * y, height - 1)) * width * 4;
    const std::uint8_t* row1 =
        rgba + static_cast<std::size_t>(std::min(2 * y + 1, height - 1)) * width * 4;
    std::uint8_t* to = &out[static_cast<std::size_t>(y) * w * 4];
    for (int x = 0; x < w; ++x) {
      const int x0 = std::min(2 * x, width - 1) * 4, x1 = std::min(2 * x + 1, width - 1) * 4;
      for (int c = 0; c < 4; ++c) {
        // For example, channel values 1 and 2 give (3 + 1) >> 1 = 2. A top of 2 and a bottom of 3
        // then give 3.
        const int top = (row0[x0 + c] + row0[x1 + c] + 1) >> 1;
        const int bottom = (row1[x0 + c] + row1[x1 + c] + 1) >> 1;
        to[x * 4 + c] = static_cast<std::uint8_t>((top + bottom + 1) >> 1);
      }
    }
  }
  return out;
}

}  // namespace tetrabloom
