// The overlay's font: a face found by name through fontconfig, rasterised once by FreeType into
// one 8-bit coverage atlas of the printable ASCII glyphs. No GL here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tetrabloom {

// The face a name resolved to.
struct FontFace {
  std::string file;  // font file path
  int index = 0;     // face within the file
  std::string family;
  std::string style;
  int weight = 0;           // OpenType scale: 400 regular, 700 bold
  bool monospace = false;   // every glyph has the same advance
  bool emboldened = false;  // no bold face installed: the outlines are thickened instead
};

// The best installed face for name at weight 700, upright; a name that is not installed gets
// fontconfig's nearest family (its aliases, then the default sans face). False, with the cause in
// error, when no scalable face can be had at all.
bool ResolveFontFace(std::string_view name, FontFace& face, std::string& error);

// Font heights are Windows font heights: positive is the cell height in pixels (ascent + descent),
// negative the em (character) height, 0 the default cell height. The cell is bounded to
// kMinCellPixels..kMaxCellPixels, so that the atlas always fits kMaxAtlasSize squared.
inline constexpr int kDefaultCellPixels = 20;
inline constexpr int kMinCellPixels = 1;
inline constexpr int kMaxCellPixels = 256;
inline constexpr int kMaxAtlasSize = 2048;

// Pixel scale of a face for a font height. The face's cell is unitsPerEm-based design units
// cellAscent above and cellDescent below the baseline (both positive).
struct FontScale {
  double emPixels = 0;  // pixels per em
  int ascent = 0;       // baseline below the top of a line, pixels
  int lineHeight = 0;   // pixels from one line's top to the next
};
FontScale ChooseFontScale(std::int32_t fontHeight, int unitsPerEm, int cellAscent, int cellDescent);

inline constexpr char kFirstGlyph = 0x20;
inline constexpr char kLastGlyph = 0x7e;
inline constexpr int kGlyphCount = kLastGlyph - kFirstGlyph + 1;

struct AtlasGlyph {
  int advance = 0;  // pen movement to the next character, pixels
  int left = 0;     // bitmap's left edge right of the pen
  int top = 0;      // bitmap's top edge above the baseline
  int width = 0;    // bitmap size; 0 x 0 for blanks
  int height = 0;
  int atlasX = 0;  // bitmap's top-left texel in the atlas
  int atlasY = 0;
};

struct FontAtlas {
  FontFace face;
  FontScale scale;
  int width = 0;                       // a power of two, at most kMaxAtlasSize
  int height = 0;                      // at most kMaxAtlasSize
  std::vector<std::uint8_t> coverage;  // width x height, top row first, 0 = empty
  std::array<AtlasGlyph, kGlyphCount> glyphs{};

  // The glyph of a character; characters outside 0x20..0x7E show as '?'.
  const AtlasGlyph& Glyph(char c) const;
};

// Resolves name (ResolveFontFace) and renders the ASCII glyphs at fontHeight into atlas. False,
// with the cause in error (one line, naming the font), when no face or no glyphs can be had.
bool BuildFontAtlas(std::string_view name, std::int32_t fontHeight, FontAtlas& atlas,
                    std::string& error);

}  // namespace tetrabloom
