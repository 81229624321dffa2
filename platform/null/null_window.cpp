/*
 * A window system without a display: windows, messages and copy-data receivers live only in one
 * process-wide state guarded by a mutex, and most calls append a line to a log that
 * NullWindowCalls returns. PostNullMessage and PostNullCall share one queue that PeekWindowMessage
 * drains in order, and each post signals the wakeup descriptor that GetWindowMessage polls.
 * LoseNullDisplay and PostQuitMessage end that loop through the quit request.
 * ResetNullWindowSystem returns everything to its starting values, display present or not.
 */
#include "platform/null/null_window.h"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>

#include "platform/gl_context_backend.h"
#include "platform/wakeup.h"

namespace tetrabloom {

// width and height are the current client size; startWidth and startHeight are the size at
// creation, restored on leaving fullscreen. destroyed is set by DefaultWindowProc on close, after
// which the size queries fail.
struct PlatformWindow {
  WindowKind kind;
  WindowProc proc;
  const void* userData;
  int width, height;
  int startWidth, startHeight;
  bool fullscreen;
  bool destroyed;
};

namespace {

// Either a message (action null) or a call to run while the queue is drained; one queue keeps both
// in posting order.
struct QueuedItem {
  WindowMessage message;
  void (*action)(void*);
  void* context;
};

// Outside the state's lock: the frame loop asks for it on every frame.
std::atomic<bool> gVisible{true};

// foreign maps the ids of registered outside windows to the size a child or foreign window made on
// them takes; receivers lists the class names SendCopyData delivers to.
struct NullState {
  std::mutex mutex;
  bool displayPresent = true;
  bool open = false;
  bool lost = false;
  int lossExitCode = 0;
  double dpi = 96.0;
  WindowSystemChoice choice = WindowSystemChoice::kAny;
  std::vector<PlatformWindow*> windows;
  std::map<std::uintptr_t, std::pair<int, int>> foreign;
  std::vector<std::string> receivers;
  std::deque<QueuedItem> queue;
  std::vector<std::string> calls;
  std::vector<NullCopyData> copyData;
};

NullState& State() {
  static NullState state;
  return state;
}

void Record(std::string call) {
  NullState& s = State();
  std::lock_guard lock(s.mutex);
  s.calls.push_back(std::move(call));
}

const char* KindName(WindowKind kind) {
  switch (kind) {
    case WindowKind::kTopLevel:
      return "kTopLevel";
    case WindowKind::kChild:
      return "kChild";
    case WindowKind::kForeign:
      return "kForeign";
    case WindowKind::kLayer:
      return "kLayer";
  }
  return "?";
}

// Posted messages go to the earliest window still in the list, or to null when there is none,
// which DispatchWindowMessage ignores.
PlatformWindow* FirstWindow() {
  NullState& s = State();
  std::lock_guard lock(s.mutex);
  return s.windows.empty() ? nullptr : s.windows.front();
}

}  // namespace

// Frees every window, so no pointer CreatePlatformWindow gave may be used afterwards. A pending
// quit request and wakeup are drained too, so that neither ends the next message loop.
void ResetNullWindowSystem(bool displayPresent) {
  NullState& s = State();
  std::lock_guard lock(s.mutex);
  for (PlatformWindow* w : s.windows) delete w;
  s.windows.clear();
  s.foreign.clear();
  s.receivers.clear();
  s.queue.clear();
  s.calls.clear();
  s.copyData.clear();
  s.displayPresent = displayPresent;
  s.open = false;
  s.lost = false;
  s.lossExitCode = 0;
  s.dpi = 96.0;
  gVisible.store(true);
  s.choice = WindowSystemChoice::kAny;
  int ignored = 0;
  TakeQuitRequest(ignored);
  TakeWakeup();
}

void AddNullForeignWindow(std::uintptr_t id, int width, int height) {
  NullState& s = State();
  std::lock_guard lock(s.mutex);
  s.foreign[id] = {width, height};
}

void AddNullCopyDataReceiver(const std::string& className) {
  NullState& s = State();
  std::lock_guard lock(s.mutex);
  s.receivers.push_back(className);
}

void PostNullMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  // Taken before this function locks, because FirstWindow locks the same non-recursive mutex
  // itself.
  PlatformWindow* window = FirstWindow();
  {
    NullState& s = State();
    std::lock_guard lock(s.mutex);
    s.queue.push_back({{window, message, wParam, lParam}, nullptr, nullptr});
  }
  PostWakeup();
}

void PostNullCall(void (*action)(void* context), void* context) {
  {
    NullState& s = State();
    std::lock_guard lock(s.mutex);
    s.queue.push_back({{}, action, context});
  }
  PostWakeup();
}

std::vector<std::string> NullWindowCalls() {
  NullState& s = State();
  std::lock_guard lock(s.mutex);
  return s.calls;
}

std::vector<NullCopyData> NullCopyDataSent() {
  NullState& s = State();
  std::lock_guard lock(s.mutex);
  return s.copyData;
}

