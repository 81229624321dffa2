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

// A baseline JPEG of one colour at quality 95, or, given a scan script, one made of those scans;
// arithmetic: arithmetic-coded (SOF9) instead of Huffman.
Bytes Jpeg(int width, int height, Rgb colour, const std::vector<jpeg_scan_info>* script = nullptr,
           bool arithmetic = false) {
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
  info.arith_code = arithmetic ? TRUE : FALSE;
  if (script == nullptr) {
    jpeg_set_quality(&info, 95, TRUE);
  } else {
    info.scan_info = script->data();
    info.num_scans = static_cast<int>(script->size());
  }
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

// A progressive 3-component JPEG of one colour with exactly `scans` scans: the DC of all
// components first, then single AC coefficients of one component at a time, each sent a bit at a
// time (libjpeg requires only the DC to be complete).
Bytes ProgressiveJpeg(int width, int height, Rgb colour, int scans) {
  std::vector<jpeg_scan_info> script;
  script.push_back(
      {.comps_in_scan = 3, .component_index = {0, 1, 2}, .Ss = 0, .Se = 0, .Ah = 0, .Al = 0});
  for (int c = 0; c < 3; ++c) {
    for (int k = 1; k < 64; ++k) {
      for (int al = 10; al >= 0; --al) {
        script.push_back({.comps_in_scan = 1,
                          .component_index = {c},
                          .Ss = k,
                          .Se = k,
                          .Ah = al == 10 ? 0 : al + 1,
                          .Al = al});
      }
    }
  }
  script.resize(static_cast<std::size_t>(scans));
  return Jpeg(width, height, colour, &script);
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
  ImageDir dir;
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
  ImageDir dir;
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
  // A text chunk that declares 1.9 GB in a file of 60 bytes is refused before libpng sees it.
  Bytes text = ReadBack(dir.File("p.png"));
  text.resize(33);
  text.insert(text.end(), {0x73, 0x52, 0x1d, 0x43, 't', 'E', 'X', 't', 'a', 0, 'b'});
  text.resize(60, 0);
  EXPECT_FALSE(DecodeImage(text, image, error));
  EXPECT_EQ(error, "a PNG chunk runs past the end of the file");
  Bytes bytes;
  EXPECT_FALSE(ReadImageFile(dir.Path(), bytes, error));  // a directory
}

// A PNG that is its signature and an IHDR chunk only (no pixels, CRC not checked by the header).
Bytes PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  Bytes b{0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back((v >> shift) & 0xff);
  }
  b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
  return b;
}

