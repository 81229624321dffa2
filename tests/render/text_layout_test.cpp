#include "render/text_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "render/overlay_text.h"

namespace tetrabloom {
namespace {

// A 64 x 32 atlas with three glyphs; every other character is a 10 px blank.
FontAtlas SmallAtlas() {
  FontAtlas atlas;
  atlas.width = 64;
  atlas.height = 32;
  atlas.scale = FontScale{.emPixels = 16.0, .ascent = 15, .lineHeight = 20};
  for (AtlasGlyph& g : atlas.glyphs) g.advance = 10;
  auto set = [&](char c, AtlasGlyph g) { atlas.glyphs[c - kFirstGlyph] = g; };
  set('a', {.advance = 10, .left = 1, .top = 8, .width = 7, .height = 8, .atlasX = 1, .atlasY = 1});
  set('b',
      {.advance = 10, .left = 2, .top = 11, .width = 6, .height = 11, .atlasX = 9, .atlasY = 1});
  set('c',
      {.advance = 10, .left = 1, .top = 8, .width = 8, .height = 8, .atlasX = 16, .atlasY = 1});
  set('?',
      {.advance = 10, .left = 0, .top = 12, .width = 5, .height = 12, .atlasX = 25, .atlasY = 1});
  return atlas;
}

void ExpectQuad(const GlyphQuad& q, float x0, float y0, float x1, float y1, float u0, float v0,
                float u1, float v1) {
  EXPECT_EQ(q.x0, x0);
  EXPECT_EQ(q.y0, y0);
  EXPECT_EQ(q.x1, x1);
  EXPECT_EQ(q.y1, y1);
  EXPECT_EQ(q.u0, u0);
  EXPECT_EQ(q.v0, v0);
  EXPECT_EQ(q.u1, u1);
  EXPECT_EQ(q.v1, v1);
}

TEST(TextLayout, LinesAndKeptBlanks) {
  const FontAtlas atlas = SmallAtlas();
  std::vector<GlyphQuad> quads(1);  // quads already there stay
  EXPECT_EQ(LayoutText(atlas, "ab\n c", 100.0f, 50.0f, quads), 3u);
  ASSERT_EQ(quads.size(), 4u);
  // Baseline 50 + 15; the second line 20 px lower; the blank moves 'c' one advance right.
  ExpectQuad(quads[1], 101, 57, 108, 65, 1 / 64.0f, 1 / 32.0f, 8 / 64.0f, 9 / 32.0f);
  ExpectQuad(quads[2], 112, 54, 118, 65, 9 / 64.0f, 1 / 32.0f, 15 / 64.0f, 12 / 32.0f);
  ExpectQuad(quads[3], 111, 77, 119, 85, 16 / 64.0f, 1 / 32.0f, 24 / 64.0f, 9 / 32.0f);

  // Empty lines still advance; characters without a glyph show the question mark.
  quads.clear();
  EXPECT_EQ(LayoutText(atlas, "\n\n\x01", -5.0f, 0.0f, quads), 1u);
  ExpectQuad(quads[0], -5, 43, 0, 55, 25 / 64.0f, 1 / 32.0f, 30 / 64.0f, 13 / 32.0f);
  EXPECT_EQ(LayoutText(atlas, "", 0.0f, 0.0f, quads), 0u);
  EXPECT_EQ(LayoutText(atlas, "   \n ", 0.0f, 0.0f, quads), 0u);
}

// With the real font, the right-aligned numbers of the performance table end in one column.
TEST(TextLayout, PerformanceTableColumnsLineUp) {
  FontAtlas atlas;
  std::string error;
  ASSERT_TRUE(BuildFontAtlas("FixedSys", 20, atlas, error)) << error;
  MaxPerformanceTable table;
  table.entries = {1, 21, 321, 4321, 54321, 87654321};  // every row ends in '1'
  std::vector<GlyphQuad> quads;
  LayoutText(atlas, FormatPerformanceText(table), 600.0f, 420.0f, quads);
  // The last quad of each line: its top row is the line's, its left edge the digit column's.
  std::vector<GlyphQuad> lineEnds;
  for (std::size_t i = 0; i < quads.size(); ++i) {
    if (i + 1 == quads.size() || quads[i + 1].x0 < quads[i].x0) lineEnds.push_back(quads[i]);
  }
  ASSERT_EQ(lineEnds.size(), 8u);
  const float step = static_cast<float>(atlas.Glyph('0').advance);
  for (std::size_t row = 2; row < 8; ++row) {
    SCOPED_TRACE(row);
    EXPECT_FLOAT_EQ(lineEnds[row].x0, lineEnds[2].x0);
    EXPECT_LT(lineEnds[row].y0, 420.0f + (row + 1) * atlas.scale.lineHeight);
    EXPECT_GE(lineEnds[row].y0, 420.0f + row * atlas.scale.lineHeight);
  }
  // "  10    " then eight columns: the last digit starts 15 advances from the left.
  EXPECT_FLOAT_EQ(lineEnds[2].x0 - atlas.Glyph('1').left, 600.0f + 15 * step);
}

}  // namespace
}  // namespace tetrabloom
