// Shared by the image decoders of this folder.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "render/image_decode.h"

namespace tetrabloom {

// False, with the reason, for an empty image or one beyond kMaxImageDimension or kMaxImageBytes.
bool SizeAllowed(std::uint64_t width, std::uint64_t height, std::string& error);
// The header of an image decoded to one level of RGBA8, when its size is allowed.
bool Rgba8Header(std::uint64_t width, std::uint64_t height, ImageHeader& header,
                 std::string& error);
// "file larger than 256 MiB", in KiB below 1 MiB.
std::string FileTooLarge(std::uint64_t maxBytes);

// The header readers of the formats' files (image_bmp.cpp, image_dds.cpp).
bool ReadBmpHeader(std::span<const std::uint8_t> data, ImageHeader& header, std::string& error);
bool ReadDdsHeader(std::span<const std::uint8_t> data, ImageHeader& header, std::string& error);

// Little-endian fields; the caller has checked the length.
inline std::uint32_t Read16(std::span<const std::uint8_t> d, std::size_t at) {
  return d[at] | (d[at + 1] << 8);
}

inline std::uint32_t Read32(std::span<const std::uint8_t> d, std::size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) |
         (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

// One channel given by a bit mask, scaled to 0..255; `missing` when the mask is 0.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;

  explicit Channel(std::uint32_t m) : mask(m) {
    if (mask == 0) return;
    while (((mask >> shift) & 1u) == 0) ++shift;
    max = mask >> shift;
  }
  std::uint8_t Get(std::uint32_t pixel, std::uint8_t missing) const {
    if (mask == 0) return missing;
    const std::uint64_t v = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

}  // namespace tetrabloom
