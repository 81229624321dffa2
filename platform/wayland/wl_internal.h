// Shared inside the Wayland window system: the connection and its globals (wl_connection.cpp),
// the windows, covers and input (wl_window.cpp), and GL on the windows (wl_present.cpp).
#pragma once

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "fractional-scale-v1-client-protocol.h"
#include "platform/key_repeat.h"
#include "platform/window.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"
// The generated C names a parameter "namespace".
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

struct wl_egl_window;

namespace tetrabloom {

struct GlContext;
struct WlWindow;

// A surface's scale: its output's whole one or, where the compositor offers fractional scales, the
// one it prefers for the surface, shown through a viewport at the logical size.
struct WlSurfaceScale {
  int scale = 1;
  int scale120 = 0;  // the preferred scale in 120ths; 0: none yet, or not offered
  int set120 = 0;    // the one last set on the surface
  wp_fractional_scale_v1* fractional = nullptr;
  wp_viewport* viewport = nullptr;
  // Called for a new preferred scale that the events it came with did not set on the surface.
  void (*changed)(void* owner) = nullptr;
  void* owner = nullptr;

  bool Fractional() const { return scale120 > 0 && viewport != nullptr; }
  // Buffer pixels of a logical length, at least 1.
  int Pixels(int logical) const;
  // The logical length a buffer of that many pixels covers, at least 1.
  int Logical(int pixels) const;
  // The buffer scale the surface is given: 1 when the viewport scales.
  int BufferScale() const { return Fractional() ? 1 : scale; }
};

struct WlOutput {
  wl_output* output = nullptr;
  std::uint32_t globalName = 0;
  std::string name;           // the compositor's (wl_output 4), as --output names it
  int width = 0, height = 0;  // the current mode, in pixels
  int scale = 1;
  bool announced = false;  // its first done event came
};

// A surface on a compositor's layer over one output, anchored to its four edges.
struct WlLayer {
  WlWindow* owner = nullptr;
  WlOutput* output = nullptr;  // null once the compositor closed it
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layerSurface = nullptr;
  wl_buffer* blank = nullptr;                      // black until the scene is drawn there
  wl_egl_window* eglWindow = nullptr;              // the scene's, on a surface not the window's own
  std::atomic<int> pixelWidth{0}, pixelHeight{0};  // eglWindow's size, for the drawing thread
  int logicalWidth = 0, logicalHeight = 0;         // as configured
  WlSurfaceScale scale;
  bool configured = false;
};

// A black full-screen surface over an output the window is not on.
struct WlCover {
  WlWindow* owner = nullptr;
  WlOutput* output = nullptr;
  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wl_buffer* buffer = nullptr;
  int width = 0, height = 0;  // logical, as configured (0: the output's)
  WlSurfaceScale scale;
};

// Memory for the window's first image buffer made ahead (PrepareWindowImage): a shared-memory
// file, mapped here and faulted in, not yet handed to the compositor.
struct WlImageMemory {
  int fd = -1;
  void* pixels = nullptr;
  std::size_t bytes = 0;

