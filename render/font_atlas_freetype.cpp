/*
 * Turns a font name into a scalable face file through fontconfig, then rasterises the printable
 * ASCII glyphs of that face with FreeType for PackAtlas to lay into the atlas. BuildFontAtlas
 * first calls ResolveFontFace, opens the resolved file and face index, and sizes the face from its
 * cell metrics through ChooseFontScale. It then renders every glyph into a RenderedGlyph and packs
 * them. Each fontconfig and FreeType object is held by a unique_ptr with its own deleter, so every
 * early return frees it. The atlas is written only by a successful pack, so any failure leaves it
 * as it was.
 */
#include "render/font_atlas.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "render/font_atlas_internal.h"

namespace tetrabloom {
namespace {

// These deleters let unique_ptr release fontconfig and FreeType objects on every return path,
// including the error returns.
struct ConfigDeleter {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct LibraryDeleter {
  void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
struct FaceDeleter {
  void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using ConfigPtr = std::unique_ptr<FcConfig, ConfigDeleter>;
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

// The prefix that begins every error message, so that the message names the font that was asked
// for.
std::string FontLabel(std::string_view name) {
  return "font \"" + std::string(name) + "\"";
}

// Reads the first value of a string property, or gives an empty string when the pattern has none.
std::string PatternString(const FcPattern* p, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(p, object, 0, &value) != FcResultMatch || value == nullptr) return {};
  return reinterpret_cast<const char*>(value);
}

// The first integer value of the property, or otherwise when the pattern lacks it.
int PatternInt(const FcPattern* p, const char* object, int otherwise) {
  int value = 0;
  return FcPatternGetInteger(p, object, 0, &value) == FcResultMatch ? value : otherwise;
}

// False both when the property is absent and when it holds FcFalse.
bool PatternBool(const FcPattern* p, const char* object) {
  FcBool value = FcFalse;
  return FcPatternGetBool(p, object, 0, &value) == FcResultMatch && value;
}

// The face's cell in design units: the Windows ascent and descent where the face has them.
void CellMetrics(FT_Face face, int& ascent, int& descent) {
  // Without an OS/2 table, or when its Windows ascent and descent add up to zero, the face's own
  // ascender and descender are used; FreeType gives the descender as negative below the baseline,
  // hence the sign flip.
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xffff && os2->usWinAscent + os2->usWinDescent > 0) {
    ascent = os2->usWinAscent;
    descent = os2->usWinDescent;
  } else {
    ascent = face->ascender;
    descent = -face->descender;
  }
}

// Loads the glyph's outline, optionally emboldens it, renders it as 8-bit grey and copies its rows
// top first into out.pixels at exactly width bytes per row. A character the face lacks maps to
// glyph index 0 and is rendered like any other glyph.
bool RenderGlyph(FT_Face face, bool embolden, char c, RenderedGlyph& out) {
  const FT_UInt index = FT_Get_Char_Index(face, static_cast<unsigned char>(c));
  // Outlines only: an embedded bitmap strike would come back 1-bit.
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  // Emboldening acts on the outline in the slot, so it must come before FT_Render_Glyph for the
  // thicker shape to reach the bitmap.
  if (embolden) FT_GlyphSlot_Embolden(slot);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
  const FT_Bitmap& bitmap = slot->bitmap;
  // An empty bitmap, such as the space's, passes whatever its pixel mode; a bitmap that has pixels
  // must be 8-bit grey.
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows > 0 && bitmap.width > 0) return false;
  // The advance is in 26.6 fixed point; adding 32 before the shift rounds to the nearest pixel,
  // e.g. 1000 (15.625 px) gives 1032 >> 6 = 16.
  out.metrics.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  out.metrics.left = slot->bitmap_left;
  out.metrics.top = slot->bitmap_top;
  out.metrics.width = static_cast<int>(bitmap.width);
  out.metrics.height = static_cast<int>(bitmap.rows);
  out.pixels.resize(static_cast<std::size_t>(bitmap.width) * bitmap.rows);
  // A negative pitch means the buffer starts at the bottom row.
  const std::uint8_t* row = bitmap.buffer;
  if (bitmap.pitch < 0 && bitmap.rows > 0)
    row += static_cast<std::ptrdiff_t>(bitmap.rows - 1) * -bitmap.pitch;
  // Rows are copied one at a time because the pitch may exceed the width through row padding; with
  // a negative pitch the pointer starts at the top row and steps back through memory.
  for (unsigned y = 0; y < bitmap.rows; ++y, row += bitmap.pitch) {
    std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * bitmap.width, row, bitmap.width);
  }
  return true;
}

}  // namespace

