// platform/window.h through the window system chosen when the program opens one.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/gl_context_backend.h"
#include "platform/wakeup.h"
#include "platform/window.h"
#include "platform/window_backend.h"

namespace tetrabloom {

namespace {

// One entry per window system compiled in: the choice that names it, and the function that fills
// its call table without connecting.
struct BuiltSystem {
  WindowSystemChoice choice;
  void (*get)(WindowSystemCalls& calls);
};
// Every system this program carries.
constexpr BuiltSystem kSystems[] = {
#ifdef TETRABLOOM_HAS_WAYLAND
    {WindowSystemChoice::kWayland, GetWaylandWindowSystem},
#endif
#ifdef TETRABLOOM_HAS_X11
    {WindowSystemChoice::kX11, GetX11WindowSystem},
#endif
};

// Stays kAny until SetWindowSystemChoice is called. Only Wanted reads it, so a change after a
// system has opened does nothing, because OpenWindowSystem then reuses the open one.
WindowSystemChoice gChoice = WindowSystemChoice::kAny;

// An empty value counts as unset, the same as an absent variable.
bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

// Which systems to try, in order: the one chosen, or Wayland where a compositor is named (a
// desktop's X server then is only its XWayland) and X11.
bool Wanted(WindowSystemChoice system) {
  // With kAny, X11 is always wanted and Wayland only when a compositor is named. Candidates are
  // tried in kSystems' order: with both built and WAYLAND_DISPLAY set, Wayland goes first and X11
  // only if Wayland's open fails.
  if (gChoice != WindowSystemChoice::kAny) return system == gChoice;
  if (system == WindowSystemChoice::kWayland) {
    return Named("WAYLAND_DISPLAY") || Named("WAYLAND_SOCKET");
  }
  return true;
}

// Set by SetDisplayLossExit and handed to open on every OpenWindowSystem call, so it must be set
// before the first open to count there.
DisplayLoss gLoss;
// Holds a copy of the table that opened; gSystem points here, so the table outlives the loop's
// local.
WindowSystemCalls gCalls;
// Set on the main thread before any other thread asks; kept after the system closes, whose
// calls then answer as without a connection.
std::atomic<const WindowSystemCalls*> gSystem{nullptr};

// The acquire pairs with the release store in OpenWindowSystem, so a thread that sees the pointer
// also sees gCalls fully written.
const WindowSystemCalls* System() {
  return gSystem.load(std::memory_order_acquire);
}

}  // namespace

void SetWindowSystemChoice(WindowSystemChoice choice) {
  gChoice = choice;
}

bool OpenWindowSystem() {
  // Once a system is chosen, later opens go back to it, reconnecting after a close, instead of
  // choosing again.
  if (const WindowSystemCalls* system = System()) return system->open(gLoss);
  for (const BuiltSystem& candidate : kSystems) {
    if (!Wanted(candidate.choice)) continue;
    WindowSystemCalls calls;
    candidate.get(calls);
    // A table whose open fails is dropped and the next wanted candidate is tried. If none opens,
    // gSystem stays null and every call below answers as with no window system.
    if (!calls.open(gLoss)) continue;
    // Copied before the store, so no reader can see a half-filled table.
    gCalls = calls;
    gSystem.store(&gCalls, std::memory_order_release);
    return true;
  }
  return false;
}

void CloseWindowSystem() {
  // gSystem is not cleared here, so the next OpenWindowSystem reopens this same system.
  if (const WindowSystemCalls* system = System()) system->close();
}

bool WindowSystemLost() {
  const WindowSystemCalls* system = System();
  return system != nullptr && system->lost();
}

void SetDisplayLossExit(int exitCode, int graceMs) {
  gLoss = DisplayLoss{.exitCode = exitCode, .graceMs = graceMs};
}

int DisplayLossExitCode() {
  return gLoss.exitCode;
}

NativeWindow GetNativeWindow(const PlatformWindow* window) {
  const WindowSystemCalls* system = System();
  return system != nullptr ? system->nativeWindow(window) : NativeWindow{nullptr, 0};
}

bool GetWindowClientSize(const PlatformWindow* window, int& width, int& height) {
  const WindowSystemCalls* system = System();
  return system != nullptr && system->clientSize(window, width, height);
}

bool GetWindowStartSize(const PlatformWindow* window, int& width, int& height) {
  const WindowSystemCalls* system = System();
  return system != nullptr && system->startSize(window, width, height);
}

double GetWindowDpi(const PlatformWindow* window) {
  const WindowSystemCalls* system = System();
  // 96 is the density when there is no system, or it has no dpi call.
  return system != nullptr && system->dpi != nullptr ? system->dpi(window) : 96.0;
}

bool SetWindowFullscreen(PlatformWindow* window, bool fullscreen) {
  const WindowSystemCalls* system = System();
  return system != nullptr && system->setFullscreen(window, fullscreen);
}

bool IsWindowFullscreen(const PlatformWindow* window) {
  const WindowSystemCalls* system = System();
  return system != nullptr && system->isFullscreen(window);
}

void SetWindowOpacity(PlatformWindow* window, std::uint8_t alpha) {
  const WindowSystemCalls* system = System();
  if (system != nullptr && system->setOpacity != nullptr) system->setOpacity(window, alpha);
}

bool IsWindowVisible(const PlatformWindow* window) {
  const WindowSystemCalls* system = System();
  // Without a system, or with one that has no isVisible, a window counts as visible.
  return system == nullptr || system->isVisible == nullptr || system->isVisible(window);
}

bool WaitWindowVisible(const PlatformWindow* window, std::uint32_t timeoutMs) {
  const WindowSystemCalls* system = System();
  // The fallback answers at once through IsWindowVisible, without waiting out timeoutMs.
  if (system == nullptr || system->isVisible == nullptr || system->waitVisible == nullptr) {
    return IsWindowVisible(window);
  }
  return system->waitVisible(window, timeoutMs);
}

Result CreatePlatformWindow(const WindowDesc& desc, PlatformWindow*& window) {
  const WindowSystemCalls* system = System();
  // With no system this is kFail, and window is left as it was.
  return system != nullptr ? system->createWindow(desc, window) : kFail;
}

const void* GetWindowUserData(const PlatformWindow* window) {
  const WindowSystemCalls* system = System();
  return system != nullptr ? system->userData(window) : nullptr;
}

std::uintptr_t RootWindowId() {
  const WindowSystemCalls* system = System();
  return system != nullptr && system->rootWindowId != nullptr ? system->rootWindowId() : 0;
}

bool GetWindowMessage(WindowMessage& message) {
  // Unlike the other calls, having no system still yields a message: kWmQuit with the code from
  // TakeQuitRequest in wParam, starting from 0, and false so the loop ends.
  if (const WindowSystemCalls* system = System()) return system->getMessage(message);
  // Without a window system nothing but the quit can come: it ends the loop at once.
  int code = 0;
  TakeQuitRequest(code);
  message = {nullptr, kWmQuit, static_cast<std::uintptr_t>(code), 0};
  return false;
}

bool PeekWindowMessage(WindowMessage& message) {
  const WindowSystemCalls* system = System();
  return system != nullptr && system->peekMessage(message);
}

std::intptr_t DispatchWindowMessage(const WindowMessage& message) {
  const WindowSystemCalls* system = System();
  return system != nullptr ? system->dispatchMessage(message) : 0;
}

std::intptr_t DefaultWindowProc(PlatformWindow* window, std::uint32_t message,
                                std::uintptr_t wParam, std::intptr_t lParam) {
  const WindowSystemCalls* system = System();
  return system != nullptr ? system->defaultProc(window, message, wParam, lParam) : 0;
}

void PostQuitMessage(int exitCode) {
  // Goes through the wakeup's quit request rather than the window system, so it also works with
  // none open.
  PostQuitRequest(exitCode);
}

void SetWindowTitle(PlatformWindow* window, std::string_view title) {
  const WindowSystemCalls* system = System();
  if (system != nullptr && system->setTitle != nullptr) system->setTitle(window, title);
}

void ShowWindowCursor(PlatformWindow* window, bool show) {
  const WindowSystemCalls* system = System();
  if (system != nullptr && system->showCursor != nullptr) system->showCursor(window, show);
}

void ShowMessageBox(std::string_view text, std::string_view caption) {
  // Printed first, and even without a system, so the text always reaches stderr. Caption "Error"
  // with text "x" prints "Error: x". The explicit lengths let views that lack a terminating null
  // print correctly.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
  const WindowSystemCalls* system = System();
  if (system != nullptr && system->showMessageBox != nullptr) system->showMessageBox(text, caption);
}

bool SendCopyData(std::string_view className, std::uint32_t identifier,
                  const std::vector<std::uint8_t>& data) {
  const WindowSystemCalls* system = System();
  // False both when the system lacks this service and when its send fails.
  return system != nullptr && system->sendCopyData != nullptr &&
         system->sendCopyData(className, identifier, data);
}

void PrepareWindowImageMemory(const PlatformWindow* window, int width, int height) {
  const WindowSystemCalls* system = System();
  if (system != nullptr && system->prepareWindowImage != nullptr) {
    system->prepareWindowImage(window, width, height);
  }
}

bool PrepareWindowGlContext(const PlatformWindow* window, GlContext& gl, std::string& error) {
  const WindowSystemCalls* system = System();
  if (system == nullptr || system->prepareGlContext == nullptr) {
    // Fills error so the caller can report why no GL context can be made.
    error = "the window system cannot draw with GL";
    return false;
  }
  return system->prepareGlContext(window, gl, error);
}

}  // namespace tetrabloom