  WlImageMemory() = default;
  WlImageMemory(const WlImageMemory&) = delete;
  WlImageMemory& operator=(const WlImageMemory&) = delete;
  ~WlImageMemory() { Release(); }
  // Unmaps and closes it; nothing when there is none.
  void Release();
};

// The program's window; the PlatformWindow handles this system hands out are WlWindow objects.
struct WlWindow {
  WindowKind kind = WindowKind::kTopLevel;
  WindowProc proc = nullptr;
  const void* userData = nullptr;
  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wl_egl_window* eglWindow = nullptr;  // made with the GL context, resized on configure
  wl_buffer* blank = nullptr;          // shown until the first frame
  int startWidth = 0, startHeight = 0;
  // In buffer pixels; read by the frame loop's thread.
  std::atomic<int> width{0}, height{0};
  std::atomic<bool> destroyed{false};
  // Logical sizes: the last configure's (0: the window's choice) and the one it applies.
  int pendingWidth = 0, pendingHeight = 0;
  int logicalWidth = 0, logicalHeight = 0;
  bool configured = false;
  bool fullscreen = false;
  WlSurfaceScale scale;            // kLayer: a copy of its own layer's
  int dpi = 96;                    // the panel density last told to the procedure
  std::vector<WlOutput*> entered;  // the outputs the surface is on
  std::vector<WlCover*> covers;
  // kLayer: the layer's number, the output asked for (empty: every one) and a surface an output;
  // the window's own surface is the first's.
  std::uint32_t layer = 0;
  std::string outputName;
  std::vector<WlLayer*> layers;
  // The layers after the window's own that the drawing thread shows the frame on: published by
  // the main thread under surfacesLock, each change a new generation. A layer taken away is
  // retired with the generation that left it out and freed once the drawing thread has taken a
  // later one (its EGL surface is gone by then).
  std::mutex surfacesLock;
  std::vector<WlLayer*> shown;
  std::uint64_t generation = 0;
  std::atomic<std::uint64_t> taken{0};
  std::vector<std::pair<WlLayer*, std::uint64_t>> retired;
  // Made by the thread that starts the GL context while the driver loads; taken (or let go) by
  // the drawing thread's first image, after that start is joined.
  WlImageMemory preparedImage;
};

inline WlWindow* AsWl(PlatformWindow* window) {
  return reinterpret_cast<WlWindow*>(window);
}
inline const WlWindow* AsWl(const PlatformWindow* window) {
  return reinterpret_cast<const WlWindow*>(window);
}
inline PlatformWindow* AsPlatform(WlWindow* window) {
  return reinterpret_cast<PlatformWindow*>(window);
}

struct WlState {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wmBase = nullptr;
  zwlr_layer_shell_v1* layerShell = nullptr;
  wp_viewporter* viewporter = nullptr;
  wp_fractional_scale_manager_v1* fractionalScale = nullptr;
  wl_seat* seat = nullptr;
  wl_keyboard* keyboard = nullptr;
  wl_pointer* pointer = nullptr;
  xkb_context* xkb = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* keyState = nullptr;
  KeyRepeat keyRepeat;  // the compositor's rate; held keys repeat on the main thread
  std::vector<WlOutput*> outputs;
  std::vector<WlWindow*> windows;
  std::vector<WlSurfaceScale*> rescaled;  // new preferred scales, applied after the dispatch
  std::deque<WindowMessage> pending;
  WlWindow* pointerWindow = nullptr;  // the window (or its cover) under the pointer
};
extern WlState gWl;

// --- the connection ---
bool OpenWayland(int lossExitCode, int lossGraceMs);
void CloseWayland();
bool WaylandLost();  // any thread
bool WlUsable();
// Any thread: the compositor has gone (one stderr line, the quit message, the deadline).
void LoseWayland();
// Reads and dispatches what has arrived, waiting up to timeoutMs (and for the wake-up when
// wakeFd >= 0); false once the connection is lost.
bool PumpWayland(int timeoutMs, int wakeFd);

// --- the windows ---
Result WlCreateWindow(const WindowDesc& desc, PlatformWindow*& window);
bool WlClientSize(const PlatformWindow* window, int& width, int& height);
bool WlStartSize(const PlatformWindow* window, int& width, int& height);
bool WlSetFullscreen(PlatformWindow* window, bool fullscreen);
bool WlIsFullscreen(const PlatformWindow* window);
double WlDpi(const PlatformWindow* window);
NativeWindow WlNativeWindow(const PlatformWindow* window);
const void* WlUserData(const PlatformWindow* window);
bool WlGetMessage(WindowMessage& message);
bool WlPeekMessage(WindowMessage& message);
std::intptr_t WlDispatchMessage(const WindowMessage& message);
std::intptr_t WlDefaultProc(PlatformWindow* window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam);
void WlSetTitle(PlatformWindow* window, std::string_view title);
void ForgetWlWindows();
// Outputs come and go: covers follow.
void OnOutputAdded(WlOutput* output);
void OnOutputRemoved(WlOutput* output);
// The seat's devices.
void BindSeatDevices(std::uint32_t capabilities);

// --- layers (wl_layer.cpp) ---
// Puts a layer surface on each output the window asks for and waits for their sizes; false when
// none could be made (said on stderr when no output has the name).
bool WlCreateLayers(WlWindow* w);
void AddLayersFor(WlOutput* output);
void RemoveLayersOn(WlOutput* output);
void DestroyLayers(WlWindow* w);
// Frees the retired layers the drawing thread no longer draws on.
void ReapLayers();
// A black buffer of width x height pixels.
wl_buffer* BlackBuffer(int width, int height);
// Shows a new black buffer (buffer, the last one released) of width x height pixels on the
// surface, with the scale last set on it.
void ShowBlack(wl_surface* surface, wl_buffer*& buffer, int width, int height);
// Waits up to the configure wait for done(); false when it did not come or the connection died.
bool AwaitWl(bool (*done)(const WlWindow*), const WlWindow* w);
// In buffer pixels: the configured logical size at the window's scale, or its start size. A
// change of size or density after the first is told to the procedure.
void ApplySize(WlWindow* w);

// --- scale (wl_scale.cpp) ---
// Follows the compositor's preferred scale for the surface where it offers fractional scales;
// changed(owner) runs for each new one that a configure did not already apply.
void WatchScale(WlSurfaceScale& scale, wl_surface* surface, void (*changed)(void*), void* owner);
void ForgetScale(WlSurfaceScale& scale);
// After each dispatch: a compositor sends the new scale before the configure of the new logical
// size, and the surface takes the two at once, not a buffer of the one between.
void ApplyRescales();
struct WlPixelSize {
  int width = 1, height = 1;
};
// Sets the buffer scale and the viewport's destination for a buffer showing logicalWidth x
// logicalHeight (they take effect with the surface's next commit); the buffer's size in pixels,
// at most kMaxWindowSize.
WlPixelSize SetSurfaceScale(wl_surface* surface, WlSurfaceScale& scale, int logicalWidth,
                            int logicalHeight);
// The window's panel density for the scale: 96 a logical pixel.
double ScaleDpi(const WlSurfaceScale& scale);

// --- GL ---
bool WlPrepareGlContext(const PlatformWindow* window, GlContext& gl, std::string& error);
void WlPrepareWindowImage(const PlatformWindow* window, int width, int height);

}  // namespace tetrabloom
