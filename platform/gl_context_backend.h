// What makes a GL context: the verbs of the API that made it (EGL, GLX), filled by whichever
// creation succeeds, and on a window the window system's part (its connection for the drawing
// thread, its image of the window). platform/gl_context.h's functions go through them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gl_context.h"

namespace tetrabloom {

struct PlatformWindow;
struct EglContextState;  // platform/egl/
struct GlxContextState;  // platform/x11/
struct X11Present;       // platform/x11/
struct WlPresent;        // platform/wayland/

struct GlContextCalls {
  bool (*makeCurrent)(GlContext* gl, bool current) = nullptr;
  bool (*swapBuffers)(GlContext* gl) = nullptr;
  bool (*surfaceSize)(GlContext* gl, int& width, int& height) = nullptr;
  void* (*procAddress)(const char* name) = nullptr;
  void (*destroy)(GlContext* gl) = nullptr;  // the API's objects
  // The window system's: its image of the window (null where it has none) and its release,
  // after the API's.
  bool (*mapImage)(GlContext* gl, int width, int height, WindowImage& image) = nullptr;
  bool (*showImage)(GlContext* gl) = nullptr;
  // Pacing by the compositor (Wayland's frame callbacks): waits up to waitMs for the window to
  // want a frame, false when it does not; beforeSwap asks to be told after the next one shows.
  bool (*waitFrame)(GlContext* gl, int waitMs) = nullptr;
  void (*beforeSwap)(GlContext* gl) = nullptr;
  void (*releaseWindow)(GlContext* gl) = nullptr;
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
  EglContextState* egl = nullptr;
  GlxContextState* glx = nullptr;
  X11Present* x11 = nullptr;
  WlPresent* wayland = nullptr;
};

// The window system's part of a context on one of its windows: its connection and image, and
// either its own API's context in calls (X11's GLX) or a target for EGL in native. False with
// the cause in error; what it made is released by calls.releaseWindow.
bool PrepareWindowGlContext(const PlatformWindow* window, GlContext& gl, std::string& error);

}  // namespace tetrabloom
