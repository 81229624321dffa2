/*
 * Lays rendered glyphs out in an atlas and turns Windows-style font heights into pixel scales
 * shared by both glyph builders. PackAtlas tries widths 128, 256, and so on up to kMaxAtlasSize,
 * calling PackRows at each one, and keeps the first whose packed height does not exceed the width.
 * It then copies each glyph's pixels to the place that PackRows assigned. ChooseFontScale clamps
 * the cell and gives the em size in 1/64-pixel steps that each builder renders at.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/font_atlas.h"
#include "render/font_atlas_internal.h"

namespace tetrabloom {

// Blank glyphs get no place and keep their atlas coordinates. -1 means a single glyph plus its
// padding is wider than the atlas. With a width of 128, a 10-wide glyph at x = 120 needs 120 + 10
// + 1 > 128, so it starts a new row.
int PackRows(std::vector<RenderedGlyph>& glyphs, int width) {
  constexpr int kPad = 1;
  int x = kPad, y = kPad, rowHeight = 0;
  for (RenderedGlyph& g : glyphs) {
    AtlasGlyph& m = g.metrics;
    if (m.width == 0 || m.height == 0) continue;
    if (m.width + 2 * kPad > width) return -1;
    if (x + m.width + kPad > width) {
      x = kPad;
      y += rowHeight + kPad;
      rowHeight = 0;
    }
    m.atlasX = x;
    m.atlasY = y;
    x += m.width + kPad;
    rowHeight = std::max(rowHeight, m.height);
  }
  // The last row's height plus the bottom padding.
  return y + rowHeight + kPad;
}

bool PackAtlas(std::vector<RenderedGlyph>& glyphs, FontAtlas& atlas) {
  int width = 128, height = -1;
  for (; width <= kMaxAtlasSize; width *= 2) {
    height = PackRows(glyphs, width);
    // Requiring height <= width keeps the atlas within kMaxAtlasSize in both directions.
    if (height >= 0 && height <= width) break;
  }
  // width exceeds the maximum only when the loop ran out of widths without a fit.
  if (width > kMaxAtlasSize || height < 0) return false;
  atlas.width = width;
  atlas.height = height;
  atlas.coverage.assign(static_cast<std::size_t>(width) * height, 0);
  // Blank glyphs copy zero rows but still receive their metrics.
  for (int i = 0; i < kGlyphCount; ++i) {
    const RenderedGlyph& g = glyphs[i];
    atlas.glyphs[i] = g.metrics;
    for (int y = 0; y < g.metrics.height; ++y) {
      std::memcpy(atlas.coverage.data() + static_cast<std::size_t>(g.metrics.atlasY + y) * width +
                      g.metrics.atlasX,
                  g.pixels.data() + static_cast<std::size_t>(y) * g.metrics.width, g.metrics.width);
    }
  }
  return true;
}

FontScale ChooseFontScale(std::int32_t fontHeight, int unitsPerEm, int cellAscent,
                          int cellDescent) {
  if (unitsPerEm <= 0) unitsPerEm = 1;
  if (cellAscent < 0) cellAscent = 0;
  if (cellDescent < 0) cellDescent = 0;
  // Worked case: a 2048-unit em with ascent 1900 and descent 500 gives cellPerEm 1.171875. A
  // height of 20 gives an em of 17.0667, stored as 17.0625, a line height of 20 and an ascent of
  // 16.
  if (cellAscent + cellDescent <= 0) cellAscent = unitsPerEm;  // no cell: the em is the cell
  const double cellPerEm = static_cast<double>(cellAscent + cellDescent) / unitsPerEm;

  double cell = fontHeight > 0   ? static_cast<double>(fontHeight)
                : fontHeight < 0 ? -static_cast<double>(fontHeight) * cellPerEm
                                 : kDefaultCellPixels;
  cell = std::clamp(cell, static_cast<double>(kMinCellPixels), static_cast<double>(kMaxCellPixels));
  // A negative height keeps the requested em unless clamping the cell has made it smaller.
  double em = fontHeight < 0 ? std::min(-static_cast<double>(fontHeight), cell / cellPerEm)
                             : cell / cellPerEm;
  // FreeType takes 26.6 fixed point; below one pixel per em it has nothing to hint.
  em = std::max(1.0, std::round(em * 64.0) / 64.0);

  FontScale scale;
  scale.emPixels = em;
  scale.lineHeight =
      std::clamp(static_cast<int>(std::lround(em * cellPerEm)), kMinCellPixels, kMaxCellPixels);
  scale.ascent =
      std::min(scale.lineHeight, static_cast<int>(std::lround(em * cellAscent / unitsPerEm)));
  return scale;
}

const AtlasGlyph& FontAtlas::Glyph(char c) const {
  // With a signed char, bytes 0x80 and above are negative and also become '?'.
  if (c < kFirstGlyph || c > kLastGlyph) c = '?';
  return glyphs[c - kFirstGlyph];
}

}  // namespace tetrabloom
