// The overlay's font through GDI: the face Windows maps the name to at weight 700, its glyphs
// rasterised with GetGlyphOutlineW into the same coverage atlas as the FreeType build.
#include <windows.h>

#include <cmath>

#include "platform/win32/wide_text.h"
#include "render/font_atlas.h"
#include "render/font_atlas_internal.h"

namespace tetrabloom {
namespace {

// The prefix that begins every error message, naming the font as it was requested.
std::string FontLabel(std::string_view name) {
  return "font \"" + std::string(name) + "\"";
}

// A memory DC with a font selected, released together.
struct FontDc {
  HDC dc = nullptr;
  HFONT font = nullptr;
  HGDIOBJ previous = nullptr;

  // CreateFontW takes a negative height as the em height in pixels, so -64 asks for 64 px per em.
  // The family is cut to LF_FACESIZE - 1 wide characters so that it fits the face-name field with
  // its terminator.
  FontDc(std::string_view name, int height) {
    dc = CreateCompatibleDC(nullptr);
    const std::wstring family = win32::WideFromUtf8(name).substr(0, LF_FACESIZE - 1);
    font = CreateFontW(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_OUTLINE_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, family.c_str());
    // previous is set only when both the DC and the font exist, which is what Usable tests.
    if (dc != nullptr && font != nullptr) previous = SelectObject(dc, font);
  }
  FontDc(const FontDc&) = delete;
  FontDc& operator=(const FontDc&) = delete;
  // The old object is selected back before the font is deleted, because GDI should not delete a
  // font that is still selected into a DC.
  ~FontDc() {
    if (previous != nullptr) SelectObject(dc, previous);
    if (font != nullptr) DeleteObject(font);
    if (dc != nullptr) DeleteDC(dc);
  }
  bool Usable() const { return previous != nullptr; }
};

bool RenderGlyph(HDC dc, char c, RenderedGlyph& out) {
  // MAT2 entries are FIXED values given as {fract, value}, so {0, 1} is 1.0 and the matrix leaves
  // the outline unchanged.
  static const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS metrics{};
  const UINT character = static_cast<unsigned char>(c);
  // With no buffer, the call returns the byte size the bitmap needs; a size of 0 marks a glyph
  // with no pixels, such as the space.
  const DWORD size =
      GetGlyphOutlineW(dc, character, GGO_GRAY8_BITMAP, &metrics, 0, nullptr, &kIdentity);
  if (size == GDI_ERROR) return false;
  out.metrics.advance = metrics.gmCellIncX;
  if (size == 0) return true;  // a blank
  std::vector<std::uint8_t> buffer(size);
  if (GetGlyphOutlineW(dc, character, GGO_GRAY8_BITMAP, &metrics, size, buffer.data(),
                       &kIdentity) == GDI_ERROR) {
    return false;
  }
  const int width = static_cast<int>(metrics.gmBlackBoxX);
  const int height = static_cast<int>(metrics.gmBlackBoxY);
  // GGO_GRAY8_BITMAP rows are padded to four bytes, so a 5-pixel-wide glyph has a pitch of 8.
  const std::size_t pitch = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
  // Stops the copy below from reading past the buffer when GDI's size and the black box disagree.
  if (pitch * height > buffer.size()) return false;
  out.metrics.left = metrics.gmptGlyphOrigin.x;
  // gmptGlyphOrigin.y is the top of the black box above the baseline, the same measure as
  // FreeType's bitmap_top.
  out.metrics.top = metrics.gmptGlyphOrigin.y;
  out.metrics.width = width;
  out.metrics.height = height;
  out.pixels.resize(static_cast<std::size_t>(width) * height);
  // GDI's 65 levels (0..64) to 0..255.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Levels are clamped to 64, then (level * 255 + 32) / 64 rounds them to the nearest byte: 64
      // gives 255 and 32 gives 128.
      const unsigned level = std::min<unsigned>(buffer[y * pitch + x], 64);
      out.pixels[static_cast<std::size_t>(y) * width + x] =
          static_cast<std::uint8_t>((level * 255 + 32) / 64);
    }
  }
  return true;
}

}  // namespace