void SetWindowSystemChoice(WindowSystemChoice choice) {
  NullState& s = State();
  std::lock_guard lock(s.mutex);
  s.choice = choice;
}

WindowSystemChoice NullWindowSystemChoice() {
  NullState& s = State();
  std::lock_guard lock(s.mutex);
  return s.choice;
}

// Without a display the call is still logged and false is returned; otherwise the result is
// whether the wakeup could be opened.
bool OpenWindowSystem() {
  NullState& s = State();
  std::lock_guard lock(s.mutex);
  s.calls.push_back("OpenWindowSystem");
  if (!s.displayPresent) return false;
  s.open = true;
  return OpenWakeup();
}

void CloseWindowSystem() {
  Record("CloseWindowSystem");
  State().open = false;
}

bool WindowSystemLost() {
  NullState& s = State();
  std::lock_guard lock(s.mutex);
  return s.lost;
}

// The second argument has no use here.
void SetDisplayLossExit(int exitCode, int) {
  NullState& s = State();
  std::lock_guard lock(s.mutex);
  s.lossExitCode = exitCode;
}

int DisplayLossExitCode() {
  NullState& s = State();
  std::lock_guard lock(s.mutex);
  return s.lossExitCode;
}

// Only the first loss posts a quit, with the exit code set by SetDisplayLossExit; the post happens
// after the lock is released.
void LoseNullDisplay() {
  NullState& s = State();
  int code = 0;
  {
    std::lock_guard lock(s.mutex);
    if (s.lost) return;
    s.lost = true;
    code = s.lossExitCode;
  }
  PostQuitRequest(code);
}

NativeWindow GetNativeWindow(const PlatformWindow*) {
  return {nullptr, 0};
}

void PrepareWindowImageMemory(const PlatformWindow*, int, int) {}

bool PrepareWindowGlContext(const PlatformWindow*, GlContext&, std::string& error) {
  error = "the null window system cannot draw with GL";
  return false;
}

// A layer window is sized as a compositor would size it. A child or foreign window takes its
// registered parent's size and fails, with a log entry, when the parent was never added. A
// top-level size outside 1..kMaxWindowSize gives kInvalidArg with no log entry.
Result CreatePlatformWindow(const WindowDesc& desc, PlatformWindow*& window) {
  NullState& s = State();
  std::lock_guard lock(s.mutex);
  int width = desc.width, height = desc.height;
  if (desc.kind == WindowKind::kLayer) {
    // The size a compositor gives.
    width = 1920;
    height = 1080;
  } else if (desc.kind != WindowKind::kTopLevel) {
    const auto it = s.foreign.find(desc.parent);
    if (it == s.foreign.end()) {
      s.calls.push_back(std::string("CreatePlatformWindow ") + KindName(desc.kind) + " failed");
      return kFail;
    }
    width = it->second.first;
    height = it->second.second;
  } else if (width < 1 || height < 1 || width > kMaxWindowSize || height > kMaxWindowSize) {
    return kInvalidArg;
  }
  // Only a top-level window can start fullscreen; it then reports 1920x1080 while keeping the
  // asked-for start size.
  const bool fullscreen = desc.kind == WindowKind::kTopLevel && desc.fullscreen;
  window = new PlatformWindow{desc.kind,
                              desc.proc,
                              desc.userData,
                              fullscreen ? 1920 : width,
                              fullscreen ? 1080 : height,
                              width,
                              height,
                              fullscreen,
                              false};
  s.windows.push_back(window);
  // The log entry carries the start size; for example, a fullscreen 640x480 top-level window
  // titled T with no parent logs "CreatePlatformWindow kTopLevel 640x480 0 T fullscreen
  // primary-only" when the scene is not on every monitor.
  s.calls.push_back(std::string("CreatePlatformWindow ") + KindName(desc.kind) + " " +
                    std::to_string(width) + "x" + std::to_string(height) + " " +
                    std::to_string(desc.parent) + " " + desc.title +
                    (desc.icon != nullptr && !desc.icon->empty() ? " icon" : "") +
                    (fullscreen ? " fullscreen" : "") +
                    (fullscreen && !desc.sceneOnEveryMonitor ? " primary-only" : "") +
                    (desc.layer.empty() ? "" : " layer " + desc.layer) +
                    (desc.output.empty() ? "" : " output " + desc.output));
  return kOk;
}

const void* GetWindowUserData(const PlatformWindow* window) {
  return window != nullptr ? window->userData : nullptr;
}

std::uintptr_t RootWindowId() {
  return 1;
}

bool GetWindowClientSize(const PlatformWindow* window, int& width, int& height) {
  if (window == nullptr || window->destroyed) return false;
  width = window->width;
  height = window->height;
  return true;
}

bool GetWindowStartSize(const PlatformWindow* window, int& width, int& height) {
  if (window == nullptr || window->destroyed) return false;
  width = window->startWidth;
  height = window->startHeight;
  return true;
}

double GetWindowDpi(const PlatformWindow*) {
  NullState& s = State();
  std::lock_guard lock(s.mutex);
  return s.dpi;
}

