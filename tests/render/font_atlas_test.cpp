/*
 * Checks font lookup and glyph atlas building against fontconfig's installed faces.
 * ResolveFontFace picks a face by name and falls back to the nearest installed one.
 * ChooseFontScale turns a signed height into pixel metrics. BuildFontAtlas uses both to pack
 * printable ASCII into one coverage buffer. Some tests point FONTCONFIG_FILE at a config in a
 * temporary directory to control which faces exist, and restore it when their scope ends.
 */
#include "render/font_atlas.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <filesystem>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tetrabloom {
namespace {

using test_support::TempDir;
using test_support::WriteBytes;

// Adds up the coverage bytes inside one glyph's rectangle, read row-major at (atlasY + y) * width
// + atlasX + x. Casting before the multiply keeps the index in size_t for large atlases.
int CoverageSum(const FontAtlas& atlas, char c) {
  const AtlasGlyph& g = atlas.Glyph(c);
  int sum = 0;
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      sum += atlas.coverage[static_cast<std::size_t>(g.atlasY + y) * atlas.width + g.atlasX + x];
    }
  }
  return sum;
}

TEST(FontFace, FixedSysIsABoldMonospaceFace) {
  FontFace face;
  std::string error;
  ASSERT_TRUE(ResolveFontFace("FixedSys", face, error)) << error;
  EXPECT_TRUE(face.monospace) << face.family;
  // A face counts as bold either through its own weight of 700 or more, or through emboldening by
  // fontconfig.
  EXPECT_TRUE(face.weight >= 700 || face.emboldened) << face.family << " " << face.style;
  EXPECT_TRUE(std::filesystem::exists(face.file)) << face.file;
  RecordProperty("face", face.family + " " + face.style + " (" + face.file + ")");

  // An unknown name still gets the nearest installed face, and so does no name.
  for (const char* name : {"No Such Face 31337", ""}) {
    FontFace other;
    EXPECT_TRUE(ResolveFontFace(name, other, error)) << name << ": " << error;
    EXPECT_FALSE(other.file.empty()) << name;
  }
}

