// Frames a compositor shows equal the frames drawn offscreen, pixel for pixel: a layer on sway
// running headless, read back by grim, presented from the surface's shared-memory buffers and
// through its EGL surface. wayland_frame_test.sh starts sway (HEADLESS-1 800 x 600 at scale 1,
// HEADLESS-2 640 x 480 at scale 2) and runs these tests inside it.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/gl_context.h"
#include "platform/window.h"
#include "render/renderer_internal.h"
#include "scene/scene_model.h"
#include "tests/integration/frame_scenes.h"
#include "tests/render/presented_frame.h"
#include "tests/support/process.h"

namespace tetrabloom {
namespace {

using namespace std::chrono_literals;

// The output's pixels as RGB rows, top row first (grim's PPM); empty when grim fails.
std::vector<std::uint8_t> OutputPixels(const std::string& output, int& width, int& height) {
  std::vector<std::uint8_t> rgb;
  FILE* pipe = popen(("grim -t ppm -o " + output + " - 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return rgb;
  int maxValue = 0;
  if (fscanf(pipe, "P6 %d %d %d", &width, &height, &maxValue) == 3 && maxValue == 255 &&
      fgetc(pipe) != EOF && width > 0 && height > 0) {
    rgb.resize(static_cast<std::size_t>(width) * height * 3);
    if (fread(rgb.data(), 1, rgb.size(), pipe) != rgb.size()) rgb.clear();
  }
  pclose(pipe);
  return rgb;
}

template <typename F>
bool WaitFor(F cond, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return cond();
}

// The window's sizes as they come, so the frame follows as the saver's procedure makes it.
std::intptr_t FollowSize(PlatformWindow*, std::uint32_t message, std::uintptr_t,
                         std::intptr_t lParam) {
  if (message == kWmSize) {
    ResizeFrame(static_cast<int>(lParam & 0xffff), static_cast<int>((lParam >> 16) & 0xffff));
  }
  return 0;
}

void Pump() {
  WindowMessage message;
  while (PeekWindowMessage(message)) DispatchWindowMessage(message);
}

RendererSettings Settings(bool windowImage, int width, int height) {
  RendererSettings settings = test_support::FrameSettings(windowImage, width, height);
  settings.tuning.resizeSettleMs = 0;
  return settings;
}

using test_support::SceneInputs;

// The frame drawn offscreen at width x height; resized to resizedWidth x resizedHeight first
// where they are given, as a window's new size remakes it.
std::vector<std::uint8_t> OffscreenFrame(const FractalScene& scene, int width, int height,
                                         int resizedWidth = 0, int resizedHeight = 0) {
  std::vector<std::uint8_t> rgb;
  EXPECT_EQ(
      InitRenderer(Settings(true, width, height), RenderTarget{nullptr, width, height}, scene),
      kOk);
  if (resizedWidth > 0) ResizeFrame(resizedWidth, resizedHeight);
  EXPECT_EQ(RenderFrame(SceneInputs(scene)), kOk);
  EXPECT_TRUE(ReadFrame(rgb, width, height));
  ReleaseRenderer();
  return rgb;
}

// A layer on output (empty: on every one) with the renderer on it, bound as the frame loop binds
// it; its frame size in width x height. EndLayer closes the connection, which takes the layer
// away: left there it would show over the next one.
void DrawOnLayer(const FractalScene& scene, const std::string& output, bool windowImage, int& width,
                 int& height) {
  ASSERT_TRUE(OpenWindowSystem());
  PlatformWindow* window = nullptr;
  ASSERT_EQ(CreatePlatformWindow({.kind = WindowKind::kLayer,
                                  .title = "Tetrabloom",
                                  .proc = FollowSize,
                                  .layer = "background",
                                  .output = output},
                                 window),
            kOk);
  ASSERT_TRUE(GetWindowStartSize(window, width, height));
  ASSERT_EQ(InitRenderer(Settings(windowImage, width, height), RenderTarget{window, width, height},
                         scene),
            kOk);
  ASSERT_TRUE(BindRendererToThisThread(false));
  ASSERT_TRUE(BindRendererToThisThread(true));
}

void EndLayer() {
  ReleaseRenderer();
  CloseWindowSystem();
}

bool WindowSurfaceBound() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const bool bound = glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_UNDEFINED;
  glBindFramebuffer(GL_FRAMEBUFFER, AppRenderer().framebuffer);
  return bound;
}

// Draws until output shows expected (the compositor shows a frame once it has handled its
// commit); the number of differing bytes, or the size's mismatch, is reported.
void ExpectShown(const FractalScene& scene, const std::string& output,
                 const std::vector<std::uint8_t>& expected) {
  std::vector<std::uint8_t> shown;
  int width = 0, height = 0;
  WaitFor(
      [&] {
        Pump();
        RenderFrame(SceneInputs(scene));
        shown = OutputPixels(output, width, height);
        return shown == expected;
      },
      5s);
  ASSERT_EQ(shown.size(), expected.size()) << output << " is " << width << " x " << height;
  std::size_t differing = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) differing += shown[i] != expected[i];
  EXPECT_EQ(differing, 0u);
}

class WaylandFrame : public testing::Test {
 protected:
  void SetUp() override {
    if (getenv("WAYLAND_DISPLAY") == nullptr)
      GTEST_SKIP() << "no compositor (wayland_frame_test.sh)";
    SetWindowSystemChoice(WindowSystemChoice::kWayland);
  }
};

struct Output {
  const char* name;
  int width, height;  // in pixels
};
// At scale 1, and at scale 2: a buffer of the output's pixels, shown one to one.
constexpr Output kOutputs[] = {{"HEADLESS-1", 800, 600}, {"HEADLESS-2", 640, 480}};

TEST_F(WaylandFrame, ReadBackFromTheOutputEqualsTheOffscreenFrame) {
  for (const test_support::SceneCase& c : test_support::kSceneCases) {
    FractalScene scene;
    test_support::MakeScene(scene, c.seconds);
    for (const Output& output : kOutputs) {
      const std::vector<std::uint8_t> offscreen =
          OffscreenFrame(scene, output.width, output.height);
      for (const bool windowImage : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + ", " + output.name +
                     (windowImage ? ", shared-memory buffers" : ", EGL surface"));
        int width = 0, height = 0;
        ASSERT_NO_FATAL_FAILURE(DrawOnLayer(scene, output.name, windowImage, width, height));
        ASSERT_EQ(width, output.width);
        ASSERT_EQ(height, output.height);
        ExpectShown(scene, output.name, offscreen);
        // The buffers are open, and where they show the frame the EGL surface is never bound.
        WindowImage image;
        EXPECT_TRUE(MapWindowImage(AppRenderer().context, width, height, image));
        EXPECT_EQ(WindowSurfaceBound(), !windowImage);
        EndLayer();
      }
    }
    DestroyScene(scene);
  }
}

// The first buffer's memory is made while the driver loads and taken by the first frame; where
// the frames go through the EGL surface, or none comes, it is let go.
TEST_F(WaylandFrame, TheImageMadeAheadIsTakenByTheFirstFrameOrLetGo) {
  // The image buffers' files mapped, by inode.
  const auto buffers = [] { return test_support::MappedFiles("/memfd:tetrabloom-frame"); };
  FractalScene scene;
  test_support::MakeScene(scene, 40.0f);
  const Output& output = kOutputs[0];
  for (const bool windowImage : {true, false}) {
    SCOPED_TRACE(windowImage ? "shared-memory buffers" : "EGL surface");
    int width = 0, height = 0;
    ASSERT_NO_FATAL_FAILURE(DrawOnLayer(scene, output.name, windowImage, width, height));
    const std::set<std::string> ahead = buffers();
    EXPECT_EQ(ahead.size(), windowImage ? 1u : 0u) << "made ahead";
    Pump();
    ASSERT_EQ(RenderFrame(SceneInputs(scene)), kOk);
    EXPECT_EQ(buffers(), ahead) << "the first frame's buffer is the one made ahead";
    EndLayer();
    EXPECT_TRUE(buffers().empty());
  }
  int width = 0, height = 0;
  ASSERT_NO_FATAL_FAILURE(DrawOnLayer(scene, output.name, true, width, height));
  EndLayer();
  EXPECT_TRUE(buffers().empty()) << "no frame";
  DestroyScene(scene);
}

// A layer on every output: the frame has the first output's size and is shown there as drawn,
// and on the other output fitted to it exactly as an offscreen present of that size.
TEST_F(WaylandFrame, EveryOutputShowsTheFrameFittedToIt) {
  FractalScene scene;
  test_support::MakeScene(scene, 40.0f);
  const Output& first = kOutputs[0];
  const Output& second = kOutputs[1];
  ASSERT_EQ(InitRenderer(Settings(true, first.width, first.height),
                         RenderTarget{nullptr, first.width, first.height}, scene),
            kOk);
  ASSERT_EQ(RenderFrame(SceneInputs(scene)), kOk);
  const std::vector<std::uint8_t> own = PresentedFrame(first.width, first.height);
  const std::vector<std::uint8_t> fitted = PresentedFrame(second.width, second.height);
  ReleaseRenderer();
  for (const bool windowImage : {true, false}) {
    SCOPED_TRACE(windowImage ? "shared-memory buffers" : "EGL surface");
    int width = 0, height = 0;
    ASSERT_NO_FATAL_FAILURE(DrawOnLayer(scene, "", windowImage, width, height));
    ASSERT_EQ(width, first.width);
    ASSERT_EQ(GetGlSurfaceCount(AppRenderer().context), 2);
    ExpectShown(scene, first.name, own);
    ExpectShown(scene, second.name, fitted);
    EndLayer();
  }
  DestroyScene(scene);
}

// The output's mode changes under the layer: the layer is configured again, the frame is remade
// at the new size and shown there, no buffer of the old size left on screen.
TEST_F(WaylandFrame, ANewOutputSizeIsShownAtThatSize) {
  FractalScene scene;
  test_support::MakeScene(scene, 40.0f);
  const Output& output = kOutputs[0];
  constexpr int kWidth = 640, kHeight = 400;
  const std::vector<std::uint8_t> resized =
      OffscreenFrame(scene, output.width, output.height, kWidth, kHeight);
  for (const bool windowImage : {true, false}) {
    SCOPED_TRACE(windowImage ? "shared-memory buffers" : "EGL surface");
    int width = 0, height = 0;
    ASSERT_NO_FATAL_FAILURE(DrawOnLayer(scene, output.name, windowImage, width, height));
    ASSERT_EQ(RenderFrame(SceneInputs(scene)), kOk);
    ASSERT_EQ(system("swaymsg -q output HEADLESS-1 resolution 640x400"), 0);
    ExpectShown(scene, output.name, resized);
    ASSERT_EQ(system("swaymsg -q output HEADLESS-1 resolution 800x600"), 0);
    EndLayer();
  }
  DestroyScene(scene);
}

}  // namespace
}  // namespace tetrabloom
