#include "render/overlay.h"

#include <cstddef>
#include <cstdio>
#include <utility>

#include "render/program_cache.h"
#include "render/renderer_inputs.h"

namespace tetrabloom {
namespace {

// Six vertices a glyph, two triangles: llvmpipe draws an instanced call as one small draw an
// instance. One draw costs the panel 4.71 M instructions a frame at 800 x 600 where 294
// instances cost 4.94 M (callgrind, both threads).
const char* const kSpriteVertex = R"(#version 330 core
layout(location = 0) in vec4 corner;  // x, y in frame pixels; u, v in the atlas
layout(location = 1) in vec4 tint;
uniform vec2 pixelScale;
out vec2 psTex;
out vec4 psTint;
void main() {
  psTex = corner.zw;
  psTint = tint;
  gl_Position = vec4(corner.x * pixelScale.x - 1.0, 1.0 - corner.y * pixelScale.y, 0.0, 1.0);
})";

// The glyph texture is white with the coverage as its alpha, tinted by the text's colour.
const char* const kSpritePixel = R"(#version 330 core
uniform sampler2D atlas;
in vec2 psTex;
in vec4 psTint;
out vec4 target;
void main() {
  target = vec4(psTint.rgb, psTint.a * texture(atlas, psTex).r);
})";

constexpr GLuint kAtlasUnit = 0;

GLuint CompileStage(GLenum stage, const char* source) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// The sprite's program, linked from source; 0 when it does not compile or link.
GLuint LinkSprite() {
  const GLuint vs = CompileStage(GL_VERTEX_SHADER, kSpriteVertex);
  const GLuint ps = CompileStage(GL_FRAGMENT_SHADER, kSpritePixel);
  GLuint program = 0;
  if (vs != 0 && ps != 0) {
    program = glCreateProgram();
    KeepProgramBinary(program);
    glAttachShader(program, vs);
    glAttachShader(program, ps);
    glLinkProgram(program);
  }
  if (vs != 0) glDeleteShader(vs);
  if (ps != 0) glDeleteShader(ps);
  GLint linked = GL_FALSE;
  if (program != 0) glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE) return program;
  if (program != 0) glDeleteProgram(program);
  return 0;
}

bool MakeSprite(Overlay& o) {
  o.program = CachedProgram({kSpriteVertex, kSpritePixel}, LinkSprite);
  if (o.program == 0) return false;
  o.pixelScale = glGetUniformLocation(o.program, "pixelScale");

  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glUseProgram(o.program);
  glUniform1i(glGetUniformLocation(o.program, "atlas"), static_cast<GLint>(kAtlasUnit));
  glUseProgram(static_cast<GLuint>(program));

  GLint arrayBuffer = 0, vertexArray = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
  glGenVertexArrays(1, &o.layout);
  glGenBuffers(1, &o.buffer);
  glBindVertexArray(o.layout);
  glBindBuffer(GL_ARRAY_BUFFER, o.buffer);
  constexpr GLsizei kStride = sizeof(SpriteVertex);
  const std::size_t offsets[2] = {offsetof(SpriteVertex, x), offsetof(SpriteVertex, color)};
  for (GLuint i = 0; i < 2; ++i) {
    glEnableVertexAttribArray(i);
    glVertexAttribPointer(i, 4, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<const void*>(offsets[i]));
  }
  glBindVertexArray(static_cast<GLuint>(vertexArray));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(arrayBuffer));
  return true;
}

// The coverage as a one-channel texture, sampled texel for texel (glyphs sit on whole pixels).
void UploadAtlas(Overlay& o) {
  GLint active = 0, texture = 0, alignment = 4;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glActiveTexture(GL_TEXTURE0 + kAtlasUnit);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glGenTextures(1, &o.atlasTexture);
  glBindTexture(GL_TEXTURE_2D, o.atlasTexture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, o.atlas.width, o.atlas.height, 0, GL_RED, GL_UNSIGNED_BYTE,
               o.atlas.coverage.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  glActiveTexture(static_cast<GLenum>(active));
  o.atlas.coverage.clear();
  o.atlas.coverage.shrink_to_fit();
}

void AppendText(Overlay& o, const std::string& text, float x, float y, const float color[4],
                float k) {
  o.quads.clear();
  LayoutText(o.atlas, text, x, y, o.quads);
  for (const GlyphQuad& q : o.quads) {
    o.glyphs.push_back(
        SpriteGlyph{.x0 = q.x0,
                    .y0 = q.y0,
                    .x1 = q.x1,
                    .y1 = q.y1,
                    .u0 = q.u0,
                    .v0 = q.v0,
                    .u1 = q.u1,
                    .v1 = q.v1,
                    .color = {color[0] * k, color[1] * k, color[2] * k, color[3] * k}});
  }
}

// What the batch changes, as it was before, so that the scene's later drawing finds it again.
struct SavedState {
  GLboolean blend, depthTest, depthMask, cullFace;
  GLint blendSrcRgb, blendDstRgb, blendSrcAlpha, blendDstAlpha, blendEquationRgb,
      blendEquationAlpha;
  GLint program, vertexArray, arrayBuffer, activeTexture, texture, sampler;
  GLint viewport[4];
};

SavedState SaveState() {
  SavedState s{};
  s.blend = glIsEnabled(GL_BLEND);
  s.depthTest = glIsEnabled(GL_DEPTH_TEST);
  s.cullFace = glIsEnabled(GL_CULL_FACE);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
  glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSrcRgb);
  glGetIntegerv(GL_BLEND_DST_RGB, &s.blendDstRgb);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendSrcAlpha);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendDstAlpha);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.blendEquationRgb);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.blendEquationAlpha);
  glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
  glActiveTexture(GL_TEXTURE0 + kAtlasUnit);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
  glGetIntegerv(GL_SAMPLER_BINDING, &s.sampler);
  glGetIntegerv(GL_VIEWPORT, s.viewport);
  return s;
}

