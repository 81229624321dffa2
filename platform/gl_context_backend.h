// What makes a GL context: the verbs of the API that made it (EGL, GLX), filled by whichever
// creation succeeds, and on a window the window system's part (its connection for the drawing
// thread, its image of the window). platform/gl_context.h's functions go through them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gl_context.h"

namespace tetrabloom {

struct PlatformWindow;
struct EglContextState;  // platform/egl/
struct GlxContextState;  // platform/x11/
struct X11Present;       // platform/x11/
struct WlPresent;        // platform/wayland/

struct GlContextCalls {
  bool (*makeCurrent)(GlContext* gl, bool current) = nullptr;
  bool (*makeCurrentWithoutSurface)(GlContext* gl) = nullptr;  // null: makeCurrent(true)
  bool (*swapBuffers)(GlContext* gl) = nullptr;
  bool (*surfaceSize)(GlContext* gl, int& width, int& height) = nullptr;
  void* (*procAddress)(const char* name) = nullptr;
  void (*destroy)(GlContext* gl) = nullptr;  // the API's objects
  // The surfaces after the window's own: remade from the window system's list once it has
  // changed (then the window's own is selected, and bound where surfaceBound says so), and the
  // one bound chosen. Null: only the window's own.
  void (*remakeSurfaces)(GlContext* gl) = nullptr;
  bool (*selectSurface)(GlContext* gl, int index) = nullptr;
  // The window system's: the selected surface's size where it knows it first (null: the API's
  // surfaceSize), its image of the window (null where it has none) and its release, after the
  // API's.
  bool (*windowSize)(GlContext* gl, int& width, int& height) = nullptr;
  bool (*mapImage)(GlContext* gl, int width, int height, WindowImage& image) = nullptr;
  bool (*showImage)(GlContext* gl) = nullptr;
  // Pacing by the compositor (Wayland's frame callbacks): waits up to waitMs for the window to
  // want a frame, false when it does not; beforeSwap waits for the last frame to show and asks
  // to be told after the next one does.
  bool (*waitFrame)(GlContext* gl, int waitMs) = nullptr;
  void (*beforeSwap)(GlContext* gl) = nullptr;
  void (*releaseWindow)(GlContext* gl) = nullptr;
  // Whether the window system's surfaces after the window's own changed since last asked; if so
  // it has brought its own part (and nativeMore, for EGL) in line. Null: it adds none.
  bool (*surfacesChanged)(GlContext* gl) = nullptr;
};

enum class NativePlatform { kNone, kX11, kWayland };

// What EGL draws into, as the window system gives it: the native display (X11: a Display*) and
// what eglCreatePlatformWindowSurface takes (X11: the address of the Window id; Wayland: the
// wl_egl_window).
struct EglNativeTarget {
  NativePlatform platform = NativePlatform::kNone;
  void* display = nullptr;
  void* window = nullptr;
  std::int32_t visualId = 0;  // the config's native visual must be this one; 0: any
};

struct GlContext {
  GlContextCalls calls;
  bool onWindow = false;  // nothing of a window's context is called once its display is lost
  EglNativeTarget native;
  // For EGL, the surfaces after the window's own, each as native.window is (one a monitor while
  // the scene covers every one); read when the window system says they changed, and only then.
  std::vector<void*> nativeMore;
  EglContextState* egl = nullptr;
  GlxContextState* glx = nullptr;
  X11Present* x11 = nullptr;
  WlPresent* wayland = nullptr;
  // The surface presented to: 0 the window's own, then nativeMore's (or the window system's own
  // list) in order. The window system's verbs (the image, pacing) act on this one.
  int selected = 0;
  int surfaceCount = 1;  // on a window; set by remakeSurfaces
  // Current with the selected surface (not without one): a new selection or list binds at once.
  bool surfaceBound = false;
};

// The window system's part of a context on one of its windows: its connection and image, and
// either its own API's context in calls (X11's GLX) or a target for EGL in native. False with
// the cause in error; what it made is released by calls.releaseWindow.
bool PrepareWindowGlContext(const PlatformWindow* window, GlContext& gl, std::string& error);

// The window system's PrepareWindowImage.
void PrepareWindowImageMemory(const PlatformWindow* window, int width, int height);

}  // namespace tetrabloom