// The request asks for the family (left out when the name is empty, so fontconfig's defaults
// choose), weight 700 and an upright slant. FcFontSort ranks every installed font against it, and
// the first scalable candidate that has a file wins.
bool ResolveFontFace(std::string_view name, FontFace& face, std::string& error) {
  // A configuration of our own, read now: nothing of fontconfig outlives the call.
  ConfigPtr config(FcInitLoadConfigAndFonts());
  if (!config) {
    error = FontLabel(name) + ": fontconfig cannot load its configuration";
    return false;
  }
  PatternPtr pattern(FcPatternCreate());
  if (!pattern) {
    error = FontLabel(name) + ": out of memory";
    return false;
  }
  const std::string family(name);
  if (!family.empty()) {
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  }
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_BOLD);
  FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
  // Substitution adds the configuration's aliases and defaults to the request before sorting,
  // which is how a missing family falls back to a related or default face.
  FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());

  FcResult result = FcResultNoMatch;
  // Passing FcFalse for trim keeps every font in the sorted list, so the loop can go past
  // candidates that are not scalable.
  FontSetPtr candidates(FcFontSort(config.get(), pattern.get(), FcFalse, nullptr, &result));
  if (candidates) {
    for (int i = 0; i < candidates->nfont; ++i) {
      // FcFontRenderPrepare merges the request into the candidate, so rendering properties that
      // the configuration adds, such as FC_EMBOLDEN, can be read from the result.
      PatternPtr font(FcFontRenderPrepare(config.get(), pattern.get(), candidates->fonts[i]));
      if (!font || !PatternBool(font.get(), FC_SCALABLE)) continue;
      std::string file = PatternString(font.get(), FC_FILE);
      if (file.empty()) continue;
      face.file = std::move(file);
      face.index = PatternInt(font.get(), FC_INDEX, 0);
      face.family = PatternString(font.get(), FC_FAMILY);
      face.style = PatternString(font.get(), FC_STYLE);
      // Converts fontconfig's weight scale to the OpenType one, treating an absent weight as
      // regular.
      face.weight = FcWeightToOpenType(PatternInt(font.get(), FC_WEIGHT, FC_WEIGHT_REGULAR));
      // Both FC_MONO and FC_CHARCELL reach FC_MONO, so both count as monospace; FC_DUAL and
      // FC_PROPORTIONAL do not.
      face.monospace = PatternInt(font.get(), FC_SPACING, FC_PROPORTIONAL) >= FC_MONO;
      face.emboldened = PatternBool(font.get(), FC_EMBOLDEN);
      return true;
    }
  }
  // This is also the error when FcFontSort returns no list at all.
  error = FontLabel(name) + ": no scalable font is installed";
  return false;
}

bool BuildFontAtlas(std::string_view name, std::int32_t fontHeight, FontAtlas& atlas,
                    std::string& error) {
  FontFace face;
  if (!ResolveFontFace(name, face, error)) return false;
  const std::string label = FontLabel(name) + " (" + face.file + ")";

  FT_Library rawLibrary = nullptr;
  if (FT_Init_FreeType(&rawLibrary) != 0) {
    error = label + ": FreeType cannot start";
    return false;
  }
  LibraryPtr library(rawLibrary);
  FT_Face rawFace = nullptr;
  const FT_Error openError = FT_New_Face(library.get(), face.file.c_str(), face.index, &rawFace);
  if (openError != 0) {
    error = label + ": FreeType cannot open it (error " + std::to_string(openError) + ")";
    return false;
  }
  FacePtr ftFace(rawFace);

  int cellAscent = 0, cellDescent = 0;
  CellMetrics(ftFace.get(), cellAscent, cellDescent);
  const FontScale scale =
      ChooseFontScale(fontHeight, ftFace->units_per_EM, cellAscent, cellDescent);
  // At 72 dpi one point is one pixel, so a 26.6 char size of emPixels * 64 gives exactly emPixels
  // per em; e.g. 17.0625 px becomes 1092.
  const auto em26 = static_cast<FT_F26Dot6>(std::lround(scale.emPixels * 64.0));
  if (FT_Set_Char_Size(ftFace.get(), em26, em26, 72, 72) != 0) {
    error = label + ": FreeType cannot scale it to " + std::to_string(scale.lineHeight) + " px";
    return false;
  }

  // Every glyph is rendered before any packing, so a single failure aborts with the atlas
  // untouched.
  std::vector<RenderedGlyph> rendered(kGlyphCount);
  for (int i = 0; i < kGlyphCount; ++i) {
    const char c = static_cast<char>(kFirstGlyph + i);
    if (!RenderGlyph(ftFace.get(), face.emboldened, c, rendered[i])) {
      error = label + ": FreeType cannot render '" + std::string(1, c) + "'";
      return false;
    }
  }

  if (!PackAtlas(rendered, atlas)) {
    error = label + ": the glyphs at " + std::to_string(scale.lineHeight) + " px do not fit a " +
            std::to_string(kMaxAtlasSize) + " x " + std::to_string(kMaxAtlasSize) + " atlas";
    return false;
  }
  // The face and scale are copied only after packing succeeds.
  atlas.face = std::move(face);
  atlas.scale = scale;
  return true;
}

}  // namespace tetrabloom
