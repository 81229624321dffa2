#include "platform/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/window.h"

namespace tetrabloom {

struct GlContext {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  // Our own connection to the window's X server: EGL's traffic from the frame loop thread never
  // shares the event loop's connection.
  Display* x11 = nullptr;
  // On a window, GLX when asked for and the server has it: Mesa's software drivers present
  // through GLX with MIT-SHM (XShmPutImage), through EGL with XPutImage over the socket, which
  // makes the present the largest part of a frame at 1920 x 1080.
  GLXContext glx = nullptr;
  GLXWindow glxWindow = 0;
  Window window = 0;
  // The window was destroyed under us (a host's preview pane closing): the context is bound
  // without a drawable from then on. Mesa's software GLX asks the server for the drawable's size
  // and, on the error a destroyed window gives, sizes its buffers from unset values: seconds of
  // clearing a huge buffer, or worse.
  bool windowGone = false;
  // The window image in shared memory (MapWindowImage), made on first use.
  enum class Shared { kUntried, kUsable, kUnusable } shared = Shared::kUntried;
  Visual* visual = nullptr;
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  GC gc = nullptr;
  bool imageSent = false;  // shown, and the server may still be reading it
};

namespace {

// A window context whose server has gone: EGL is not called again on it, as Mesa's X11
// platform can spin on a dead connection.
bool Gone(const GlContext* gl) {
  return gl->x11 != nullptr && WindowSystemLost();
}

std::string EglError(const char* step) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04x)", step,
                static_cast<unsigned>(eglGetError()));
  return text;
}

bool HasExtension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
  }
  return false;
}

// Offscreen: Mesa's surfaceless platform, else the first EGL device, else the default display.
EGLDisplay OpenOffscreenDisplay() {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (HasExtension(client, "EGL_MESA_platform_surfaceless")) {
    EGLDisplay display =
        eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
  }
  if (HasExtension(client, "EGL_EXT_platform_device")) {
    auto queryDevices =
        reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    EGLDeviceEXT devices[8];
    EGLint count = 0;
    if (queryDevices != nullptr && queryDevices(8, devices, &count)) {
      for (EGLint i = 0; i < count; ++i) {
        EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
      }
    }
  }
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) return display;
  return EGL_NO_DISPLAY;
}

using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
using SwapIntervalMesa = int (*)(unsigned);

// Mesa's GLX reads the screen's strings from replies that never come when the server goes away
// while it loads its driver (hundreds of milliseconds on a loaded machine), and crashes on them.
// A crash inside the GLX set-up after the display's loss returns to CreateGlContext as a
// failure, which the display's loss then explains; any other crash stays a crash.
sigjmp_buf gGlxCrash;
struct sigaction gSegvBefore;

void OnGlxCrash(int signal) {
  if (WindowSystemLost()) siglongjmp(gGlxCrash, 1);
  sigaction(SIGSEGV, &gSegvBefore, nullptr);
  raise(signal);
}

