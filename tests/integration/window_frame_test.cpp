// Frames read back from a window on a private Xvfb equal the frames drawn offscreen, pixel for
// pixel, presented through GLX and through EGL, from the window's shared image and through the
// window surface.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/gl_context.h"
#include "platform/window.h"
#include "render/renderer_internal.h"
#include "scene/scene_model.h"
#include "tests/integration/frame_scenes.h"
#include "tests/integration/x_session.h"
#include "tests/render/presented_frame.h"
#include "tests/support/process.h"

namespace tetrabloom {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 320, kHeight = 240;

std::intptr_t Ignore(PlatformWindow*, std::uint32_t, std::uintptr_t, std::intptr_t) {
  return 0;
}

// The window's pixels as RGB rows, top row first.
std::vector<std::uint8_t> WindowPixels(Display* display, Window window) {
  std::vector<std::uint8_t> rgb;
  XImage* image = XGetImage(display, window, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
  if (image == nullptr) return rgb;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      rgb.push_back(static_cast<std::uint8_t>(p >> 16));
      rgb.push_back(static_cast<std::uint8_t>(p >> 8));
      rgb.push_back(static_cast<std::uint8_t>(p));
    }
  }
  XDestroyImage(image);
  return rgb;
}

RendererSettings Settings(bool windowImage = true, bool panel = true) {
  RendererSettings settings = test_support::FrameSettings(windowImage, kWidth, kHeight);
  settings.infoEnable = panel;
  return settings;
}

using test_support::SceneInputs;

// A kWidth x kHeight window with the renderer on it, through the GL way TETRABLOOM_X11_GL names.
void DrawInWindow(const FractalScene& scene, bool windowImage, PlatformWindow*& window,
                  bool panel = true) {
  ASSERT_EQ(CreatePlatformWindow({.kind = WindowKind::kTopLevel,
                                  .width = kWidth,
                                  .height = kHeight,
                                  .title = "Tetrabloom",
                                  .proc = Ignore},
                                 window),
            kOk);
  int width = 0, height = 0;
  ASSERT_TRUE(GetWindowStartSize(window, width, height));
  ASSERT_EQ(InitRenderer(Settings(windowImage, panel), RenderTarget{window, width, height}, scene),
            kOk);
}

// The window system opened on x's server and the grown scene drawn offscreen at kWidth x kHeight,
// without the panel (its size follows the window's or monitor's).
void DrawOffscreenOn(const test_support::XSession& x, FractalScene& scene) {
  setenv("DISPLAY", x.DisplayName().c_str(), 1);
  ASSERT_TRUE(OpenWindowSystem());
  test_support::MakeScene(scene, 40.0f);
  ASSERT_EQ(InitRenderer(Settings(true, false), RenderTarget{nullptr, kWidth, kHeight}, scene),
            kOk);
  ASSERT_EQ(RenderFrame(SceneInputs(scene)), kOk);
}

struct Way {
  const char* backend;
  bool windowImage;
};
constexpr Way kWays[] = {{"glx", true}, {"glx", false}, {"egl", true}, {"egl", false}};

