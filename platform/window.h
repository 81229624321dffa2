// The screensaver's window system: one connection, the program's window (top-level, a child of
// a foreign window, or a foreign window drawn into), a Win32-like message queue and a window
// procedure, and the few window services the program uses. A window system implements these
// (x11/, win32/window/, or null/ for tests and offscreen programs). Main thread only, except where
// a function says otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace tetrabloom {

struct PlatformWindow;  // owned by the window system

// What a GL layer needs to draw into the window: on X11 the Display* and the Window id; both
// null on the null backend.
struct NativeWindow {
  void* display;
  std::uintptr_t window;
};

NativeWindow GetNativeWindow(const PlatformWindow* window);
// Current client size in pixels; false when the window is gone.
bool GetWindowClientSize(const PlatformWindow* window, int& width, int& height);
// The client size the window was made with: a top-level window's requested size (also when it
// was shown full screen from the start), a child's or foreign window's size at creation.
bool GetWindowStartSize(const PlatformWindow* window, int& width, int& height);
// The density of the monitor that holds most of the window, by ChooseScreenDpi's rule
// (platform/screen_dpi.h) or the system's own; 96 when it cannot be told.
double GetWindowDpi(const PlatformWindow* window);
// Main thread only. Full screen covers every monitor: the window itself the primary one
// (through the window manager, or by itself without one), and a window of ours, top-most and
// without a pointer, each other monitor (black, or the scene: WindowDesc::sceneOnEveryMonitor);
// keys and clicks there reach the window's procedure as its own. Leaving full screen removes those
// and gives the window back its start size.
bool SetWindowFullscreen(PlatformWindow* window, bool fullscreen);
bool IsWindowFullscreen(const PlatformWindow* window);
// 0 transparent to 255 opaque.
void SetWindowOpacity(PlatformWindow* window, std::uint8_t alpha);
// Whether what is drawn into the window can be seen: false while it or an ancestor is unmapped
// (minimised), while it is covered entirely (a system that composites windows never says so) and
// while the display is powered down. Any thread; it follows the main thread's message loop, which
// hears of most changes as they happen and asks for the display's power twice a second.
bool IsWindowVisible(const PlatformWindow* window);
// Waits up to timeoutMs for IsWindowVisible, and says it; at once when it is so already. Not on
// the main thread, whose message loop brings the news.
bool WaitWindowVisible(const PlatformWindow* window, std::uint32_t timeoutMs);

// Messages, with the numbers and parameters of their Win32 namesakes.
inline constexpr std::uint32_t kWmDestroy = 0x0002;
// The client size changed (also a foreign window's, and a child's with its parent): lParam
// holds the width in its low 16 bits and the height in the next 16 (SizeParam).
inline constexpr std::uint32_t kWmSize = 0x0005;
inline constexpr std::uint32_t kWmClose = 0x0010;
inline constexpr std::uint32_t kWmQuit = 0x0012;
inline constexpr std::uint32_t kWmKeyDown = 0x0100;  // wParam: virtual-key code
inline constexpr std::uint32_t kWmChar = 0x0102;     // wParam: character
inline constexpr std::uint32_t kWmSysKeyDown = 0x0104;
inline constexpr std::uint32_t kWmSysChar = 0x0106;  // lParam bit 29: Alt held
inline constexpr std::uint32_t kWmMouseMove = 0x0200;
inline constexpr std::uint32_t kWmLButtonDown = 0x0201;
inline constexpr std::uint32_t kWmRButtonDown = 0x0204;
inline constexpr std::uint32_t kWmMButtonDown = 0x0207;
inline constexpr std::uint32_t kWmMouseWheel = 0x020A;
inline constexpr std::uint32_t kWmMouseHWheel = 0x020E;
// The window's screen has a new DPI: wParam holds it in its low 16 bits (and, as on Windows, in
// the next 16). The window system has already moved or resized the window as it needs.
inline constexpr std::uint32_t kWmDpiChanged = 0x02E0;

inline constexpr std::intptr_t kAltHeldBit = std::intptr_t{1} << 29;

// kWmSize's lParam; sizes are at most kMaxWindowSize, which 16 bits hold.
inline constexpr std::intptr_t SizeParam(int width, int height) {
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(height) & 0xffffu) << 16 |
                                    (static_cast<std::uint32_t>(width) & 0xffffu));
}
inline constexpr int SizeParamWidth(std::intptr_t lParam) {
  return static_cast<int>(lParam & 0xffff);
}
inline constexpr int SizeParamHeight(std::intptr_t lParam) {
  return static_cast<int>((lParam >> 16) & 0xffff);
}
// kWmDpiChanged's wParam.
inline constexpr std::uintptr_t DpiParam(int dpi) {
  return (static_cast<std::uintptr_t>(dpi) & 0xffffu) << 16 |
         (static_cast<std::uintptr_t>(dpi) & 0xffffu);
}
inline constexpr int DpiParamDpi(std::uintptr_t wParam) {
  return static_cast<int>(wParam & 0xffff);
}

