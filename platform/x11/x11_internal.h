// Shared inside the X11 window system: the connection (x11_connection.cpp), the monitors and
// covers (x11_monitors.cpp), the windows and events (x11_window.cpp), and what GL needs of them.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

namespace tetrabloom {

struct GlContext;

struct Monitor {
  int x, y, width, height;
  bool operator==(const Monitor&) const = default;
};

// Memory for the window's image made ahead (PrepareWindowImage): a shared segment, faulted in,
// marked for removal, not yet attached by the server.
struct X11ImageMemory {
  int shmid = -1;
  void* address = nullptr;
  std::size_t bytes = 0;

  X11ImageMemory() = default;
  X11ImageMemory(const X11ImageMemory&) = delete;
  X11ImageMemory& operator=(const X11ImageMemory&) = delete;
  ~X11ImageMemory() { Release(); }
  // Detaches it (gone then, having been marked); nothing when there is none.
  void Release();
};

// The program's window; the PlatformWindow handles this system hands out are X11Window objects.
struct X11Window {
  Window window = 0;
  WindowKind kind = WindowKind::kTopLevel;
  WindowProc proc = nullptr;
  const void* userData = nullptr;
  int startWidth = 0, startHeight = 0;
  Window parent = 0;  // kChild: the foreign window it fills, whose size it follows
  // Read by the frame loop's thread (the renderer asks for the size).
  std::atomic<int> width{0}, height{0};
  std::atomic<bool> destroyed{false};
  bool mapped = false;
  bool fullscreen = false;
  bool overrideRedirect = false;
  std::vector<Window> covers;            // windows over the other monitors while full screen
  std::vector<Monitor> coveredMonitors;  // the list they were made for, the primary first
  // The covers show the scene (surfaces of the window's GL context) instead of black. The
  // drawing thread takes the list under the lock once the version has moved on.
  bool sceneOnEveryMonitor = false;
  mutable std::mutex sceneCoversMutex;
  std::vector<Window> sceneCovers;
  std::atomic<unsigned> sceneCoversVersion{0};
  // Read by the frame loop's thread: it and every ancestor mapped; covered entirely.
  std::atomic<bool> viewable{true}, obscured{false};
  // Watched for their mapping (the root left out): a child hears nothing when they are unmapped.
  std::vector<Window> ancestors;
  double dpi = 0.0;  // as last told (kWmDpiChanged) or found at creation
  // Made by the thread that starts the GL context while the driver loads; taken (or let go) by
  // the drawing thread's first image, after that start is joined.
  mutable X11ImageMemory preparedImage;
};

inline X11Window* AsX11(PlatformWindow* window) {
  return reinterpret_cast<X11Window*>(window);
}
inline const X11Window* AsX11(const PlatformWindow* window) {
  return reinterpret_cast<const X11Window*>(window);
}
inline PlatformWindow* AsPlatform(X11Window* window) {
  return reinterpret_cast<PlatformWindow*>(window);
}

struct X11Atoms {
  Atom wmProtocols, wmDeleteWindow, netWmName, utf8String, netWmState, netWmStateAbove,
      netWmStateFullscreen, netWmIcon, netWmPid, netWmWindowOpacity, netSupportingWmCheck,
      netActiveWindow, copyData;
};

// The main thread's connection and what hangs on it.
struct X11State {
  Display* display = nullptr;
  Window root = 0;
  X11Atoms atoms{};
  std::vector<X11Window*> windows;
  std::deque<WindowMessage> pending;
  Cursor blankCursor = 0;
  bool dpms = false;                    // the server can power the display down
  std::uint32_t dpmsAskedAt = 0;        // TickCount of the last question
  std::atomic<bool> displayOff{false};  // read by the frame loop's thread
  int randrEventBase = -1;              // RandR's first event number; -1 without RandR
  long rootEventMask = 0;  // what this connection hears of the root (one mask a client)
  std::uint32_t monitorsCheckedAt = 0;  // TickCount of the last look at the monitors
};
extern X11State gX11;

// --- the connection ---
bool OpenX11(int lossExitCode, int lossGraceMs);
void CloseX11();
bool X11Lost();  // any thread
// Connected and not lost.
bool Usable();
// Between the two, a refused request is recorded instead of ending the process: EndTrap runs
// the requests and says whether all of them succeeded.
void BeginTrap();
bool EndTrap();

// --- the monitors and covers ---
// The primary monitor first.
std::vector<Monitor> Monitors();
Cursor BlankCursor(Window window);
// Top-most, pointer hidden, over every monitor but the first: black, or showing the scene where
// the window asks for it. Call inside a trap.
void AddCovers(X11Window* w, const std::vector<Monitor>& monitors);
void RemoveCovers(X11Window* w);
// Asks RandR for its screen, monitor and output changes (at the connection's start).
void WatchMonitorChanges();
// Whether the event tells of a change of monitors (Xlib's idea of the screen's size is brought up
// to date on the way).
bool IsMonitorEvent(XEvent& event);
// Full-screen windows follow the monitors: at once when `now`, else at most once a second (the
// check for servers that tell of no change). The window goes to the primary monitor, a cover
// over each other one.
void FollowMonitors(bool now);
bool WindowManagerPresent();
void SetNetWmStateProperty(X11Window* w);
bool X11SetFullscreen(PlatformWindow* window, bool fullscreen);

// --- the windows and events ---
Result X11CreateWindow(const WindowDesc& desc, PlatformWindow*& window);
bool X11ClientSize(const PlatformWindow* window, int& width, int& height);
bool X11StartSize(const PlatformWindow* window, int& width, int& height);
bool X11IsFullscreen(const PlatformWindow* window);
void X11SetOpacity(PlatformWindow* window, std::uint8_t alpha);
// x11_dpi.cpp: Xft.dpi, else the monitor under most of the window.
double X11WindowDpi(const PlatformWindow* window);
// Tells each window whose density changed since it was last told (kWmDpiChanged).
void TellDpiChanges();
// Adds to what the root tells this connection: a client has one mask a window, replaced by each
// XSelectInput. Call inside a trap.
void SelectRootEvents(long mask);
bool X11IsVisible(const PlatformWindow* window);  // any thread
bool X11WaitVisible(const PlatformWindow* window, std::uint32_t timeoutMs);
NativeWindow X11NativeWindow(const PlatformWindow* window);
const void* X11UserData(const PlatformWindow* window);
std::uintptr_t X11RootWindowId();
bool X11GetMessage(WindowMessage& message);
bool X11PeekMessage(WindowMessage& message);
std::intptr_t X11DispatchMessage(const WindowMessage& message);
std::intptr_t X11DefaultProc(PlatformWindow* window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam);
void X11SetTitle(PlatformWindow* window, std::string_view title);
void X11ShowCursor(PlatformWindow* window, bool show);
// Windows of ours end with the connection.
void ForgetX11Windows();

// The messages one key press gives: a WM_KEYDOWN, or with Alt a WM_SYSKEYDOWN and, when the key
// yields a character, a WM_SYSCHAR. Translated by keysym, so the keyboard layout decides.
std::vector<WindowMessage> TranslateKeyPress(PlatformWindow* window, XKeyEvent& event);

void X11ShowMessageBox(std::string_view text, std::string_view caption);
bool X11SendCopyData(std::string_view className, std::uint32_t identifier,
                     const std::vector<std::uint8_t>& data);

// GL on a window (x11_present.cpp): a connection of its own for the drawing thread, GLX where
// the server has it, else a target for EGL.
bool X11PrepareGlContext(const PlatformWindow* window, GlContext& gl, std::string& error);
void X11PrepareWindowImage(const PlatformWindow* window, int width, int height);

}  // namespace tetrabloom
