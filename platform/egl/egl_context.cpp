/*
 * Creates OpenGL 3.3 core contexts through EGL, either for a native X11 or Wayland window
 * described by gl.native or offscreen with no surface. It fills the GlContext's call table with
 * the EGL versions of making current, swapping, sizing, surface selection and teardown. Begin
 * allocates the state behind gl.egl before either creator checks anything, so a failed creation
 * still leaves state for Destroy to free. Surfaces are addressed by index: 0 is the window's own
 * and 1 on are those RemakeSurfaces makes for gl.nativeMore; gl.selected picks the one
 * MakeCurrent, SwapBuffers and SurfaceSize use.
 */
#include "platform/egl/egl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace tetrabloom {

// Owned through gl->egl from Begin to Destroy; each handle starts as EGL's none value so Destroy
// can tell which were made.
struct EglContextState {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;  // the window's own
  // The window's config, reused by RemakeSurfaces for the extra surfaces; it stays null for an
  // offscreen context.
  EGLConfig config = nullptr;
  std::vector<EGLSurface> more;  // nativeMore's; EGL_NO_SURFACE where one could not be made
  // A window's display is terminated with its context; the offscreen one stays initialised for
  // the process: terminating it unloads the driver, and the next context would load it again.
  bool terminate = false;
};

namespace {

// False when the query fails as well as when the value differs.
bool ConfigIs(EGLDisplay display, EGLConfig config, EGLint attribute, EGLint value) {
  EGLint got = -1;
  return eglGetConfigAttrib(display, config, attribute, &got) && got == value;
}

// eglGetError reports the last failure on this thread, so this must run straight after the failed
// step.
std::string EglError(const char* step) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04x)", step,
                static_cast<unsigned>(eglGetError()));
  return text;
}

// Whole-name match in a space-separated list: a hit counts only with the list's start or a space
// before it and a space or the end after it, so a name that is merely the start of a longer one is
// not taken for it. A null list has nothing.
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
  // Client extensions are asked of EGL_NO_DISPLAY; a candidate that does not initialise passes on
  // to the next way.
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

// Index 0 gives the window's surface (none offscreen) and k ≥ 1 gives more[k − 1]. With two extra
// surfaces, 2 gives more[1], while 3 or a negative index gives EGL_NO_SURFACE, as does a slot
// whose creation failed.
EGLSurface SurfaceAt(const EglContextState& egl, int index) {
  if (index == 0) return egl.surface;
  const auto i = static_cast<std::size_t>(index - 1);
  return index > 0 && i < egl.more.size() ? egl.more[i] : EGL_NO_SURFACE;
}

bool MakeCurrent(GlContext* gl, bool current) {
  const EglContextState& egl = *gl->egl;
  if (!current) {
    return eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
  }
  // A missing surface here asks EGL for a surfaceless binding, which only some displays allow.
  const EGLSurface surface = SurfaceAt(egl, gl->selected);
  return eglMakeCurrent(egl.display, surface, surface, egl.context) == EGL_TRUE;
}

bool MakeCurrentWithoutSurface(GlContext* gl) {
  const EglContextState& egl = *gl->egl;
  return eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl.context) == EGL_TRUE;
}

bool SwapBuffers(GlContext* gl) {
  const EglContextState& egl = *gl->egl;
  const EGLSurface surface = SurfaceAt(egl, gl->selected);
  // Offscreen, or with a selected slot that has no surface, there is nothing to present, and false
  // comes back without calling EGL.
  if (surface == EGL_NO_SURFACE) return false;
  return eglSwapBuffers(egl.display, surface) == EGL_TRUE;
}

bool SurfaceSize(GlContext* gl, int& width, int& height) {
  const EglContextState& egl = *gl->egl;
  const EGLSurface surface = SurfaceAt(egl, gl->selected);
  if (surface == EGL_NO_SURFACE) return false;
  EGLint w = 0, h = 0;
  if (!eglQuerySurface(egl.display, surface, EGL_WIDTH, &w) ||
      !eglQuerySurface(egl.display, surface, EGL_HEIGHT, &h)) {
    return false;
  }
  width = w;
  height = h;
  return true;
}

// Empty slots are skipped; afterwards every index above 0 gives no surface until the list is
// remade.
void DestroyMore(EglContextState& egl) {
  for (const EGLSurface surface : egl.more) {
    if (surface != EGL_NO_SURFACE) eglDestroySurface(egl.display, surface);
  }
  egl.more.clear();
}

