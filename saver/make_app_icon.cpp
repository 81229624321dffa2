// Writes the program's icon file for the Windows resources: DrawAppIcon at 48, 32, 24 and 16
// pixels as 32-bit DIBs, and at 256 pixels as a PNG image. A build tool; no image library.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "saver/app_icon.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian, low byte first; Put32 writes its low half first, so 0x11223344 comes out as 44 33
// 22 11, the order the icon directory and DIB headers use.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xffff);
  Put16(b, v >> 16);
}
// Big-endian, as PNG wants for chunk lengths, sizes, CRCs and the Adler-32 sum.
void Put32Be(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The reflected CRC-32 polynomial, bit by bit: 0u - (crc & 1u) is all ones when the low bit is
    // set and zero otherwise, so the polynomial is XORed in only then.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutChunk(Bytes& png, const char* type, const Bytes& data) {
  Put32Be(png, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length, so it starts after the length is
  // written.
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  Put32Be(png, Crc32(png.data() + start, png.size() - start));
}

// RGBA rows in a zlib stream of stored (uncompressed) deflate blocks.
Bytes EncodePng(const std::vector<std::uint32_t>& argb, int size) {
  Bytes raw;
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < size; ++x) {
      const std::uint32_t p = argb[static_cast<std::size_t>(y) * size + x];
      // An ARGB word becomes the bytes R, G, B, A of a colour type 6 pixel.
      raw.insert(raw.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                             static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 24)});
    }
  }
  // zlib header: deflate with a 32K window; 0x7801 is 30721, a multiple of 31 as the header check
  // needs.
  Bytes z = {0x78, 0x01};
  for (std::size_t at = 0; at < raw.size();) {
    // A stored block holds at most 65535 bytes: at 256 pixels a row is 1 + 1024 bytes, 262400 in
    // all, so four full blocks and a last one of 260.
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    // The block header byte is BFINAL with BTYPE 00 (stored), so 1 only on the last block.
    z.push_back(at + n == raw.size() ? 1 : 0);
    Put16(z, static_cast<std::uint32_t>(n));
    // NLEN is the ones' complement of LEN.
    Put16(z, static_cast<std::uint32_t>(~n & 0xffff));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
             raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
  // Adler-32 of the uncompressed rows ends the zlib stream.
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  Put32Be(z, (b << 16) | a);

  Bytes png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
  Bytes header;
  Put32Be(header, static_cast<std::uint32_t>(size));
  Put32Be(header, static_cast<std::uint32_t>(size));
  // Bit depth 8, colour type 6, then compression, filter and interlace all 0.
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", z);
  PutChunk(png, "IEND", {});
  return png;
}

// A 32-bit DIB: the header (height doubled for the mask), BGRA rows bottom up, then the AND mask.
Bytes EncodeDib(const std::vector<std::uint32_t>& argb, int size) {
  Bytes dib;
  // A 40-byte info header; the height is doubled because an icon image holds the colour rows and
  // then the AND mask.
  Put32(dib, 40);
  Put32(dib, static_cast<std::uint32_t>(size));
  Put32(dib, static_cast<std::uint32_t>(size * 2));
  Put16(dib, 1);
  Put16(dib, 32);
  // Compression, image size, both resolutions and the two colour counts, all 0.
  for (int i = 0; i < 6; ++i) Put32(dib, 0);
  for (int y = size - 1; y >= 0; --y) {
    // Rows go bottom up; Put32 writes each ARGB word low byte first, which gives the B, G, R, A
    // byte order of a 32-bit DIB.
    for (int x = 0; x < size; ++x) Put32(dib, argb[static_cast<std::size_t>(y) * size + x]);
  }
  // One bit a pixel, each row padded to four bytes: 48 pixels take 8 bytes, 16 pixels take 4.
  const int maskStride = ((size + 31) / 32) * 4;
  for (int y = size - 1; y >= 0; --y) {
    Bytes row(static_cast<std::size_t>(maskStride), 0);
    for (int x = 0; x < size; ++x) {
      // Only a fully transparent pixel sets its mask bit, the leftmost pixel in the high bit of
      // each byte.
      if ((argb[static_cast<std::size_t>(y) * size + x] >> 24) == 0) row[x / 8] |= 0x80 >> (x % 8);
    }
    dib.insert(dib.end(), row.begin(), row.end());
  }
  return dib;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_app_icon FILE.ico\n");
    return 2;
  }
  constexpr std::array<int, 5> kSizes = {48, 32, 24, 16, 256};
  std::vector<Bytes> images;
  for (const int size : kSizes) {
    const std::vector<std::uint32_t> argb = tetrabloom::DrawAppIcon(size);
    // Only the 256-pixel image is stored as PNG, which keeps the file small; the others are DIBs.
    images.push_back(size == 256 ? EncodePng(argb, size) : EncodeDib(argb, size));
  }
  Bytes ico;
  // Icon directory: reserved 0, type 1, then the image count.
  Put16(ico, 0);
  Put16(ico, 1);  // icon
  Put16(ico, static_cast<std::uint32_t>(kSizes.size()));
  // The first image starts after the 6-byte header and one 16-byte entry an image: 6 + 16 * 5 =
  // 86.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(kSizes.size());
  for (std::size_t i = 0; i < kSizes.size(); ++i) {
    ico.push_back(static_cast<std::uint8_t>(kSizes[i] & 0xff));  // 256 is written as 0
    ico.push_back(static_cast<std::uint8_t>(kSizes[i] & 0xff));
    // No palette colour count and the reserved byte.
    ico.push_back(0);
    ico.push_back(0);
    // One plane, 32 bits a pixel.
    Put16(ico, 1);
    Put16(ico, 32);
    Put32(ico, static_cast<std::uint32_t>(images[i].size()));
    Put32(ico, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const Bytes& image : images) ico.insert(ico.end(), image.begin(), image.end());
  std::FILE* file = std::fopen(argv[1], "wb");
  // Short-circuit order: a failed open skips the write, and a failed write skips the close check;
  // any of the three gives exit 1, a wrong argument count exit 2.
  if (file == nullptr || std::fwrite(ico.data(), 1, ico.size(), file) != ico.size() ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "make_app_icon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