// A GLX 3.3 core context on the window, with a framebuffer config of the window's visual. False,
// with nothing made, when not asked for or the server or the driver cannot; the caller then
// uses EGL.
bool CreateGlxContext(GlContext* gl, Window window, VisualID visualId) {
  // TETRABLOOM_X11_GL=egl keeps EGL, to compare the two.
  const char* wanted = std::getenv("TETRABLOOM_X11_GL");
  if (wanted != nullptr && std::strcmp(wanted, "egl") == 0) return false;
  int errorBase = 0, eventBase = 0, major = 0, minor = 0;
  if (!glXQueryExtension(gl->x11, &errorBase, &eventBase) ||
      !glXQueryVersion(gl->x11, &major, &minor) || major < 1 || (major == 1 && minor < 3)) {
    return false;
  }
  // No glXQueryExtensionsString: a driver without GLX_ARB_create_context_profile fails the
  // creation below, and EGL takes over.
  const int screen = DefaultScreen(gl->x11);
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
  GLXFBConfig* configs = glXChooseFBConfig(gl->x11, screen, attributes, &count);
  if (configs == nullptr) return false;
  // The frame is drawn into the renderer's own framebuffer and copied: the window needs no
  // depth buffer, only the window's own visual.
  GLXFBConfig config = nullptr;
  for (int i = 0; i < count && config == nullptr; ++i) {
    int id = 0;
    if (glXGetFBConfigAttrib(gl->x11, configs[i], GLX_VISUAL_ID, &id) == Success &&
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
  gl->glx = createContext(gl->x11, config, nullptr, True, contextAttributes);
  XSync(gl->x11, False);
  if (gl->glx == nullptr) return false;
  gl->glxWindow = glXCreateWindow(gl->x11, config, window, nullptr);
  if (gl->glxWindow == 0) {
    glXDestroyContext(gl->x11, gl->glx);
    gl->glx = nullptr;
    return false;
  }
  // Unpaced, as the EGL surface: no wait for the vertical blank.
  if (glXMakeContextCurrent(gl->x11, gl->glxWindow, gl->glxWindow, gl->glx)) {
    // GLX_MESA_swap_control: a driver without it answers GLX_BAD_CONTEXT and changes nothing.
    auto swapInterval = reinterpret_cast<SwapIntervalMesa>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
    if (swapInterval != nullptr) swapInterval(0);
    glXMakeContextCurrent(gl->x11, None, None, nullptr);
  }
  return true;
}

enum class GlxOutcome { kNone, kMade, kCrashed };

// The jump target lives in a function of its own, holding no value with a destructor, so the
// crash's return clobbers nothing the caller still uses.
GlxOutcome CreateGuardedGlxContext(GlContext* gl, Window window, VisualID visualId) {
  struct sigaction onCrash {};
  onCrash.sa_handler = OnGlxCrash;
  sigemptyset(&onCrash.sa_mask);
  sigaction(SIGSEGV, &onCrash, &gSegvBefore);
  volatile GlxOutcome outcome = GlxOutcome::kCrashed;
  if (sigsetjmp(gGlxCrash, 1) == 0) {
    outcome = CreateGlxContext(gl, window, visualId) ? GlxOutcome::kMade : GlxOutcome::kNone;
  }
  sigaction(SIGSEGV, &gSegvBefore, nullptr);
  return outcome;
}

}  // namespace

GlContext* CreateGlContext(const PlatformWindow* window, std::string& error) {
  auto* gl = new GlContext;
  EGLConfig config = nullptr;
  if (window == nullptr) {
    gl->display = OpenOffscreenDisplay();
    if (gl->display == EGL_NO_DISPLAY) {
      error = "no EGL display for an offscreen context";
      DestroyGlContext(gl);
      return nullptr;
    }
    const char* extensions = eglQueryString(gl->display, EGL_EXTENSIONS);
    if (!HasExtension(extensions, "EGL_KHR_surfaceless_context")) {
      error = "the EGL display cannot make a context current without a surface";
      DestroyGlContext(gl);
      return nullptr;
    }
    if (!HasExtension(extensions, "EGL_KHR_no_config_context")) {
      const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
      EGLint count = 0;
      if (!eglChooseConfig(gl->display, attributes, &config, 1, &count) || count == 0) {
        error = EglError("eglChooseConfig");
        DestroyGlContext(gl);
        return nullptr;
      }
    }
  } else {
    const NativeWindow native = GetNativeWindow(window);
    if (native.display == nullptr || native.window == 0) {
      error = "the window has no X11 display";
      DestroyGlContext(gl);
      return nullptr;
    }
    // Its I/O errors end the process with the window system's code (its handler is Xlib's
    // process-wide one).
    gl->x11 = XOpenDisplay(DisplayString(static_cast<Display*>(native.display)));
    if (gl->x11 == nullptr) {
      error = "cannot open a connection to the window's X server";
      DestroyGlContext(gl);
      return nullptr;
    }
    XWindowAttributes windowAttributes{};
    if (!XGetWindowAttributes(gl->x11, static_cast<Window>(native.window), &windowAttributes)) {
      error = "the window to draw into does not exist";
      DestroyGlContext(gl);
      return nullptr;
    }
    gl->window = static_cast<Window>(native.window);
    gl->visual = windowAttributes.visual;
    if (windowAttributes.depth != 24) gl->shared = GlContext::Shared::kUnusable;
    const GlxOutcome outcome = CreateGuardedGlxContext(
        gl, static_cast<Window>(native.window), XVisualIDFromVisual(windowAttributes.visual));
    if (outcome == GlxOutcome::kCrashed) {
      // Nothing of the half-made GLX state can be released without the server.
      gl->glx = nullptr;
      gl->glxWindow = 0;
      error = "the display went away";
      delete gl;
      return nullptr;
    }
    if (outcome == GlxOutcome::kMade) return gl;
    gl->display = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, gl->x11, nullptr);
    if (gl->display == EGL_NO_DISPLAY || !eglInitialize(gl->display, nullptr, nullptr)) {
      error = EglError("eglInitialize on the X11 display");
      DestroyGlContext(gl);
      return nullptr;
    }
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_WINDOW_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_NONE};
    // The surface must use the window's own visual: a config of another depth (a 32-bit ARGB
    // one sorts first on Mesa) presents nothing, its XPutImage failing with BadMatch.
    const auto visualId = static_cast<EGLint>(XVisualIDFromVisual(windowAttributes.visual));
    EGLint count = 0;
    EGLConfig configs[256];
    if (!eglChooseConfig(gl->display, attributes, configs, 256, &count) || count == 0) {
      error = EglError("eglChooseConfig for a window");
      DestroyGlContext(gl);
      return nullptr;
    }
    config = configs[0];
    for (EGLint i = 0; i < count; ++i) {
      EGLint id = 0;
      if (eglGetConfigAttrib(gl->display, configs[i], EGL_NATIVE_VISUAL_ID, &id) &&
          id == visualId) {
        config = configs[i];
        break;
      }
    }
    Window xWindow = static_cast<Window>(native.window);
    gl->surface = eglCreatePlatformWindowSurface(gl->display, config, &xWindow, nullptr);
    if (gl->surface == EGL_NO_SURFACE) {
      error = EglError("eglCreatePlatformWindowSurface");
      DestroyGlContext(gl);
      return nullptr;
    }
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = EglError("eglBindAPI(OpenGL)");
    DestroyGlContext(gl);
    return nullptr;
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  gl->context = eglCreateContext(gl->display, config, EGL_NO_CONTEXT, contextAttributes);
  if (gl->context == EGL_NO_CONTEXT) {
    error = EglError("eglCreateContext(OpenGL 3.3 core)");
    DestroyGlContext(gl);
    return nullptr;
  }
  if (gl->surface != EGL_NO_SURFACE) {
    // The swap interval belongs to the surface current with the context.
    if (eglMakeCurrent(gl->display, gl->surface, gl->surface, gl->context)) {
      eglSwapInterval(gl->display, 0);
      eglMakeCurrent(gl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
  }
  return gl;
}

bool MakeGlContextCurrent(GlContext* gl, bool current) {
  if (gl == nullptr || Gone(gl)) return false;
  if (gl->glx != nullptr) {
    if (!current) return glXMakeContextCurrent(gl->x11, None, None, nullptr) == True;
    if (!gl->windowGone) {
      XWindowAttributes attributes{};
      gl->windowGone = XGetWindowAttributes(gl->x11, gl->window, &attributes) == 0;
    }
    // A 3.3 context may be current without a drawable: enough to release its objects.
    const GLXDrawable drawable = gl->windowGone ? None : gl->glxWindow;
    return glXMakeContextCurrent(gl->x11, drawable, drawable, gl->glx) == True;
  }
  if (!current) {
    return eglMakeCurrent(gl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
  }
  return eglMakeCurrent(gl->display, gl->surface, gl->surface, gl->context) == EGL_TRUE;
}

bool SwapGlBuffers(GlContext* gl) {
  if (gl == nullptr || Gone(gl)) return false;
  if (gl->glx != nullptr) {
    if (gl->windowGone) return false;
    glXSwapBuffers(gl->x11, gl->glxWindow);
    return true;
  }
  if (gl->surface == EGL_NO_SURFACE) return false;
  return eglSwapBuffers(gl->display, gl->surface) == EGL_TRUE;
}

bool GetGlSurfaceSize(GlContext* gl, int& width, int& height) {
  if (gl != nullptr && gl->glx != nullptr) {
    if (Gone(gl) || gl->windowGone) return false;
    // Asked of the server before every present, so that a destroyed window is noticed before
    // the driver sizes its buffers from it.
    Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (XGetGeometry(gl->x11, gl->window, &root, &x, &y, &w, &h, &border, &depth) == 0) {
      gl->windowGone = true;
      if (glXGetCurrentContext() == gl->glx) glXMakeContextCurrent(gl->x11, None, None, gl->glx);
      return false;
    }
    if (w == 0 || h == 0) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
  }
  if (gl == nullptr || gl->surface == EGL_NO_SURFACE) return false;
  EGLint w = 0, h = 0;
  if (!eglQuerySurface(gl->display, gl->surface, EGL_WIDTH, &w) ||
      !eglQuerySurface(gl->display, gl->surface, EGL_HEIGHT, &h)) {
    return false;
  }
  width = w;
  height = h;
  return true;
}

namespace {

void ReleaseWindowImage(GlContext* gl) {
  if (gl->image == nullptr) return;
  XShmDetach(gl->x11, &gl->segment);
  XDestroyImage(gl->image);  // frees the XImage, not the segment: its data is ours
  shmdt(gl->segment.shmaddr);
  gl->image = nullptr;
  gl->segment = XShmSegmentInfo{};
}

// A w x h image in a new shared segment the server has attached; false with nothing made.
bool MakeWindowImage(GlContext* gl, int width, int height) {
  XImage* image = XShmCreateImage(gl->x11, gl->visual, 24, ZPixmap, nullptr, &gl->segment,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (image == nullptr) return false;
  if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst || image->red_mask != 0xff0000 ||
      image->green_mask != 0xff00 || image->blue_mask != 0xff) {
    XDestroyImage(image);
    gl->shared = GlContext::Shared::kUnusable;
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * height;
  gl->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (gl->segment.shmid < 0) {
    XDestroyImage(image);
    return false;
  }
  void* address = shmat(gl->segment.shmid, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(gl->segment.shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    return false;
  }
  gl->segment.shmaddr = image->data = static_cast<char*>(address);
  gl->segment.readOnly = False;
  const bool attached = XShmAttach(gl->x11, &gl->segment) != 0;
  XSync(gl->x11, False);
  // Gone with the last detach, whatever ends the process.
  shmctl(gl->segment.shmid, IPC_RMID, nullptr);
  gl->image = image;
  // A server on another machine (or in another IPC namespace) refuses the attach with an error,
  // which our handler only records: reading one pixel of the root back through the segment tells.
  bool usable = attached;
  if (usable && gl->shared == GlContext::Shared::kUntried) {
    XImage* probe =
        XShmCreateImage(gl->x11, gl->visual, 24, ZPixmap, gl->segment.shmaddr, &gl->segment, 1, 1);
    usable = probe != nullptr &&
             XShmGetImage(gl->x11, DefaultRootWindow(gl->x11), probe, 0, 0, AllPlanes) != 0;
    if (probe != nullptr) XDestroyImage(probe);
  }
  if (!usable) {
    ReleaseWindowImage(gl);
    gl->shared = GlContext::Shared::kUnusable;
    return false;
  }
  return true;
}

}  // namespace

bool MapWindowImage(GlContext* gl, int width, int height, WindowImage& image) {
  if (gl == nullptr || gl->x11 == nullptr || Gone(gl) || gl->windowGone || width < 1 ||
      height < 1 || gl->shared == GlContext::Shared::kUnusable) {
    return false;
  }
  if (gl->imageSent) {
    // The server reads the last frame while the next one is drawn; it must be done before the
    // image is written again.
    XSync(gl->x11, False);
    gl->imageSent = false;
  }
  if (gl->image != nullptr && (gl->image->width != width || gl->image->height != height)) {
    ReleaseWindowImage(gl);
  }
  if (gl->image == nullptr) {
    if (gl->shared == GlContext::Shared::kUntried && !XShmQueryExtension(gl->x11)) {
      gl->shared = GlContext::Shared::kUnusable;
      return false;
    }
    if (!MakeWindowImage(gl, width, height)) return false;
    gl->shared = GlContext::Shared::kUsable;
    if (gl->gc == nullptr) gl->gc = XCreateGC(gl->x11, gl->window, 0, nullptr);
  }
  image.pixels = reinterpret_cast<std::uint8_t*>(gl->image->data);
  image.width = width;
  image.height = height;
  image.stride = gl->image->bytes_per_line;
  return true;
}

bool ShowWindowImage(GlContext* gl) {
  if (gl == nullptr || gl->image == nullptr || Gone(gl) || gl->windowGone) return false;
  XShmPutImage(gl->x11, gl->window, gl->gc, gl->image, 0, 0, 0, 0,
               static_cast<unsigned>(gl->image->width), static_cast<unsigned>(gl->image->height),
               False);
  XFlush(gl->x11);
  gl->imageSent = true;
  return true;
}

void* GetGlProcAddress(const char* name) {
  if (glXGetCurrentContext() != nullptr) {
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
  }
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

void DestroyGlContext(GlContext* gl) {
  if (gl == nullptr) return;
  if (Gone(gl)) {
    // Left to the process's end, which follows: nothing of it can be released without the server.
    delete gl;
    return;
  }
  ReleaseWindowImage(gl);
  if (gl->gc != nullptr) XFreeGC(gl->x11, gl->gc);
  if (gl->glx != nullptr) {
    if (glXGetCurrentContext() == gl->glx) glXMakeContextCurrent(gl->x11, None, None, nullptr);
    glXDestroyWindow(gl->x11, gl->glxWindow);  // also after the X window's end: GLX's own id
    glXDestroyContext(gl->x11, gl->glx);
  }
  if (gl->display != EGL_NO_DISPLAY) {
    if (eglGetCurrentContext() == gl->context && gl->context != EGL_NO_CONTEXT) {
      eglMakeCurrent(gl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (gl->context != EGL_NO_CONTEXT) eglDestroyContext(gl->display, gl->context);
    if (gl->surface != EGL_NO_SURFACE) eglDestroySurface(gl->display, gl->surface);
    // The offscreen display stays initialised for the process: terminating it unloads the
    // driver, and the next context would load it again. A window's display goes with our X
    // connection.
    if (gl->x11 != nullptr) eglTerminate(gl->display);
    eglReleaseThread();
  }
  if (gl->x11 != nullptr) XCloseDisplay(gl->x11);
  delete gl;
}

}  // namespace tetrabloom
