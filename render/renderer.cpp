#include "render/renderer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <string>

#include "platform/clock.h"
#include "platform/heap_reuse.h"
#include "platform/screen_dpi.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "render/frame_fit.h"
#include "render/renderer_internal.h"
#include "resources/resources.h"

namespace tetrabloom {
namespace {

Renderer gRenderer;
std::string gEffectSourceOverride;

// The size ResizeFrame asked for last, and when; the frame loop takes it once it has settled.
struct SizeRequest {
  std::mutex mutex;
  bool pending = false;
  int width = 0, height = 0;
  std::uint32_t atMs = 0;
};
SizeRequest gSizeRequest;

void ForgetSizeRequest() {
  std::lock_guard lock(gSizeRequest.mutex);
  gSizeRequest.pending = false;
}

// The panel scale SetPanelDpi asked for last; 0 when the frame loop has taken it.
std::atomic<float> gPanelScaleRequest{0.0f};

constexpr const char* kEffectSourceName = "Tetrabloom.fx";
constexpr const char* kEffectErrorText = ".fxファイルを開けなかった模様";
constexpr const char* kEffectErrorCaption = "何かしらエラー";

int ClampSize(int size) {
  return size < 1 ? 1 : (size > kMaxWindowSize ? kMaxWindowSize : size);
}

Result Fail(const char* what) {
  // A display that went away has said so once; the step's failure follows from it.
  if (!WindowSystemLost()) std::fprintf(stderr, "Tetrabloom: %s\n", what);
  return kFail;
}

// The largest side the frame's buffers get whatever the size asked for: 8192 x 8192 already
// holds 512 MB of colour and depth, where 16384 x 16384 took 2.2 GB and 10 s to stop on llvmpipe.
constexpr int kMaxFrameSide = 8192;

// What this GL can hold as a render target, at most kMaxFrameSide.
int FrameSideLimit() {
  GLint texture = 0, renderbuffer = 0, viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  int limit = kMaxFrameSide;
  for (const GLint bound : {texture, renderbuffer, viewport[0], viewport[1]}) {
    if (bound > 0 && bound < limit) limit = bound;
  }
  return limit;
}

bool HasGlExtension(std::string_view name) {
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const auto* extension =
        reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (extension != nullptr && name == extension) return true;
  }
  return false;
}

// The w x h target every frame is drawn into: 8-bit colour (SizeColorBuffer), 32-bit float
// depth. The colour and depth storage at the frame's size, made or remade.
void SizeFrameBuffers(const Renderer& r) {
  SizeColorBuffer(r.colorBuffer, r.width, r.height);
  glBindRenderbuffer(GL_RENDERBUFFER, r.depthBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, r.width, r.height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

// The projection for a target of width x height: its aspect, whatever bounds the frame.
void SetProjection(Renderer& r, int width, int height) {
  r.projectionMatrix =
      PerspectiveFovLH(std::numbers::pi_v<float> / 4.0f,
                       static_cast<float>(width) / static_cast<float>(height), 0.1f, 100.0f);
  SetEffectFloats(r.effect, r.projection, &r.projectionMatrix.m[0][0], 16);
}

Result CreateFramebuffer(Renderer& r) {
  glGenTextures(1, &r.colorBuffer);
  glGenRenderbuffers(1, &r.depthBuffer);
  SizeFrameBuffers(r);
  glGenFramebuffers(1, &r.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, r.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r.colorBuffer, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, r.depthBuffer);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    return Fail("cannot make the frame's colour and depth buffers");
  }
  return kOk;
}

// The device states every frame starts from; nothing in a frame changes them.
void SetDeviceStates(const Renderer& r) {
  glViewport(0, 0, r.width, r.height);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // Clockwise on screen is the front, as the image shows it (GL's window y points up, so the
  // winding seen on screen is the same).
  glFrontFace(GL_CW);
  if (GLAD_GL_ARB_clip_control) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
}

Result CreateEffectAndLookups(Renderer& r) {
  const std::string_view source =
      gEffectSourceOverride.empty() ? EffectSource() : std::string_view(gEffectSourceOverride);
  std::string log;
  if (!CreateEffect(source, kEffectSourceName, !GLAD_GL_ARB_clip_control, r.effect, log)) {
    std::fprintf(stderr, "%s\n", log.c_str());
    // The message box writes its text to stderr as well: once is enough.
    if (r.settings.showMessage != nullptr) {
      r.settings.showMessage(kEffectErrorText, kEffectErrorCaption);
    } else {
      std::fprintf(stderr, "%s: %s\n", kEffectErrorCaption, kEffectErrorText);
    }
    return kFail;
  }
  Effect& e = r.effect;
  r.techniqueRender = FindTechnique(e, "Render");
  r.techniqueBasic = FindTechnique(e, "Basic");
  r.techniqueInstanced = FindTechnique(e, "RenderInstanced");
  r.world = FindVariable(e, "World");
  r.view = FindVariable(e, "View");
  r.projection = FindVariable(e, "Projection");
  r.meshColor = FindVariable(e, "vMeshColor");
  r.diffuse = FindVariable(e, "txDiffuse");
  r.effectCoe = FindVariable(e, "fEffectCoe");
  r.time = FindVariable(e, "fTime");
  r.particles = FindVariable(e, "txParticles");
  r.centroids = FindVariable(e, "txCentroids");
  r.particleBase = FindVariable(e, "iParticleBase");
  r.perParticle = FindVariable(e, "iPerParticle");
  r.first = FindVariable(e, "iFirst");
  r.stride = FindVariable(e, "iStride");
  r.cornerPos = FindVariable(e, "vCornerPos");
  r.cornerNor = FindVariable(e, "vCornerNor");
  r.cornerTex = FindVariable(e, "vCornerTex");
  return kOk;
}

// The mesh's vertices for the fast path, which reads them by corner number.
void SetCorners(Renderer& r, const UnitTetrahedron& unit) {
  const std::vector<MeshVertex> vertices = MakeTetrahedronVertices(unit);
  float positions[4 * kMeshVertices], normals[3 * kMeshVertices], texcoords[2 * kMeshVertices];
  for (int k = 0; k < kMeshVertices; ++k) {
    std::copy_n(vertices[k].position, 3, positions + 4 * k);
    positions[4 * k + 3] = 1.0f;
    std::copy_n(vertices[k].normal, 3, normals + 3 * k);
    std::copy_n(vertices[k].texcoord, 2, texcoords + 2 * k);
  }
  SetEffectFloats(r.effect, r.cornerPos, positions, 4 * kMeshVertices);
  SetEffectFloats(r.effect, r.cornerNor, normals, 3 * kMeshVertices);
  SetEffectFloats(r.effect, r.cornerTex, texcoords, 2 * kMeshVertices);
}

void ReleaseGl(Renderer& r) {
  ReleaseOverlay(r.overlay);
  ReleaseMesh(r.mesh);
  ReleaseMesh(r.grid);
  if (r.noAttributes != 0) glDeleteVertexArrays(1, &r.noAttributes);
  ReleaseEffect(r.effect);
  if (r.framebuffer != 0) glDeleteFramebuffers(1, &r.framebuffer);
  if (r.colorBuffer != 0) glDeleteTextures(1, &r.colorBuffer);
  ReleaseFittedBuffer(r);
  if (r.depthBuffer != 0) glDeleteRenderbuffers(1, &r.depthBuffer);
  ReleaseTextures(r.textures);
  if (r.noTexture != 0) glDeleteTextures(1, &r.noTexture);
  for (CentroidBuffer& c : r.centroidBuffers) {
    if (c.texture != 0) glDeleteTextures(1, &c.texture);
    if (c.buffer != 0) glDeleteBuffers(1, &c.buffer);
  }
  if (r.particleTexture != 0) glDeleteTextures(1, &r.particleTexture);
  if (r.particleBuffer != 0) glDeleteBuffers(1, &r.particleBuffer);
}

}  // namespace

void ReleaseFittedBuffer(Renderer& r) {
  if (r.fittedFramebuffer != 0) glDeleteFramebuffers(1, &r.fittedFramebuffer);
  if (r.fittedColor != 0) glDeleteTextures(1, &r.fittedColor);
  r.fittedFramebuffer = 0;
  r.fittedColor = 0;
  r.fittedWidth = r.fittedHeight = 0;
  r.fittedDrawn = false;
}

void SizeColorBuffer(GLuint texture, int width, int height) {
  // Given in BGRA order, which Mesa stores as B8G8R8A8.
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void BoundFrameSize(int width, int height, int limit, int& boundedWidth, int& boundedHeight) {
  boundedWidth = width;
  boundedHeight = height;
  const int larger = std::max(width, height);
  if (larger <= limit) return;
  // The larger side becomes the limit, the other follows it, rounded, at least 1.
  const auto Scale = [&](int side) {
    const std::int64_t scaled = (std::int64_t{side} * limit + larger / 2) / larger;
    return static_cast<int>(std::max<std::int64_t>(scaled, 1));
  };
  boundedWidth = Scale(width);
  boundedHeight = Scale(height);
}

namespace {

// The panel's scale for a frame of frameWidth x frameHeight fitted into a surface of
// surfaceWidth x surfaceHeight.
float PanelScaleIn(float dpiScale, int frameWidth, int frameHeight, int surfaceWidth,
                   int surfaceHeight) {
  const FitRect fit = FitFrame(frameWidth, frameHeight, surfaceWidth, surfaceHeight);
  if (fit.width < 1) return dpiScale;
  return dpiScale * static_cast<float>(frameWidth) / static_cast<float>(fit.width);
}

struct ImageAhead {
  const PlatformWindow* window;
  int width, height;
};

void* PrepareImageAhead(void* argument) {
  const auto* image = static_cast<const ImageAhead*>(argument);
  PrepareWindowImage(image->window, image->width, image->height);
  return nullptr;
}

// The window's context, made while this thread rasterises the overlay's font at the size the
// target's own size gives (the frame and the window surface as they will be but for a GL bound
// below 8192 or a surface not yet at the target's size, where CreateOverlay makes it again).
GlContext* MakeWindowContext(const Renderer& r, int width, int height, OverlayFont& font,
                             std::string& error) {
  GlContextStart* start = StartGlContext(r.window);
  int frameWidth = 0, frameHeight = 0;
  BoundFrameSize(width, height, kMaxFrameSide, frameWidth, frameHeight);
  // The window's image, where frames at the window's own size will go through one: on a thread
  // of its own, as at 3840 x 2160 its pages and the heap's (20 + 27 ms) outlast the driver's
  // loading (30 ms) on this one.
  ImageAhead image{.window = r.window, .width = width, .height = height};
  ThreadHandle imageThread{};
  const bool imageAhead =
      r.settings.tuning.windowImagePresent && frameWidth == width && frameHeight == height;
  const bool imageStarted = imageAhead && StartThread(imageThread, PrepareImageAhead, &image);
  font = RasteriseOverlayFont(r.settings, frameWidth, frameHeight,
                              PanelScaleIn(r.dpiScale, frameWidth, frameHeight, width, height));
  // The frame's colour and depth buffers (4 bytes a pixel each), made right after: their pages
  // are faulted in here instead of on the way to the first frame (7.6 ms at 1920 x 1080).
  PrefaultHeap(static_cast<std::size_t>(frameWidth) * frameHeight * 4, 2);
  if (imageStarted) {
    JoinThread(imageThread);
  } else if (imageAhead) {
    PrepareImageAhead(&image);
  }
  return FinishGlContext(start, error);
}

}  // namespace

float PanelScale(const Renderer& r) {
  int width = 0, height = 0;
  if (r.context == nullptr || !GetGlSurfaceSize(r.context, width, height)) return r.dpiScale;
  return PanelScaleIn(r.dpiScale, r.width, r.height, width, height);
}

Renderer& AppRenderer() {
  return gRenderer;
}

void SetEffectSourceForTesting(std::string_view source) {
  gEffectSourceOverride = std::string(source);
}

Result InitRenderer(const RendererSettings& settings, const RenderTarget& target,
                    const FractalScene& scene) {
  Renderer& r = gRenderer;
  r.settings = settings;
  r.window = target.window;
  ForgetSizeRequest();
  gPanelScaleRequest.store(0.0f);

  // 1. The size: the target's; a window's later sizes reach the frame through ResizeFrame.
  const int width = ClampSize(target.width), height = ClampSize(target.height);
  r.startWidth = width;
  r.startHeight = height;
  r.dpiScale = DpiScale(target.dpi > 0.0 ? target.dpi : kDefaultDpi);

  // 2. The device: a GL 3.3 core context, current on this thread.
  std::string error;
  OverlayFont font;
  r.context = r.window != nullptr ? MakeWindowContext(r, width, height, font, error)
                                  : CreateGlContext(nullptr, error);
  if (r.context == nullptr) {
    return Fail(("cannot create an OpenGL 3.3 core context: " + error).c_str());
  }
  // Without the window surface: the driver sizes no buffer of the window's until a frame is
  // swapped to it, and none at all while frames are shown from the window's image.
  if (!MakeGlContextCurrentWithoutSurface(r.context)) {
    return Fail("cannot make the GL context current");
  }
  r.surfaceBound = r.window == nullptr;
  if (gladLoadGL(reinterpret_cast<GLADloadfunc>(GetGlProcAddress)) == 0) {
    return Fail("cannot load the OpenGL 3.3 functions");
  }
  r.packInvert = HasGlExtension("GL_MESA_pack_invert");
  // Frames that will not reach the window through its image let go of the one made ahead.
  if (r.window != nullptr && !r.packInvert) PrepareWindowImage(r.window, 0, 0);

  // 3. Frame buffer and the device states.
  BoundFrameSize(width, height, FrameSideLimit(), r.width, r.height);
  if (const Result result = CreateFramebuffer(r); Failed(result)) return result;
  SetDeviceStates(r);

  // 4. Effect, techniques and variables.
  if (const Result result = CreateEffectAndLookups(r); Failed(result)) return result;

  // 5. Meshes with their layouts, the world matrix, the textures.
  if (const Result result = CreateTetrahedronMesh(scene.unitTetrahedron, r.mesh); Failed(result)) {
    return result;
  }
  if (const Result result = CreateFloorGrid(r.grid); Failed(result)) return result;
  SetCorners(r, scene.unitTetrahedron);
  glGenVertexArrays(1, &r.noAttributes);
  r.worldMatrix = Identity();
  const std::uint8_t zero[4] = {0, 0, 0, 0};
  glGenTextures(1, &r.noTexture);
  glBindTexture(GL_TEXTURE_2D, r.noTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  LoadTextures(settings.textureDir, settings.textureNum, settings.textureDuplication, r.textures,
               TextureLoadLimits{.memoryBytes = kTextureMemoryBudget,
                                 .stop = settings.stopLoading,
                                 .leaveOut = settings.textureLeaveOut,
                                 .reportMissingDirectory = !settings.textureDirIsDefault});

  // 6. Projection: the target's aspect, which a bounded frame keeps up to rounding; remade with
  // the frame.
  SetProjection(r, width, height);

  // 7. Font and sprite of the overlay.
  if (const Result result =
          CreateOverlay(r.overlay, settings, r.width, r.height, PanelScale(r), &font);
      Failed(result))
    return result;

  glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &r.maxBufferTexels);
  r.centroidBuffers.assign(scene.generationTable.size(), CentroidBuffer{});
  r.backgroundKept = false;
  r.frameDrawn = false;
  return kOk;
}

void ReleaseRenderer() {
  Renderer& r = gRenderer;
  ForgetSizeRequest();
  if (r.window != nullptr && IsWindowFullscreen(r.window)) {
    SetWindowOpacity(r.window, 0);
    ToggleFullscreen();
  }
  if (r.context != nullptr) {
    // Not with the window surface: the window may have just left full screen for a configured
    // size as large as 16384 x 16384, whose buffers the driver would make and clear first.
    if (MakeGlContextCurrentWithoutSurface(r.context)) ReleaseGl(r);
    DestroyGlContext(r.context);
  }
  r = Renderer{};
}

Result ToggleFullscreen() {
  Renderer& r = gRenderer;
  if (r.window == nullptr) return kFail;
  if (!SetWindowFullscreen(r.window, !IsWindowFullscreen(r.window))) return kFail;
  // Back to the configured frame; a window of its own size tells it with its next kWmSize.
  if (IsWindowFullscreen(r.window)) ResizeFrame(r.startWidth, r.startHeight);
  return kOk;
}

void ResizeFrame(int width, int height) {
  const Renderer& r = gRenderer;
  if (r.window != nullptr && IsWindowFullscreen(r.window)) {
    width = r.startWidth;
    height = r.startHeight;
  }
  std::lock_guard lock(gSizeRequest.mutex);
  gSizeRequest.pending = true;
  gSizeRequest.width = width;
  gSizeRequest.height = height;
  gSizeRequest.atMs = TickCount();
}

void SetPanelDpi(double dpi) {
  if (dpi > 0.0) gPanelScaleRequest.store(DpiScale(dpi));
}

void ApplyFrameSize(Renderer& r) {
  if (const float scale = gPanelScaleRequest.exchange(0.0f); scale > 0.0f) r.dpiScale = scale;
  int width = 0, height = 0;
  {
    std::lock_guard lock(gSizeRequest.mutex);
    if (!gSizeRequest.pending ||
        TickCount() - gSizeRequest.atMs < r.settings.tuning.resizeSettleMs) {
      return;
    }
    gSizeRequest.pending = false;
    width = ClampSize(gSizeRequest.width);
    height = ClampSize(gSizeRequest.height);
  }
  int frameWidth = 0, frameHeight = 0;
  BoundFrameSize(width, height, FrameSideLimit(), frameWidth, frameHeight);
  if (frameWidth == r.width && frameHeight == r.height) return;
  r.width = frameWidth;
  r.height = frameHeight;
  SizeFrameBuffers(r);
  glViewport(0, 0, r.width, r.height);
  SetProjection(r, width, height);
}

bool BindRendererToThisThread(bool bind) {
  Renderer& r = gRenderer;
  if (!bind) return MakeGlContextCurrent(r.context, false);
  if (r.window == nullptr || !r.settings.tuning.windowImagePresent) return BindWindowSurface(r);
  r.surfaceBound = false;
  return MakeGlContextCurrentWithoutSurface(r.context);
}

bool BindWindowSurface(Renderer& r) {
  if (!MakeGlContextCurrent(r.context, true)) return false;
  // A context's first binding to a drawable sets the viewport to the drawable's size.
  glViewport(0, 0, r.width, r.height);
  r.surfaceBound = true;
  return true;
}

void SetEffectFloat(std::string_view name, float value) {
  Renderer& r = gRenderer;
  SetEffectFloats(r.effect, FindVariable(r.effect, name), &value, 1);
}

bool ReadFrame(std::vector<std::uint8_t>& rgb, int& width, int& height) {
  Renderer& r = gRenderer;
  if (r.context == nullptr || !r.frameDrawn) return false;
  width = r.width;
  height = r.height;
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, r.framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // The colour buffer's own order: a plain copy out of the driver.
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rgba.data());
  rgb.resize(static_cast<std::size_t>(width) * height * 3);
  // GL's rows run bottom up; ours top down.
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = &rgba[static_cast<std::size_t>(height - 1 - y) * width * 4];
    std::uint8_t* out = &rgb[static_cast<std::size_t>(y) * width * 3];
    for (int x = 0; x < width; ++x) {
      out[3 * x] = in[4 * x + 2];
      out[3 * x + 1] = in[4 * x + 1];
      out[3 * x + 2] = in[4 * x];
    }
  }
  return true;
}

}  // namespace tetrabloom