// Called with the context current on the drawing thread, where the list is asked for.
void RemakeSurfaces(GlContext* gl) {
  EglContextState& egl = *gl->egl;
  // When the context is current here and bound, it is moved to the window's own surface first so
  // none of the surfaces about to be destroyed is bound.
  const bool current = eglGetCurrentContext() == egl.context;
  if (current && gl->surfaceBound) {
    eglMakeCurrent(egl.display, egl.surface, egl.surface, egl.context);
  }
  DestroyMore(egl);
  // One slot per native window, null ones included, so index k + 1 always names nativeMore[k].
  for (void* window : gl->nativeMore) {
    EGLSurface surface = EGL_NO_SURFACE;
    if (window != nullptr) {
      surface = eglCreatePlatformWindowSurface(egl.display, egl.config, window, nullptr);
    }
    // Unpaced as the window's own: the interval belongs to the surface current with it.
    if (surface != EGL_NO_SURFACE && current &&
        eglMakeCurrent(egl.display, surface, surface, egl.context)) {
      eglSwapInterval(egl.display, 0);
    }
    egl.more.push_back(surface);
  }
  // The previous binding kind is restored and the selection returns to 0; surfaceCount counts
  // failed slots too.
  if (current) {
    const EGLSurface surface = gl->surfaceBound ? egl.surface : EGL_NO_SURFACE;
    eglMakeCurrent(egl.display, surface, surface, egl.context);
  }
  gl->selected = 0;
  gl->surfaceCount = 1 + static_cast<int>(egl.more.size());
}

// Binds the surface without storing index in gl->selected, which MakeCurrent, SwapBuffers and
// SurfaceSize go by.
bool SelectSurface(GlContext* gl, int index) {
  const EglContextState& egl = *gl->egl;
  const EGLSurface surface = SurfaceAt(egl, index);
  return surface != EGL_NO_SURFACE &&
         eglMakeCurrent(egl.display, surface, surface, egl.context) == EGL_TRUE;
}

