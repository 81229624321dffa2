// Lines of text laid out as textured quads over a font atlas, in window pixels (y down).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "render/font_atlas.h"

namespace tetrabloom {

// One glyph on screen: its pixel rectangle and the matching atlas rectangle (texture
// coordinates 0..1, v down like the atlas rows).
struct GlyphQuad {
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
};

// Appends the quads of text, left-aligned, its first line's top at (x, y); a line feed starts the
// next line one line height lower. Blanks draw nothing but keep their advance, so columns line up.
// Nothing is clipped. Returns the number of quads appended.
std::size_t LayoutText(const FontAtlas& atlas, std::string_view text, float x, float y,
                       std::vector<GlyphQuad>& quads);

}  // namespace tetrabloom
