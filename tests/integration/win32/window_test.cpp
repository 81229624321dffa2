// The Win32 window system's handling of what Wine never sends (a monitor's new DPI) or cannot
// show of itself, in process: the window, its procedure's messages and what it says of being seen.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/window.h"

namespace tetrabloom {
namespace {

std::vector<WindowMessage> seen;

std::intptr_t Record(PlatformWindow* window, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam) {
  seen.push_back(WindowMessage{window, message, wParam, lParam});
  return DefaultWindowProc(window, message, wParam, lParam);
}

const WindowMessage* Last(std::uint32_t message) {
  for (auto it = seen.rbegin(); it != seen.rend(); ++it) {
    if (it->message == message) return &*it;
  }
  return nullptr;
}

class Win32Window : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenWindowSystem());
    seen.clear();
    ASSERT_EQ(CreatePlatformWindow(
                  WindowDesc{.width = 320, .height = 240, .title = "test", .proc = Record}, window),
              kOk);
    hwnd = reinterpret_cast<HWND>(GetNativeWindow(window).window);
  }
  void TearDown() override {
    for (const HWND other : others) DestroyWindow(other);
    DestroyWindow(hwnd);
  }
  // A top-most popup over the screen rectangle r, shown without taking the focus.
  HWND Over(RECT r, DWORD exStyle) {
    const HWND other =
        CreateWindowExW(WS_EX_TOPMOST | exStyle, L"STATIC", L"", WS_POPUP, r.left, r.top,
                        r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    if (exStyle & WS_EX_LAYERED) SetLayeredWindowAttributes(other, 0, 128, LWA_ALPHA);
    ShowWindow(other, SW_SHOWNOACTIVATE);
    others.push_back(other);
    return other;
  }
  PlatformWindow* window = nullptr;
  HWND hwnd = nullptr;
  std::vector<HWND> others;
};

// A framed window takes the rectangle Windows suggests and the procedure hears of the DPI and of
// the new client size (the frame follows); full screen keeps filling its monitor.
TEST_F(Win32Window, ANewDpiTakesTheSuggestedRectangleAndReachesTheProcedure) {
  RECT suggested{100, 50, 100 + 500, 50 + 400};
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  RECT now{};
  GetWindowRect(hwnd, &now);
  EXPECT_TRUE(EqualRect(&now, &suggested));
  const WindowMessage* dpi = Last(kWmDpiChanged);
  ASSERT_NE(dpi, nullptr);
  EXPECT_EQ(DpiParamDpi(dpi->wParam), 144);
  RECT client{};
  GetClientRect(hwnd, &client);
  const WindowMessage* size = Last(kWmSize);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->lParam, SizeParam(client.right, client.bottom));

  ASSERT_TRUE(SetWindowFullscreen(window, true));
  RECT monitor{};
  GetWindowRect(hwnd, &monitor);
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
  GetWindowRect(hwnd, &now);
  EXPECT_TRUE(EqualRect(&now, &monitor));
  EXPECT_EQ(DpiParamDpi(Last(kWmDpiChanged)->wParam), 96);
}

// Minimised, the client size is 0 x 0: the frame is kept for the window's return.
TEST_F(Win32Window, AMinimisedWindowTellsNoSize) {
  seen.clear();
  SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
  EXPECT_EQ(Last(kWmSize), nullptr);
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
  ASSERT_NE(Last(kWmSize), nullptr);
  EXPECT_EQ(Last(kWmSize)->lParam, SizeParam(300, 200));
}

// Covered whole by an opaque window it cannot be seen; a see-through window or one over part of
// it leaves it seen. The answer follows within a quarter second.
TEST_F(Win32Window, OnlyOpaqueWindowsOverAllOfItHideIt) {
  RECT area{};
  GetClientRect(hwnd, &area);
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&area), 2);
  RECT half = area;
  half.right = (area.left + area.right) / 2;
  RECT left = area, right = area;
  left.right = right.left = half.right;
  struct Case {
    const char* what;
    std::vector<std::pair<RECT, DWORD>> over;
    bool seen;
  };
  const Case cases[] = {
      {"nothing over it", {}, true},
      {"an opaque window over all", {{area, 0}}, false},
      {"an opaque window over half", {{half, 0}}, true},
      {"two opaque windows, a half each", {{left, 0}, {right, 0}}, false},
      {"a layered window over all", {{area, WS_EX_LAYERED}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [r, exStyle] : c.over) Over(r, exStyle);
    Sleep(300);
    EXPECT_EQ(IsWindowVisible(window), c.seen);
    for (const HWND other : others) DestroyWindow(other);
    others.clear();
  }
  ShowWindow(hwnd, SW_MINIMIZE);
  EXPECT_FALSE(IsWindowVisible(window));
}

// A preview's parent is another program's window, resized without telling us: the child fills it
// again within a look or two, and its procedure hears of the new size (the frame follows).
TEST(Win32Child, FollowsItsParentsSize) {
  ASSERT_TRUE(OpenWindowSystem());
  seen.clear();
  const HWND parent = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                      400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  PlatformWindow* child = nullptr;
  ASSERT_EQ(CreatePlatformWindow(WindowDesc{.kind = WindowKind::kChild,
                                            .parent = reinterpret_cast<std::uintptr_t>(parent),
                                            .title = "preview",
                                            .proc = Record},
                                 child),
            kOk);
  const HWND hwnd = reinterpret_cast<HWND>(GetNativeWindow(child).window);
  // Wider, then smaller and taller than before: grown and shrunk in each direction.
  for (const SIZE client : {SIZE{520, 200}, SIZE{180, 260}}) {
    SCOPED_TRACE(testing::Message() << client.cx << " x " << client.cy);
    RECT outer{0, 0, client.cx, client.cy};
    AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
    SetWindowPos(parent, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    RECT parentClient{}, childClient{};
    GetClientRect(parent, &parentClient);
    const DWORD start = GetTickCount();
    do {
      WindowMessage message;
      while (PeekWindowMessage(message)) DispatchWindowMessage(message);
      GetClientRect(hwnd, &childClient);
      if (EqualRect(&childClient, &parentClient)) break;
      Sleep(20);
    } while (GetTickCount() - start < 2000);
    EXPECT_TRUE(EqualRect(&childClient, &parentClient))
        << childClient.right << " x " << childClient.bottom;
    const WindowMessage* size = Last(kWmSize);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->lParam, SizeParam(parentClient.right, parentClient.bottom));
  }
  DestroyWindow(parent);
}

}  // namespace
}  // namespace tetrabloom
