#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/x11/x11_internal.h"
#include "platform/x11/x11_present.h"

namespace tetrabloom {

struct GlxContextState {
  GLXContext context = nullptr;
  GLXFBConfig config = nullptr;
  GLXWindow window = 0;           // the program's window's
  std::vector<GLXWindow> covers;  // the present's covers'; 0 where one could not be made
  bool windowUnpaced = false;     // the swap interval is set on the drawable once it is bound
};

namespace {

using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
using SwapIntervalMesa = int (*)(unsigned);

void SetUnpaced() {
  // GLX_MESA_swap_control: a driver without it answers GLX_BAD_CONTEXT and changes nothing.
  auto swapInterval = reinterpret_cast<SwapIntervalMesa>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
  if (swapInterval != nullptr) swapInterval(0);
}

GLXWindow DrawableAt(const GlxContextState& glx, int index) {
  if (index == 0) return glx.window;
  const auto i = static_cast<std::size_t>(index - 1);
  return index > 0 && i < glx.covers.size() ? glx.covers[i] : 0;
}

bool BindSurface(GlContext* gl, int index) {
  X11Present& p = *gl->x11;
  GlxContextState& glx = *gl->glx;
  X11Surface& s = index == 0 ? p.own : p.covers[static_cast<std::size_t>(index - 1)];
  if (!s.gone) {
    XWindowAttributes attributes{};
    s.gone = XGetWindowAttributes(p.connection, s.window, &attributes) == 0;
  }
  // A 3.3 context may be current without a drawable: enough to release its objects.
  const GLXDrawable drawable = s.gone ? None : DrawableAt(glx, index);
  if (glXMakeContextCurrent(p.connection, drawable, drawable, glx.context) != True) return false;
  // Unpaced, as the EGL surface. Set at the first binding, not at creation: binding the window
  // there had the driver size its buffers before the first frame, which the window's image never
  // needs.
  if (index == 0 && drawable != None && !glx.windowUnpaced) {
    SetUnpaced();
    glx.windowUnpaced = true;
  }
  return true;
}

bool MakeCurrent(GlContext* gl, bool current) {
  if (!current) return glXMakeContextCurrent(gl->x11->connection, None, None, nullptr) == True;
  return BindSurface(gl, gl->selected);
}

// A 3.3 core context needs no drawable: Mesa's software GLX then asks the server nothing and
// allocates no buffer of the window's size.
bool MakeCurrentWithoutSurface(GlContext* gl) {
  return glXMakeContextCurrent(gl->x11->connection, None, None, gl->glx->context) == True;
}

bool SwapBuffers(GlContext* gl) {
  const int index = gl->selected;
  const GLXDrawable drawable = DrawableAt(*gl->glx, index);
  if (SelectedSurface(*gl).gone || drawable == 0) return false;
  glXSwapBuffers(gl->x11->connection, drawable);
  return true;
}

bool SurfaceSize(GlContext* gl, int& width, int& height) {
  X11Present& p = *gl->x11;
  X11Surface& s = SelectedSurface(*gl);
  if (s.gone) return false;
  // Asked of the server before every present, so that a destroyed window is noticed before
  // the driver sizes its buffers from it.
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (XGetGeometry(p.connection, s.window, &root, &x, &y, &w, &h, &border, &depth) == 0) {
    s.gone = true;
    if (glXGetCurrentContext() == gl->glx->context) {
      glXMakeContextCurrent(p.connection, None, None, gl->glx->context);
    }
    return false;
  }
  if (w == 0 || h == 0) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

void DestroyCovers(Display* connection, GlxContextState& glx) {
  // Also after the X windows' end: a GLX window is GLX's own id.
  for (const GLXWindow window : glx.covers) {
    if (window != 0) glXDestroyWindow(connection, window);
  }
  glx.covers.clear();
}

// With the context current on the drawing thread, where the list is asked for.
void RemakeSurfaces(GlContext* gl) {
  X11Present& p = *gl->x11;
  GlxContextState& glx = *gl->glx;
  gl->selected = 0;
  const bool current = glXGetCurrentContext() == glx.context;
  if (current && gl->surfaceBound) BindSurface(gl, 0);
  DestroyCovers(p.connection, glx);
  for (const X11Surface& s : p.covers) {
    const GLXWindow window = glXCreateWindow(p.connection, glx.config, s.window, nullptr);
    if (window != 0 && current &&
        glXMakeContextCurrent(p.connection, window, window, glx.context)) {
      SetUnpaced();
    }
    glx.covers.push_back(window);
  }
  if (current && gl->surfaceBound) {
    BindSurface(gl, 0);
  } else if (current) {
    MakeCurrentWithoutSurface(gl);
  }
  gl->surfaceCount = 1 + static_cast<int>(glx.covers.size());
}

bool SelectSurface(GlContext* gl, int index) {
  if (DrawableAt(*gl->glx, index) == 0) return false;
  const X11Present& p = *gl->x11;
  const X11Surface& s = index == 0 ? p.own : p.covers[static_cast<std::size_t>(index - 1)];
  return BindSurface(gl, index) && !s.gone;
}

void* ProcAddress(const char* name) {
  return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

void Destroy(GlContext* gl) {
  GlxContextState* glx = gl->glx;
  if (glx == nullptr) return;
  Display* connection = gl->x11->connection;
  if (glx->context != nullptr) {
    if (glXGetCurrentContext() == glx->context) {
      glXMakeContextCurrent(connection, None, None, nullptr);
    }
    DestroyCovers(connection, *glx);
    if (glx->window != 0) glXDestroyWindow(connection, glx->window);
    glXDestroyContext(connection, glx->context);
  }
  delete glx;
  gl->glx = nullptr;
}

bool Create(GlContext& gl, VisualID visualId) {
  // TETRABLOOM_X11_GL=egl keeps EGL, to compare the two.
  const char* wanted = std::getenv("TETRABLOOM_X11_GL");
  if (wanted != nullptr && std::strcmp(wanted, "egl") == 0) return false;
  Display* connection = gl.x11->connection;
  int errorBase = 0, eventBase = 0, major = 0, minor = 0;
  if (!glXQueryExtension(connection, &errorBase, &eventBase) ||
      !glXQueryVersion(connection, &major, &minor) || major < 1 || (major == 1 && minor < 3)) {
    return false;
  }
  // No glXQueryExtensionsString: a driver without GLX_ARB_create_context_profile fails the
  // creation below, and EGL takes over.
  const int screen = DefaultScreen(connection);
  auto createContext = reinterpret_cast<CreateContextAttribs>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
  if (createContext == nullptr) return false;
  const int attributes[] = {GLX_DRAWABLE_TYPE,
                            GLX_WINDOW_BIT,
                            GLX_RENDER_TYPE,
                            GLX_RGBA_BIT,
                            GLX_DOUBLEBUFFER,
                            True,
                            GLX_RED_SIZE,
                            8,
                            GLX_GREEN_SIZE,
                            8,
                            GLX_BLUE_SIZE,
                            8,
                            None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(connection, screen, attributes, &count);
  if (configs == nullptr) return false;
  // The frame is drawn into the renderer's own framebuffer and copied: the window needs no
  // depth buffer, only the window's own visual.
  GLXFBConfig config = nullptr;
  for (int i = 0; i < count && config == nullptr; ++i) {
    int id = 0;
    if (glXGetFBConfigAttrib(connection, configs[i], GLX_VISUAL_ID, &id) == Success &&
        static_cast<VisualID>(id) == visualId) {
      config = configs[i];
    }
  }
  XFree(configs);
  if (config == nullptr) return false;
  const int contextAttributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                   3,
                                   GLX_CONTEXT_MINOR_VERSION_ARB,
                                   3,
                                   GLX_CONTEXT_PROFILE_MASK_ARB,
                                   GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                                   None};
  const GLXContext context = createContext(connection, config, nullptr, True, contextAttributes);
  XSync(connection, False);
  if (context == nullptr) return false;
  const GLXWindow window = glXCreateWindow(connection, config, gl.x11->own.window, nullptr);
  if (window == 0) {
    glXDestroyContext(connection, context);
    return false;
  }
  gl.glx = new GlxContextState;
  gl.glx->context = context;
  gl.glx->config = config;
  gl.glx->window = window;
  gl.calls.makeCurrent = MakeCurrent;
  gl.calls.makeCurrentWithoutSurface = MakeCurrentWithoutSurface;
  gl.calls.swapBuffers = SwapBuffers;
  gl.calls.surfaceSize = SurfaceSize;
  gl.calls.procAddress = ProcAddress;
  gl.calls.destroy = Destroy;
  gl.calls.remakeSurfaces = RemakeSurfaces;
  gl.calls.selectSurface = SelectSurface;
  return true;
}

}  // namespace

bool CreateGlxContext(GlContext& gl, VisualID visualId) {
  return Create(gl, visualId);
}

}  // namespace tetrabloom
