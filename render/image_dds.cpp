// DDS files: uncompressed (RGB, luminance, alpha with bit masks) and BC1 to BC3 (DXT1 to DXT5),
// with the file's own mip chain; cube maps, volumes and DX10 headers are not read. The BC blocks
// are decompressed here for drivers without S3TC and for levels whose mips must be made.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/image_decode.h"
#include "render/image_decode_internal.h"

namespace tetrabloom {
namespace {

// Header flag saying the mip count field is valid; without it only the top level is read.
constexpr std::uint32_t kDdsMipMapCount = 0x20000;
// Pixel format flags: alpha present, alpha only, FourCC code, RGB masks, luminance.
constexpr std::uint32_t kDdpfAlphaPixels = 0x1, kDdpfAlpha = 0x2, kDdpfFourCc = 0x4,
                        kDdpfRgb = 0x40, kDdpfLuminance = 0x20000;
// Caps2 bits for cube maps and volumes, both rejected by DecodeDds.
constexpr std::uint32_t kDdsCaps2CubeMap = 0x200, kDdsCaps2Volume = 0x200000;

// Packs four characters low byte first, matching the file's FourCC field as Read32 returns it.
constexpr std::uint32_t FourCc(const char (&s)[5]) {
  return static_cast<std::uint32_t>(s[0]) | (static_cast<std::uint32_t>(s[1]) << 8) |
         (static_cast<std::uint32_t>(s[2]) << 16) | (static_cast<std::uint32_t>(s[3]) << 24);
}

// Widens 5-6-5 bits to 8 with rounding: red 31 gives 255, and red 16 gives (4080 + 15) / 31 = 132.
void Rgb565(std::uint32_t c, std::uint8_t out[4]) {
  const std::uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  out[0] = static_cast<std::uint8_t>((r * 255 + 15) / 31);
  out[1] = static_cast<std::uint8_t>((g * 255 + 31) / 63);
  out[2] = static_cast<std::uint8_t>((b * 255 + 15) / 31);
  out[3] = 255;
}

// Colour block of BC1..BC3 into a 4 x 4 RGBA block; threeColour allows BC1's transparent mode.
void DecodeColourBlock(const std::uint8_t* block, bool threeColour, std::uint8_t out[16][4]) {
  const std::uint32_t c0 = block[0] | (block[1] << 8), c1 = block[2] | (block[3] << 8);
  std::uint8_t palette[4][4];
  Rgb565(c0, palette[0]);
  Rgb565(c1, palette[1]);
  // Four-colour mode, with two interpolated entries. BC2 and BC3 always use it; BC1 uses it only
  // when c0 > c1.
  if (c0 > c1 || !threeColour) {
    for (int k = 0; k < 3; ++k) {
      palette[2][k] = static_cast<std::uint8_t>((2 * palette[0][k] + palette[1][k] + 1) / 3);
      palette[3][k] = static_cast<std::uint8_t>((palette[0][k] + 2 * palette[1][k] + 1) / 3);
    }
    palette[2][3] = palette[3][3] = 255;
  } else {
    for (int k = 0; k < 3; ++k) {
      palette[2][k] = static_cast<std::uint8_t>((palette[0][k] + palette[1][k]) / 2);
      palette[3][k] = 0;
    }
    palette[2][3] = 255;
    palette[3][3] = 0;
  }
  const std::uint32_t bits =
      block[4] | (block[5] << 8) | (block[6] << 16) | (static_cast<std::uint32_t>(block[7]) << 24);
  // Each texel has a 2-bit index, texel i in bits 2i and 2i + 1, in rows of four.
  for (int i = 0; i < 16; ++i) std::memcpy(out[i], palette[(bits >> (2 * i)) & 3], 4);
}

// The levels the file holds: its mip count, at most the full chain down to 1 x 1.
int Levels(std::uint32_t flags, std::uint32_t mipCount, std::uint32_t width, std::uint32_t height) {
  // One level when the flag is missing or the count is 0 or 1.
  if (!(flags & kDdsMipMapCount) || mipCount <= 1) return 1;
  int full = 1;
  // Counts the full chain: 256 x 64 gives 256, 128, ..., 1 on the long side, which is 9 levels.
  for (std::uint32_t s = std::max(width, height); s > 1; s /= 2) ++full;
  // A count larger than the full chain is cut to it.
  return mipCount < static_cast<std::uint32_t>(full) ? static_cast<int>(mipCount) : full;
}

}  // namespace

// Whole 4 x 4 blocks, 8 bytes each for BC1 and 16 for BC2 and BC3: 5 x 3 in BC1 is 2 blocks, 16
// bytes.
std::size_t BcLevelBytes(PixelFormat format, int width, int height) {
  const std::size_t blocks =
      static_cast<std::size_t>((width + 3) / 4) * static_cast<std::size_t>((height + 3) / 4);
  return blocks * (format == PixelFormat::kBc1 ? 8 : 16);
}

bool DecompressBc(PixelFormat format, int width, int height, std::span<const std::uint8_t> data,
                  std::vector<std::uint8_t>& rgba) {
  // Fails for uncompressed data, or when data holds fewer bytes than the level needs.
  if (format == PixelFormat::kRgba8 || data.size() < BcLevelBytes(format, width, height)) {
    return false;
  }
  // Zero-filled; texels of edge blocks that fall outside the image are dropped below.
  rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  const std::size_t blockBytes = format == PixelFormat::kBc1 ? 8 : 16;
  const std::uint8_t* block = data.data();
  for (int by = 0; by < (height + 3) / 4; ++by) {
    for (int bx = 0; bx < (width + 3) / 4; ++bx, block += blockBytes) {
      std::uint8_t texels[16][4];
      // The colour block is the last 8 bytes: all of a BC1 block, or the bytes after 8 alpha bytes
      // in BC2 and BC3.
      DecodeColourBlock(block + blockBytes - 8, format == PixelFormat::kBc1, texels);
      if (format == PixelFormat::kBc2) {
        for (int i = 0; i < 16; ++i) {
          // BC2 alpha is 4 bits a texel, low nibble first; multiplying by 17 maps 15 to 255.
          const int nibble = (block[i / 2] >> (4 * (i & 1))) & 15;
          texels[i][3] = static_cast<std::uint8_t>(nibble * 17);
        }
      } else if (format == PixelFormat::kBc3) {
        const int a0 = block[0], a1 = block[1];
        int alpha[8] = {a0, a1};
        // With a0 > a1, six values are interpolated: a0 = 255 and a1 = 0 give (1530 + 3) / 7 = 219
        // at index 2.
        for (int k = 1; k < 7 && a0 > a1; ++k) alpha[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
        // Otherwise four values are interpolated, followed by fixed 0 and 255.
        if (a0 <= a1) {
          for (int k = 1; k < 5; ++k) alpha[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
          alpha[6] = 0;
          alpha[7] = 255;
        }
        std::uint64_t bits = 0;
        // 48 bits of 3-bit alpha indices, texel i at bit 3i.
        for (int k = 0; k < 6; ++k) bits |= static_cast<std::uint64_t>(block[2 + k]) << (8 * k);
        for (int i = 0; i < 16; ++i) {
          texels[i][3] = static_cast<std::uint8_t>(alpha[(bits >> (3 * i)) & 7]);
        }
      }
      for (int i = 0; i < 16; ++i) {
        const int x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
        if (x < width && y < height) {
          std::memcpy(&rgba[(static_cast<std::size_t>(y) * width + x) * 4], texels[i], 4);
        }
      }
    }
  }
  return true;
}

// Sizes a DDS before decoding. It checks neither the magic nor the cube and volume bits, and it
// sizes any FourCC other than DXT1 to DXT3 as BC3; DecodeDds rejects what it cannot read.
bool ReadDdsHeader(std::span<const std::uint8_t> d, ImageHeader& header, std::string& error) {
  // The decoder reads the header again; its levels and sizes are what it will hold.
  error = "truncated or unsupported DDS";
  if (d.size() < 128) return false;
  const std::uint32_t flags = Read32(d, 8);
  const std::uint32_t height = Read32(d, 12), width = Read32(d, 16);
  const std::uint32_t mipCount = Read32(d, 28);
  const std::uint32_t pfFlags = Read32(d, 80), fourCc = Read32(d, 84);
  if (!SizeAllowed(width, height, error)) return false;
  PixelFormat format = PixelFormat::kRgba8;
  if (pfFlags & kDdpfFourCc) {
    format = fourCc == FourCc("DXT1")                               ? PixelFormat::kBc1
             : fourCc == FourCc("DXT2") || fourCc == FourCc("DXT3") ? PixelFormat::kBc2
                                                                    : PixelFormat::kBc3;
  }
  const int levels = Levels(flags, mipCount, width, height);
  header = ImageHeader{.width = static_cast<int>(width),
                       .height = static_cast<int>(height),
                       .format = format,
                       .levels = levels,
                       .decodeBytes = 0};
  for (int level = 0; level < levels; ++level) {
    // Each level halves, never below 1: 5 x 3 gives 2 x 1, then 1 x 1.
    const int w = std::max(1, static_cast<int>(width >> level));
    const int h = std::max(1, static_cast<int>(height >> level));
    // decodeBytes is what the decoder keeps: RGBA for uncompressed levels, the compressed bytes
    // otherwise.
    header.decodeBytes +=
        format == PixelFormat::kRgba8 ? std::uint64_t{4} * w * h : BcLevelBytes(format, w, h);
  }
  return true;
}

bool DecodeDds(std::span<const std::uint8_t> d, DecodedImage& image, std::string& error) {
  error = "truncated or unsupported DDS";
  // Needs the magic and the fixed 124-byte header size.
  if (d.size() < 128 || std::memcmp(d.data(), "DDS ", 4) != 0 || Read32(d, 4) != 124) {
    return false;
  }
  const std::uint32_t flags = Read32(d, 8);
  const std::uint32_t height = Read32(d, 12), width = Read32(d, 16);
  const std::uint32_t mipCount = Read32(d, 28);
  const std::uint32_t pfFlags = Read32(d, 80), fourCc = Read32(d, 84), bitCount = Read32(d, 88);
  const std::uint32_t caps2 = Read32(d, 112);
  if (caps2 & (kDdsCaps2CubeMap | kDdsCaps2Volume)) return false;
  if (!SizeAllowed(width, height, error)) return false;
  error = "truncated or unsupported DDS";

  PixelFormat format = PixelFormat::kRgba8;
  if (pfFlags & kDdpfFourCc) {
    if (fourCc == FourCc("DXT1")) {
      format = PixelFormat::kBc1;
    } else if (fourCc == FourCc("DXT2") || fourCc == FourCc("DXT3")) {
      format = PixelFormat::kBc2;
    } else if (fourCc == FourCc("DXT4") || fourCc == FourCc("DXT5")) {
      format = PixelFormat::kBc3;
    } else {
      return false;  // DX10 headers and other codes
    }
  } else if (!(pfFlags & (kDdpfRgb | kDdpfLuminance | kDdpfAlpha)) ||
             (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)) {
    return false;
  }

  const int levels = Levels(flags, mipCount, width, height);
  const Channel r(Read32(d, 92)), g(Read32(d, 96)), b(Read32(d, 100));
  // The alpha mask is used only when a flag says alpha is present; otherwise the mask is zero.
  const Channel a((pfFlags & (kDdpfAlphaPixels | kDdpfAlpha)) ? Read32(d, 104) : 0);
  const bool luminance = (pfFlags & kDdpfLuminance) != 0;
  // Alpha-only files carry no colour, so their texels are black with the stored alpha.
  const bool alphaOnly = (pfFlags & kDdpfAlpha) && !(pfFlags & (kDdpfRgb | kDdpfLuminance));

  image = DecodedImage{.width = static_cast<int>(width),
                       .height = static_cast<int>(height),
                       .format = format,
                       .levels = {}};
  // The levels follow the 4-byte magic and the 124-byte header back to back.
  std::size_t at = 128;
  for (int level = 0; level < levels; ++level) {
    const int w = std::max(1, static_cast<int>(width >> level));
    const int h = std::max(1, static_cast<int>(height >> level));
    if (format != PixelFormat::kRgba8) {
      const std::size_t bytes = BcLevelBytes(format, w, h);
      // at never passes d.size(), so this subtraction cannot wrap.
      if (d.size() - at < bytes) return false;
      // Compressed levels are kept as stored, not decompressed here.
      image.levels.emplace_back(d.begin() + at, d.begin() + at + bytes);
      at += bytes;
      continue;
    }
    const std::size_t bytesPerPixel = bitCount / 8;
    const std::size_t bytes = static_cast<std::size_t>(w) * h * bytesPerPixel;
    if (d.size() - at < bytes) return false;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i) {
      std::uint32_t pixel = 0;
      // Little-endian, one to four bytes a pixel.
      for (std::size_t k = 0; k < bytesPerPixel; ++k)
        pixel |= d[at + i * bytesPerPixel + k] << (8 * k);
      std::uint8_t* out = &pixels[i * 4];
      if (alphaOnly) {
        out[0] = out[1] = out[2] = 0;
      } else if (luminance) {
        // Luminance uses the red mask for all three colour channels.
        out[0] = out[1] = out[2] = r.Get(pixel, 0);
      } else {
        out[0] = r.Get(pixel, 0), out[1] = g.Get(pixel, 0), out[2] = b.Get(pixel, 0);
      }
      out[3] = a.Get(pixel, 255);
    }
    image.levels.push_back(std::move(pixels));
    at += bytes;
  }
  return true;
}

}  // namespace tetrabloom