void SetNullWindowDpi(double dpi) {
  NullState& s = State();
  std::lock_guard lock(s.mutex);
  s.dpi = dpi;
}

bool SetWindowFullscreen(PlatformWindow* window, bool fullscreen) {
  // Logged before the checks, so refused calls also appear in the log.
  Record(std::string("SetWindowFullscreen ") + (fullscreen ? "1" : "0"));
  if (window == nullptr || window->kind != WindowKind::kTopLevel) return false;
  window->fullscreen = fullscreen;
  window->width = fullscreen ? 1920 : window->startWidth;
  window->height = fullscreen ? 1080 : window->startHeight;
  return true;
}

bool IsWindowFullscreen(const PlatformWindow* window) {
  return window != nullptr && window->fullscreen;
}

void SetWindowOpacity(PlatformWindow*, std::uint8_t alpha) {
  Record("SetWindowOpacity " + std::to_string(alpha));
}

// gVisible is always stored under this mutex, so a waiter cannot miss a change between its check
// and its wait, while IsWindowVisible still reads it without locking.
std::mutex gSightMutex;
std::condition_variable gSightChanged;

void SetNullWindowVisible(bool visible) {
  const std::lock_guard lock(gSightMutex);
  gVisible.store(visible);
  gSightChanged.notify_all();
}

bool IsWindowVisible(const PlatformWindow*) {
  return gVisible.load();
}

// True at once when already visible, true when it becomes visible within the timeout, and false
// when the time runs out.
bool WaitWindowVisible(const PlatformWindow*, std::uint32_t timeoutMs) {
  std::unique_lock lock(gSightMutex);
  return gSightChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [] { return gVisible.load(); });
}

// A queued call runs outside the lock, so it may post further items; calls are run and skipped
// until a message turns up or the queue is empty.
bool PeekWindowMessage(WindowMessage& message) {
  NullState& s = State();
  for (;;) {
    QueuedItem item{};
    {
      std::lock_guard lock(s.mutex);
      if (s.queue.empty()) return false;
      item = s.queue.front();
      s.queue.pop_front();
    }
    if (item.action != nullptr) {
      item.action(item.context);
      continue;
    }
    message = item.message;
    return true;
  }
}

// A quit request is seen only once the queue is empty; it yields kWmQuit with the exit code in
// wParam and a false result. Otherwise the loop sleeps on the wakeup for at most 100 ms, drains
// it, and looks again.
bool GetWindowMessage(WindowMessage& message) {
  for (;;) {
    if (PeekWindowMessage(message)) return true;
    int code = 0;
    if (TakeQuitRequest(code)) {
      message = {nullptr, kWmQuit, static_cast<std::uintptr_t>(code), 0};
      return false;
    }
    pollfd fd{WakeupDescriptor(), POLLIN, 0};
    poll(&fd, 1, 100);
    TakeWakeup();
  }
}

std::intptr_t DispatchWindowMessage(const WindowMessage& message) {
  if (message.window == nullptr || message.window->proc == nullptr) return 0;
  return message.window->proc(message.window, message.message, message.wParam, message.lParam);
}

// Alt+F4 as a system key-down is turned into kWmClose for the window's own procedure. The first
// close marks the window destroyed and sends kWmDestroy; later closes return 0. The window stays
// in the list.
std::intptr_t DefaultWindowProc(PlatformWindow* window, std::uint32_t message,
                                std::uintptr_t wParam, std::intptr_t lParam) {
  Record("DefaultWindowProc " + std::to_string(message));
  if (window == nullptr) return 0;
  if (message == kWmSysKeyDown && wParam == kVkF4 && (lParam & kAltHeldBit) != 0) {
    return window->proc(window, kWmClose, 0, 0);
  }
  if (message == kWmClose && !window->destroyed) {
    window->destroyed = true;
    return window->proc(window, kWmDestroy, 0, 0);
  }
  return 0;
}

void PostQuitMessage(int exitCode) {
  PostQuitRequest(exitCode);
}

void SetWindowTitle(PlatformWindow* window, std::string_view title) {
  if (window == nullptr || window->destroyed) return;
  Record("SetWindowTitle " + std::string(title));
}

void ShowWindowCursor(PlatformWindow*, bool show) {
  Record(std::string("ShowWindowCursor ") + (show ? "1" : "0"));
}

void ShowMessageBox(std::string_view text, std::string_view caption) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
               static_cast<int>(text.size()), text.data());
  Record("ShowMessageBox " + std::string(caption) + ": " + std::string(text));
}

// The first receiver whose class name matches exactly has a copy of the data logged; with no match
// the result is false and nothing is kept.
bool SendCopyData(std::string_view className, std::uint32_t identifier,
                  const std::vector<std::uint8_t>& data) {
  NullState& s = State();
  std::lock_guard lock(s.mutex);
  for (const std::string& receiver : s.receivers) {
    if (receiver == className) {
      s.copyData.push_back({receiver, identifier, data});
      return true;
    }
  }
  return false;
}

}  // namespace tetrabloom
