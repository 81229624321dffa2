// Shared by the font atlas builders (FreeType and GDI).
#pragma once

#include <cstdint>
#include <vector>

#include "render/font_atlas.h"

namespace tetrabloom {

struct RenderedGlyph {
  AtlasGlyph metrics;
  std::vector<std::uint8_t> pixels;  // width x height
};

// Shelf packing in character order with one empty texel around each glyph (no bleeding under
// linear filtering). Returns the packed height, or -1 when the glyphs do not fit width.
int PackRows(std::vector<RenderedGlyph>& glyphs, int width);

// The atlas of power-of-two width, at most kMaxAtlasSize square, holding the glyphs; false when
// they do not fit.
bool PackAtlas(std::vector<RenderedGlyph>& glyphs, FontAtlas& atlas);

}  // namespace tetrabloom