// Virtual-key codes the program and the translation of keys name.
inline constexpr std::uint32_t kVkReturn = 0x0D;
inline constexpr std::uint32_t kVkShift = 0x10;
inline constexpr std::uint32_t kVkControl = 0x11;
inline constexpr std::uint32_t kVkMenu = 0x12;  // Alt
inline constexpr std::uint32_t kVkEscape = 0x1B;
inline constexpr std::uint32_t kVkSpace = 0x20;
inline constexpr std::uint32_t kVkF4 = 0x73;
inline constexpr std::uint32_t kVkF10 = 0x79;

struct WindowMessage {
  PlatformWindow* window;  // null for thread messages (the quit message)
  std::uint32_t message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
};

using WindowProc = std::intptr_t (*)(PlatformWindow* window, std::uint32_t message,
                                     std::uintptr_t wParam, std::intptr_t lParam);

enum class WindowSystemChoice {
  kAny,      // Wayland where WAYLAND_DISPLAY or WAYLAND_SOCKET names a compositor, else X11
  kX11,      // a host's X11 window, or asked for
  kWayland,  // asked for
};
// Which window system OpenWindowSystem connects to; call before it. Where there is only one
// (Windows, the null system) it changes nothing.
void SetWindowSystemChoice(WindowSystemChoice choice);

// Connects to the display (the default one). false when there is none; a second call is a no-op.
bool OpenWindowSystem();
// Closes the connection, unless the server has gone. Windows end with it.
void CloseWindowSystem();
// The server connection was lost; every window call has become a no-op. Any thread.
bool WindowSystemLost();
// What the display's loss does: one line on stderr, the quit message with exitCode, and, if the
// process still runs graceMs later, its end with exitCode whatever its threads are doing (one may
// be stuck in the GL driver on the dead connection; graceMs < 0: no such end). Call before
// OpenWindowSystem; without it a loss quits with 0.
void SetDisplayLossExit(int exitCode, int graceMs);
// The code SetDisplayLossExit set; 0 before it.
int DisplayLossExitCode();

enum class WindowKind {
  kTopLevel,  // the program's own window at the given client size, top-most
  kChild,     // a child filling the foreign window `parent`, and following its size
  kForeign,   // the foreign window `parent` itself: drawn into, its input left to its owner
  // Wayland: a surface on a compositor's layer over each output (or the one named), at the size
  // the compositor gives it; no input, no close.
  kLayer,
};

struct WindowDesc {
  WindowKind kind = WindowKind::kTopLevel;
  std::uintptr_t parent = 0;  // kChild, kForeign: the foreign window's id; 0 is no window
  int width = 0, height = 0;  // kTopLevel: client size, 1 to kMaxWindowSize
  std::string title;          // UTF-8
  WindowProc proc = nullptr;
  const void* userData = nullptr;  // what GetWindowUserData returns, for the procedure
  const std::vector<std::uint32_t>* icon = nullptr;  // ARGB images: width, height, pixels, ...
  // kTopLevel: full screen from the start; the window is never shown at its client size first.
  bool fullscreen = false;
  // kTopLevel: while full screen, the windows over the other monitors show the scene too, as
  // further surfaces of the window's GL context (GetGlSurfaceCount); else they are black.
  bool sceneOnEveryMonitor = false;
  std::string layer = {};  // kLayer: "background", "bottom", "top" or "overlay"
  // Wayland, by the compositor's name: kLayer's only output, kTopLevel's full-screen one.
  std::string output = {};
};

inline constexpr int kMaxWindowSize = 16384;

// Creates and shows the window. kFail when the parent names no window or the window cannot be
// made; the window then does not exist.
Result CreatePlatformWindow(const WindowDesc& desc, PlatformWindow*& window);
// The desc's userData of a window made by CreatePlatformWindow.
const void* GetWindowUserData(const PlatformWindow* window);
// The root window's id, for a host that names none; 0 without a connection.
std::uintptr_t RootWindowId();

// Blocks until a message arrives; false for the quit message (then message.wParam is its code).
bool GetWindowMessage(WindowMessage& message);
// Takes a message that has already arrived, without blocking; false when there is none. The quit
// request is left for GetWindowMessage (QuitRequestPending tells of it).
bool PeekWindowMessage(WindowMessage& message);
// Hands a message to its window's procedure; returns the procedure's result.
std::intptr_t DispatchWindowMessage(const WindowMessage& message);
// What the window system does with a message the procedure does not handle.
std::intptr_t DefaultWindowProc(PlatformWindow* window, std::uint32_t message,
                                std::uintptr_t wParam, std::intptr_t lParam);
// Queues the quit message. Any thread, and async-signal-safe: a signal handler may call it.
void PostQuitMessage(int exitCode);

// UTF-8 title; no effect once the window is gone.
void SetWindowTitle(PlatformWindow* window, std::string_view title);
// Hides or shows the pointer over the program's window.
void ShowWindowCursor(PlatformWindow* window, bool show);
// The text on stderr, and in a window of its own at a display until it is dismissed.
void ShowMessageBox(std::string_view text, std::string_view caption);

// Sends bytes with an identifier to the first top-level window whose class is className; false
// when there is none.
bool SendCopyData(std::string_view className, std::uint32_t identifier,
                  const std::vector<std::uint8_t>& data);

}  // namespace tetrabloom
