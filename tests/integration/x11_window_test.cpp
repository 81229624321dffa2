// The X11 window system on a private Xvfb: full screen and back, with and without a window
// manager, and windows that do not exist.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/window.h"
#include "tests/integration/x_session.h"

namespace tetrabloom {
namespace {

using namespace std::chrono_literals;

std::intptr_t Ignore(PlatformWindow*, std::uint32_t, std::uintptr_t, std::intptr_t) {
  return 0;
}

// Lets the window system handle its events, as its message loop would.
void Pump() {
  PostQuitMessage(0);
  WindowMessage message{};
  while (GetWindowMessage(message)) {
  }
}

void FullScreenAndBack(test_support::XSession& x) {
  setenv("DISPLAY", x.DisplayName().c_str(), 1);
  ASSERT_TRUE(OpenWindowSystem());
  PlatformWindow* window = nullptr;
  ASSERT_EQ(CreatePlatformWindow({.kind = WindowKind::kTopLevel,
                                  .width = 320,
                                  .height = 200,
                                  .title = "Tetrabloom",
                                  .proc = Ignore},
                                 window),
            kOk);
  auto sizeIs = [&](int w, int h) {
    return test_support::WaitFor(
        [&] {
          Pump();
          int width = 0, height = 0;
          return GetWindowClientSize(window, width, height) && width == w && height == h;
        },
        5s);
  };
  EXPECT_TRUE(sizeIs(320, 200));
  EXPECT_TRUE(SetWindowFullscreen(window, true));
  EXPECT_TRUE(IsWindowFullscreen(window));
  EXPECT_TRUE(sizeIs(1024, 768));
  EXPECT_TRUE(SetWindowFullscreen(window, false));
  EXPECT_TRUE(sizeIs(320, 200));
  EXPECT_TRUE(SetWindowFullscreen(window, true));
  EXPECT_TRUE(sizeIs(1024, 768));

  // Foreign ids that name no window fail cleanly instead of ending the process.
  PlatformWindow* child = nullptr;
  for (const std::uintptr_t bad : {std::uintptr_t{0}, std::uintptr_t{0x7ffff}, std::uintptr_t{1}}) {
    EXPECT_EQ(CreatePlatformWindow(
                  {.kind = WindowKind::kChild, .parent = bad, .title = "x", .proc = Ignore}, child),
              kFail);
  }
  CloseWindowSystem();
}

TEST(X11Window, FullScreenAndBackWithoutAWindowManager) {
  test_support::XSession x;
  if (!x.Ok()) GTEST_SKIP() << "no Xvfb";
  FullScreenAndBack(x);
}

TEST(X11Window, FullScreenAndBackThroughTheWindowManager) {
  test_support::XSession x;
  if (!x.Ok()) GTEST_SKIP() << "no Xvfb";
  if (!x.StartWindowManager()) GTEST_SKIP() << "no openbox";
  FullScreenAndBack(x);
}

// The panel's density: the monitor's reported size where it is plausible, and the user's Xft.dpi
// over any monitor. Each round opens a new connection: resources are read when it opens.
TEST(X11Window, DpiFromXftElseThePlausibleMonitorSize) {
  test_support::XSession x;
  if (!x.Ok()) GTEST_SKIP() << "no Xvfb";
  setenv("DISPLAY", x.DisplayName().c_str(), 1);
  auto dpi = [] {
    EXPECT_TRUE(OpenWindowSystem());
    PlatformWindow* window = nullptr;
    EXPECT_EQ(CreatePlatformWindow({.kind = WindowKind::kTopLevel,
                                    .width = 64,
                                    .height = 48,
                                    .title = "x",
                                    .proc = Ignore},
                                   window),
              kOk);
    const double found = GetWindowDpi(window);
    CloseWindowSystem();
    return found;
  };
  EXPECT_NEAR(dpi(), 96.0, 1.0);  // Xvfb's 1024 x 768 on 271 x 203 mm
  const std::string display = "DISPLAY=" + x.DisplayName();
  ASSERT_EQ(test_support::RunCommand(
                {"xrandr", "--setmonitor", "dense", "1024/135x768/101+0+0", "screen"}, {display}),
            0);
  EXPECT_NEAR(dpi(), 192.7, 1.0);
  ASSERT_EQ(test_support::RunCommand(
                {"xrandr", "--setmonitor", "aspect", "1024/16x768/9+0+0", "screen"}, {display}),
            0);
  EXPECT_EQ(dpi(), 96.0);  // an aspect ratio, not a size
  ASSERT_EQ(test_support::RunCommand({"sh", "-c", "echo 'Xft.dpi: 144' | xrdb -merge"}, {display}),
            0);
  EXPECT_EQ(dpi(), 144.0);
}

std::vector<std::pair<PlatformWindow*, int>> gDpis;  // the kWmDpiChanged messages seen

std::intptr_t RecordDpis(PlatformWindow* window, std::uint32_t message, std::uintptr_t wParam,
                         std::intptr_t) {
  if (message == kWmDpiChanged) gDpis.emplace_back(window, DpiParamDpi(wParam));
  return 0;
}

// Xft.dpi set while the windows exist (xrdb, a desktop's settings daemon) reaches each one's
// procedure once per change: the program's own window and the root drawn into under --root,
// whose events this connection also selects for its own ends.
TEST(X11Window, ANewXftDpiIsToldToEveryWindow) {
  test_support::XSession x;
  if (!x.Ok()) GTEST_SKIP() << "no Xvfb";
  setenv("DISPLAY", x.DisplayName().c_str(), 1);
  ASSERT_TRUE(OpenWindowSystem());
  PlatformWindow* own = nullptr;
  PlatformWindow* root = nullptr;
  ASSERT_EQ(CreatePlatformWindow({.kind = WindowKind::kTopLevel,
                                  .width = 320,
                                  .height = 240,
                                  .title = "Tetrabloom",
                                  .proc = RecordDpis},
                                 own),
            kOk);
  ASSERT_EQ(
      CreatePlatformWindow(
          {.kind = WindowKind::kForeign, .parent = RootWindowId(), .title = {}, .proc = RecordDpis},
          root),
      kOk);
  const std::string display = "DISPLAY=" + x.DisplayName();
  const auto pump = [] {
    WindowMessage m{};
    while (PeekWindowMessage(m)) DispatchWindowMessage(m);
  };
  for (const int dpi : {144, 192}) {
    SCOPED_TRACE(dpi);
    gDpis.clear();
    const std::string merge = "echo 'Xft.dpi: " + std::to_string(dpi) + "' | xrdb -merge";
    ASSERT_EQ(test_support::RunCommand({"sh", "-c", merge}, {display}), 0);
    EXPECT_TRUE(test_support::WaitFor(
        [&] {
          pump();
          return gDpis.size() >= 2;
        },
        5s));
    EXPECT_EQ(gDpis, (std::vector<std::pair<PlatformWindow*, int>>{{own, dpi}, {root, dpi}}));
    EXPECT_EQ(GetWindowDpi(own), dpi);
  }
  // The same value again changes nothing.
  gDpis.clear();
  ASSERT_EQ(test_support::RunCommand({"sh", "-c", "echo 'Xft.dpi: 192' | xrdb -merge"}, {display}),
            0);
  std::this_thread::sleep_for(300ms);
  pump();
  EXPECT_TRUE(gDpis.empty());
  CloseWindowSystem();
}

std::vector<std::pair<int, int>> gSizes;  // the kWmSize messages seen, in order

std::intptr_t RecordSizes(PlatformWindow*, std::uint32_t message, std::uintptr_t,
                          std::intptr_t lParam) {
  if (message == kWmSize) gSizes.emplace_back(SizeParamWidth(lParam), SizeParamHeight(lParam));
  return 0;
}

// A host's window and a preview's parent change size: the window (the preview's child filling
// its parent again) takes the new size and its procedure hears of it once per change.
TEST(X11Window, ForeignWindowsAndPreviewChildrenFollowTheirSize) {
  test_support::XSession x;
  if (!x.Ok()) GTEST_SKIP() << "no Xvfb";
  setenv("DISPLAY", x.DisplayName().c_str(), 1);
  Display* host = x.Connection();
  ASSERT_TRUE(OpenWindowSystem());
  for (const WindowKind kind : {WindowKind::kForeign, WindowKind::kChild}) {
    SCOPED_TRACE(kind == WindowKind::kChild ? "child" : "foreign");
    const Window pane = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 400, 300, 0, 0, 0);
    XMapWindow(host, pane);
    XSync(host, False);
    gSizes.clear();
    PlatformWindow* window = nullptr;
    ASSERT_EQ(CreatePlatformWindow(
                  {.kind = kind, .parent = pane, .title = "x", .proc = RecordSizes}, window),
              kOk);
    XResizeWindow(host, pane, 1200, 600);
    XSync(host, False);
    EXPECT_TRUE(test_support::WaitFor(
        [&] {
          WindowMessage message{};
          while (PeekWindowMessage(message)) DispatchWindowMessage(message);
          int width = 0, height = 0;
          return GetWindowClientSize(window, width, height) && width == 1200 && height == 600;
        },
        5s));
    EXPECT_EQ(gSizes, (std::vector<std::pair<int, int>>{{1200, 600}}));
    int width = 0, height = 0;
    EXPECT_TRUE(GetWindowStartSize(window, width, height));
    EXPECT_EQ(width, 400);  // the start stays the start
  }
  CloseWindowSystem();
}

}  // namespace
}  // namespace tetrabloom