// Every case drawn every way on x's server; sharedMemory: whether the server has MIT-SHM, so the
// window image is used where asked for (else the window surface shows the frame).
void CheckReadBack(const test_support::XSession& x, bool sharedMemory) {
  setenv("DISPLAY", x.DisplayName().c_str(), 1);
  ASSERT_TRUE(OpenWindowSystem());
  for (const test_support::SceneCase& c : test_support::kSceneCases) {
    FractalScene scene;
    test_support::MakeScene(scene, c.seconds);
    ASSERT_EQ(InitRenderer(Settings(), RenderTarget{nullptr, kWidth, kHeight}, scene), kOk);
    ASSERT_EQ(RenderFrame(SceneInputs(scene)), kOk);
    std::vector<std::uint8_t> offscreen;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadFrame(offscreen, w, h));
    ReleaseRenderer();

    for (const auto& [backend, windowImage] : kWays) {
      setenv("TETRABLOOM_X11_GL", backend, 1);
      PlatformWindow* window = nullptr;
      ASSERT_NO_FATAL_FAILURE(DrawInWindow(scene, windowImage, window));
      SCOPED_TRACE(std::string(c.name) + ", " + backend +
                   (windowImage ? ", window image" : ", window surface"));
      std::vector<std::uint8_t> shown;
      // The server shows the frame once it has handled the present.
      test_support::WaitFor(
          [&] {
            RenderFrame(SceneInputs(scene));
            shown =
                WindowPixels(x.Connection(), static_cast<Window>(GetNativeWindow(window).window));
            return shown == offscreen;
          },
          5s);
      ASSERT_EQ(shown.size(), offscreen.size());
      if (windowImage) {
        WindowImage image;  // whether the way was open
        EXPECT_EQ(MapWindowImage(AppRenderer().context, kWidth, kHeight, image), sharedMemory);
      }
      std::size_t differing = 0;
      for (std::size_t i = 0; i < shown.size(); ++i) differing += shown[i] != offscreen[i];
      EXPECT_EQ(differing, 0u);
      ReleaseRenderer();
    }
    unsetenv("TETRABLOOM_X11_GL");
    DestroyScene(scene);
  }
  CloseWindowSystem();
}

TEST(WindowFrame, ReadBackFromTheWindowEqualsTheOffscreenFrame) {
  test_support::XSession x;
  if (!x.Ok()) GTEST_SKIP() << "no Xvfb";
  CheckReadBack(x, true);
}

// The window's image is made while the driver loads: the first frame takes it instead of making
// another, and where it will not be used (asked for no image, none on x's server, no frame at
// all) it is let go. Through EGL: Mesa's GLX keeps shared segments of its own for the window
// surface.
void CheckImageMadeAhead(const test_support::XSession& x, bool sharedMemory) {
  // The shared segments mapped (the window images), by id.
  const auto segments = [] { return test_support::MappedFiles("/SYSV"); };
  // Keeps the driver loaded between the windows' EGL displays (each one's end would unload it),
  // as the program's one display does, so that LeakSanitizer still knows the driver's frames.
  std::string why;
  static GlContext* const keepDriver = CreateGlContext(nullptr, why);
  ASSERT_NE(keepDriver, nullptr) << why;
  setenv("TETRABLOOM_X11_GL", "egl", 1);
  setenv("DISPLAY", x.DisplayName().c_str(), 1);
  ASSERT_TRUE(OpenWindowSystem());
  FractalScene scene;
  test_support::MakeScene(scene, 40.0f);
  ASSERT_TRUE(segments().empty());
  for (const bool windowImage : {true, false}) {
    SCOPED_TRACE(windowImage ? "window image" : "window surface");
    PlatformWindow* window = nullptr;
    ASSERT_NO_FATAL_FAILURE(DrawInWindow(scene, windowImage, window));
    const std::set<std::string> ahead = segments();
    EXPECT_EQ(ahead.size(), windowImage ? 1u : 0u) << "made ahead";
    ASSERT_EQ(RenderFrame(SceneInputs(scene)), kOk);
    // Taken as the window's image, or let go where there is none.
    EXPECT_EQ(segments(), sharedMemory ? ahead : std::set<std::string>{});
    ReleaseRenderer();
    EXPECT_TRUE(segments().empty());
  }
  PlatformWindow* window = nullptr;
  ASSERT_NO_FATAL_FAILURE(DrawInWindow(scene, true, window));
  ReleaseRenderer();
  EXPECT_TRUE(segments().empty()) << "no frame";
  unsetenv("TETRABLOOM_X11_GL");
  DestroyScene(scene);
  CloseWindowSystem();
}

TEST(WindowFrame, TheImageMadeAheadIsTakenByTheFirstFrameOrLetGo) {
  test_support::XSession x;
  if (!x.Ok()) GTEST_SKIP() << "no Xvfb";
  CheckImageMadeAhead(x, true);
}