// Releases the context from this thread if it is current there, destroys it, then the extra
// surfaces and the window's surface, and terminates only a window's display. A state with no
// display is only freed.
void Destroy(GlContext* gl) {
  EglContextState* egl = gl->egl;
  if (egl == nullptr) return;
  if (egl->display != EGL_NO_DISPLAY) {
    if (eglGetCurrentContext() == egl->context && egl->context != EGL_NO_CONTEXT) {
      eglMakeCurrent(egl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (egl->context != EGL_NO_CONTEXT) eglDestroyContext(egl->display, egl->context);
    DestroyMore(*egl);
    if (egl->surface != EGL_NO_SURFACE) eglDestroySurface(egl->display, egl->surface);
    if (egl->terminate) eglTerminate(egl->display);
    eglReleaseThread();
  }
  delete egl;
  gl->egl = nullptr;
}

// Takes the context's verbs; the state is released by Destroy whatever happens next.
EglContextState& Begin(GlContext& gl) {
  gl.egl = new EglContextState;
  gl.calls.makeCurrent = MakeCurrent;
  gl.calls.swapBuffers = SwapBuffers;
  gl.calls.surfaceSize = SurfaceSize;
  gl.calls.procAddress = EglProcAddress;
  gl.calls.destroy = Destroy;
  gl.calls.remakeSurfaces = RemakeSurfaces;
  gl.calls.selectSurface = SelectSurface;
  return *gl.egl;
}

// The 3.3 core context on a display and config (null: none needed), unpaced on its surface.
bool CreateContext(EglContextState& egl, EGLConfig config, std::string& error) {
  // The API binding is per thread; it makes the context desktop OpenGL rather than OpenGL ES.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    error = EglError("eglBindAPI(OpenGL)");
    return false;
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  // config is null offscreen when EGL_KHR_no_config_context allows a context without one.
  egl.context = eglCreateContext(egl.display, config, EGL_NO_CONTEXT, contextAttributes);
  if (egl.context == EGL_NO_CONTEXT) {
    error = EglError("eglCreateContext(OpenGL 3.3 core)");
    return false;
  }
  // Only a window context has a surface to hold the interval; the context is then released again,
  // so none is left current on this thread.
  if (egl.surface != EGL_NO_SURFACE) {
    // The swap interval belongs to the surface current with the context.
    if (eglMakeCurrent(egl.display, egl.surface, egl.surface, egl.context)) {
      eglSwapInterval(egl.display, 0);
      eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
  }
  return true;
}

EGLenum PlatformEnum(NativePlatform platform) {
  switch (platform) {
    case NativePlatform::kX11:
      return EGL_PLATFORM_X11_KHR;
    case NativePlatform::kWayland:
      return EGL_PLATFORM_WAYLAND_KHR;
    case NativePlatform::kNone:
      break;
  }
  return 0;
}

}  // namespace

bool CreateEglOffscreenContext(GlContext& gl, std::string& error) {
  EglContextState& egl = Begin(gl);
  egl.display = OpenOffscreenDisplay();
  if (egl.display == EGL_NO_DISPLAY) {
    error = "no EGL display for an offscreen context";
    return false;
  }
  const char* extensions = eglQueryString(egl.display, EGL_EXTENSIONS);
  // An offscreen context has no surface, so without this extension it could never be made current.
  if (!HasExtension(extensions, "EGL_KHR_surfaceless_context")) {
    error = "the EGL display cannot make a context current without a surface";
    return false;
  }
  EGLConfig config = nullptr;
  // Without EGL_KHR_no_config_context the first config that renders OpenGL is taken.
  if (!HasExtension(extensions, "EGL_KHR_no_config_context")) {
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(egl.display, attributes, &config, 1, &count) || count == 0) {
      error = EglError("eglChooseConfig");
      return false;
    }
  }
  return CreateContext(egl, config, error);
}

bool CreateEglWindowContext(GlContext& gl, std::string& error) {
  EglContextState& egl = Begin(gl);
  const EglNativeTarget& native = gl.native;
  const EGLenum platform = PlatformEnum(native.platform);
  if (platform == 0 || native.display == nullptr || native.window == nullptr) {
    error = "the window has no native display for EGL";
    return false;
  }
  egl.display = eglGetPlatformDisplay(platform, native.display, nullptr);
  if (egl.display == EGL_NO_DISPLAY || !eglInitialize(egl.display, nullptr, nullptr)) {
    error = EglError("eglInitialize on the window's display");
    // Reset so Destroy never touches a display this call did not initialise.
    egl.display = EGL_NO_DISPLAY;
    return false;
  }
  // Set only after a successful initialise, so Destroy terminates exactly that display.
  egl.terminate = true;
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
  EGLint count = 0;
  // Up to 256 matches in EGL's sort order; configs[0] remains the choice when neither search below
  // finds one.
  EGLConfig configs[256];
  if (!eglChooseConfig(egl.display, attributes, configs, 256, &count) || count == 0) {
    error = EglError("eglChooseConfig for a window");
    return false;
  }
  // The surface must use the window's own visual where it names one: a config of another depth
  // (a 32-bit ARGB one sorts first on Mesa) presents nothing on X11, its XPutImage failing with
  // BadMatch.
  EGLConfig config = configs[0];
  for (EGLint i = 0; native.visualId != 0 && i < count; ++i) {
    EGLint id = 0;
    if (eglGetConfigAttrib(egl.display, configs[i], EGL_NATIVE_VISUAL_ID, &id) &&
        id == native.visualId) {
      config = configs[i];
      break;
    }
  }
  // Elsewhere (Wayland) a 10-bit config sorts first, and a compositor that composites in
  // software converts each such frame slowly; the frame has 8 bits a channel and no alpha to
  // show, so an opaque 8-bit buffer loses nothing.
  for (EGLint i = 0; native.visualId == 0 && i < count; ++i) {
    if (ConfigIs(egl.display, configs[i], EGL_RED_SIZE, 8) &&
        ConfigIs(egl.display, configs[i], EGL_GREEN_SIZE, 8) &&
        ConfigIs(egl.display, configs[i], EGL_BLUE_SIZE, 8) &&
        ConfigIs(egl.display, configs[i], EGL_ALPHA_SIZE, 0)) {
      config = configs[i];
      break;
    }
  }
  egl.config = config;
  egl.surface = eglCreatePlatformWindowSurface(egl.display, config, native.window, nullptr);
  if (egl.surface == EGL_NO_SURFACE) {
    error = EglError("eglCreatePlatformWindowSurface");
    return false;
  }
  // The surfaceless call is installed only where the display supports it; otherwise that entry is
  // left as it was.
  if (HasExtension(eglQueryString(egl.display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
    gl.calls.makeCurrentWithoutSurface = MakeCurrentWithoutSurface;
  }
  return CreateContext(egl, config, error);
}

void* EglProcAddress(const char* name) {
  return reinterpret_cast<void*>(eglGetProcAddress(name));
}

}  // namespace tetrabloom
