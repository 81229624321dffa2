#include "render/image_decode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/read_file.h"
#include "render/image_decode_internal.h"

namespace tetrabloom {

bool SizeAllowed(std::uint64_t width, std::uint64_t height, std::string& error) {
  if (width == 0 || height == 0) {
    error = "empty image";
    return false;
  }
  if (width > kMaxImageDimension || height > kMaxImageDimension) {
    error = "image larger than 16384 pixels on a side";
    return false;
  }
  if (width * height * 4 > kMaxImageBytes) {
    error = "image larger than 128 MiB decoded";
    return false;
  }
  return true;
}

namespace {

// The header of an image decoded to one level of RGBA8, when its size is allowed.
bool Rgba8Header(std::uint64_t width, std::uint64_t height, ImageHeader& header,
                 std::string& error) {
  if (!SizeAllowed(width, height, error)) return false;
  header = ImageHeader{.width = static_cast<int>(width),
                       .height = static_cast<int>(height),
                       .format = PixelFormat::kRgba8,
                       .levels = 1,
                       .decodeBytes = width * height * 4};
  return true;
}

}  // namespace

std::string FileTooLarge(std::uint64_t maxBytes) {
  return maxBytes >= (1u << 20) ? "file larger than " + std::to_string(maxBytes >> 20) + " MiB"
                                : "file larger than " + std::to_string(maxBytes >> 10) + " KiB";
}

namespace {

std::uint32_t Read16(std::span<const std::uint8_t> d, std::size_t at) {
  return d[at] | (d[at + 1] << 8);
}

std::uint32_t Read32(std::span<const std::uint8_t> d, std::size_t at) {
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

// --- BMP -------------------------------------------------------------------------------------

constexpr std::uint32_t kBiRgb = 0, kBiBitfields = 3, kBiAlphaBitfields = 6;

// --- DDS -------------------------------------------------------------------------------------

constexpr std::uint32_t kDdsMipMapCount = 0x20000;
constexpr std::uint32_t kDdpfAlphaPixels = 0x1, kDdpfAlpha = 0x2, kDdpfFourCc = 0x4,
                        kDdpfRgb = 0x40, kDdpfLuminance = 0x20000;
constexpr std::uint32_t kDdsCaps2CubeMap = 0x200, kDdsCaps2Volume = 0x200000;

constexpr std::uint32_t FourCc(const char (&s)[5]) {
  return static_cast<std::uint32_t>(s[0]) | (static_cast<std::uint32_t>(s[1]) << 8) |
         (static_cast<std::uint32_t>(s[2]) << 16) | (static_cast<std::uint32_t>(s[3]) << 24);
}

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
  for (int i = 0; i < 16; ++i) std::memcpy(out[i], palette[(bits >> (2 * i)) & 3], 4);
}

}  // namespace

std::size_t BcLevelBytes(PixelFormat format, int width, int height) {
  const std::size_t blocks =
      static_cast<std::size_t>((width + 3) / 4) * static_cast<std::size_t>((height + 3) / 4);
  return blocks * (format == PixelFormat::kBc1 ? 8 : 16);
}

bool DecompressBc(PixelFormat format, int width, int height, std::span<const std::uint8_t> data,
                  std::vector<std::uint8_t>& rgba) {
  if (format == PixelFormat::kRgba8 || data.size() < BcLevelBytes(format, width, height)) {
    return false;
  }
  rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  const std::size_t blockBytes = format == PixelFormat::kBc1 ? 8 : 16;
  const std::uint8_t* block = data.data();
  for (int by = 0; by < (height + 3) / 4; ++by) {
    for (int bx = 0; bx < (width + 3) / 4; ++bx, block += blockBytes) {
      std::uint8_t texels[16][4];
      DecodeColourBlock(block + blockBytes - 8, format == PixelFormat::kBc1, texels);
      if (format == PixelFormat::kBc2) {
        for (int i = 0; i < 16; ++i) {
          const int nibble = (block[i / 2] >> (4 * (i & 1))) & 15;
          texels[i][3] = static_cast<std::uint8_t>(nibble * 17);
        }
      } else if (format == PixelFormat::kBc3) {
        const int a0 = block[0], a1 = block[1];
        int alpha[8] = {a0, a1};
        for (int k = 1; k < 7 && a0 > a1; ++k) alpha[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
        if (a0 <= a1) {
          for (int k = 1; k < 5; ++k) alpha[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
          alpha[6] = 0;
          alpha[7] = 255;
        }
        std::uint64_t bits = 0;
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

bool DecodeBmp(std::span<const std::uint8_t> d, DecodedImage& image, std::string& error) {
  error = "truncated or unsupported BMP";
  if (d.size() < 26 || d[0] != 'B' || d[1] != 'M') return false;
  const std::uint32_t offBits = Read32(d, 10);
  const std::uint32_t headerSize = Read32(d, 14);
  std::int64_t width = 0, height = 0;
  std::uint32_t bpp = 0, compression = kBiRgb, colours = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};
  std::size_t paletteAt = 14 + static_cast<std::size_t>(headerSize);
  std::size_t paletteEntry = 4;
  if (headerSize == 12) {
    width = Read16(d, 18);
    height = static_cast<std::int16_t>(Read16(d, 20));
    bpp = Read16(d, 24);
    paletteEntry = 3;
  } else if (headerSize >= 40 && headerSize <= 124) {
    if (d.size() < 14 + static_cast<std::size_t>(headerSize)) return false;
    width = static_cast<std::int32_t>(Read32(d, 18));
    height = static_cast<std::int32_t>(Read32(d, 22));
    bpp = Read16(d, 28);
    compression = Read32(d, 30);
    colours = Read32(d, 46);
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
      const int count = compression == kBiAlphaBitfields ? 4 : 3;
      std::size_t at = 54;
      if (headerSize == 40) paletteAt += 4 * count;  // the masks follow the short header
      if (d.size() < at + 4 * count) return false;
      for (int k = 0; k < count; ++k) masks[k] = Read32(d, at + 4 * k);
      if (headerSize >= 56) masks[3] = Read32(d, 66);
    }
  } else {
    return false;
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || !SizeAllowed(width, height, error)) return false;
  error = "truncated or unsupported BMP";
  const bool paletted = bpp == 1 || bpp == 4 || bpp == 8;
  if (!paletted && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
    if (bpp != 16 && bpp != 32) return false;
  } else if (compression != kBiRgb) {
    return false;  // run-length and embedded JPEG/PNG bitmaps are not read
  } else if (bpp == 16) {
    masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f;
  } else if (bpp == 24 || bpp == 32) {
    masks[0] = 0xff0000, masks[1] = 0x00ff00, masks[2] = 0x0000ff;  // 32: alpha ignored
  }
  std::uint32_t paletteSize = 0;
  if (paletted) {
    paletteSize = colours == 0 || colours > (1u << bpp) ? (1u << bpp) : colours;
    if (paletteAt + paletteSize * paletteEntry > d.size()) return false;
  }
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bpp + 31) / 32) * 4;
  if (offBits > d.size() || stride * height > d.size() - offBits) return false;

  const Channel r(masks[0]), g(masks[1]), b(masks[2]), a(masks[3]);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
  for (std::int64_t y = 0; y < height; ++y) {
    const std::uint8_t* row = d.data() + offBits + stride * (topDown ? y : height - 1 - y);
    std::uint8_t* out = &pixels[static_cast<std::size_t>(y * width * 4)];
    for (std::int64_t x = 0; x < width; ++x, out += 4) {
      if (paletted) {
        const std::uint32_t bit = static_cast<std::uint32_t>(x) * bpp;
        const std::uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        out[0] = out[1] = out[2] = 0;
        out[3] = 255;
        if (index < paletteSize) {
          const std::uint8_t* entry = d.data() + paletteAt + index * paletteEntry;
          out[0] = entry[2], out[1] = entry[1], out[2] = entry[0];
        }
        continue;
      }
      const std::uint8_t* p = row + x * (bpp / 8);
      std::uint32_t pixel = p[0] | (p[1] << 8);
      if (bpp >= 24) pixel |= p[2] << 16;
      if (bpp == 32) pixel |= static_cast<std::uint32_t>(p[3]) << 24;
      out[0] = r.Get(pixel, 0), out[1] = g.Get(pixel, 0), out[2] = b.Get(pixel, 0);
      out[3] = a.Get(pixel, 255);
    }
  }
  image = Rgba8Image(static_cast<int>(width), static_cast<int>(height), std::move(pixels));
  return true;
}

namespace {

std::uint32_t Read16Be(std::span<const std::uint8_t> d, std::size_t at) {
  return (d[at] << 8) | d[at + 1];
}

std::uint32_t Read32Be(std::span<const std::uint8_t> d, std::size_t at) {
  return (static_cast<std::uint32_t>(d[at]) << 24) | (d[at + 1] << 16) | (d[at + 2] << 8) |
         d[at + 3];
}

// The frame header (SOFn) gives the size and the sampling; the first scan header (SOS) tells
// whether the image comes in several scans, which makes libjpeg keep every coefficient.
bool ReadJpegHeader(std::span<const std::uint8_t> d, ImageHeader& header, std::string& error) {
  error = "no JPEG image";
  std::size_t at = 2;
  std::uint64_t width = 0, height = 0;
  int components = 0;
  int sampling[4][2] = {};
  bool progressive = false, haveFrame = false;
  while (at + 4 <= d.size()) {
    // Bytes other than a marker are skipped, as libjpeg skips them (with a warning).
    if (d[at] != 0xff) {
      ++at;
      continue;
    }
    const std::uint8_t marker = d[at + 1];
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) {  // no length
      at += 2;
      continue;
    }
    const std::size_t length = Read16Be(d, at + 2);
    if (length < 2 && marker != 0xda && !(marker >= 0xc0 && marker <= 0xcf)) {
      at += 4;  // libjpeg skips nothing more
      continue;
    }
    if (length < 2 || d.size() - at - 2 < length) return false;
    const std::size_t body = at + 4;
    const bool frame =
        marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (haveFrame || length < 8) return false;
      height = Read16Be(d, body + 1);
      width = Read16Be(d, body + 3);
      components = d[body + 5];
      if (components < 1 || components > 4 || length < 8 + 3 * std::size_t(components)) {
        return false;
      }
      for (int c = 0; c < components; ++c) {
        sampling[c][0] = d[body + 6 + 3 * c + 1] >> 4;
        sampling[c][1] = d[body + 6 + 3 * c + 1] & 15;
        if (sampling[c][0] < 1 || sampling[c][1] < 1) return false;
      }
      progressive = (marker & 3) == 2;
      haveFrame = true;
    } else if (marker == 0xda) {  // the first scan
      if (!haveFrame || length < 3) return false;
      if (!Rgba8Header(width, height, header, error)) return false;
      if (progressive || d[body] < components) {
        int maxH = 1, maxV = 1;
        for (int c = 0; c < components; ++c) {
          maxH = std::max(maxH, sampling[c][0]);
          maxV = std::max(maxV, sampling[c][1]);
        }
        // 64 coefficients of 2 bytes per 8 x 8 block, blocks padded to whole MCUs.
        const std::uint64_t mcusX = (width + 8 * maxH - 1) / (8 * maxH);
        const std::uint64_t mcusY = (height + 8 * maxV - 1) / (8 * maxV);
        for (int c = 0; c < components; ++c) {
          header.decodeBytes += mcusX * sampling[c][0] * mcusY * sampling[c][1] * 128;
        }
      }
      return true;
    } else if (marker == 0xd9) {
      return false;
    }
    at = body + length - 2;
  }
  return false;
}

}  // namespace

bool ReadImageHeader(std::span<const std::uint8_t> d, ImageHeader& header, std::string& error) {
  static constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  if (d.size() >= 8 && std::memcmp(d.data(), kPngSignature, 8) == 0) {
    // The first chunk is IHDR: width and height big-endian.
    if (d.size() < 24 || std::memcmp(d.data() + 12, "IHDR", 4) != 0) {
      error = "no PNG image";
      return false;
    }
    const std::uint64_t width = Read32Be(d, 16), height = Read32Be(d, 20);
    return Rgba8Header(width, height, header, error);
  }
  if (d.size() >= 3 && d[0] == 0xff && d[1] == 0xd8 && d[2] == 0xff) {
    return ReadJpegHeader(d, header, error);
  }
  if (d.size() >= 2 && d[0] == 'B' && d[1] == 'M') {
    error = "truncated or unsupported BMP";
    if (d.size() < 26) return false;
    const std::uint32_t headerSize = Read32(d, 14);
    std::int64_t width = 0, height = 0;
    if (headerSize == 12) {
      width = Read16(d, 18);
      height = static_cast<std::int16_t>(Read16(d, 20));
    } else {
      width = static_cast<std::int32_t>(Read32(d, 18));
      height = static_cast<std::int32_t>(Read32(d, 22));
    }
    if (height < 0) height = -height;
    return width > 0 && Rgba8Header(static_cast<std::uint64_t>(width),
                                    static_cast<std::uint64_t>(height), header, error);
  }
  if (d.size() >= 4 && std::memcmp(d.data(), "DDS ", 4) == 0) {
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
    int levels = 1;
    if ((flags & kDdsMipMapCount) && mipCount > 1) {
      int full = 1;
      for (std::uint32_t s = std::max(width, height); s > 1; s /= 2) ++full;
      levels = mipCount < static_cast<std::uint32_t>(full) ? static_cast<int>(mipCount) : full;
    }
    header = ImageHeader{.width = static_cast<int>(width),
                         .height = static_cast<int>(height),
                         .format = format,
                         .levels = levels,
                         .decodeBytes = 0};
    for (int level = 0; level < levels; ++level) {
      const int w = std::max(1, static_cast<int>(width >> level));
      const int h = std::max(1, static_cast<int>(height >> level));
      header.decodeBytes +=
          format == PixelFormat::kRgba8 ? std::uint64_t{4} * w * h : BcLevelBytes(format, w, h);
    }
    return true;
  }
  error = "not a PNG, JPEG, BMP or DDS file";
  return false;
}

DecodedImage Rgba8Image(int width, int height, std::vector<std::uint8_t> pixels) {
  DecodedImage image{.width = width, .height = height, .format = PixelFormat::kRgba8, .levels = {}};
  image.levels.push_back(std::move(pixels));
  return image;
}

bool DecodeDds(std::span<const std::uint8_t> d, DecodedImage& image, std::string& error) {
  error = "truncated or unsupported DDS";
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

  int levels = 1;
  if ((flags & kDdsMipMapCount) && mipCount > 1) {
    int full = 1;
    for (std::uint32_t s = width > height ? width : height; s > 1; s /= 2) ++full;
    levels = mipCount < static_cast<std::uint32_t>(full) ? static_cast<int>(mipCount) : full;
  }
  const Channel r(Read32(d, 92)), g(Read32(d, 96)), b(Read32(d, 100));
  const Channel a((pfFlags & (kDdpfAlphaPixels | kDdpfAlpha)) ? Read32(d, 104) : 0);
  const bool luminance = (pfFlags & kDdpfLuminance) != 0;
  const bool alphaOnly = (pfFlags & kDdpfAlpha) && !(pfFlags & (kDdpfRgb | kDdpfLuminance));

  image = DecodedImage{.width = static_cast<int>(width),
                       .height = static_cast<int>(height),
                       .format = format,
                       .levels = {}};
  std::size_t at = 128;
  for (int level = 0; level < levels; ++level) {
    const int w = std::max(1, static_cast<int>(width >> level));
    const int h = std::max(1, static_cast<int>(height >> level));
    if (format != PixelFormat::kRgba8) {
      const std::size_t bytes = BcLevelBytes(format, w, h);
      if (d.size() - at < bytes) return false;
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
      for (std::size_t k = 0; k < bytesPerPixel; ++k)
        pixel |= d[at + i * bytesPerPixel + k] << (8 * k);
      std::uint8_t* out = &pixels[i * 4];
      if (alphaOnly) {
        out[0] = out[1] = out[2] = 0;
      } else if (luminance) {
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

bool DecodeImage(std::span<const std::uint8_t> data, DecodedImage& image, std::string& error,
                 bool (*stop)()) {
  static constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  if (data.size() >= 8 && std::memcmp(data.data(), kPngSignature, 8) == 0) {
    return DecodePng(data, image, error, stop);
  }
  if (data.size() >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) {
    return DecodeJpeg(data, image, error, stop);
  }
  if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBmp(data, image, error);
  if (data.size() >= 4 && std::memcmp(data.data(), "DDS ", 4) == 0) {
    return DecodeDds(data, image, error);
  }
  error = "not a PNG, JPEG, BMP or DDS file";
  return false;
}

bool ReadImageFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error,
                   std::size_t maxBytes) {
  const std::size_t limit = std::min(maxBytes, kMaxImageFileBytes);
  const FileReadStatus read = ReadFileCapped(path, limit, bytes);
  switch (read.failure) {
    case FileReadFailure::kNone:
      break;
    case FileReadFailure::kTooLarge:
      error = FileTooLarge(limit);
      return false;
    case FileReadFailure::kDirectory:
    case FileReadFailure::kNotRegular:
      error = "not a regular file";
      return false;
    default:
      error = std::string(read.Step()) + ": " + std::generic_category().message(read.error);
      return false;
  }
  if (bytes.empty()) {
    error = "empty file";
    return false;
  }
  return true;
}

}  // namespace tetrabloom