TEST(WindowFrame, WithoutSharedMemoryTheImageMadeAheadIsLetGo) {
  test_support::XSession x("1024x768x24", {"-extension", "MIT-SHM"});
  if (!x.Ok()) GTEST_SKIP() << "no Xvfb";
  CheckImageMadeAhead(x, false);
}

// As over ssh: no shared memory with the server; the window surface takes over, same pixels.
TEST(WindowFrame, WithoutSharedMemoryTheWindowSurfaceShowsTheSameFrame) {
  test_support::XSession x("1024x768x24", {"-extension", "MIT-SHM"});
  if (!x.Ok()) GTEST_SKIP() << "no Xvfb";
  CheckReadBack(x, false);
}

// Frames shown from the window's image never bind the window surface, so the driver never sizes
// buffers of the window's (a window of 16384 x 16384 cost seconds of clearing at a stop); a frame
// that must be swapped binds it and is still drawn as before.
TEST(WindowFrame, TheWindowSurfaceIsBoundOnlyForAFrameSwappedToIt) {
  test_support::XSession x;
  if (!x.Ok()) GTEST_SKIP() << "no Xvfb";
  FractalScene scene;
  ASSERT_NO_FATAL_FAILURE(DrawOffscreenOn(x, scene));
  std::vector<std::uint8_t> offscreen, drawn;
  int w = 0, h = 0;
  ASSERT_TRUE(ReadFrame(offscreen, w, h));
  ReleaseRenderer();
  const auto surfaceBound = [] {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_UNDEFINED;
  };
  for (const auto& [backend, windowImage] : kWays) {
    setenv("TETRABLOOM_X11_GL", backend, 1);
    SCOPED_TRACE(std::string(backend) + (windowImage ? ", window image" : ", window surface"));
    PlatformWindow* window = nullptr;
    ASSERT_NO_FATAL_FAILURE(DrawInWindow(scene, windowImage, window, false));
    EXPECT_FALSE(surfaceBound()) << "made";
    // Handed over as to the frame loop.
    ASSERT_TRUE(BindRendererToThisThread(false));
    ASSERT_TRUE(BindRendererToThisThread(true));
    ASSERT_EQ(RenderFrame(SceneInputs(scene)), kOk);
    EXPECT_EQ(surfaceBound(), !windowImage);
    // A window larger than the frame is presented through the surface, fitted: the surface is
    // bound from then on, and the frame keeps its own viewport.
    XResizeWindow(x.Connection(), static_cast<Window>(GetNativeWindow(window).window), 2 * kWidth,
                  2 * kHeight);
    XSync(x.Connection(), False);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(RenderFrame(SceneInputs(scene)), kOk);
    EXPECT_TRUE(surfaceBound());
    ASSERT_TRUE(ReadFrame(drawn, w, h));
    EXPECT_TRUE(drawn == offscreen);
    ReleaseRenderer();
  }
  unsetenv("TETRABLOOM_X11_GL");
  DestroyScene(scene);
  CloseWindowSystem();
}

