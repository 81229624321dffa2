/*
 * Turns a string into glyph quads. A pen walks each line from x along the baseline, and each glyph
 * with ink becomes one quad whose atlas rectangle is scaled into 0..1 texture coordinates; a line
 * feed returns the pen to x, one line height lower.
 */
#include "render/text_layout.h"

namespace tetrabloom {

std::size_t LayoutText(const FontAtlas& atlas, std::string_view text, float x, float y,
                       std::vector<GlyphQuad>& quads) {
  const std::size_t first = quads.size();
  // A zero-size atlas gives texture coordinates of 0 instead of a division by zero.
  const float du = atlas.width > 0 ? 1.0f / static_cast<float>(atlas.width) : 0.0f;
  const float dv = atlas.height > 0 ? 1.0f / static_cast<float>(atlas.height) : 0.0f;
  float penX = x;
  // The first line's top is at y, so its baseline lies one ascent below it.
  float baseline = y + static_cast<float>(atlas.scale.ascent);
  for (const char c : text) {
    if (c == '\n') {
      penX = x;
      baseline += static_cast<float>(atlas.scale.lineHeight);
      continue;
    }
    const AtlasGlyph& g = atlas.Glyph(c);
    if (g.width > 0 && g.height > 0) {
      const float left = penX + static_cast<float>(g.left);
      const float top = baseline - static_cast<float>(g.top);
      quads.push_back(GlyphQuad{.x0 = left,
                                .y0 = top,
                                .x1 = left + static_cast<float>(g.width),
                                .y1 = top + static_cast<float>(g.height),
                                .u0 = static_cast<float>(g.atlasX) * du,
                                .v0 = static_cast<float>(g.atlasY) * dv,
                                .u1 = static_cast<float>(g.atlasX + g.width) * du,
                                .v1 = static_cast<float>(g.atlasY + g.height) * dv});
    }
    penX += static_cast<float>(g.advance);
  }
  return quads.size() - first;
}

}  // namespace tetrabloom
