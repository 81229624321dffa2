// The information overlay drawn over the scene when InfoEnable is set: the font (a FreeType atlas
// in a GL texture), the sprite batch that draws its glyphs, and the max-performance table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"
#include "render/font_atlas.h"
#include "render/gl_api.h"
#include "render/overlay_text.h"
#include "render/text_layout.h"

namespace tetrabloom {

struct RendererSettings;
struct FrameInputs;

// One glyph of the batch: its pixel and atlas rectangles and its colour.
struct SpriteGlyph {
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
  float color[4];
};

// One corner of a glyph's two triangles.
struct SpriteVertex {
  float x, y;  // frame pixels
  float u, v;  // atlas
  float color[4];
};

struct Overlay {
  bool fontMade = false;      // the font face and its atlas texture
  bool spriteMade = false;    // the sprite batch that draws the text
  FontAtlas atlas;            // glyph metrics (the coverage lives in the texture)
  std::int32_t fontSize = 0;  // the height the atlas was rasterised at
  GLuint atlasTexture = 0;
  GLuint program = 0;
  GLuint layout = 0;  // vertex array: six vertices per glyph
  GLuint buffer = 0;
  std::size_t bufferBytes = 0;
  GLint pixelScale = -1;  // uniform: 2 / w, 2 / h of the back buffer

  bool colorKept = false;  // the font colour is taken from the settings at the first draw
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  MaxPerformanceTable maxPerformance;

  std::vector<GlyphQuad> quads;  // scratch of a frame
  std::vector<SpriteGlyph> glyphs;
  std::vector<SpriteVertex> vertices;
};

// The overlay's font rasterised without GL, ahead of CreateOverlay: the renderer makes it while
// the driver loads.
struct OverlayFont {
  std::int32_t size = 0;  // the height asked for; 0: none made
  bool made = false;      // false: the face failed, with the cause in error
  FontAtlas atlas;
  std::string error;
};

// The font CreateOverlay would rasterise for a frame of frameWidth x frameHeight and a panel of
// panelScale.
OverlayFont RasteriseOverlayFont(const RendererSettings& settings, int frameWidth, int frameHeight,
                                 float panelScale);

// Font (FontName, FontSize times the placement's scale, bold), then the sprite batch, for a
// frame of frameWidth x frameHeight and a panel of panelScale (PlaceOverlay). ready, where it is
// of the height needed, is taken instead of rasterising the font again. Without a usable face the
// overlay is left out, with one line on stderr; the result is still kOk.
Result CreateOverlay(Overlay& overlay, const RendererSettings& settings, int frameWidth,
                     int frameHeight, float panelScale, OverlayFont* ready = nullptr);
// Draws both text blocks into the bound frame (the viewport's size) for a panel of panelScale;
// a scale that asks for another font height rasterises the font again first. Restores the GL
// state it changes.
void DrawOverlay(Overlay& overlay, const RendererSettings& settings, const FrameInputs& inputs,
                 float panelScale);
void ReleaseOverlay(Overlay& overlay);

}  // namespace tetrabloom
