// The renderer's state, shared by its own files and read by its tests.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "math/matrix.h"
#include "platform/gl_context.h"
#include "render/effect.h"
#include "render/meshes_textures.h"
#include "render/overlay.h"
#include "render/particle_math.h"
#include "render/renderer.h"

namespace tetrabloom {

// Centroids of one generation as a buffer texture, made the first time a particle of that
// generation is drawn on the fast path (the table never changes).
struct CentroidBuffer {
  GLuint buffer = 0;
  GLuint texture = 0;
  float extent = 0.0f;  // GenerationExtent, for the particles' bounding spheres
};

struct Renderer {
  RendererSettings settings;
  PlatformWindow* window = nullptr;
  GlContext* context = nullptr;
  int width = 0;  // the framebuffer's size, fixed at start: the target's, bounded
  int height = 0;
  int startWidth = 0;  // the target's size at the start, unbounded: a full-screen saver's frame
  int startHeight = 0;
  float dpiScale = 1.0f;  // the screen's, for the panel (DpiScale)

  GLuint framebuffer = 0;
  GLuint colorBuffer = 0;
  GLuint depthBuffer = 0;

  // Full screen with covers: the frame fitted once to a size that several surfaces share, then
  // shown from each one's window image (or copied) instead of scaled again for each.
  GLuint fittedFramebuffer = 0;
  GLuint fittedColor = 0;
  int fittedWidth = 0, fittedHeight = 0;  // the fitted buffer's size
  bool fittedDrawn = false;               // holds this frame, fitted
  int sharedWidth = 0, sharedHeight = 0;  // a size last frame showed on more than one surface

  Effect effect;
  int techniqueRender = -1;
  int techniqueBasic = -1;
  int techniqueInstanced = -1;
  int world = -1, view = -1, projection = -1, meshColor = -1, diffuse = -1;
  int effectCoe = -1, time = -1;
  int particles = -1, centroids = -1, particleBase = -1, perParticle = -1, first = -1, stride = -1;
  int cornerPos = -1, cornerNor = -1, cornerTex = -1;

  MeshBuffers mesh;
  MeshBuffers grid;
  // A vertex array with no attributes: the fast path's vertices come from gl_VertexID alone.
  GLuint noAttributes = 0;
  TextureList textures;
  // Bound where an entry holds no texture: samples as (0, 0, 0, 0), like an empty slot.
  GLuint noTexture = 0;

  Matrix4 projectionMatrix{};
  Matrix4 worldMatrix{};
  Overlay overlay;

  bool packInvert = false;                      // GL_MESA_pack_invert: rows read back top first
  std::vector<CentroidBuffer> centroidBuffers;  // per generation
  GLuint particleBuffer = 0;
  GLuint particleTexture = 0;
  std::size_t particleBufferBytes = 0;
  GLint maxBufferTexels = 0;
  std::vector<float> particleData;   // scratch of the fast path
  std::vector<std::uint32_t> order;  // scratch: particles grouped for the fast path

  // The window surface is bound with the context on the drawing thread; otherwise the context is
  // current without one until a frame must be swapped to the window.
  bool surfaceBound = false;

  bool backgroundKept = false;
  float background[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool frameDrawn = false;
};

// The process-wide renderer.
Renderer& AppRenderer();

// Gives colour texture a width x height 8-bit image stored B, G, R, A: the layout of a 24-bit
// X11 window, so that it reaches a window image row by row, with no conversion.
void SizeColorBuffer(GLuint texture, int width, int height);

// Frees the fitted buffer; FitOnce makes it again when a size is shared.
void ReleaseFittedBuffer(Renderer& r);

// The frame's size for a width x height target (each 1 or more): both sides scaled down
// together until neither exceeds limit, the aspect kept up to rounding, no side below 1.
void BoundFrameSize(int width, int height, int limit, int& boundedWidth, int& boundedHeight);

// The frame loop's side of ResizeFrame and SetPanelDpi, at the start of a frame: takes a new
// panel scale, and remakes the frame's buffers and the projection once a new size has settled.
void ApplyFrameSize(Renderer& r);

// The panel's scale in frame pixels: the screen's DPI scale times the frame's pixels per window
// pixel as the frame is fitted into the window surface now (offscreen: 1).
float PanelScale(const Renderer& r);

// Replaces the embedded effect source for the next InitRenderer (empty: the embedded one).
void SetEffectSourceForTesting(std::string_view source);

// Shows the drawn frame on each of the window's surfaces (GetGlSurfaceCount), fitted to each;
// offscreen only finishes the drawing. kFail when a surface could not be presented to.
Result ShowFrame(Renderer& r);

// Binds the window surface with the context on the calling thread, for a frame swapped to the
// window.
bool BindWindowSurface(Renderer& r);

// Copies the frame into framebuffer target (0: the window) of that size, fitted, black around it.
void PresentFrame(const Renderer& r, GLuint target, int windowWidth, int windowHeight);

// Shows a frame of the window's own size from the window's shared image, read straight out of
// the frame's colour buffer, with the outcome in result. Nothing and false where that is not
// possible: the caller presents through the window surface.
bool ShowFrameInWindowImage(const Renderer& r, int windowWidth, int windowHeight, Result& result);

// Draws the particles one tetrahedron per call; stops between particles once stopRequested()
// (null: never).
void DrawParticlesReference(Renderer& r, const FractalScene& scene,
                            bool (*stopRequested)() = nullptr);
// Draws them in few calls of 12 vertices per tetrahedron; false when it cannot (buffer limits),
// drawing nothing.
// Stops between calls once stopRequested() (null: never), returning true.
bool DrawParticlesFast(Renderer& r, const FractalScene& scene, bool (*stopRequested)() = nullptr);

}  // namespace tetrabloom
