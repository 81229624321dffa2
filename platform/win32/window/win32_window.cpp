// The window system on Win32: real windows of class "TetrabloomWindowClass", the thread's message
// queue, and a window procedure that hands every message to the program's procedure.
#include <windows.h>

#include "platform/win32/window/win32_window.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wakeup.h"
#include "platform/win32/wide_text.h"
#include "platform/window.h"

namespace tetrabloom {

struct PlatformWindow {
  HWND hwnd = nullptr;
  WindowKind kind = WindowKind::kTopLevel;
  WindowProc proc = nullptr;
  const void* userData = nullptr;
  int startWidth = 0, startHeight = 0;
  std::atomic<bool> destroyed{false};
  bool fullscreen = false;
  bool cursorHidden = false;
  LONG_PTR savedStyle = 0;
  std::vector<HWND> covers;  // windows over the other monitors while full screen
  // The covers show the scene (surfaces of the window's GL context) instead of black. The
  // drawing thread takes the list under the lock once the version has moved on, and says which
  // version it holds.
  bool sceneOnEveryMonitor = false;
  mutable std::mutex sceneCoversMutex;
  std::vector<HWND> sceneCovers;
  std::atomic<unsigned> sceneCoversVersion{0};
  mutable std::atomic<unsigned> sceneCoversTaken{0};
  std::atomic<bool> displayOff{false};  // the console's display is powered down
  HPOWERNOTIFY displayNotify = nullptr;
  // Whether windows above leave some of it showing, and when that was looked at (GetTickCount);
  // by the thread that asks IsWindowVisible.
  mutable std::atomic<bool> shows{true};
  mutable std::atomic<bool> coverLooked{false};
  mutable std::atomic<DWORD> coverLookedAt{0};
};

namespace {

// GUID_CONSOLE_DISPLAY_STATE: its notification carries 0 (off), 1 (on) or 2 (dimmed).
constexpr GUID kConsoleDisplayState = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

constexpr wchar_t kClassName[] = L"TetrabloomWindowClass";
constexpr wchar_t kCoverClassName[] = L"TetrabloomCoverClass";
constexpr int kIconResource = 107;

bool registered = false;
PlatformWindow* creating = nullptr;  // the window whose CreateWindowExW is under way
MSG lastMessage{};                   // the message GetWindowMessage returned last
bool lastMessageValid = false;

PlatformWindow* FromHwnd(HWND hwnd) {
  return reinterpret_cast<PlatformWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void FollowDpiChange(PlatformWindow* window, const RECT& suggested);
void FollowDisplayChange(PlatformWindow* window);
void FollowParentSize(PlatformWindow* window);

// A child looks at its parent's size on this timer: the parent is another process's window (the
// settings dialog's preview), whose WM_SIZE never reaches us and which cannot be subclassed.
constexpr UINT_PTR kParentSizeTimer = 1;
constexpr UINT kParentSizeLookMs = 250;

LRESULT CALLBACK TetrabloomWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  PlatformWindow* window = FromHwnd(hwnd);
  if (window == nullptr && creating != nullptr) {
    // Messages sent during CreateWindowExW, before it returns the handle.
    window = creating;
    window->hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  if (window == nullptr || window->proc == nullptr) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    if (window->displayNotify != nullptr) UnregisterPowerSettingNotification(window->displayNotify);
    window->displayNotify = nullptr;
    window->destroyed.store(true);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  if (message == WM_POWERBROADCAST && wParam == PBT_POWERSETTINGCHANGE) {
    // A display that is off shows nothing: the frame loop stops drawing until it is on again.
    const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam);
    if (setting != nullptr && IsEqualGUID(setting->PowerSetting, kConsoleDisplayState) &&
        setting->DataLength >= sizeof(DWORD)) {
      DWORD state = 1;
      std::memcpy(&state, setting->Data, sizeof state);
      window->displayOff.store(state == 0);
    }
    return TRUE;
  }
  if (message == WM_DISPLAYCHANGE) FollowDisplayChange(window);
  if (message == WM_TIMER && wParam == kParentSizeTimer && window->kind == WindowKind::kChild) {
    FollowParentSize(window);
    return 0;
  }
  if (message == WM_DPICHANGED) {
    FollowDpiChange(window, *reinterpret_cast<const RECT*>(lParam));
    window->proc(window, kWmDpiChanged, DpiParam(HIWORD(wParam)), 0);
    return 0;
  }
  if (message == WM_DPICHANGED_AFTERPARENT) {
    // A child's monitor changed with its parent's.
    window->proc(window, kWmDpiChanged, DpiParam(static_cast<int>(GetWindowDpi(window))), 0);
    return 0;
  }
  // A minimised window shows nothing, and its frame is kept for when it is shown again.
  if (message == WM_SIZE && wParam == SIZE_MINIMIZED) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  return window->proc(window, message, wParam, lParam);
}

// The DPI of a monitor; the screen's logical DPI where the system cannot tell per monitor.
UINT MonitorDpi(HMONITOR monitor) {
  // GetDpiForMonitor came with Windows 8.1 (shcore); MDT_EFFECTIVE_DPI is 0.
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto getDpiForMonitor = [] {
    const HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore == nullptr ? nullptr
                             : reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(
                                   GetProcAddress(shcore, "GetDpiForMonitor")));
  }();
  UINT x = 0, y = 0;
  if (getDpiForMonitor != nullptr && SUCCEEDED(getDpiForMonitor(monitor, 0, &x, &y)) && y > 0) {
    return y;
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The window's outer rectangle for a client size in device pixels, its frame drawn at dpi, at the
// top-left of the work area.
RECT FrameFor(DWORD style, DWORD exStyle, int width, int height, UINT dpi) {
  // AdjustWindowRectExForDpi came with Windows 10 1607; before it, the system DPI's frame.
  using AdjustForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = reinterpret_cast<AdjustForDpiFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  RECT rect{0, 0, width, height};
  if (adjustForDpi == nullptr || !adjustForDpi(&rect, style, FALSE, exStyle, dpi)) {
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  }
  OffsetRect(&rect, -rect.left, -rect.top);
  return rect;
}

UINT WindowMonitorDpi(HWND hwnd) {
  return MonitorDpi(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
}

RECT MonitorRectOf(HWND hwnd) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  return monitor.rcMonitor;
}

// A new monitor DPI (the window moved, or the user changed the scale): full screen keeps filling
// its monitor; a framed window takes the rectangle Windows suggests, the same size to the eye,
// and the frame follows its new client size.
void FollowDpiChange(PlatformWindow* window, const RECT& suggested) {
  if (window->kind != WindowKind::kTopLevel) return;
  const RECT r = window->fullscreen ? MonitorRectOf(window->hwnd) : suggested;
  SetWindowPos(window->hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// A child fills its parent's client area again; its own WM_SIZE then carries the new size to the
// procedure, so the frame follows.
void FollowParentSize(PlatformWindow* window) {
  RECT parent, own;
  if (!GetClientRect(GetParent(window->hwnd), &parent) || !GetClientRect(window->hwnd, &own)) {
    return;
  }
  const int width = std::clamp(static_cast<int>(parent.right - parent.left), 1, kMaxWindowSize);
  const int height = std::clamp(static_cast<int>(parent.bottom - parent.top), 1, kMaxWindowSize);
  if (own.right - own.left == width && own.bottom - own.top == height) return;
  SetWindowPos(window->hwnd, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

constexpr DWORD kTopLevelStyle = WS_CAPTION | WS_SYSMENU;
constexpr DWORD kTopLevelExStyle = WS_EX_LAYERED | WS_EX_TOPMOST;

// A cover passes keys and clicks to the window it stands for, as that window's own, and shows no
// pointer; everything else is default processing on the cover itself.
LRESULT CALLBACK CoverWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* owner = reinterpret_cast<PlatformWindow*>(GetWindowLongPtrW(hwnd, 0));
  switch (message) {
    case WM_SETCURSOR:
      SetCursor(nullptr);
      return TRUE;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_LBUTTONDOWN:
      if (owner != nullptr && owner->proc != nullptr && !owner->destroyed.load()) {
        return owner->proc(owner, message, wParam, lParam);
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The scene's monitor is the primary one; the others get covers.
RECT PrimaryMonitorRect() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  return monitor.rcMonitor;
}

BOOL CALLBACK AddOtherMonitor(HMONITOR handle, HDC, LPRECT, LPARAM list) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(handle, &monitor) && (monitor.dwFlags & MONITORINFOF_PRIMARY) == 0) {
    reinterpret_cast<std::vector<RECT>*>(list)->push_back(monitor.rcMonitor);
  }
  return TRUE;
}

// Hands the covers to the drawing thread.
void PublishSceneCovers(PlatformWindow* window) {
  if (!window->sceneOnEveryMonitor) return;
  {
    const std::lock_guard lock(window->sceneCoversMutex);
    window->sceneCovers = window->covers;
  }
  window->sceneCoversVersion.fetch_add(1);
}

void AddCovers(PlatformWindow* window) {
  std::vector<RECT> others;
  EnumDisplayMonitors(nullptr, nullptr, AddOtherMonitor, reinterpret_cast<LPARAM>(&others));
  for (const RECT& r : others) {
    const HWND cover = CreateWindowExW(
        WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kCoverClassName, L"Tetrabloom", WS_POPUP, r.left, r.top,
        r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (cover == nullptr) continue;
    SetWindowLongPtrW(cover, 0, reinterpret_cast<LONG_PTR>(window));
    ShowWindow(cover, SW_SHOWNOACTIVATE);
    window->covers.push_back(cover);
  }
  PublishSceneCovers(window);
}

// ms the main thread waits for the drawing thread to let go of the covers before they go: about
// two frames of a loaded machine; a drawing thread that is not drawing (hidden, ended) is not
// waited for longer.
constexpr DWORD kCoverReleaseWaitMs = 250;

void RemoveCovers(PlatformWindow* window) {
  std::vector<HWND> covers;
  covers.swap(window->covers);
  const unsigned taken = window->sceneCoversTaken.load();
  PublishSceneCovers(window);
  if (window->sceneOnEveryMonitor && taken != 0 && !covers.empty()) {
    const unsigned wanted = window->sceneCoversVersion.load();
    const DWORD start = GetTickCount();
    while (window->sceneCoversTaken.load() != wanted &&
           GetTickCount() - start < kCoverReleaseWaitMs) {
      Sleep(1);
    }
  }
  for (const HWND cover : covers) DestroyWindow(cover);
}

// Monitors added, removed or rearranged: full screen covers the primary monitor and a cover each
// of the others again.
void FollowDisplayChange(PlatformWindow* window) {
  if (window->kind != WindowKind::kTopLevel || !window->fullscreen) return;
  RemoveCovers(window);
  const RECT r = PrimaryMonitorRect();
  SetWindowPos(window->hwnd, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOACTIVATE);
  AddCovers(window);
}

}  // namespace

bool TakeSceneCovers(const PlatformWindow* window, unsigned& version,
                     std::vector<std::uintptr_t>& covers) {
  if (window == nullptr) return false;
  const unsigned now = window->sceneCoversVersion.load();
  if (now == version) return false;
  covers.clear();
  {
    const std::lock_guard lock(window->sceneCoversMutex);
    for (const HWND cover : window->sceneCovers) {
      covers.push_back(reinterpret_cast<std::uintptr_t>(cover));
    }
  }
  version = now;
  window->sceneCoversTaken.store(now);
  return true;
}

void LetGoOfSceneCovers(const PlatformWindow* window) {
  if (window != nullptr) window->sceneCoversTaken.store(0);
}

NativeWindow GetNativeWindow(const PlatformWindow* window) {
  return NativeWindow{nullptr, window != nullptr ? reinterpret_cast<std::uintptr_t>(window->hwnd)
                                                 : std::uintptr_t{0}};
}

bool GetWindowClientSize(const PlatformWindow* window, int& width, int& height) {
  if (window == nullptr || window->destroyed.load()) return false;
  RECT rect;
  if (!GetClientRect(window->hwnd, &rect)) return false;
  width = rect.right - rect.left;
  height = rect.bottom - rect.top;
  return true;
}

// Whether another window hides this one: DWMWA_CLOAKED (Windows 8 and later, dwmapi) says a
// window the system counts as visible is not shown (another virtual desktop, a suspended app).
bool Cloaked(HWND hwnd) {
  using GetAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, void*, DWORD);
  static const auto getAttribute = [] {
    const HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    return dwm == nullptr ? nullptr
                          : reinterpret_cast<GetAttributeFn>(reinterpret_cast<void*>(
                                GetProcAddress(dwm, "DwmGetWindowAttribute")));
  }();
  constexpr DWORD kDwmCloaked = 14;
  DWORD cloaked = 0;
  return getAttribute != nullptr &&
         SUCCEEDED(getAttribute(hwnd, kDwmCloaked, &cloaked, sizeof cloaked)) && cloaked != 0;
}

// Whether some of the window's client area shows on the screen. A compositing desktop (and Wine)
// keeps a top-level window's whole area in its DC however it is covered, so the top-level windows
// above it are taken from its area as rectangles; only opaque ones count (not layered,
// transparent or shaped, not minimised or cloaked), so a doubt leaves it drawing. Without a
// compositor the DC's clip box says it too, and also tells of siblings inside a host's window.
bool ClientAreaShows(HWND hwnd) {
  const HDC dc = GetDCEx(hwnd, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
  if (dc != nullptr) {
    RECT box;
    const int clip = GetClipBox(dc, &box);
    ReleaseDC(hwnd, dc);
    if (clip == NULLREGION) return false;
  }
  RECT area;
  if (!GetClientRect(hwnd, &area)) return true;
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&area), 2);
  const HRGN left = CreateRectRgnIndirect(&area);
  const HRGN other = CreateRectRgn(0, 0, 0, 0);
  bool shows = true;
  if (left != nullptr && other != nullptr) {
    // A bound on the walk: a desktop has a few hundred top-level windows at most.
    int steps = 0;
    for (HWND above = GetWindow(GetAncestor(hwnd, GA_ROOT), GW_HWNDPREV);
         above != nullptr && ++steps < 4096; above = GetWindow(above, GW_HWNDPREV)) {
      const LONG_PTR exStyle = GetWindowLongPtrW(above, GWL_EXSTYLE);
      RECT r;
      if (!::IsWindowVisible(above) || IsIconic(above) ||
          (exStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) != 0 ||
          GetWindowRgnBox(above, &r) != ERROR || !GetWindowRect(above, &r) || Cloaked(above)) {
        continue;
      }
      SetRectRgn(other, r.left, r.top, r.right, r.bottom);
      if (CombineRgn(left, left, other, RGN_DIFF) == NULLREGION) {
        shows = false;
        break;
      }
    }
  }
  if (left != nullptr) DeleteObject(left);
  if (other != nullptr) DeleteObject(other);
  return shows;
}

// ms between two looks at the windows above: each look asks the system of every one of them.
constexpr DWORD kCoverLookMs = 250;

bool IsWindowVisible(const PlatformWindow* window) {
  if (window == nullptr || window->destroyed.load()) return true;
  // A minimised window, or one whose parent (the settings page) is hidden, shows nothing.
  if (!::IsWindowVisible(window->hwnd) || IsIconic(GetAncestor(window->hwnd, GA_ROOT)) ||
      window->displayOff.load()) {
    return false;
  }
  const DWORD now = GetTickCount();
  if (now - window->coverLookedAt.load() >= kCoverLookMs || !window->coverLooked.load()) {
    window->shows.store(ClientAreaShows(window->hwnd));
    window->coverLookedAt.store(now);
    window->coverLooked.store(true);
  }
  return window->shows.load();
}

bool WaitWindowVisible(const PlatformWindow* window, std::uint32_t timeoutMs) {
  if (IsWindowVisible(window)) return true;
  Sleep(timeoutMs);
  return IsWindowVisible(window);
}

bool SetWindowFullscreen(PlatformWindow* window, bool fullscreen) {
  if (window == nullptr || window->destroyed.load() || window->kind != WindowKind::kTopLevel) {
    return false;
  }
  if (fullscreen == window->fullscreen) return true;
  if (fullscreen) {
    // A borderless window covering the primary monitor, and covers over the others.
    window->savedStyle = GetWindowLongPtrW(window->hwnd, GWL_STYLE);
    SetWindowLongPtrW(window->hwnd, GWL_STYLE,
                      (window->savedStyle & ~static_cast<LONG_PTR>(kTopLevelStyle)) | WS_POPUP);
    const RECT r = PrimaryMonitorRect();
    SetWindowPos(window->hwnd, HWND_TOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    AddCovers(window);
  } else {
    RemoveCovers(window);
    SetWindowLongPtrW(window->hwnd, GWL_STYLE, window->savedStyle);
    const RECT r = FrameFor(kTopLevelStyle, kTopLevelExStyle, window->startWidth,
                            window->startHeight, WindowMonitorDpi(window->hwnd));
    SetWindowPos(window->hwnd, HWND_TOPMOST, 0, 0, r.right, r.bottom,
                 SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  }
  window->fullscreen = fullscreen;
  return true;
}

bool GetWindowStartSize(const PlatformWindow* window, int& width, int& height) {
  if (window == nullptr || window->destroyed.load()) return false;
  width = window->startWidth;
  height = window->startHeight;
  return true;
}

bool IsWindowFullscreen(const PlatformWindow* window) {
  return window != nullptr && window->fullscreen;
}

void SetWindowOpacity(PlatformWindow* window, std::uint8_t alpha) {
  if (window == nullptr || window->destroyed.load() || window->kind != WindowKind::kTopLevel) {
    return;
  }
  SetLayeredWindowAttributes(window->hwnd, 0, alpha, LWA_ALPHA);
}

void SetWindowSystemChoice(WindowSystemChoice) {}

bool OpenWindowSystem() {
  if (registered) return true;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // Own DC: the GL context keeps the window's DC for its life. Redrawn whole when resized, so a
  // grown window is black at once, not left with stale pixels until the next frame.
  windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
  windowClass.lpfnWndProc = TetrabloomWindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // Black, not the window colour: no white flash before the first frame.
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = kClassName;
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource),
                                                      IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                      GetSystemMetrics(SM_CYSMICON), 0));
  if (RegisterClassExW(&windowClass) == 0) return false;
  WNDCLASSEXW coverClass{};
  coverClass.cbSize = sizeof coverClass;
  // Own DC: one showing the scene is a surface of the GL context for its life.
  coverClass.style = CS_OWNDC;
  coverClass.lpfnWndProc = CoverWindowProc;
  coverClass.cbWndExtra = sizeof(LONG_PTR);  // the window it stands for
  coverClass.hInstance = instance;
  coverClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  coverClass.lpszClassName = kCoverClassName;
  if (RegisterClassExW(&coverClass) == 0) {
    UnregisterClassW(kClassName, instance);
    return false;
  }
  OpenWakeup();
  registered = true;
  return true;
}

void CloseWindowSystem() {
  if (!registered) return;
  UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
  UnregisterClassW(kCoverClassName, GetModuleHandleW(nullptr));
  registered = false;
}

bool WindowSystemLost() {
  return false;
}

// A Windows desktop does not go away under a running program.
void SetDisplayLossExit(int, int) {}

int DisplayLossExitCode() {
  return 0;
}

Result CreatePlatformWindow(const WindowDesc& desc, PlatformWindow*& window) {
  window = nullptr;
  if (!registered || desc.proc == nullptr) return kFail;
  // Windows has no foreign window to draw into: a host gives a parent for a child instead.
  if (desc.kind == WindowKind::kForeign || desc.kind == WindowKind::kLayer) return kFail;
  auto* made = new PlatformWindow;
  made->kind = desc.kind;
  made->proc = desc.proc;
  made->userData = desc.userData;
  made->sceneOnEveryMonitor = desc.sceneOnEveryMonitor;
  const std::wstring title = win32::WideFromUtf8(desc.title);
  DWORD style = kTopLevelStyle;
  DWORD exStyle = kTopLevelExStyle;
  HWND parent = nullptr;
  int x = 0, y = 0, width = desc.width, height = desc.height;
  if (desc.kind == WindowKind::kChild) {
    parent = reinterpret_cast<HWND>(desc.parent);
    RECT client;
    if (parent == nullptr || !IsWindow(parent) || !GetClientRect(parent, &client)) {
      delete made;
      return kFail;
    }
    style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    exStyle = 0;
    width = client.right - client.left;
    height = client.bottom - client.top;
    made->startWidth = width;
    made->startHeight = height;
  } else {
    if (width < 1 || height < 1 || width > kMaxWindowSize || height > kMaxWindowSize) {
      delete made;
      return kFail;
    }
    made->startWidth = width;
    made->startHeight = height;
    if (desc.fullscreen) {
      // Borderless over the primary monitor from creation: no framed window shows first.
      made->fullscreen = true;
      made->savedStyle = style;
      style = WS_POPUP;
      const RECT r = PrimaryMonitorRect();
      x = r.left;
      y = r.top;
      width = r.right - r.left;
      height = r.bottom - r.top;
    } else {
      // Sizes are device pixels (the program is per-monitor DPI aware); the window opens on
      // the primary monitor, so its frame takes that monitor's DPI.
      const RECT frame =
          FrameFor(style, exStyle, width, height,
                   MonitorDpi(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)));
      width = frame.right;
      height = frame.bottom;
    }
  }
  creating = made;
  const HWND hwnd = CreateWindowExW(exStyle, kClassName, title.c_str(), style, x, y, width, height,
                                    parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  creating = nullptr;
  if (hwnd == nullptr) {
    delete made;
    return kFail;
  }
  made->hwnd = hwnd;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(made));
  // The display's power state arrives at once and at each change (Windows 8 and later).
  made->displayNotify =
      RegisterPowerSettingNotification(hwnd, &kConsoleDisplayState, DEVICE_NOTIFY_WINDOW_HANDLE);
  if (desc.kind == WindowKind::kTopLevel) {
    // A layered window shows nothing until its attributes are set.
    SetLayeredWindowAttributes(hwnd, 0, 255, LWA_ALPHA);
    if (made->fullscreen) AddCovers(made);
    // Normal whatever the starter's show command: a saver started minimised would draw unseen.
    ShowWindow(hwnd, SW_SHOWNORMAL);
    // The keys that end the program must reach it.
    SetForegroundWindow(hwnd);
  } else {
    SetTimer(hwnd, kParentSizeTimer, kParentSizeLookMs, nullptr);
  }
  UpdateWindow(hwnd);
  window = made;
  return kOk;
}

const void* GetWindowUserData(const PlatformWindow* window) {
  return window != nullptr ? window->userData : nullptr;
}

std::uintptr_t RootWindowId() {
  return reinterpret_cast<std::uintptr_t>(GetDesktopWindow());
}

bool PeekWindowMessage(WindowMessage& message) {
  lastMessageValid = false;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Left for GetWindowMessage, which takes it from the quit request.
      PostQuitRequest(static_cast<int>(msg.wParam));
      return false;
    }
    if (msg.hwnd == nullptr && msg.message == WM_NULL) continue;  // a wake-up
    TranslateMessage(&msg);
    if (msg.hwnd != nullptr && FromHwnd(msg.hwnd) == nullptr) {
      // A cover's: handled here, as GetWindowMessage does. Handed out, it would be dispatched
      // nowhere, and a WM_PAINT left unhandled comes back for ever.
      DispatchMessageW(&msg);
      continue;
    }
    lastMessage = msg;
    lastMessageValid = true;
    message = WindowMessage{msg.hwnd != nullptr ? FromHwnd(msg.hwnd) : nullptr, msg.message,
                            msg.wParam, msg.lParam};
    return true;
  }
  return false;
}

