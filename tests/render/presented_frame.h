// The renderer's last frame presented into a framebuffer of a window's size, read back.
#pragma once

#include <cstdint>
#include <vector>

namespace tetrabloom {

// The frame as a width x height surface shows it: RGB rows, top row first. `stale` (RGB) is what
// the surface held before, a previous frame or the window system's; black where null.
std::vector<std::uint8_t> PresentedFrame(int width, int height,
                                         const std::uint8_t* stale = nullptr);

}  // namespace tetrabloom
