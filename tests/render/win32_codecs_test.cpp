// The Windows build's own image and glyph code: PNG and JPEG through WIC, glyphs through GDI.
#include <gtest/gtest.h>

#include <cstring>

#include "render/font_atlas.h"
#include "render/image_decode.h"
#include "resources/resources.h"
#include "tests/support/temp_dir.h"

namespace tetrabloom {
namespace {

using test_support::TempDir;
using Bytes = std::vector<std::uint8_t>;

// A 7 x 3 RGB image is written with WritePngRgb, read back with ReadImageFile and decoded. Each
// pixel must come back as RGBA with the same three bytes and alpha 255. A 7-pixel row is 21 bytes,
// so any row padding would show.
TEST(WicCodecs, PngWrittenAndReadBackKeepsEveryPixel) {
  TempDir dir;
  constexpr int kWidth = 7, kHeight = 3;  // rows not a multiple of 4 bytes
  Bytes rgb(kWidth * kHeight * 3);
  // 37 is odd, so i * 37 + 11 taken as a byte differs for each of the 63 bytes, and a shifted row
  // or swapped channel cannot go unseen.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 37 + 11);
  std::string error;
  const std::string path = dir / "round.png";
  ASSERT_TRUE(WritePngRgb(path, rgb.data(), kWidth, kHeight, error)) << error;

  Bytes file;
  ASSERT_TRUE(ReadImageFile(path, file, error)) << error;
  DecodedImage image;
  ASSERT_TRUE(DecodeImage(file, image, error)) << error;
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  for (int p = 0; p < kWidth * kHeight; ++p) {
    ASSERT_EQ(std::memcmp(&image.levels[0][p * 4], &rgb[p * 3], 3), 0) << "pixel " << p;
    ASSERT_EQ(image.levels[0][p * 4 + 3], 255) << "pixel " << p;
  }
}

// The built-in PNG must decode to a width above 0 and a base level of exactly width * height * 4
// bytes.
TEST(WicCodecs, DefaultTextureDecodes) {
  const auto png = DefaultTexturePng();
  DecodedImage image;
  std::string error;
  ASSERT_TRUE(DecodeImage({png.data(), png.size()}, image, error)) << error;
  EXPECT_GT(image.width, 0);
  EXPECT_EQ(image.levels[0].size(), static_cast<std::size_t>(image.width) * image.height * 4);
}

TEST(WicCodecs, RefusesDamagedAndOversizedFiles) {
  const auto png = DefaultTexturePng();
  DecodedImage image;
  std::string error;
  // Cut inside the image data, and inside the header.
  for (const std::size_t keep : {png.size() / 2, std::size_t{20}}) {
    EXPECT_FALSE(DecodeImage({png.data(), keep}, image, error)) << keep;
  }
  // A short six-byte fragment is refused as well.
  EXPECT_FALSE(DecodeImage(Bytes{0xff, 0xd8, 0xff, 0xe0, 0, 0}, image, error));

  // A whole, valid PNG 20000 pixels across: refused for its size.
  TempDir dir;
  // A 20000 x 1 image is a valid PNG but over the decoder's limit; the error must name the limit,
  // 16384.
  const Bytes wide(20000 * 3, 128);
  ASSERT_TRUE(WritePngRgb(dir / "wide.png", wide.data(), 20000, 1, error)) << error;
  Bytes file;
  ASSERT_TRUE(ReadImageFile(dir / "wide.png", file, error)) << error;
  EXPECT_FALSE(DecodeImage(file, image, error));
  EXPECT_NE(error.find("16384"), std::string::npos) << error;

  Bytes none;
  // A missing file fails in ReadImageFile, before any decoding.
  EXPECT_FALSE(ReadImageFile("no such file.png", none, error));
}

// Both a positive and a negative height must build, but only the positive one is checked as the
// line height. 'A' must have width, advance and ink; the space has advance but no width.
TEST(GdiFontAtlas, GlyphsOfAnInstalledFaceAtWindowsHeights) {
  for (const int height : {20, -16}) {
    FontAtlas atlas;
    std::string error;
    ASSERT_TRUE(BuildFontAtlas("Tahoma", height, atlas, error)) << error;
    if (height > 0) {
      EXPECT_EQ(atlas.scale.lineHeight, height);
    }
    const AtlasGlyph& a = atlas.Glyph('A');
    EXPECT_GT(a.width, 0);
    EXPECT_GT(a.advance, 0);
    EXPECT_EQ(atlas.Glyph(' ').width, 0);
    EXPECT_GT(atlas.Glyph(' ').advance, 0);
    // The glyph's bitmap is in the atlas and has ink.
    int ink = 0;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        // Coverage holds one byte per atlas texel, in rows atlas.width apart, so the glyph is
        // found at its atlasX and atlasY.
        ink += atlas.coverage[static_cast<std::size_t>(a.atlasY + y) * atlas.width + a.atlasX + x];
      }
    }
    EXPECT_GT(ink, 0) << height;
  }
}

TEST(GdiFontAtlas, AbsurdHeightsAreBounded) {
  // The int32 extremes at both ends must still build, with the line height and atlas width held to
  // kMaxCellPixels and kMaxAtlasSize.
  for (const std::int32_t height : {std::int32_t{-2147483647}, std::int32_t{2147483647}}) {
    FontAtlas atlas;
    std::string error;
    ASSERT_TRUE(BuildFontAtlas("Tahoma", height, atlas, error)) << error;
    EXPECT_LE(atlas.scale.lineHeight, kMaxCellPixels);
    EXPECT_LE(atlas.width, kMaxAtlasSize);
  }
}

}  // namespace
}  // namespace tetrabloom