TEST(FontFace, NoInstalledFontFailsWithOneLine) {
  TempDir dir;
  // A config with no font directories leaves fontconfig with no face at all, not even a fallback.
  WriteBytes(dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  test_support::ScopedEnv config("FONTCONFIG_FILE", dir / "fonts.conf");
  FontFace face;
  std::string error;
  EXPECT_FALSE(ResolveFontFace("FixedSys", face, error));
  FontAtlas atlas;
  // Cleared so that the exact message checked below comes only from BuildFontAtlas.
  error.clear();
  EXPECT_FALSE(BuildFontAtlas("FixedSys", 20, atlas, error));
  EXPECT_EQ(error, "font \"FixedSys\": no scalable font is installed");
  EXPECT_TRUE(atlas.coverage.empty());
}

// Only a regular face installed: bold is made by thickening its outlines.
TEST(FontFace, RegularOnlyIsEmboldened) {
  TempDir dir;
  const std::string regular = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  if (!std::filesystem::exists(regular)) GTEST_SKIP() << regular << " is not installed";
  std::filesystem::create_directory(dir / "fonts");
  std::filesystem::create_symlink(regular, dir / "fonts/DejaVuSansMono.ttf");
  // The cache directory is placed inside the temporary directory so that fontconfig writes no
  // cache elsewhere. The closing tag is added per file so one config can carry the extra rule.
  const std::string head = "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + dir.Path() +
                           "/fonts</dir><cachedir>" + dir.Path() + "/cache</cachedir>";
  // fontconfig's own rule for synthetic bold.
  const std::string synthetic =
      "<match target=\"font\"><test name=\"weight\" compare=\"less_eq\"><const>medium</const>"
      "</test><test target=\"pattern\" name=\"weight\" compare=\"more_eq\"><const>bold</const>"
      "</test><edit name=\"embolden\" mode=\"assign\"><bool>true</bool></edit></match>";
  WriteBytes(dir / "plain.conf", head + "</fontconfig>\n");
  WriteBytes(dir / "synthetic.conf", head + synthetic + "</fontconfig>\n");

  FontAtlas plain, bold;
  std::string error;
  {
    test_support::ScopedEnv config("FONTCONFIG_FILE", dir / "plain.conf");
    ASSERT_TRUE(BuildFontAtlas("FixedSys", 20, plain, error)) << error;
  }
  {
    test_support::ScopedEnv config("FONTCONFIG_FILE", dir / "synthetic.conf");
    ASSERT_TRUE(BuildFontAtlas("FixedSys", 20, bold, error)) << error;
  }
  EXPECT_EQ(plain.face.weight, 400);
  EXPECT_FALSE(plain.face.emboldened);
  EXPECT_TRUE(bold.face.emboldened);
  // Integer arithmetic: a plain sum of 1000 needs a bold sum above 1100. Thickening must add more
  // than a tenth of the ink.
  EXPECT_GT(CoverageSum(bold, 'l'), CoverageSum(plain, 'l') * 11 / 10);
}

TEST(FontScale, WindowsHeights) {
  // A face whose cell is 1.2 em: 900 units above the baseline, 300 below, 1000 per em.
  struct Case {
    std::int32_t height;
    double em;
    int lineHeight;
    int ascent;
  };
  // With a 1.2 em cell, a positive height is the cell height. For 20, em = 20 / 1.2 = 16.67 px,
  // which in 1/64 px is 1067/64, and ascent = 20 * 900 / 1200 = 15. A negative height is the em
  // height: for -20 the line is 24 and the ascent is 18. The largest cell is 256, giving em
  // 13653/64 and ascent 192.
  const Case cases[] = {
      {20, 1067 / 64.0, 20, 15},          // cell height
      {-20, 20.0, 24, 18},                // em height
      {0, 1067 / 64.0, 20, 15},           // default: a 20 px cell
      {1, 1.0, 1, 1},                     // an em below one pixel is one pixel
      {-1, 1.0, 1, 1},                    //
      {256, 13653 / 64.0, 256, 192},      // largest cell
      {257, 13653 / 64.0, 256, 192},      // bounded
      {INT_MAX, 13653 / 64.0, 256, 192},  //
      {-300, 13653 / 64.0, 256, 192},     // a 360 px cell is bounded too
      {INT_MIN, 13653 / 64.0, 256, 192},  // its negation does not overflow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    const FontScale s = ChooseFontScale(c.height, 1000, 900, 300);
    EXPECT_DOUBLE_EQ(s.emPixels, c.em);
    EXPECT_EQ(s.lineHeight, c.lineHeight);
    EXPECT_EQ(s.ascent, c.ascent);
  }
  // Broken face metrics still give a usable scale.
  for (const auto& [em, ascent, descent] : {std::array{0, 0, 0}, std::array{1000, -5, -5}}) {
    const FontScale s = ChooseFontScale(20, em, ascent, descent);
    EXPECT_GE(s.emPixels, 1.0);
    EXPECT_EQ(s.lineHeight, 20);
    EXPECT_LE(s.ascent, s.lineHeight);
  }
}

TEST(FontAtlas, FixedSysAtPositiveAndNegativeHeights) {
  FontAtlas cell, em;
  std::string error;
  ASSERT_TRUE(BuildFontAtlas("FixedSys", 20, cell, error)) << error;
  // Height 20 fixes the line height, while -20 fixes the em. The em atlas therefore has a taller
  // line, yet its 'M' still fits in 20 pixels.
  ASSERT_TRUE(BuildFontAtlas("FixedSys", -20, em, error)) << error;
  EXPECT_EQ(cell.scale.lineHeight, 20);
  EXPECT_EQ(em.scale.emPixels, 20.0);
  EXPECT_GT(em.scale.lineHeight, 20);
  EXPECT_GT(em.Glyph('M').height, cell.Glyph('M').height);
  EXPECT_LE(em.Glyph('M').height, 20);

  for (const FontAtlas* atlas : {&cell, &em}) {
    // A positive width with no bits shared with width - 1 is a power of two.
    EXPECT_EQ(atlas->width & (atlas->width - 1), 0);
    EXPECT_LE(atlas->height, atlas->width);
    EXPECT_EQ(atlas->coverage.size(), static_cast<std::size_t>(atlas->width) * atlas->height);
    const int advance = atlas->Glyph(' ').advance;
    EXPECT_GT(advance, 0);
    EXPECT_EQ(atlas->Glyph(' ').width, 0);
    for (char c = kFirstGlyph; c <= kLastGlyph; ++c) {
      SCOPED_TRACE(c);
      const AtlasGlyph& g = atlas->Glyph(c);
      EXPECT_EQ(g.advance, advance);  // monospace
      EXPECT_LE(g.atlasX + g.width, atlas->width);
      EXPECT_LE(g.atlasY + g.height, atlas->height);
      if (c != ' ') {
        EXPECT_GT(CoverageSum(*atlas, c), 0);
      }
      // Glyphs do not overlap: their rectangles sum to the atlas's covered area.
      for (char d = kFirstGlyph; d < c; ++d) {
        const AtlasGlyph& h = atlas->Glyph(d);
        const bool apart = g.atlasX + g.width <= h.atlasX || h.atlasX + h.width <= g.atlasX ||
                           g.atlasY + g.height <= h.atlasY || h.atlasY + h.height <= g.atlasY;
        EXPECT_TRUE(apart || g.width == 0 || h.width == 0) << d;
      }
    }
  }
  // Outside printable ASCII: the question mark.
  EXPECT_EQ(&cell.Glyph('\t'), &cell.Glyph('?'));
  // '\x80' is a negative char where char is signed, so out-of-range lookups on either side land on
  // the question mark's entry.
  EXPECT_EQ(&cell.Glyph('\x80'), &cell.Glyph('?'));
}

TEST(FontAtlas, AbsurdHeightsAreBounded) {
  // INT_MIN is included because negating it would overflow. Every height must still give a cell
  // within the pixel limits and an atlas within kMaxAtlasSize.
  for (const std::int32_t height : {INT_MAX, INT_MIN, 100000, -100000, 1, -1}) {
    SCOPED_TRACE(height);
    FontAtlas atlas;
    std::string error;
    ASSERT_TRUE(BuildFontAtlas("FixedSys", height, atlas, error)) << error;
    EXPECT_GE(atlas.scale.lineHeight, kMinCellPixels);
    EXPECT_LE(atlas.scale.lineHeight, kMaxCellPixels);
    EXPECT_LE(atlas.width, kMaxAtlasSize);
    EXPECT_LE(atlas.height, kMaxAtlasSize);
  }
}

}  // namespace
}  // namespace tetrabloom
