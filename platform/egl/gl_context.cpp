#include "platform/gl_context.h"

#include "platform/crash_guard.h"
#include "platform/egl/egl_context.h"
#include "platform/gl_context_backend.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace tetrabloom {

namespace {

// The context current on this thread, whose API answers GetGlProcAddress.
thread_local GlContext* tCurrent = nullptr;

// A window's context whose display has gone: its API is not called again, as Mesa's X11
// platform can spin on a dead connection.
bool Gone(const GlContext* gl) {
  return gl->onWindow && WindowSystemLost();
}

}  // namespace

GlContext* CreateGlContext(const PlatformWindow* window, std::string& error) {
  auto* gl = new GlContext;
  bool made = false;
  if (window == nullptr) {
    made = CreateEglOffscreenContext(*gl, error);
  } else {
    gl->onWindow = true;
    // Mesa's GLX and EGL read the server's replies while they load the driver and make the
    // surface, and crash on those that never come when the server goes away meanwhile.
    const LostDisplayCrashGuard guard(WindowSystemLost, DisplayLossExitCode());
    made = PrepareWindowGlContext(window, *gl, error);
    if (made && gl->calls.makeCurrent == nullptr) made = CreateEglWindowContext(*gl, error);
  }
  if (!made) {
    DestroyGlContext(gl);
    return nullptr;
  }
  return gl;
}

void PrepareWindowImage(const PlatformWindow* window, int width, int height) {
  if (window != nullptr) PrepareWindowImageMemory(window, width, height);
}

struct GlContextStart {
  const PlatformWindow* window = nullptr;
  ThreadHandle thread{};
  bool started = false;
  GlContext* made = nullptr;
  std::string error;
};

namespace {

void* MakeStartedContext(void* argument) {
  auto* start = static_cast<GlContextStart*>(argument);
  start->made = CreateGlContext(start->window, start->error);
  return nullptr;
}

}  // namespace

GlContextStart* StartGlContext(const PlatformWindow* window) {
  auto* start = new GlContextStart;
  start->window = window;
  start->started = StartThread(start->thread, MakeStartedContext, start);
  return start;
}

GlContext* FinishGlContext(GlContextStart* start, std::string& error) {
  if (start->started) {
    JoinThread(start->thread);
  } else {
    MakeStartedContext(start);
  }
  GlContext* made = start->made;
  if (made == nullptr) error = start->error;
  delete start;
  return made;
}

bool MakeGlContextCurrent(GlContext* gl, bool current) {
  if (gl == nullptr || Gone(gl)) return false;
  const bool done = gl->calls.makeCurrent(gl, current);
  if (!current) {
    if (tCurrent == gl) tCurrent = nullptr;
    gl->surfaceBound = false;
  } else if (done) {
    tCurrent = gl;
    gl->surfaceBound = true;
  }
  return done;
}

bool MakeGlContextCurrentWithoutSurface(GlContext* gl) {
  if (gl == nullptr || Gone(gl)) return false;
  if (gl->calls.makeCurrentWithoutSurface == nullptr) return MakeGlContextCurrent(gl, true);
  const bool done = gl->calls.makeCurrentWithoutSurface(gl);
  if (done) {
    tCurrent = gl;
    gl->surfaceBound = false;
  }
  return done;
}

bool WaitGlFrame(GlContext* gl, int waitMs) {
  if (gl == nullptr || Gone(gl)) return false;
  return gl->calls.waitFrame == nullptr || gl->calls.waitFrame(gl, waitMs);
}

int GetGlSurfaceCount(GlContext* gl) {
  if (gl == nullptr || !gl->onWindow || Gone(gl)) return 0;
  if (gl->calls.surfacesChanged != nullptr && gl->calls.surfacesChanged(gl) &&
      gl->calls.remakeSurfaces != nullptr) {
    // The covers' surfaces are made as the first ones were, with the same exposure to a server
    // that goes away meanwhile.
    const LostDisplayCrashGuard guard(WindowSystemLost, DisplayLossExitCode());
    gl->calls.remakeSurfaces(gl);
  }
  return gl->surfaceCount;
}

bool SelectGlSurface(GlContext* gl, int index) {
  if (gl == nullptr || !gl->onWindow || Gone(gl) || index < 0 || index >= gl->surfaceCount) {
    return false;
  }
  if (index == gl->selected) return true;
  // Unbound, the choice costs nothing: a frame shown from the window image never binds.
  if (gl->surfaceBound &&
      (gl->calls.selectSurface == nullptr || !gl->calls.selectSurface(gl, index))) {
    return false;
  }
  gl->selected = index;
  return true;
}

bool SwapGlBuffers(GlContext* gl) {
  if (gl == nullptr || Gone(gl)) return false;
  if (gl->calls.beforeSwap != nullptr) gl->calls.beforeSwap(gl);
  return gl->calls.swapBuffers(gl);
}

bool GetGlSurfaceSize(GlContext* gl, int& width, int& height) {
  if (gl == nullptr || Gone(gl)) return false;
  if (gl->calls.windowSize != nullptr) return gl->calls.windowSize(gl, width, height);
  return gl->calls.surfaceSize(gl, width, height);
}

bool MapWindowImage(GlContext* gl, int width, int height, WindowImage& image) {
  if (gl == nullptr || gl->calls.mapImage == nullptr || Gone(gl) || width < 1 || height < 1) {
    return false;
  }
  return gl->calls.mapImage(gl, width, height, image);
}

bool ShowWindowImage(GlContext* gl) {
  if (gl == nullptr || gl->calls.showImage == nullptr || Gone(gl)) return false;
  return gl->calls.showImage(gl);
}

void* GetGlProcAddress(const char* name) {
  if (tCurrent != nullptr && tCurrent->calls.procAddress != nullptr) {
    return tCurrent->calls.procAddress(name);
  }
  return EglProcAddress(name);
}

void DestroyGlContext(GlContext* gl) {
  if (gl == nullptr) return;
  if (tCurrent == gl) tCurrent = nullptr;
  // A lost display's objects are left to the process's end, which follows: nothing of them can
  // be released without the server.
  if (!Gone(gl)) {
    if (gl->calls.destroy != nullptr) gl->calls.destroy(gl);
    if (gl->calls.releaseWindow != nullptr) gl->calls.releaseWindow(gl);
  }
  delete gl;
}

}  // namespace tetrabloom
