/*
 * Runs the X11 side of the window layer on the event loop's thread. It creates top-level, child
 * and foreign windows, turns server events into WindowMessage records queued in gX11.pending, and
 * hands them out one at a time through X11PeekMessage and X11GetMessage, for X11DispatchMessage to
 * pass to each window's procedure. Whether a window can be seen is kept in atomic flags (viewable,
 * obscured, displayOff). StoreSight updates those flags, and X11WaitVisible, on the frame loop's
 * thread, sleeps on a condition variable until they change. Server calls that may fail sit between
 * BeginTrap and EndTrap, and a false from EndTrap is taken as failure.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/dpms.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "platform/wakeup.h"
#include "platform/x11/x11_internal.h"

namespace tetrabloom {

namespace {

// Linear search of the adopted windows by their own id; null for a cover, an ancestor or any
// window Adopt never recorded.
X11Window* FindWindow(Window id) {
  for (X11Window* w : gX11.windows) {
    if (w->window == id) return w;
  }
  return nullptr;
}

// The window a key or click belongs to: ours, or the one a cover stands for.
X11Window* InputWindow(Window id) {
  for (X11Window* w : gX11.windows) {
    if (w->window == id) return w;
    if (std::find(w->covers.begin(), w->covers.end(), id) != w->covers.end()) return w;
  }
  return nullptr;
}

// Asks for focus twice: directly with XSetInputFocus, and through a netActiveWindow client message
// sent to the root with the substructure masks that reach a window manager. Errors are trapped and
// the result is not checked.
void TakeFocus(X11Window* w) {
  BeginTrap();
  XSetInputFocus(gX11.display, w->window, RevertToParent, CurrentTime);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w->window;
  event.xclient.message_type = gX11.atoms.netActiveWindow;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // as a pager asks: window managers honour it at once
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(gX11.display, gX11.root, False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
  EndTrap();
}

void SetTitleProperties(Window window, std::string_view title) {
  const std::string text(title);
  XTextProperty property{};
  char* list[] = {const_cast<char*>(text.c_str())};
  // A negative return means the conversion failed, so only then is WM_NAME skipped; a positive
  // return counts unconvertible characters and still sets it. The netWmName property gets the raw
  // UTF-8 bytes in every case.
  if (Xutf8TextListToTextProperty(gX11.display, list, 1, XStdICCTextStyle, &property) >= Success) {
    XSetWMName(gX11.display, window, &property);
    XFree(property.value);
  }
  XChangeProperty(gX11.display, window, gX11.atoms.netWmName, gX11.atoms.utf8String, 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
}

// Wakes the frame loop waiting in X11WaitVisible when the window may show again.
std::mutex gSightMutex;
std::condition_variable gSightChanged;

// Only a real change notifies, because exchange returns the previous value and an equal one
// returns early. Taking gSightMutex before notify_all means a waiter that has just tested its
// predicate under the lock is already asleep when the notice comes, so the notice is not lost.
void StoreSight(std::atomic<bool>& flag, bool value) {
  if (flag.exchange(value) == value) return;
  const std::lock_guard lock(gSightMutex);
  gSightChanged.notify_all();
}

// Whether the window and all its ancestors are mapped, as the server says.
void RefreshViewable(X11Window* w) {
  XWindowAttributes attributes{};
  BeginTrap();
  const Status status = XGetWindowAttributes(gX11.display, w->window, &attributes);
  // A failed query (a trapped error or a zero status, as for a destroyed window) leaves viewable
  // as it was.
  if (EndTrap() && status != 0) StoreSight(w->viewable, attributes.map_state == IsViewable);
}

// A child is not told when its host's window is unmapped: its ancestors' mapping is heard too.
void WatchAncestors(X11Window* w) {
  Window window = w->window;
  BeginTrap();
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(gX11.display, window, &root, &parent, &children, &count) == 0) break;
    if (children != nullptr) XFree(children);
    // Stops below the root. For a child C inside a host H inside a frame F under the root,
    // ancestors becomes {H, F}, and F's parent is the root, so the walk ends there.
    if (parent == 0 || parent == root) break;
    // Each ancestor's StructureNotify brings its MapNotify, UnmapNotify and ConfigureNotify to
    // Translate, which matches them against ancestors and child parents.
    XSelectInput(gX11.display, parent, StructureNotifyMask);
    w->ancestors.push_back(parent);
    window = parent;
  }
  EndTrap();
  RefreshViewable(w);
}

// ms between two questions about the display's power: the server tells of it by no event.
constexpr std::uint32_t kDpmsAskMs = 500;

void AskDisplayPower() {
  if (!gX11.dpms || !Usable()) return;
  const std::uint32_t now = TickCount();
  // Unsigned subtraction keeps working across the tick counter's wrap: asked at 0xFFFFFF00 and now
  // 0x10 gives 272, which is under 500, so the check is skipped.
  if (now - gX11.dpmsAskedAt < kDpmsAskMs) return;
  gX11.dpmsAskedAt = now;
  CARD16 level = DPMSModeOn;
  BOOL enabled = False;
  BeginTrap();
  const Status status = DPMSInfo(gX11.display, &level, &enabled);
  // The display counts as off only when DPMS is enabled and in a mode other than on.
  if (EndTrap() && status != 0) StoreSight(gX11.displayOff, enabled && level != DPMSModeOn);
}

// A new client size: kept for the frame loop's thread and told to the procedure.
void Resized(X11Window* w, int width, int height) {
  // Both sizes are stored before the comparison. A ConfigureNotify that only moves the window
  // therefore queues no kWmSize.
  const int oldWidth = w->width.exchange(width), oldHeight = w->height.exchange(height);
  if (oldWidth == width && oldHeight == height) return;
  gX11.pending.push_back({AsPlatform(w), kWmSize, 0, SizeParam(width, height)});
}

void Translate(XEvent& event) {
  // The adopted window the event names, or null. Key and button events look again with
  // InputWindow, so covers count for them.
  X11Window* w = FindWindow(event.xany.window);
  switch (event.type) {
    case KeyPress:
      w = InputWindow(event.xany.window);
      // A foreign window belongs to its host: its keys are never turned into messages.
      if (w == nullptr || w->kind == WindowKind::kForeign) return;
      for (const WindowMessage& m : TranslateKeyPress(AsPlatform(w), event.xkey))
        gX11.pending.push_back(m);
      return;
    case ButtonPress: {
      w = InputWindow(event.xany.window);
      if (w == nullptr || w->kind == WindowKind::kForeign) return;
      // x in the low 16 bits and y in the next 16, each cut to 16 bits: x=10, y=3 gives
      // 0x0003000A.
      const std::intptr_t position =
          (event.xbutton.x & 0xffff) | ((event.xbutton.y & 0xffff) << 16);
      std::uint32_t message = 0;
      switch (event.xbutton.button) {
        case Button1:
          message = kWmLButtonDown;
          break;
        case Button2:
          message = kWmMButtonDown;
          break;
        case Button3:
          message = kWmRButtonDown;
          break;
        case Button4:
        case Button5:
          message = kWmMouseWheel;
          break;
        default:
          message = kWmMouseHWheel;  // 6 and 7; further buttons scroll too on most mice
          break;
      }
      gX11.pending.push_back({AsPlatform(w), message, 0, position});
      return;
    }
    case ClientMessage:
      if (w != nullptr && event.xclient.message_type == gX11.atoms.wmProtocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == gX11.atoms.wmDeleteWindow) {
        gX11.pending.push_back({AsPlatform(w), kWmClose, 0, 0});
      }
      return;
    case DestroyNotify: {
      X11Window* gone = FindWindow(event.xdestroywindow.window);
      // exchange queues kWmDestroy once per window. A close that X11DefaultProc already handled
      // has set destroyed, so the server's later DestroyNotify adds nothing.
      if (gone != nullptr && !gone->destroyed.exchange(true)) {
        gX11.pending.push_back({AsPlatform(gone), kWmDestroy, 0, 0});
      }
      return;
    }
    case MapNotify:
    case UnmapNotify: {
      const Window changed = event.type == MapNotify ? event.xmap.window : event.xunmap.window;
      // For one of our own windows, mapped is kept, and a top-level window takes focus each time
      // it is mapped.
      if (w != nullptr && changed == w->window) {
        w->mapped = event.type == MapNotify;
        if (w->mapped && w->kind == WindowKind::kTopLevel) TakeFocus(w);
      }
      // Every window that is, or lies under, the changed window asks the server again, since its
      // own mapping says nothing of whether its ancestors are mapped.
      for (X11Window* mine : gX11.windows) {
        const auto& up = mine->ancestors;
        if (changed == mine->window || std::find(up.begin(), up.end(), changed) != up.end()) {
          RefreshViewable(mine);
        }
      }
      return;
    }
    case VisibilityNotify:
      // A partly obscured window still counts as seen; only fully obscured sets the flag.
      if (w != nullptr) StoreSight(w->obscured, event.xvisibility.state == VisibilityFullyObscured);
      return;
    case ConfigureNotify:
      if (w != nullptr && event.xconfigure.window == w->window) {
        Resized(w, event.xconfigure.width, event.xconfigure.height);
      }
      // A preview's parent: the child fills it again, and hears of its own size from the server.
      for (X11Window* child : gX11.windows) {
        if (child->kind != WindowKind::kChild || child->parent != event.xconfigure.window) continue;
        BeginTrap();
        // Clamped because an X window cannot be 0 wide: a parent shrunk to width 0 still gives a
        // 1-wide child.
        XResizeWindow(
            gX11.display, child->window,
            static_cast<unsigned>(std::clamp(event.xconfigure.width, 1, kMaxWindowSize)),
            static_cast<unsigned>(std::clamp(event.xconfigure.height, 1, kMaxWindowSize)));
        EndTrap();
      }
      return;
    case PropertyNotify:
      // xrdb, or a desktop's settings daemon, set a new Xft.dpi.
      if (event.xproperty.window == gX11.root && event.xproperty.atom == XA_RESOURCE_MANAGER) {
        TellDpiChanges();
      }
      return;
    default:
      // Any other event type is tested against the monitor extension's events; a match follows the
      // monitors with true, where the idle poll in X11GetMessage passes false.
      if (IsMonitorEvent(event)) {
        FollowMonitors(true);
        TellDpiChanges();
      }
      return;
  }
}

bool ReadWindowSize(Window window, int& width, int& height) {
  XWindowAttributes attributes{};
  BeginTrap();
  const Status status = XGetWindowAttributes(gX11.display, window, &attributes);
  // False when the id names no live window; width and height are then left untouched.
  if (!EndTrap() || status == 0) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

// Records a window made by CreatePlatformWindow at its start size and hands it out.
Result Adopt(X11Window* w, int width, int height, PlatformWindow*& window) {
  w->startWidth = width;
  w->startHeight = height;
  // An override-redirect window already holds its monitor's size in width and height, and keeps
  // it. The start size is still the one passed in: desc's size for top-level windows, the parent's
  // size for the others.
  if (!w->overrideRedirect) {
    w->width.store(width);
    w->height.store(height);
  }
  gX11.windows.push_back(w);
  window = AsPlatform(w);
  w->dpi = X11WindowDpi(window);
  return kOk;
}

}  // namespace

NativeWindow X11NativeWindow(const PlatformWindow* window) {
  if (window == nullptr) return {nullptr, 0};
  return {gX11.display, static_cast<std::uintptr_t>(AsX11(window)->window)};
}

const void* X11UserData(const PlatformWindow* window) {
  return window != nullptr ? AsX11(window)->userData : nullptr;
}

std::uintptr_t X11RootWindowId() {
  return gX11.display != nullptr ? static_cast<std::uintptr_t>(gX11.root) : 0;
}

Result X11CreateWindow(const WindowDesc& desc, PlatformWindow*& window) {
  // Layers are a Wayland compositor's.
  if (!Usable() || desc.proc == nullptr || desc.kind == WindowKind::kLayer) return kFail;
  auto* w = new X11Window;
  w->kind = desc.kind;
  w->proc = desc.proc;
  w->userData = desc.userData;

  // Child and foreign windows need an existing parent id whose size can be read, and that size
  // becomes their start size.
  if (desc.kind != WindowKind::kTopLevel) {
    int width = 0, height = 0;
    // X ids fit in 29 bits; anything else names no window.
    if (desc.parent == 0 || desc.parent > 0x1fffffffu ||
        !ReadWindowSize(static_cast<Window>(desc.parent), width, height)) {
      delete w;
      return kFail;
    }
    if (desc.kind == WindowKind::kForeign) {
      // A foreign window is the parent id itself: nothing is created, so nothing is destroyed or
      // unmapped for it later.
      w->window = static_cast<Window>(desc.parent);
      BeginTrap();
      // Its owner keeps the input; only its end, its size and whether it shows are ours to hear
      // about.
      if (w->window == gX11.root) {
        SelectRootEvents(StructureNotifyMask | VisibilityChangeMask);
      } else {
        XSelectInput(gX11.display, w->window, StructureNotifyMask | VisibilityChangeMask);
      }
      if (!EndTrap()) {
        delete w;
        return kFail;
      }
    } else {
      XSetWindowAttributes attributes{};
      // Black until the first frame: a saver must not flash white.
      attributes.background_pixel = BlackPixel(gX11.display, DefaultScreen(gX11.display));
      attributes.event_mask =
          KeyPressMask | ButtonPressMask | StructureNotifyMask | VisibilityChangeMask;
      BeginTrap();
      // The child covers the parent from its top-left corner, at the parent's size clamped to
      // 1..kMaxWindowSize.
      w->window = XCreateWindow(gX11.display, static_cast<Window>(desc.parent), 0, 0,
                                static_cast<unsigned>(std::clamp(width, 1, kMaxWindowSize)),
                                static_cast<unsigned>(std::clamp(height, 1, kMaxWindowSize)), 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWBackPixel | CWEventMask, &attributes);
      SetTitleProperties(w->window, desc.title);
      XMapWindow(gX11.display, w->window);
      if (!EndTrap()) {
        delete w;
        return kFail;
      }
      // It follows the parent's size, which WatchAncestors hears of.
      w->parent = static_cast<Window>(desc.parent);
    }
    // Also sets viewable for the first time, through RefreshViewable.
    WatchAncestors(w);
    return Adopt(w, width, height, window);
  }

  const int width = std::clamp(desc.width, 1, kMaxWindowSize);
  const int height = std::clamp(desc.height, 1, kMaxWindowSize);
  const int screen = DefaultScreen(gX11.display);
  const std::vector<Monitor> monitors = Monitors();
  const Monitor& primary = monitors.front();
  // Full screen is asked for before the first map: with a window manager through the state it
  // reads when it takes the window on (placed on the primary monitor, which it fills), without
  // one by covering that monitor from the start. Either way no window of the client size shows.
  w->fullscreen = desc.fullscreen;
  w->sceneOnEveryMonitor = desc.sceneOnEveryMonitor;
  // Override redirect is used only for full screen without a window manager. With one, the
  // full-screen state property set below is what asks for full screen.
  w->overrideRedirect = desc.fullscreen && !WindowManagerPresent();
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(gX11.display, screen);
  attributes.event_mask = KeyPressMask | ButtonPressMask | StructureNotifyMask | FocusChangeMask |
                          ExposureMask | VisibilityChangeMask;
  attributes.override_redirect = w->overrideRedirect ? True : False;
  // Example: a desc of 800x600 with a 1920x1080 primary monitor opens at 800x600 at that monitor's
  // corner, or at 1920x1080 covering it when override-redirect.
  const Monitor at = w->overrideRedirect ? primary : Monitor{primary.x, primary.y, width, height};
  if (w->overrideRedirect) {
    w->width.store(at.width);
    w->height.store(at.height);
  }
  BeginTrap();
  w->window =
      XCreateWindow(gX11.display, gX11.root, at.x, at.y, static_cast<unsigned>(at.width),
                    static_cast<unsigned>(at.height), 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWBackPixel | CWEventMask | CWOverrideRedirect, &attributes);
  SetTitleProperties(w->window, desc.title);
  XClassHint classHint{const_cast<char*>("Tetrabloom"), const_cast<char*>("Tetrabloom")};
  XSetClassHint(gX11.display, w->window, &classHint);
  XWMHints hints{};
  hints.flags = InputHint | StateHint;
  hints.input = True;
  hints.initial_state = NormalState;
  XSetWMHints(gX11.display, w->window, &hints);
  XSizeHints size{};
  // The normal hints carry desc's clamped size and the primary monitor's corner, even for a window
  // that opens at the monitor's size.
  size.flags = USPosition | PPosition | PSize;
  size.x = primary.x;
  size.y = primary.y;
  size.width = width;
  size.height = height;
  XSetWMNormalHints(gX11.display, w->window, &size);
  XSetWMProtocols(gX11.display, w->window, &gX11.atoms.wmDeleteWindow, 1);
  // A format-32 property is read from an array of long, so the pid is widened first.
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(gX11.display, w->window, gX11.atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  if (desc.icon != nullptr && !desc.icon->empty()) {
    // Format-32 properties travel as longs in Xlib.
    std::vector<unsigned long> icon(desc.icon->begin(), desc.icon->end());
    XChangeProperty(gX11.display, w->window, gX11.atoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(icon.data()), static_cast<int>(icon.size()));
  }
  SetNetWmStateProperty(w);
  // Covers for the other monitors are made before the map; on failure they are removed before the
  // record is freed.
  if (w->fullscreen) AddCovers(w, monitors);
  XMapRaised(gX11.display, w->window);
  // A window id of 0 catches XCreateWindow failing without a trapped error.
  if (!EndTrap() || w->window == 0) {
    RemoveCovers(w);
    delete w;
    return kFail;
  }
  return Adopt(w, width, height, window);
}

bool X11ClientSize(const PlatformWindow* handle, int& width, int& height) {
  const X11Window* window = AsX11(handle);
  // A destroyed window reports no size, although the last values are still stored.
  if (window == nullptr || window->destroyed.load()) return false;
  width = window->width.load();
  height = window->height.load();
  return true;
}

bool X11StartSize(const PlatformWindow* handle, int& width, int& height) {
  const X11Window* window = AsX11(handle);
  if (window == nullptr || window->destroyed.load()) return false;
  width = window->startWidth;
  height = window->startHeight;
  return true;
}

bool X11IsFullscreen(const PlatformWindow* window) {
  return window != nullptr && AsX11(window)->fullscreen;
}

void X11SetOpacity(PlatformWindow* handle, std::uint8_t alpha) {
  const X11Window* window = AsX11(handle);
  if (!Usable() || window == nullptr || window->kind != WindowKind::kTopLevel) return;
  // Scales the 8-bit alpha to the full 32-bit range: 255 gives 0xFFFFFFFF, 128 gives 0x80808080.
  const unsigned long opacity = 0x01010101ul * alpha;
  BeginTrap();
  XChangeProperty(gX11.display, window->window, gX11.atoms.netWmWindowOpacity, XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&opacity), 1);
  EndTrap();
}

bool X11IsVisible(const PlatformWindow* window) {
  const X11Window* w = AsX11(window);
  // No window counts as seen, so a caller without one never waits.
  if (w == nullptr) return true;
  return w->viewable.load() && !w->obscured.load() && !gX11.displayOff.load();
}

bool X11WaitVisible(const PlatformWindow* window, std::uint32_t timeoutMs) {
  // Checked first without the lock. wait_for tests the predicate again under the lock before it
  // sleeps.
  if (X11IsVisible(window)) return true;
  std::unique_lock lock(gSightMutex);
  // The loss of the display wakes nobody: the wait is bounded, and then the loop ends.
  return gSightChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return X11IsVisible(window) || X11Lost();
  }) && !X11Lost();
}

bool X11PeekMessage(WindowMessage& message) {
  // X events are read only once the queue is empty, and then all that Xlib can deliver are
  // translated, so the several messages of one event come out in order.
  if (gX11.pending.empty() && Usable()) {
    while (XPending(gX11.display) > 0 && Usable()) {
      XEvent event;
      XNextEvent(gX11.display, &event);
      Translate(event);
    }
  }
  if (gX11.pending.empty()) return false;
  message = gX11.pending.front();
  gX11.pending.pop_front();
  return true;
}

bool X11GetMessage(WindowMessage& message) {
  for (;;) {
    if (X11PeekMessage(message)) return true;
    int code = 0;
    // Reached only with an empty queue, so every message already queued has been handed out before
    // kWmQuit and false end the caller's loop.
    if (TakeQuitRequest(code)) {
      message = {nullptr, kWmQuit, static_cast<std::uintptr_t>(code), 0};
      return false;
    }
    // The wakeup descriptor is always watched; the display's socket is watched only while the
    // connection is usable.
    pollfd fds[2] = {{WakeupDescriptor(), POLLIN, 0}, {-1, POLLIN, 0}};
    nfds_t count = 1;
    if (Usable()) {
      fds[1].fd = ConnectionNumber(gX11.display);
      count = 2;
    }
    // Another thread's requests can move events into Xlib's queue without the socket becoming
    // readable again: look at the queue at least every 50 ms.
    poll(fds, count, 50);
    // Runs after every poll, whether it was woken by the socket, by the wakeup or by the timeout.
    // AskDisplayPower limits itself to once every 500 ms.
    TakeWakeup();
    AskDisplayPower();
    FollowMonitors(false);
  }
}

std::intptr_t X11DispatchMessage(const WindowMessage& message) {
  const X11Window* w = AsX11(message.window);
  if (w == nullptr || w->proc == nullptr) return 0;
  return w->proc(message.window, message.message, message.wParam, message.lParam);
}

std::intptr_t X11DefaultProc(PlatformWindow* handle, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) {
  X11Window* window = AsX11(handle);
  if (window == nullptr) return 0;
  // Alt+F4 becomes kWmClose through the window's own procedure, so the procedure decides whether
  // the window closes.
  if (message == kWmSysKeyDown && wParam == kVkF4 && (lParam & kAltHeldBit) != 0) {
    return window->proc(handle, kWmClose, 0, 0);
  }
  // exchange lets close take effect once. A foreign window is never unmapped here.
  if (message == kWmClose && window->kind != WindowKind::kForeign &&
      !window->destroyed.exchange(true)) {
    // Hidden now; the window itself goes with the connection, after the frame loop has ended.
    if (Usable()) {
      BeginTrap();
      XUnmapWindow(gX11.display, window->window);
      EndTrap();
    }
    // kWmDestroy goes straight to the procedure, not through the queue.
    return window->proc(handle, kWmDestroy, 0, 0);
  }
  return 0;
}

void X11SetTitle(PlatformWindow* handle, std::string_view title) {
  const X11Window* window = AsX11(handle);
  if (!Usable() || window == nullptr || window->destroyed.load() ||
      window->kind == WindowKind::kForeign) {
    return;
  }
  BeginTrap();
  SetTitleProperties(window->window, title);
  EndTrap();
}

void X11ShowCursor(PlatformWindow* handle, bool show) {
  const X11Window* window = AsX11(handle);
  if (!Usable() || window == nullptr || window->kind == WindowKind::kForeign) return;
  BeginTrap();
  if (show) {
    XUndefineCursor(gX11.display, window->window);
  } else {
    XDefineCursor(gX11.display, window->window, BlankCursor(window->window));
  }
  EndTrap();
}

// Queued messages are cleared too, since they hold pointers to the windows just deleted.
void ForgetX11Windows() {
  for (X11Window* w : gX11.windows) delete w;
  gX11.windows.clear();
  gX11.pending.clear();
}

}  // namespace tetrabloom