void SetEnabled(GLenum capability, GLboolean enabled) {
  if (enabled) {
    glEnable(capability);
  } else {
    glDisable(capability);
  }
}

void RestoreState(const SavedState& s) {
  SetEnabled(GL_BLEND, s.blend);
  SetEnabled(GL_DEPTH_TEST, s.depthTest);
  SetEnabled(GL_CULL_FACE, s.cullFace);
  glDepthMask(s.depthMask);
  glBlendFuncSeparate(static_cast<GLenum>(s.blendSrcRgb), static_cast<GLenum>(s.blendDstRgb),
                      static_cast<GLenum>(s.blendSrcAlpha), static_cast<GLenum>(s.blendDstAlpha));
  glBlendEquationSeparate(static_cast<GLenum>(s.blendEquationRgb),
                          static_cast<GLenum>(s.blendEquationAlpha));
  glUseProgram(static_cast<GLuint>(s.program));
  glBindVertexArray(static_cast<GLuint>(s.vertexArray));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(s.arrayBuffer));
  glBindSampler(kAtlasUnit, static_cast<GLuint>(s.sampler));
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.texture));
  glActiveTexture(static_cast<GLenum>(s.activeTexture));
}

// Each glyph as the two triangles a four-corner strip makes, corners in the order the driver
// takes them from a strip, (0, 1, 2) and (2, 1, 3): the same set-up, so the same pixels.
void MakeGlyphVertices(const std::vector<SpriteGlyph>& glyphs, std::vector<SpriteVertex>& out) {
  out.clear();
  for (const SpriteGlyph& g : glyphs) {
    const auto corner = [&](bool right, bool bottom) {
      return SpriteVertex{.x = right ? g.x1 : g.x0,
                          .y = bottom ? g.y1 : g.y0,
                          .u = right ? g.u1 : g.u0,
                          .v = bottom ? g.v1 : g.v0,
                          .color = {g.color[0], g.color[1], g.color[2], g.color[3]}};
    };
    const SpriteVertex c0 = corner(false, false), c1 = corner(true, false),
                       c2 = corner(false, true), c3 = corner(true, true);
    out.insert(out.end(), {c0, c1, c2, c2, c1, c3});
  }
}

// The queued glyphs in one draw over the w x h back buffer (the viewport), blended with
// straight alpha: the text's colour at alpha a * coverage over the scene. Depth plays no part,
// so the text lies over everything.
void DrawGlyphs(Overlay& o, const SavedState& s) {
  if (o.glyphs.empty()) return;
  MakeGlyphVertices(o.glyphs, o.vertices);
  const std::size_t bytes = o.vertices.size() * sizeof(SpriteVertex);
  glBindBuffer(GL_ARRAY_BUFFER, o.buffer);
  if (bytes > o.bufferBytes) o.bufferBytes = bytes * 2;
  // Orphans last frame's contents so the upload need not wait for its draw.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(o.bufferBytes), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), o.vertices.data());

  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glUseProgram(o.program);
  glUniform2f(o.pixelScale, 2.0f / static_cast<float>(s.viewport[2]),
              2.0f / static_cast<float>(s.viewport[3]));
  glBindVertexArray(o.layout);
  glBindSampler(kAtlasUnit, 0);
  glBindTexture(GL_TEXTURE_2D, o.atlasTexture);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(o.vertices.size()));
}