bool GetWindowMessage(WindowMessage& message) {
  lastMessageValid = false;
  for (;;) {
    int code = 0;
    if (TakeQuitRequest(code)) {
      message = WindowMessage{nullptr, kWmQuit, static_cast<std::uintptr_t>(code), 0};
      return false;
    }
    MSG msg;
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) {
      message = WindowMessage{nullptr, kWmQuit, 0, 0};
      return false;
    }
    if (got == 0) {
      message = WindowMessage{nullptr, kWmQuit, msg.wParam, 0};
      return false;
    }
    if (msg.hwnd == nullptr && msg.message == WM_NULL) continue;  // a wake-up
    // WM_CHAR and WM_SYSCHAR from key presses, as the program's procedure expects.
    TranslateMessage(&msg);
    if (msg.hwnd != nullptr && FromHwnd(msg.hwnd) == nullptr) {
      // A window the program does not see (a cover): its own procedure handles it.
      DispatchMessageW(&msg);
      continue;
    }
    lastMessage = msg;
    lastMessageValid = true;
    message = WindowMessage{msg.hwnd != nullptr ? FromHwnd(msg.hwnd) : nullptr, msg.message,
                            msg.wParam, msg.lParam};
    return true;
  }
}

std::intptr_t DispatchWindowMessage(const WindowMessage& message) {
  if (lastMessageValid && message.message == lastMessage.message &&
      message.wParam == lastMessage.wParam && message.lParam == lastMessage.lParam &&
      (message.window == nullptr ? lastMessage.hwnd == nullptr
                                 : message.window->hwnd == lastMessage.hwnd)) {
    lastMessageValid = false;
    return DispatchMessageW(&lastMessage);
  }
  // A message the program made itself.
  if (message.window == nullptr || message.window->destroyed.load()) return 0;
  return message.window->proc(message.window, message.message, message.wParam, message.lParam);
}

