#include "saver/app_icon.h"

#include <algorithm>
#include <cmath>

namespace tetrabloom {

std::vector<std::uint32_t> DrawAppIcon(int size) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) *
                                    static_cast<std::size_t>(size));
  // Fewer levels on small icons keep the holes visible: about three pixels to the smallest
  // triangle, at most six levels (the 256-pixel icon).
  const int levels = size >= 192 ? 6 : size >= 96 ? 5 : size >= 48 ? 4 : size >= 32 ? 3 : 2;
  const int n = 1 << levels;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double t = (y + 0.5) / size;        // 0 at the apex, 1 at the base
      const double u = (x + 0.5) / size - 0.5;  // -0.5 .. 0.5
      std::uint32_t argb = 0;
      if (std::abs(u) <= t / 2) {
        const int row = std::min(n - 1, static_cast<int>(t * n));
        const int column = std::min(row, static_cast<int>((u + t / 2) / t * (row + 1)));
        if ((column & (row - column)) == 0) {
          // From a warm orange at the apex to a violet at the base.
          const auto r = static_cast<std::uint32_t>(255 - 90 * t);
          const auto g = static_cast<std::uint32_t>(170 - 120 * t);
          const auto b = static_cast<std::uint32_t>(60 + 160 * t);
          argb = 0xff000000u | (r << 16) | (g << 8) | b;
        }
      }
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
             static_cast<std::size_t>(x)] = argb;
    }
  }
  return pixels;
}

std::vector<std::uint32_t> AppIconImages() {
  std::vector<std::uint32_t> images;
  for (const int size : {16, 32, 48}) {
    images.push_back(static_cast<std::uint32_t>(size));
    images.push_back(static_cast<std::uint32_t>(size));
    const std::vector<std::uint32_t> pixels = DrawAppIcon(size);
    images.insert(images.end(), pixels.begin(), pixels.end());
  }
  return images;
}

}  // namespace tetrabloom