// Makes the font at 64 px per em and reads back the face name and metrics. GDI substitutes a face
// for a name it lacks, so family is the face Windows actually chose. Raster faces lack TMPF_VECTOR
// and are refused.
bool ResolveFontFace(std::string_view name, FontFace& face, std::string& error) {
  FontDc font(name, -64);
  if (!font.Usable()) {
    error = FontLabel(name) + ": GDI cannot make it";
    return false;
  }
  wchar_t family[LF_FACESIZE] = {};
  GetTextFaceW(font.dc, LF_FACESIZE, family);
  TEXTMETRICW metrics{};
  GetTextMetricsW(font.dc, &metrics);
  if ((metrics.tmPitchAndFamily & TMPF_VECTOR) == 0) {
    error = FontLabel(name) + ": no scalable font is installed";
    return false;
  }
  face.family = win32::Utf8FromWide(family);
  face.file = face.family;  // GDI names faces, not files
  face.index = 0;
  // The style is derived from the weight alone.
  face.style = metrics.tmWeight >= FW_BOLD ? "Bold" : "Regular";
  face.weight = static_cast<int>(metrics.tmWeight);
  // The bit is set for a variable pitch.
  face.monospace = (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
  face.emboldened = false;
  return true;
}

// Reads the cell in design units with two throwaway DCs: one gives otmEMSquare, and the other
// makes the font at that many pixels per em, so its tmAscent and tmDescent come out in design
// units (e.g. 2048 for a 2048-unit em). ChooseFontScale then sets the size that the glyphs are
// rendered at.
bool BuildFontAtlas(std::string_view name, std::int32_t fontHeight, FontAtlas& atlas,
                    std::string& error) {
  FontFace face;
  if (!ResolveFontFace(name, face, error)) return false;
  const std::string label = FontLabel(name) + " (" + face.family + ")";

  // The cell in design units: the face at one pixel per design unit.
  int unitsPerEm = 0, cellAscent = 0, cellDescent = 0;
  {
    FontDc probe(name, -64);
    OUTLINETEXTMETRICW outline{};
    outline.otmSize = sizeof outline;
    if (!probe.Usable() || GetOutlineTextMetricsW(probe.dc, sizeof outline, &outline) == 0) {
      error = label + ": GDI gives no outline metrics";
      return false;
    }
    unitsPerEm = static_cast<int>(outline.otmEMSquare);
  }
  {
    FontDc design(name, -unitsPerEm);
    TEXTMETRICW metrics{};
    if (!design.Usable() || !GetTextMetricsW(design.dc, &metrics)) {
      error = label + ": GDI gives no metrics";
      return false;
    }
    cellAscent = metrics.tmAscent;
    cellDescent = metrics.tmDescent;
  }
  const FontScale scale = ChooseFontScale(fontHeight, unitsPerEm, cellAscent, cellDescent);
  // GDI takes whole-pixel heights, so the em size chosen in 1/64 px steps is rounded here.
  FontDc sized(name, -static_cast<int>(std::lround(scale.emPixels)));
  if (!sized.Usable()) {
    error = label + ": GDI cannot scale it to " + std::to_string(scale.lineHeight) + " px";
    return false;
  }

  std::vector<RenderedGlyph> rendered(kGlyphCount);
  for (int i = 0; i < kGlyphCount; ++i) {
    const char c = static_cast<char>(kFirstGlyph + i);
    if (!RenderGlyph(sized.dc, c, rendered[i])) {
      error = label + ": GDI cannot render '" + std::string(1, c) + "'";
      return false;
    }
  }
  // Unlike the FreeType build, face and scale are assigned before packing is tried.
  atlas.face = std::move(face);
  atlas.scale = scale;
  if (!PackAtlas(rendered, atlas)) {
    error = label + ": the glyphs at " + std::to_string(scale.lineHeight) + " px do not fit a " +
            std::to_string(kMaxAtlasSize) + " x " + std::to_string(kMaxAtlasSize) + " atlas";
    return false;
  }
  return true;
}

}  // namespace tetrabloom
