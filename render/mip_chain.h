// Mip levels of an RGBA8 image made on the CPU, no GL: the driver's own generation compiles a
// blit program on its first use, which a start cannot wait for.
#pragma once

#include <cstdint>
#include <vector>

namespace tetrabloom {

// True when both sides are powers of two: then every level halves each side exactly (down to
// 1), and NextMipLevel gives the texels the driver's linear blit gives.
bool HalvesExactly(int width, int height);

// The level below a width x height RGBA8 image (each side halved, at least 1). A texel is its
// 2 x 2 parents (2 x 1 where a side is 1) as llvmpipe's linear filter mixes them at weight one
// half: each row's pair averaged rounding up, then the two rows likewise.
std::vector<std::uint8_t> NextMipLevel(const std::uint8_t* rgba, int width, int height);

}  // namespace tetrabloom