// A host destroys its preview pane while the frame loop draws into it. Mesa's software GLX sized
// its buffers from the error reply of the vanished window (seconds of clearing a huge buffer
// before the preview could end); now the loss is noticed before each present, frames stop
// reaching the window and the renderer is released without it.
TEST(WindowFrame, AWindowDestroyedUnderTheRendererIsNoLongerPresentedTo) {
  test_support::XSession x;
  if (!x.Ok()) GTEST_SKIP() << "no Xvfb";
  setenv("DISPLAY", x.DisplayName().c_str(), 1);
  ASSERT_TRUE(OpenWindowSystem());
  FractalScene scene;
  test_support::MakeScene(scene, 2.0f);
  // An offscreen context first keeps Mesa's driver loaded for the process, as in the other
  // test: the driver's own leaks are then named, and suppressed, at the leak check.
  ASSERT_EQ(InitRenderer(Settings(), RenderTarget{nullptr, kWidth, kHeight}, scene), kOk);
  ReleaseRenderer();
  for (const char* backend : {"glx", "egl"}) {
    SCOPED_TRACE(backend);
    setenv("TETRABLOOM_X11_GL", backend, 1);
    PlatformWindow* window = nullptr;
    ASSERT_NO_FATAL_FAILURE(DrawInWindow(scene, true, window));
    ASSERT_EQ(RenderFrame(SceneInputs(scene)), kOk);
    XDestroyWindow(x.Connection(), static_cast<Window>(GetNativeWindow(window).window));
    XSync(x.Connection(), False);
    if (std::string(backend) == "glx") {
      int width = 0, height = 0;
      EXPECT_FALSE(GetGlSurfaceSize(AppRenderer().context, width, height));
      // Made current again (as the release does), the context has no window to draw into.
      ASSERT_TRUE(MakeGlContextCurrent(AppRenderer().context, true));
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum{GL_FRAMEBUFFER_UNDEFINED});
      for (int i = 0; i < 3; ++i) EXPECT_EQ(RenderFrame(SceneInputs(scene)), kOk);
    } else {
      for (int i = 0; i < 3; ++i) RenderFrame(SceneInputs(scene));  // its swap may fail: no window
    }
    ReleaseRenderer();
  }
  unsetenv("TETRABLOOM_X11_GL");
  DestroyScene(scene);
  CloseWindowSystem();
}

// The root's pixels in a rectangle as RGB rows, top row first.
std::vector<std::uint8_t> ScreenPixels(Display* display, int x, int y, int width, int height) {
  std::vector<std::uint8_t> rgb;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return rgb;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long p = XGetPixel(image, column, row);
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                             static_cast<std::uint8_t>(p)});
    }
  }
  XDestroyImage(image);
  return rgb;
}

// A full-screen window of the frame's size with the scene on every monitor; null if none.
PlatformWindow* FullScreenOnEveryMonitor() {
  PlatformWindow* window = nullptr;
  const Result made = CreatePlatformWindow({.kind = WindowKind::kTopLevel,
                                            .width = kWidth,
                                            .height = kHeight,
                                            .title = "Tetrabloom",
                                            .proc = Ignore,
                                            .fullscreen = true,
                                            .sceneOnEveryMonitor = true},
                                           window);
  return made == kOk ? window : nullptr;
}