TEST(ImageDecodeTest, HeaderGivesSizeAndDecoderMemoryBeforeDecoding) {
  const struct {
    const char* name;
    Bytes file;
    int width, height, levels;
    std::uint64_t decodeBytes;
  } cases[] = {
      {"PNG declaring 16384 x 2048", PngHeaderOnly(16384, 2048), 16384, 2048, 1, 128u << 20},
      {"baseline JPEG: one row of blocks at a time", Jpeg(16, 8, {1, 2, 3}), 16, 8, 1, 512},
      {"arithmetic-coded JPEG", Jpeg(16, 8, {1, 2, 3}, nullptr, true), 16, 8, 1, 512},
      // 4:2:0 in MCUs of 16 x 16: 3 x 2 MCUs, 4 luma and 2 chroma blocks each, 128 bytes a block.
      {"progressive JPEG: every coefficient", ProgressiveJpeg(48, 32, {1, 2, 3}, 10), 48, 32, 1,
       48 * 32 * 4 + 3 * 2 * 6 * 128},
      {"BMP", Bmp(2, -3, 24, 0, {}, Bytes(24, 0)), 2, 3, 1, 24},
      {"DDS, BC3, 4 levels", Dds(8, 8, 4, 0x4, "DXT5", 0, nullptr, Bytes(112, 0)), 8, 8, 4, 112},
  };
  for (const auto& c : cases) {
    ImageHeader header;
    std::string error;
    ASSERT_TRUE(ReadImageHeader(c.file, header, error)) << c.name << ": " << error;
    EXPECT_EQ(header.width, c.width) << c.name;
    EXPECT_EQ(header.height, c.height) << c.name;
    EXPECT_EQ(header.levels, c.levels) << c.name;
    EXPECT_EQ(header.decodeBytes, c.decodeBytes) << c.name;
    DecodedImage image;
    if (DecodeImage(c.file, image, error)) {
      EXPECT_EQ(image.width, header.width) << c.name;
      EXPECT_EQ(image.height, header.height) << c.name;
    }
  }
  ImageHeader header;
  std::string error;
  DecodedImage arithmetic;
  EXPECT_TRUE(DecodeImage(Jpeg(16, 8, {1, 2, 3}, nullptr, true), arithmetic, error)) << error;
  EXPECT_FALSE(ReadImageHeader(PngHeaderOnly(16384, 16384), header, error));  // over 128 MiB
  EXPECT_FALSE(ReadImageHeader(PngHeaderOnly(0, 10), header, error));
  EXPECT_FALSE(ReadImageHeader(Bytes{0xff, 0xd8, 0xff, 0xda, 0, 2}, header, error));  // no frame
  EXPECT_FALSE(ReadImageHeader(Bytes{'G', 'I', 'F', '8'}, header, error));
  const Bytes jpeg = Jpeg(16, 8, {1, 2, 3});
  for (std::size_t length = 0; length < 200 && length < jpeg.size(); ++length) {
    ReadImageHeader(std::span(jpeg).first(length), header, error);  // no read past the end
  }
}

// Each scan passes over the whole image again: files of thousands of scans are refused before
// they cost seconds, and a stop request ends the decode between two scans (and a PNG's reads).
TEST(ImageDecodeTest, ProgressiveJpegScansAreBoundedAndStoppable) {
  const struct {
    int scans;
    bool decodes;
  } cases[] = {{1, true}, {100, true}, {101, false}, {2080, false}};
  for (const auto& c : cases) {
    DecodedImage image;
    std::string error;
    const bool ok = DecodeImage(ProgressiveJpeg(48, 32, {200, 100, 50}, c.scans), image, error);
    EXPECT_EQ(ok, c.decodes) << c.scans << " scans: " << error;
    if (ok) {
      EXPECT_NEAR(PixelAt(image, 47, 31).r, 200, 3);
      EXPECT_NEAR(PixelAt(image, 47, 31).b, 50, 3);
    } else {
      EXPECT_EQ(error, "more than 100 scans");
    }
  }

  static int asked = 0;
  static int stopAt = 0;
  const auto stop = [] { return ++asked == stopAt; };
  const Bytes fifty = ProgressiveJpeg(48, 32, {1, 2, 3}, 50);
  for (const int at : {1, 3, 50}) {
    asked = 0;
    stopAt = at;
    DecodedImage image;
    std::string error;
    EXPECT_FALSE(DecodeImage(fifty, image, error, stop)) << "stop at " << at;
    EXPECT_EQ(error, "decoding stopped");
    EXPECT_EQ(asked, at);
  }
  asked = 0;
  stopAt = -1;
  DecodedImage image;
  std::string error;
  EXPECT_TRUE(DecodeImage(fifty, image, error, stop)) << error;
  EXPECT_EQ(asked, 50);

  // A PNG is asked while it is read in: the same pixels without a stop, none with one.
  ImageDir dir;
  dir.SolidPng("p.png", {10, 200, 30}, 300, 200);
  const Bytes png = ReadBack(dir.File("p.png"));
  asked = 0;
  ASSERT_TRUE(DecodeImage(png, image, error, stop)) << error;
  EXPECT_GE(asked, 1);
  EXPECT_EQ(PixelAt(image, 299, 199), (Rgb{10, 200, 30}));
  asked = 0;
  stopAt = 1;
  EXPECT_FALSE(DecodeImage(png, image, error, stop));
  EXPECT_EQ(error, "decoding stopped");
}

}  // namespace
}  // namespace tetrabloom
