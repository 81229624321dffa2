#include "platform/gl_context.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win32/window/win32_window.h"
#include "platform/window.h"

namespace tetrabloom {

struct GlContext {
  HWND hwnd = nullptr;
  HDC dc = nullptr;
  HGLRC context = nullptr;
  bool ownWindow = false;  // offscreen: a hidden window of our own carries the context
  bool intervalSet = false;
  // The surfaces after the window's own: the covers showing the scene, each with its own DC in
  // the window's pixel format; the drawing thread's.
  const PlatformWindow* window = nullptr;
  unsigned coversVersion = 0;
  std::vector<HWND> moreWindows;
  std::vector<HDC> moreDcs;
  std::vector<bool> moreIntervalSet;
  int selected = 0;  // 0 the window's own, then moreWindows' in order
};

namespace {

// WGL_ARB_create_context and WGL_EXT_swap_control, by their registered numbers.
constexpr int kWglContextMajorVersion = 0x2091;
constexpr int kWglContextMinorVersion = 0x2092;
constexpr int kWglContextProfileMask = 0x9126;
constexpr int kWglContextCoreProfileBit = 0x0001;
using CreateContextAttribsProc = HGLRC(WINAPI*)(HDC, HGLRC, const int*);
using SwapIntervalProc = BOOL(WINAPI*)(int);

constexpr wchar_t kHiddenClass[] = L"TetrabloomGlWindowClass";

std::string WglError(const char* step) {
  char text[96];
  std::snprintf(text, sizeof text, "%s failed (error %lu)", step, GetLastError());
  return text;
}

bool SetWindowPixelFormat(HDC dc, std::string& error) {
  PIXELFORMATDESCRIPTOR wanted{};
  wanted.nSize = sizeof wanted;
  wanted.nVersion = 1;
  wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  wanted.iPixelType = PFD_TYPE_RGBA;
  wanted.cColorBits = 32;
  wanted.cAlphaBits = 8;
  wanted.cDepthBits = 24;
  wanted.cStencilBits = 8;
  wanted.iLayerType = PFD_MAIN_PLANE;
  const int format = ChoosePixelFormat(dc, &wanted);
  if (format == 0) {
    error = WglError("ChoosePixelFormat");
    return false;
  }
  PIXELFORMATDESCRIPTOR chosen{};
  DescribePixelFormat(dc, format, sizeof chosen, &chosen);
  if (!SetPixelFormat(dc, format, &chosen)) {
    error = WglError("SetPixelFormat");
    return false;
  }
  return true;
}

HWND MakeHiddenWindow() {
  static bool registered = false;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!registered) {
    WNDCLASSW windowClass{};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kHiddenClass;
    if (RegisterClassW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return nullptr;
    }
    registered = true;
  }
  return CreateWindowExW(0, kHiddenClass, L"", WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                         16, 16, nullptr, nullptr, instance, nullptr);
}

// wglCreateContextAttribsARB is had only through a current context: a legacy one, made on the
// same DC and dropped at once.
CreateContextAttribsProc LoadCreateContextAttribs(HDC dc, std::string& error) {
  const HGLRC legacy = wglCreateContext(dc);
  if (legacy == nullptr) {
    error = WglError("wglCreateContext");
    return nullptr;
  }
  wglMakeCurrent(dc, legacy);
  auto proc = reinterpret_cast<CreateContextAttribsProc>(
      reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(legacy);
  if (proc == nullptr) error = "wglCreateContextAttribsARB is not available (no OpenGL 3.3)";
  return proc;
}

// Frames as fast as they come: the frame loop measures its own rate. Some drivers keep the
// interval per drawable: each surface is told once it is current.
void SwapWithoutWaiting() {
  auto swapInterval = reinterpret_cast<SwapIntervalProc>(
      reinterpret_cast<void*>(wglGetProcAddress("wglSwapIntervalEXT")));
  if (swapInterval != nullptr) swapInterval(0);
}

}  // namespace

GlContext* CreateGlContext(const PlatformWindow* window, std::string& error) {
  auto* gl = new GlContext;
  gl->window = window;
  if (window != nullptr) {
    gl->hwnd = reinterpret_cast<HWND>(GetNativeWindow(window).window);
  } else {
    gl->hwnd = MakeHiddenWindow();
    gl->ownWindow = true;
  }
  if (gl->hwnd == nullptr) {
    error = WglError("CreateWindowExW");
    DestroyGlContext(gl);
    return nullptr;
  }
  gl->dc = GetDC(gl->hwnd);
  if (gl->dc == nullptr || !SetWindowPixelFormat(gl->dc, error)) {
    if (gl->dc == nullptr) error = WglError("GetDC");
    DestroyGlContext(gl);
    return nullptr;
  }
  const CreateContextAttribsProc createContext = LoadCreateContextAttribs(gl->dc, error);
  if (createContext == nullptr) {
    DestroyGlContext(gl);
    return nullptr;
  }
  const int attributes[] = {
      kWglContextMajorVersion,   3, kWglContextMinorVersion, 3, kWglContextProfileMask,
      kWglContextCoreProfileBit, 0};
  gl->context = createContext(gl->dc, nullptr, attributes);
  if (gl->context == nullptr) {
    error = WglError("wglCreateContextAttribsARB (OpenGL 3.3 core)");
    DestroyGlContext(gl);
    return nullptr;
  }
  return gl;
}

// Frames reach a window here through the swap: no image to make ahead.
void PrepareWindowImage(const PlatformWindow*, int, int) {}

// A window's DC and pixel format are the window thread's business: the context is made there, at
// the finish.
struct GlContextStart {
  const PlatformWindow* window = nullptr;
};

GlContextStart* StartGlContext(const PlatformWindow* window) {
  return new GlContextStart{.window = window};
}

GlContext* FinishGlContext(GlContextStart* start, std::string& error) {
  GlContext* made = CreateGlContext(start->window, error);
  delete start;
  return made;
}

bool MakeGlContextCurrent(GlContext* context, bool current) {
  if (context == nullptr) return false;
  if (!current) {
    LetGoOfSceneCovers(context->window);
    context->coversVersion = 0;  // taken up again by the next thread that draws
    return wglMakeCurrent(nullptr, nullptr) != FALSE;
  }
  if (!wglMakeCurrent(context->dc, context->context)) return false;
  context->selected = 0;
  if (!context->intervalSet && !context->ownWindow) {
    SwapWithoutWaiting();
    context->intervalSet = true;
  }
  return true;
}

bool MakeGlContextCurrentWithoutSurface(GlContext* context) {
  return MakeGlContextCurrent(context, true);
}

bool WaitGlFrame(GlContext* context, int) {
  return context != nullptr;
}

namespace {

HDC SelectedDc(const GlContext* context) {
  return context->selected == 0 ? context->dc : context->moreDcs[context->selected - 1];
}

HWND SelectedWindow(const GlContext* context) {
  return context->selected == 0 ? context->hwnd : context->moreWindows[context->selected - 1];
}

// A cover's DC in the window's pixel format, which a context may be made current on; null where
// the cover has gone or takes no such format.
HDC CoverDc(HWND cover, HDC windowDc) {
  const HDC dc = GetDC(cover);
  if (dc == nullptr) return nullptr;
  const int format = GetPixelFormat(windowDc);
  PIXELFORMATDESCRIPTOR descriptor{};
  if (GetPixelFormat(dc) == format ||
      (format != 0 && DescribePixelFormat(windowDc, format, sizeof descriptor, &descriptor) != 0 &&
       SetPixelFormat(dc, format, &descriptor))) {
    return dc;
  }
  ReleaseDC(cover, dc);
  return nullptr;
}

void ReleaseCoverDcs(GlContext* context) {
  for (std::size_t i = 0; i < context->moreDcs.size(); ++i) {
    ReleaseDC(context->moreWindows[i], context->moreDcs[i]);
  }
  context->moreWindows.clear();
  context->moreDcs.clear();
  context->moreIntervalSet.clear();
}

}  // namespace

int GetGlSurfaceCount(GlContext* context) {
  if (context == nullptr || context->ownWindow) return 0;
  std::vector<std::uintptr_t> covers;
  if (TakeSceneCovers(context->window, context->coversVersion, covers)) {
    if (context->selected != 0) {
      wglMakeCurrent(context->dc, context->context);
      context->selected = 0;
    }
    ReleaseCoverDcs(context);
    for (const std::uintptr_t handle : covers) {
      const HWND cover = reinterpret_cast<HWND>(handle);
      if (const HDC dc = CoverDc(cover, context->dc); dc != nullptr) {
        context->moreWindows.push_back(cover);
        context->moreDcs.push_back(dc);
        context->moreIntervalSet.push_back(false);
      }
    }
  }
  return 1 + static_cast<int>(context->moreDcs.size());
}

bool SelectGlSurface(GlContext* context, int index) {
  if (context == nullptr || context->ownWindow || index < 0 ||
      index > static_cast<int>(context->moreDcs.size())) {
    return false;
  }
  if (index == context->selected) return true;
  const HDC dc = index == 0 ? context->dc : context->moreDcs[index - 1];
  if (!wglMakeCurrent(dc, context->context)) return false;
  context->selected = index;
  if (index > 0 && !context->moreIntervalSet[index - 1]) {
    SwapWithoutWaiting();
    context->moreIntervalSet[index - 1] = true;
  }
  return true;
}

bool SwapGlBuffers(GlContext* context) {
  if (context == nullptr || context->ownWindow) return false;
  return SwapBuffers(SelectedDc(context)) != FALSE;
}

bool GetGlSurfaceSize(GlContext* context, int& width, int& height) {
  if (context == nullptr || context->ownWindow) return false;
  RECT rect;
  if (!GetClientRect(SelectedWindow(context), &rect)) return false;
  width = rect.right - rect.left;
  height = rect.bottom - rect.top;
  return true;
}

// Windows presents through the pixel format's swap; GDI would add a copy, not save one.
bool MapWindowImage(GlContext*, int, int, WindowImage&) {
  return false;
}

bool ShowWindowImage(GlContext*) {
  return false;
}

void* GetGlProcAddress(const char* name) {
  // wglGetProcAddress knows no OpenGL 1.1 function; some drivers answer 1, 2, 3 or -1 for those.
  void* address = reinterpret_cast<void*>(wglGetProcAddress(name));
  const auto value = reinterpret_cast<std::intptr_t>(address);
  if (value >= -1 && value <= 3) {
    static const HMODULE opengl = LoadLibraryW(L"opengl32.dll");
    address = opengl != nullptr ? reinterpret_cast<void*>(GetProcAddress(opengl, name)) : nullptr;
  }
  return address;
}

void DestroyGlContext(GlContext* context) {
  if (context == nullptr) return;
  if (context->context != nullptr) {
    if (wglGetCurrentContext() == context->context) wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context->context);
  }
  ReleaseCoverDcs(context);
  LetGoOfSceneCovers(context->window);
  if (context->dc != nullptr) ReleaseDC(context->hwnd, context->dc);
  if (context->ownWindow && context->hwnd != nullptr) DestroyWindow(context->hwnd);
  delete context;
}

}  // namespace tetrabloom