std::intptr_t DefaultWindowProc(PlatformWindow* window, std::uint32_t message,
                                std::uintptr_t wParam, std::intptr_t lParam) {
  if (window == nullptr || window->hwnd == nullptr) return 0;
  return DefWindowProcW(window->hwnd, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  PostQuitRequest(exitCode);
}

void SetWindowTitle(PlatformWindow* window, std::string_view title) {
  if (window == nullptr || window->destroyed.load() || !IsWindow(window->hwnd)) return;
  SetWindowTextW(window->hwnd, win32::WideFromUtf8(title).c_str());
}

void ShowWindowCursor(PlatformWindow* window, bool show) {
  if (window == nullptr) return;
  // ShowCursor counts: hide once and show once, never more.
  if (show == !window->cursorHidden) return;
  ShowCursor(show ? TRUE : FALSE);
  window->cursorHidden = !show;
}

void ShowMessageBox(std::string_view text, std::string_view caption) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
  // The error icon: the one message the program shows is a failure.
  MessageBoxW(nullptr, win32::WideFromUtf8(text).c_str(), win32::WideFromUtf8(caption).c_str(),
              MB_OK | MB_ICONERROR);
}

bool SendCopyData(std::string_view className, std::uint32_t identifier,
                  const std::vector<std::uint8_t>& data) {
  const HWND target = FindWindowW(win32::WideFromUtf8(className).c_str(), nullptr);
  if (target == nullptr) return false;
  COPYDATASTRUCT copy{};
  copy.dwData = identifier;
  copy.cbData = static_cast<DWORD>(data.size());
  copy.lpData = const_cast<std::uint8_t*>(data.data());
  SendMessageW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
  return true;
}

}  // namespace tetrabloom
