#include "render/image_decode.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstring>

#include "tests/render/image_files.h"

namespace tetrabloom {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(v & 0xff), b.push_back((v >> 8) & 0xff);
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xffff), Put16(b, v >> 16);
}

// A BMP with the 40-byte header; rows as given (already padded), bottom row first unless the
// height is negative.
Bytes Bmp(std::int32_t width, std::int32_t height, int bpp, std::uint32_t compression,
          const Bytes& extra, const Bytes& rows) {
  Bytes b{'B', 'M'};
  Put32(b, static_cast<std::uint32_t>(54 + extra.size() + rows.size()));
  Put32(b, 0);
  Put32(b, static_cast<std::uint32_t>(54 + extra.size()));
  Put32(b, 40);
  Put32(b, static_cast<std::uint32_t>(width));
  Put32(b, static_cast<std::uint32_t>(height));
  Put16(b, 1);
  Put16(b, bpp);
  Put32(b, compression);
  for (int i = 0; i < 5; ++i) Put32(b, 0);
  b.insert(b.end(), extra.begin(), extra.end());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

Bytes Dds(std::uint32_t width, std::uint32_t height, std::uint32_t mips, std::uint32_t pfFlags,
          const char* fourCc, std::uint32_t bits, const std::uint32_t masks[4], const Bytes& data) {
  Bytes b{'D', 'D', 'S', ' '};
  Put32(b, 124);
  Put32(b, 0x1007 | (mips > 1 ? 0x20000 : 0));
  Put32(b, height);
  Put32(b, width);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, mips);
  for (int i = 0; i < 11; ++i) Put32(b, 0);
  Put32(b, 32);
  Put32(b, pfFlags);
  std::uint32_t code = 0;
  if (fourCc) std::memcpy(&code, fourCc, 4);
  Put32(b, code);
  Put32(b, bits);
  for (int i = 0; i < 4; ++i) Put32(b, masks ? masks[i] : 0);
  for (int i = 0; i < 5; ++i) Put32(b, 0);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

Bytes Jpeg(int width, int height, Rgb colour) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row;
  for (int x = 0; x < width; ++x)
    row.insert(row.end(),
               {(unsigned char)colour.r, (unsigned char)colour.g, (unsigned char)colour.b});
  while (info.next_scanline < info.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

Rgb PixelAt(const DecodedImage& image, int x, int y, int* alpha = nullptr) {
  const std::uint8_t* p = &image.levels[0][(static_cast<std::size_t>(y) * image.width + x) * 4];
  if (alpha) *alpha = p[3];
  return {p[0], p[1], p[2]};
}

Bytes ReadBack(const std::string& path) {
  Bytes bytes;
  std::string error;
  EXPECT_TRUE(ReadImageFile(path, bytes, error)) << error;
  return bytes;
}

TEST(ImageDecodeTest, ReadsEachFormatByItsContent) {
  TempDir dir;
  dir.SolidPng("p.png", {10, 200, 30}, 5, 3);
  DecodedImage image;
  std::string error;
  ASSERT_TRUE(DecodeImage(ReadBack(dir.File("p.png")), image, error)) << error;
  EXPECT_EQ(image.width, 5);
  EXPECT_EQ(PixelAt(image, 4, 2), (Rgb{10, 200, 30}));

  ASSERT_TRUE(DecodeImage(Jpeg(16, 8, {40, 120, 220}), image, error)) << error;
  EXPECT_EQ(image.height, 8);
  const Rgb j = PixelAt(image, 3, 3);
  EXPECT_NEAR(j.r, 40, 3);
  EXPECT_NEAR(j.b, 220, 3);

  // 24-bit, bottom-up, rows padded to 4 bytes: 2 x 2, BGR.
  const Bytes bmp24 = Bmp(2, 2, 24, 0, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
  ASSERT_TRUE(DecodeImage(bmp24, image, error)) << error;
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgb{9, 8, 7}));  // top row is the last in the file
  EXPECT_EQ(PixelAt(image, 1, 1), (Rgb{6, 5, 4}));

  // 8-bit palette, top-down; an index beyond the palette reads black.
  Bytes palette;
  Put32(palette, 0x00102030);
  Put32(palette, 0x00405060);
  Bytes bmp8 = Bmp(3, -1, 8, 0, palette, {1, 0, 9, 0});
  bmp8[46] = 2;  // two colours used
  ASSERT_TRUE(DecodeImage(bmp8, image, error)) << error;
  EXPECT_EQ(PixelAt(image, 0, 0), (Rgb{0x40, 0x50, 0x60}));
  EXPECT_EQ(PixelAt(image, 1, 0), (Rgb{0x10, 0x20, 0x30}));
  EXPECT_EQ(PixelAt(image, 2, 0), (Rgb{0, 0, 0}));

  // 32-bit with bit fields and alpha.
  Bytes masks;
  for (std::uint32_t m : {0x000000ffu, 0x0000ff00u, 0x00ff0000u, 0xff000000u}) Put32(masks, m);
  ASSERT_TRUE(DecodeImage(Bmp(1, 1, 32, 6, masks, {1, 2, 3, 4}), image, error)) << error;
  int alpha = 0;
  EXPECT_EQ(PixelAt(image, 0, 0, &alpha), (Rgb{1, 2, 3}));
  EXPECT_EQ(alpha, 4);

  // DDS: uncompressed A8R8G8B8 with its own two-level chain.
  const std::uint32_t argb[4] = {0xff0000, 0xff00, 0xff, 0xff000000u};
  Bytes texels;
  for (int i = 0; i < 4; ++i) Put32(texels, 0x80112233u);
  Put32(texels, 0xff445566u);
  ASSERT_TRUE(DecodeImage(Dds(2, 2, 2, 0x41, nullptr, 32, argb, texels), image, error)) << error;
  ASSERT_EQ(image.levels.size(), 2u);
  EXPECT_EQ(PixelAt(image, 1, 1, &alpha), (Rgb{0x11, 0x22, 0x33}));
  EXPECT_EQ(alpha, 0x80);
  EXPECT_EQ(image.levels[1][0], 0x44);

  // DDS: one BC1 block, colour 0 pure red, every texel index 0.
  ASSERT_TRUE(DecodeImage(Dds(4, 4, 1, 0x4, "DXT1", 0, nullptr, {0x00, 0xf8, 0, 0, 0, 0, 0, 0}),
                          image, error))
      << error;
  EXPECT_EQ(image.format, PixelFormat::kBc1);
  Bytes rgba;
  ASSERT_TRUE(DecompressBc(image.format, 4, 4, image.levels[0], rgba));
  EXPECT_EQ(rgba[0], 255);
  EXPECT_EQ(rgba[1], 0);
  EXPECT_EQ(rgba[3], 255);
}

TEST(ImageDecodeTest, RefusesTruncatedAndHostileFilesWithoutCrashing) {
  TempDir dir;
  dir.SolidPng("p.png", {1, 2, 3}, 40, 30);
  const std::uint32_t argb[4] = {0xff0000, 0xff00, 0xff, 0xff000000u};
  const Bytes valid[] = {
      ReadBack(dir.File("p.png")),
      Jpeg(40, 30, {9, 9, 9}),
      Bmp(2, 2, 24, 0, {}, Bytes(16, 7)),
      Dds(8, 8, 4, 0x4, "DXT5", 0, nullptr, Bytes(64 + 16 + 16 + 16, 0)),
      Dds(4, 4, 1, 0x41, nullptr, 32, argb, Bytes(64, 1)),
  };
  for (const Bytes& file : valid) {
    DecodedImage image;
    std::string error;
    ASSERT_TRUE(DecodeImage(file, image, error)) << error;
    for (std::size_t length = 0; length < file.size(); ++length) {
      const Bytes prefix(file.begin(), file.begin() + length);
      // JPEG fills a cut-off scan with grey, as libjpeg does, and a PNG whose pixels are all
      // there reads without its end chunk (12 bytes); everything else must refuse.
      const bool ok = DecodeImage(prefix, image, error);
      const bool png = file[0] == 0x89;
      if (file[0] != 0xff && !(png && length >= file.size() - 12)) {
        EXPECT_FALSE(ok) << "length " << length;
      }
    }
  }
  DecodedImage image;
  std::string error;
  // Sizes beyond the caps are refused from the header, before any allocation.
  EXPECT_FALSE(DecodeImage(Bmp(100000, 1, 24, 0, {}, {}), image, error));
  EXPECT_FALSE(DecodeImage(Bmp(8192, 8192, 24, 0, {}, {}), image, error));
  EXPECT_FALSE(DecodeImage(Bmp(0, 5, 24, 0, {}, {}), image, error));
  EXPECT_FALSE(
      DecodeImage(Bmp(5, static_cast<std::int32_t>(0x80000000u), 24, 0, {}, {}), image, error));
  EXPECT_FALSE(DecodeImage(Dds(65536, 65536, 1, 0x4, "DXT1", 0, nullptr, {}), image, error));
  EXPECT_FALSE(DecodeImage(Dds(4, 4, 1000, 0x4, "DXT1", 0, nullptr, Bytes(8, 0)), image, error));
  EXPECT_FALSE(DecodeImage(Dds(4, 4, 1, 0x4, "DX10", 0, nullptr, Bytes(100, 0)), image, error));
  EXPECT_FALSE(DecodeImage(Bmp(2, 2, 8, 1, {}, Bytes(16, 0)), image, error));  // run-length
  EXPECT_FALSE(DecodeImage(Bytes{'G', 'I', 'F', '8'}, image, error));
  Bytes bytes;
  EXPECT_FALSE(ReadImageFile(dir.path(), bytes, error));  // a directory
}

}  // namespace
}  // namespace tetrabloom
