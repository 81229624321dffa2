// BMP files: the Windows bitmap headers (12 to 124 bytes), 1 to 32 bits a pixel, bit fields;
// run-length and embedded JPEG/PNG bitmaps are not read.
#include <cstdint>
#include <vector>

#include "render/image_decode.h"
#include "render/image_decode_internal.h"

namespace tetrabloom {
namespace {

// Compression codes read from the info header; any other code is rejected.
constexpr std::uint32_t kBiRgb = 0, kBiBitfields = 3, kBiAlphaBitfields = 6;

}  // namespace

// Reads only the dimensions, for sizing before a decode. Unlike DecodeBmp it needs just 26 bytes
// and does not look at the signature, header size or pixel format.
bool ReadBmpHeader(std::span<const std::uint8_t> d, ImageHeader& header, std::string& error) {
  error = "truncated or unsupported BMP";
  if (d.size() < 26) return false;
  const std::uint32_t headerSize = Read32(d, 14);
  std::int64_t width = 0, height = 0;
  if (headerSize == 12) {
    width = Read16(d, 18);
    // The 12-byte core header has 16-bit sizes; the height is signed because a negative height
    // marks rows stored top-down.
    height = static_cast<std::int16_t>(Read16(d, 20));
  } else {
    width = static_cast<std::int32_t>(Read32(d, 18));
    height = static_cast<std::int32_t>(Read32(d, 22));
  }
  if (height < 0) height = -height;
  return width > 0 && Rgba8Header(static_cast<std::uint64_t>(width),
                                  static_cast<std::uint64_t>(height), header, error);
}

bool DecodeBmp(std::span<const std::uint8_t> d, DecodedImage& image, std::string& error) {
  error = "truncated or unsupported BMP";
  if (d.size() < 26 || d[0] != 'B' || d[1] != 'M') return false;
  const std::uint32_t offBits = Read32(d, 10);
  const std::uint32_t headerSize = Read32(d, 14);
  std::int64_t width = 0, height = 0;
  std::uint32_t bpp = 0, compression = kBiRgb, colours = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};
  // The palette starts after the 14-byte file header and the info header; core headers use 3-byte
  // entries, the others 4-byte.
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
      // The masks sit at offset 54 for every header size: inside longer headers, or just after a
      // 40-byte one.
      std::size_t at = 54;
      if (headerSize == 40) paletteAt += 4 * count;  // the masks follow the short header
      if (d.size() < at + 4 * count) return false;
      for (int k = 0; k < count; ++k) masks[k] = Read32(d, at + 4 * k);
      // Headers of 56 bytes or more hold an alpha mask at 66, even when the compression code asks
      // for only three masks.
      if (headerSize >= 56) masks[3] = Read32(d, 66);
    }
  } else {
    return false;
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  if (width <= 0 || !SizeAllowed(width, height, error)) return false;
  // SizeAllowed may leave its own text in error, so the generic one is set again for the checks
  // below.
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
    // A colour count of 0, or one above 2^bpp, means the full table: 4 bpp with 0 colours gives 16
    // entries.
    paletteSize = colours == 0 || colours > (1u << bpp) ? (1u << bpp) : colours;
    if (paletteAt + paletteSize * paletteEntry > d.size()) return false;
  }
  // Rows are padded to 4 bytes: width 3 at 24 bpp gives (72 + 31) / 32 * 4 = 12 bytes.
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bpp + 31) / 32) * 4;
  // offBits is tested first so that d.size() - offBits cannot wrap.
  if (offBits > d.size() || stride * height > d.size() - offBits) return false;

  const Channel r(masks[0]), g(masks[1]), b(masks[2]), a(masks[3]);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
  for (std::int64_t y = 0; y < height; ++y) {
    // Bottom-up files store the last image row first, so row y is read from height - 1 - y.
    const std::uint8_t* row = d.data() + offBits + stride * (topDown ? y : height - 1 - y);
    std::uint8_t* out = &pixels[static_cast<std::size_t>(y * width * 4)];
    for (std::int64_t x = 0; x < width; ++x, out += 4) {
      if (paletted) {
        const std::uint32_t bit = static_cast<std::uint32_t>(x) * bpp;
        // Indices are packed from the high bit: at 4 bpp, x = 1 gives bit 4 and a shift of 0, the
        // low nibble.
        const std::uint32_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        out[0] = out[1] = out[2] = 0;
        out[3] = 255;
        // An index past the stored palette leaves the pixel opaque black.
        if (index < paletteSize) {
          const std::uint8_t* entry = d.data() + paletteAt + index * paletteEntry;
          out[0] = entry[2], out[1] = entry[1], out[2] = entry[0];
        }
        continue;
      }
      const std::uint8_t* p = row + x * (bpp / 8);
      // Pixel bytes are little-endian; 16 bpp uses only the first two.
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

}  // namespace tetrabloom