// Full screen on two monitors with the scene on both: one frame, drawn once, shown on the
// window and on the cover over the other monitor, each fitted to its monitor exactly as an
// offscreen present of that size; the cover's surface goes with the cover and comes back with it.
TEST(WindowFrame, TheSceneOnEveryMonitorIsTheFrameFittedToEach) {
  struct Layout {
    const char* second;  // the other monitor; the primary is kWidth x kHeight
    int width, height;
  };
  // The same shape (the window image on both), and another (scaled, with bars).
  constexpr Layout kLayouts[] = {{"320x240", 320, 240}, {"200x240", 200, 240}};
  for (const Layout& layout : kLayouts) {
    test_support::XSession x(test_support::XSession::TwoMonitors{}, "320x240", layout.second);
    if (!x.Ok()) GTEST_SKIP() << "no Xephyr";
    setenv("DISPLAY", x.DisplayName().c_str(), 1);
    ASSERT_TRUE(OpenWindowSystem());
    FractalScene scene;
    test_support::MakeScene(scene, 40.0f);
    ASSERT_EQ(InitRenderer(Settings(), RenderTarget{nullptr, kWidth, kHeight}, scene), kOk);
    ASSERT_EQ(RenderFrame(SceneInputs(scene)), kOk);
    const std::vector<std::uint8_t> primary = PresentedFrame(kWidth, kHeight);
    const std::vector<std::uint8_t> second = PresentedFrame(layout.width, layout.height);
    ReleaseRenderer();

    for (const auto& [backend, windowImage] : kWays) {
      SCOPED_TRACE(std::string(layout.second) + ", " + backend +
                   (windowImage ? ", window image" : ", window surface"));
      setenv("TETRABLOOM_X11_GL", backend, 1);
      PlatformWindow* window = FullScreenOnEveryMonitor();
      ASSERT_NE(window, nullptr);
      ASSERT_EQ(InitRenderer(Settings(windowImage), RenderTarget{window, kWidth, kHeight}, scene),
                kOk);
      GlContext* context = AppRenderer().context;
      const auto bothShown = [&] {
        RenderFrame(SceneInputs(scene));
        return ScreenPixels(x.Connection(), 0, 0, kWidth, kHeight) == primary &&
               ScreenPixels(x.Connection(), kWidth, 0, layout.width, layout.height) == second;
      };
      EXPECT_TRUE(test_support::WaitFor(bothShown, 5s));
      EXPECT_EQ(GetGlSurfaceCount(context), 2);
      // Shown from window images only, no surface is ever bound; a cover of another shape is
      // swapped to, and binds.
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_UNDEFINED,
                !windowImage || layout.width != kWidth);

      ASSERT_TRUE(SetWindowFullscreen(window, false));
      EXPECT_EQ(RenderFrame(SceneInputs(scene)), kOk);
      EXPECT_EQ(GetGlSurfaceCount(context), 1);
      ASSERT_TRUE(SetWindowFullscreen(window, true));
      EXPECT_TRUE(test_support::WaitFor(bothShown, 5s));
      EXPECT_EQ(GetGlSurfaceCount(context), 2);
      ReleaseRenderer();
    }
    unsetenv("TETRABLOOM_X11_GL");
    DestroyScene(scene);
    CloseWindowSystem();
  }
}

// Two monitors of one shape other than the frame's: the frame is fitted once for both, frame
// after frame, and each shows it exactly as an offscreen present of that size.
TEST(WindowFrame, MonitorsOfOneShapeShowTheFrameFittedOnce) {
  constexpr int kMonitorWidth = 200, kMonitorHeight = 240;
  test_support::XSession x(test_support::XSession::TwoMonitors{}, "200x240", "200x240");
  if (!x.Ok()) GTEST_SKIP() << "no Xephyr";
  FractalScene scene;
  ASSERT_NO_FATAL_FAILURE(DrawOffscreenOn(x, scene));
  const std::vector<std::uint8_t> fitted = PresentedFrame(kMonitorWidth, kMonitorHeight);
  ReleaseRenderer();

  for (const auto& [backend, windowImage] : kWays) {
    SCOPED_TRACE(std::string(backend) + (windowImage ? ", window image" : ", window surface"));
    setenv("TETRABLOOM_X11_GL", backend, 1);
    PlatformWindow* window = FullScreenOnEveryMonitor();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(
        InitRenderer(Settings(windowImage, false), RenderTarget{window, kWidth, kHeight}, scene),
        kOk);
    const auto bothShown = [&] {
      RenderFrame(SceneInputs(scene));
      return ScreenPixels(x.Connection(), 0, 0, kMonitorWidth, kMonitorHeight) == fitted &&
             ScreenPixels(x.Connection(), kMonitorWidth, 0, kMonitorWidth, kMonitorHeight) ==
                 fitted;
    };
    EXPECT_TRUE(test_support::WaitFor(bothShown, 5s));
    EXPECT_EQ(GetGlSurfaceCount(AppRenderer().context), 2);
    // Later frames, with the shape known to be shared, still show the same on both.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(RenderFrame(SceneInputs(scene)), kOk);
    EXPECT_TRUE(test_support::WaitFor(bothShown, 5s));
    ReleaseRenderer();
  }
  unsetenv("TETRABLOOM_X11_GL");
  DestroyScene(scene);
  CloseWindowSystem();
}

}  // namespace
}  // namespace tetrabloom
