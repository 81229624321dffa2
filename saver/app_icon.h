// The program's icon, drawn rather than stored: a Sierpinski triangle, the fractal seen from
// above, in 16, 32 and 48 pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace tetrabloom {

// One image: size x size pixels, 0xAARRGGBB, rows top to bottom.
std::vector<std::uint32_t> DrawAppIcon(int size);
// Every size, each as width, height, then its pixels (the layout of _NET_WM_ICON).
std::vector<std::uint32_t> AppIconImages();

}  // namespace tetrabloom