OverlayFont RasteriseFont(const RendererSettings& settings, std::int32_t fontSize) {
  OverlayFont font;
  font.size = fontSize;
  font.made = BuildFontAtlas(settings.fontName, fontSize, font.atlas, font.error);
  return font;
}

// The atlas at fontSize (ready's where it has that height) into a texture of its own; the old
// one stays when the face fails.
bool BuildFont(Overlay& o, const RendererSettings& settings, std::int32_t fontSize,
               OverlayFont* ready = nullptr) {
  OverlayFont font = ready != nullptr && ready->size == fontSize
                         ? std::move(*ready)
                         : RasteriseFont(settings, fontSize);
  if (!font.made) {
    // The saver runs on without its overlay.
    std::fprintf(stderr, "Tetrabloom: %s; the information overlay is left out\n",
                 font.error.c_str());
    return false;
  }
  if (o.atlasTexture != 0) glDeleteTextures(1, &o.atlasTexture);
  o.atlasTexture = 0;
  o.atlas = std::move(font.atlas);
  o.fontSize = fontSize;
  UploadAtlas(o);
  return true;
}

// Rasterised at the scaled size: crisp, where stretching the atlas would blur or block it.
std::int32_t OverlayFontSize(const RendererSettings& settings, int frameWidth, int frameHeight,
                             float panelScale) {
  const OverlayPlacement placement =
      PlaceOverlay(settings.screenWidth, settings.screenHeight, frameWidth, frameHeight,
                   settings.overlayFitsFrame, panelScale);
  return ScaledFontSize(settings.fontSize, placement.scale);
}

}  // namespace

OverlayFont RasteriseOverlayFont(const RendererSettings& settings, int frameWidth, int frameHeight,
                                 float panelScale) {
  return RasteriseFont(settings, OverlayFontSize(settings, frameWidth, frameHeight, panelScale));
}

Result CreateOverlay(Overlay& overlay, const RendererSettings& settings, int frameWidth,
                     int frameHeight, float panelScale, OverlayFont* ready) {
  ReleaseOverlay(overlay);
  if (!BuildFont(overlay, settings, OverlayFontSize(settings, frameWidth, frameHeight, panelScale),
                 ready)) {
    overlay.atlas = FontAtlas{};
    return kOk;
  }
  overlay.fontMade = true;
  if (!MakeSprite(overlay)) {
    std::fprintf(stderr, "Tetrabloom: cannot make the overlay's sprite program\n");
    ReleaseOverlay(overlay);
    return kOk;
  }
  overlay.spriteMade = true;
  return kOk;
}

void DrawOverlay(Overlay& o, const RendererSettings& settings, const FrameInputs& inputs,
                 float panelScale) {
  if (!o.fontMade || !o.spriteMade || inputs.scene == nullptr) return;
  const FractalScene& scene = *inputs.scene;
  const SavedState saved = SaveState();
  if (!o.colorKept) {
    for (int i = 0; i < 4; ++i) o.color[i] = settings.fontColor[i];
    o.colorKept = true;
  }
  o.glyphs.clear();
  const std::string status = FormatStatusText(inputs);
  // The viewport is the whole back buffer: the frame's size.
  const OverlayPlacement at =
      PlaceOverlay(settings.screenWidth, settings.screenHeight, saved.viewport[2],
                   saved.viewport[3], settings.overlayFitsFrame, panelScale);
  // A new frame size or screen (rare): the font again at the new height, the table kept.
  if (const std::int32_t size = ScaledFontSize(settings.fontSize, at.scale); size != o.fontSize) {
    BuildFont(o, settings, size);
    // The old font stays when the new one fails; asking again each frame would repeat its line.
    o.fontSize = size;
  }
  AppendText(o, status, at.statusX, at.statusY, o.color, OverlayPulse(inputs.sceneSeconds / 3.3f));

  RecordPerformance(o.maxPerformance, inputs.measuredFps, scene.polygonCount);
  const std::string performance = FormatPerformanceText(o.maxPerformance);
  AppendText(o, performance, at.tableX, at.tableY, o.color,
             OverlayPulse(inputs.sceneSeconds * 0.25f));

  DrawGlyphs(o, saved);
  RestoreState(saved);
  // Later frames draw with depth testing on; here it has been on from the first frame (the
  // device states), so nothing is left to switch.
}

void ReleaseOverlay(Overlay& overlay) {
  if (overlay.atlasTexture != 0) glDeleteTextures(1, &overlay.atlasTexture);
  if (overlay.program != 0) glDeleteProgram(overlay.program);
  if (overlay.layout != 0) glDeleteVertexArrays(1, &overlay.layout);
  if (overlay.buffer != 0) glDeleteBuffers(1, &overlay.buffer);
  overlay = Overlay{};
}

}  // namespace tetrabloom
