#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "platform/thread.h"
#include "platform/wakeup.h"
#include "platform/x11/x11_internal.h"

namespace tetrabloom {

struct PlatformWindow {
  Window window = 0;
  WindowKind kind = WindowKind::kTopLevel;
  WindowProc proc = nullptr;
  const void* userData = nullptr;
  int startWidth = 0, startHeight = 0;
  // Read by the frame loop's thread (the renderer asks for the size).
  std::atomic<int> width{0}, height{0};
  std::atomic<bool> destroyed{false};
  bool mapped = false;
  bool fullscreen = false;
  bool overrideRedirect = false;
  std::vector<Window> covers;  // black windows over the other monitors while full screen
};

namespace {

Display* display = nullptr;
Window root = 0;
std::atomic<bool> connectionLost{false};
std::atomic<int> trappedError{0};
std::vector<PlatformWindow*> windows;
std::deque<WindowMessage> pending;
Cursor blankCursor = 0;

struct Atoms {
  Atom wmProtocols, wmDeleteWindow, netWmName, utf8String, netWmState, netWmStateAbove,
      netWmStateFullscreen, netWmIcon, netWmPid, netWmWindowOpacity, netSupportingWmCheck,
      netActiveWindow, copyData;
} atoms;

int OnXError(Display*, XErrorEvent* error) {
  // Xlib's own handler would end the process; a failed request is a result here.
  trappedError.store(error->error_code, std::memory_order_relaxed);
  return 0;
}

// What the display's loss does (SetDisplayLossExit).
std::atomic<int> lossExitCode{0};
std::atomic<int> lossGraceMs{-1};

// The watch: a thread that notices the server's end while the main thread is busy elsewhere
// (loading textures, waiting for the frame loop) and ends the process once the grace is over.
std::atomic<int> watchedFd{-1};
std::atomic<int> watchWakeRead{-1}, watchWakeWrite{-1};
std::atomic<bool> watchStop{false};
ThreadHandle watchThread{};
bool watching = false;

void WakeWatch() {
  const int fd = watchWakeWrite.load();
  if (fd < 0) return;
  const char byte = 1;
  ssize_t ignored = write(fd, &byte, 1);  // a full pipe already holds a wake-up
  (void)ignored;
}

// Any thread, and from inside Xlib's I/O error handler: atomics and write(2) only.
void LoseConnection() {
  if (connectionLost.exchange(true)) return;
  static const char kMessage[] =
      "Tetrabloom: the display went away (the connection to the X server was lost)\n";
  ssize_t ignored = write(2, kMessage, sizeof kMessage - 1);
  (void)ignored;
  PostQuitRequest(lossExitCode.load());
  WakeWatch();
}

// The peer closed the socket. Asks for the hang-up only, never for data, so Xlib's reads on
// other threads are left alone.
bool HungUp(int fd, int timeoutMs) {
  pollfd p{fd, POLLRDHUP, 0};
  return poll(&p, 1, timeoutMs) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

void* WatchConnection(void*) {
  pollfd fds[2] = {{watchWakeRead.load(), POLLIN, 0}, {watchedFd.load(), POLLRDHUP, 0}};
  std::int64_t deadline = -1;
  for (;;) {
    int timeout = -1;
    if (deadline >= 0) timeout = static_cast<int>(std::max<std::int64_t>(deadline - NowMs(), 0));
    const int ready = poll(fds, deadline >= 0 ? 1 : 2, timeout);
    if (ready == 0) _exit(lossExitCode.load());  // the orderly end did not come in time
    if (ready < 0) continue;                     // EINTR
    if (fds[0].revents != 0) {
      char buffer[16];
      while (read(fds[0].fd, buffer, sizeof buffer) > 0) {
      }
      if (watchStop.load()) return nullptr;
    }
    if (deadline < 0 && (fds[1].revents != 0 || connectionLost.load())) {
      LoseConnection();
      const int grace = lossGraceMs.load();
      if (grace < 0) return nullptr;
      deadline = NowMs() + grace;
    }
  }
}

void StartWatch(int fd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  watchWakeRead.store(fds[0]);
  watchWakeWrite.store(fds[1]);
  watchedFd.store(fd);
  watchStop.store(false);
  watching = StartThread(watchThread, WatchConnection, nullptr);
}

void StopWatch() {
  watchedFd.store(-1);
  if (watching) {
    watchStop.store(true);
    WakeWatch();
    JoinThread(watchThread);
    watching = false;
  }
  for (std::atomic<int>* fd : {&watchWakeRead, &watchWakeWrite}) {
    if (fd->load() >= 0) close(fd->exchange(-1));
  }
}

std::atomic<Display*> ownConnection{nullptr};

// Xlib's for every connection of the process, EGL's own included.
int OnXIoError(Display* connection) {
  LoseConnection();
  // Only our connection, once open, has an exit handler that returns; on any other (EGL's, or
  // ours while it opens) Xlib would end the process with 1 after this.
  if (connection == nullptr || connection != ownConnection.load()) _exit(lossExitCode.load());
  return 0;
}

// Returning instead of exiting leaves the connection marked broken; the quit is already posted.
void OnXIoErrorExit(Display*, void*) {}

// Runs the requests in between, then reports whether the server refused any of them.
void BeginTrap() {
  XSync(display, False);
  trappedError.store(0, std::memory_order_relaxed);
}

bool EndTrap() {
  XSync(display, False);
  return trappedError.exchange(0, std::memory_order_relaxed) == 0 && !connectionLost.load();
}

bool Usable() {
  return display != nullptr && !connectionLost.load(std::memory_order_relaxed);
}

PlatformWindow* FindWindow(Window id) {
  for (PlatformWindow* w : windows) {
    if (w->window == id) return w;
  }
  return nullptr;
}

struct Monitor {
  int x, y, width, height;
};

// The monitors, the primary first: RandR's (the one marked primary, else its first), else
// Xinerama's, else the whole screen. The scene goes on the primary one: the monitor the user
// chose for it, where a desktop keeps its panel, and the same choice as on Windows; the pointer
// is wherever the user left it when the saver started.
std::vector<Monitor> Monitors() {
  std::vector<Monitor> list;
  int event = 0, error = 0, major = 0, minor = 0;
  if (XRRQueryExtension(display, &event, &error) && XRRQueryVersion(display, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
    for (int i = 0; monitors != nullptr && i < count; ++i) {
      const XRRMonitorInfo& m = monitors[i];
      if (m.width < 1 || m.height < 1) continue;
      const Monitor rect{m.x, m.y, m.width, m.height};
      if (m.primary) {
        list.insert(list.begin(), rect);
      } else {
        list.push_back(rect);
      }
    }
    if (monitors != nullptr) XRRFreeMonitors(monitors);
  }
  // Xinerama joins screens that RandR may see as one.
  if (list.size() < 2 && XineramaQueryExtension(display, &event, &error) &&
      XineramaIsActive(display)) {
    int count = 0;
    XineramaScreenInfo* screens = XineramaQueryScreens(display, &count);
    if (screens != nullptr && count > static_cast<int>(list.size())) {
      list.clear();
      for (int i = 0; i < count; ++i) {
        if (screens[i].width < 1 || screens[i].height < 1) continue;
        list.push_back({screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height});
      }
    }
    if (screens != nullptr) XFree(screens);
  }
  if (list.empty()) {
    const int screen = DefaultScreen(display);
    list.push_back({0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)});
  }
  return list;
}

Cursor BlankCursor(Window window) {
  if (blankCursor == 0) {
    static const char kEmpty[1] = {0};
    const Pixmap pixmap = XCreateBitmapFromData(display, window, kEmpty, 1, 1);
    XColor black{};
    blankCursor = XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
    XFreePixmap(display, pixmap);
  }
  return blankCursor;
}

// Black, top-most, pointer hidden, over every monitor but the primary one. Override-redirect: no
// window manager moves, decorates or stacks them. Call inside a trap.
void AddCovers(PlatformWindow* w, const std::vector<Monitor>& monitors) {
  for (std::size_t i = 1; i < monitors.size(); ++i) {
    const Monitor& m = monitors[i];
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    attributes.override_redirect = True;
    attributes.event_mask = KeyPressMask | ButtonPressMask;
    attributes.cursor = BlankCursor(root);
    const Window cover = XCreateWindow(
        display, root, m.x, m.y, static_cast<unsigned>(m.width), static_cast<unsigned>(m.height), 0,
        CopyFromParent, InputOutput, CopyFromParent,
        CWBackPixel | CWOverrideRedirect | CWEventMask | CWCursor, &attributes);
    XClassHint classHint{const_cast<char*>("Tetrabloom"), const_cast<char*>("Tetrabloom")};
    XSetClassHint(display, cover, &classHint);
    XMapRaised(display, cover);
    w->covers.push_back(cover);
  }
}

void RemoveCovers(PlatformWindow* w) {
  for (const Window cover : w->covers) XDestroyWindow(display, cover);
  w->covers.clear();
}

// The window a key or click belongs to: ours, or the one a cover stands for.
PlatformWindow* InputWindow(Window id) {
  for (PlatformWindow* w : windows) {
    if (w->window == id) return w;
    if (std::find(w->covers.begin(), w->covers.end(), id) != w->covers.end()) return w;
  }
  return nullptr;
}

bool WindowManagerPresent() {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  BeginTrap();
  Window check = 0;
  if (XGetWindowProperty(display, root, atoms.netSupportingWmCheck, 0, 1, False, XA_WINDOW, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr && count == 1 && format == 32) {
    check = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
  }
  if (data != nullptr) XFree(data);
  bool alive = false;
  if (check != 0) {
    data = nullptr;
    // The check window names itself while its manager runs.
    if (XGetWindowProperty(display, check, atoms.netSupportingWmCheck, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1) {
      alive = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]) == check;
    }
    if (data != nullptr) XFree(data);
  }
  return EndTrap() && alive;
}

void SendNetWmState(PlatformWindow* w, bool add, Atom state) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w->window;
  event.xclient.message_type = atoms.netWmState;
  event.xclient.format = 32;
  event.xclient.data.l[0] = add ? 1 : 0;
  event.xclient.data.l[1] = static_cast<long>(state);
  event.xclient.data.l[2] = 0;
  event.xclient.data.l[3] = 1;  // a normal application
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void SetNetWmStateProperty(PlatformWindow* w) {
  std::vector<unsigned long> states{atoms.netWmStateAbove};
  if (w->fullscreen) states.push_back(atoms.netWmStateFullscreen);
  XChangeProperty(display, w->window, atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
}

void TakeFocus(PlatformWindow* w) {
  BeginTrap();
  XSetInputFocus(display, w->window, RevertToParent, CurrentTime);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w->window;
  event.xclient.message_type = atoms.netActiveWindow;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // as a pager asks: window managers honour it at once
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  EndTrap();
}

void SetTitleProperties(Window window, std::string_view title) {
  const std::string text(title);
  XTextProperty property{};
  char* list[] = {const_cast<char*>(text.c_str())};
  if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &property) >= Success) {
    XSetWMName(display, window, &property);
    XFree(property.value);
  }
  XChangeProperty(display, window, atoms.netWmName, atoms.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
}

void Translate(XEvent& event) {
  PlatformWindow* w = FindWindow(event.xany.window);
  switch (event.type) {
    case KeyPress:
      w = InputWindow(event.xany.window);
      if (w == nullptr || w->kind == WindowKind::kForeign) return;
      for (const WindowMessage& m : TranslateKeyPress(w, event.xkey)) pending.push_back(m);
      return;
    case ButtonPress: {
      w = InputWindow(event.xany.window);
      if (w == nullptr || w->kind == WindowKind::kForeign) return;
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
      pending.push_back({w, message, 0, position});
      return;
    }
    case ClientMessage:
      if (w != nullptr && event.xclient.message_type == atoms.wmProtocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == atoms.wmDeleteWindow) {
        pending.push_back({w, kWmClose, 0, 0});
      }
      return;
    case DestroyNotify: {
      PlatformWindow* gone = FindWindow(event.xdestroywindow.window);
      if (gone != nullptr && !gone->destroyed.exchange(true)) {
        pending.push_back({gone, kWmDestroy, 0, 0});
      }
      return;
    }
    case MapNotify:
      if (w != nullptr && event.xmap.window == w->window) {
        w->mapped = true;
        if (w->kind == WindowKind::kTopLevel) TakeFocus(w);
      }
      return;
    case UnmapNotify:
      if (w != nullptr && event.xunmap.window == w->window) w->mapped = false;
      return;
    case ConfigureNotify:
      if (w != nullptr && event.xconfigure.window == w->window) {
        w->width.store(event.xconfigure.width);
        w->height.store(event.xconfigure.height);
      }
      return;
    default:
      return;
  }
}

bool ReadWindowSize(Window window, int& width, int& height) {
  XWindowAttributes attributes{};
  BeginTrap();
  const Status status = XGetWindowAttributes(display, window, &attributes);
  if (!EndTrap() || status == 0) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

}  // namespace

Display* X11Display() {
  return display;
}

bool OpenWindowSystem() {
  if (display != nullptr) return true;
  if (!OpenWakeup()) return false;
  // A write to a connection whose server has gone (ours, or EGL's from the frame loop) would
  // end the process by SIGPIPE before the I/O error path runs.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  XInitThreads();  // the frame loop presents through the same connection
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIoError);
  display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XSetIOErrorExitHandler(display, OnXIoErrorExit, nullptr);
  ownConnection.store(display);
  StartWatch(ConnectionNumber(display));
  root = DefaultRootWindow(display);
  struct Named {
    Atom* atom;
    const char* name;
  };
  const Named names[] = {
      {&atoms.wmProtocols, "WM_PROTOCOLS"},
      {&atoms.wmDeleteWindow, "WM_DELETE_WINDOW"},
      {&atoms.netWmName, "_NET_WM_NAME"},
      {&atoms.utf8String, "UTF8_STRING"},
      {&atoms.netWmState, "_NET_WM_STATE"},
      {&atoms.netWmStateAbove, "_NET_WM_STATE_ABOVE"},
      {&atoms.netWmStateFullscreen, "_NET_WM_STATE_FULLSCREEN"},
      {&atoms.netWmIcon, "_NET_WM_ICON"},
      {&atoms.netWmPid, "_NET_WM_PID"},
      {&atoms.netWmWindowOpacity, "_NET_WM_WINDOW_OPACITY"},
      {&atoms.netSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
      {&atoms.netActiveWindow, "_NET_ACTIVE_WINDOW"},
      {&atoms.copyData, "_TETRABLOOM_COPYDATA"},
  };
  for (const Named& n : names) *n.atom = XInternAtom(display, n.name, False);
  return true;
}

void SetDisplayLossExit(int exitCode, int graceMs) {
  lossExitCode.store(exitCode);
  lossGraceMs.store(graceMs);
}

void CloseWindowSystem() {
  if (display == nullptr) return;
  StopWatch();
  ownConnection.store(nullptr);
  if (!connectionLost.load()) XCloseDisplay(display);
  display = nullptr;
  for (PlatformWindow* w : windows) delete w;
  windows.clear();
  pending.clear();
}

bool WindowSystemLost() {
  if (connectionLost.load()) return true;
  // Asked before the watch has run: a failing step reports the loss, not its own failure.
  const int fd = watchedFd.load();
  if (fd >= 0 && HungUp(fd, 0)) LoseConnection();
  return connectionLost.load();
}

NativeWindow GetNativeWindow(const PlatformWindow* window) {
  if (window == nullptr) return {nullptr, 0};
  return {display, static_cast<std::uintptr_t>(window->window)};
}

const void* GetWindowUserData(const PlatformWindow* window) {
  return window != nullptr ? window->userData : nullptr;
}

std::uintptr_t RootWindowId() {
  return display != nullptr ? static_cast<std::uintptr_t>(root) : 0;
}

namespace {

// Records a window made by CreatePlatformWindow at its start size and hands it out.
Result Adopt(PlatformWindow* w, int width, int height, PlatformWindow*& window) {
  w->startWidth = width;
  w->startHeight = height;
  if (!w->overrideRedirect) {
    w->width.store(width);
    w->height.store(height);
  }
  windows.push_back(w);
  window = w;
  return kOk;
}

}  // namespace

Result CreatePlatformWindow(const WindowDesc& desc, PlatformWindow*& window) {
  if (!Usable() || desc.proc == nullptr) return kFail;
  auto* w = new PlatformWindow;
  w->kind = desc.kind;
  w->proc = desc.proc;
  w->userData = desc.userData;

  if (desc.kind != WindowKind::kTopLevel) {
    int width = 0, height = 0;
    // X ids fit in 29 bits; anything else names no window.
    if (desc.parent == 0 || desc.parent > 0x1fffffffu ||
        !ReadWindowSize(static_cast<Window>(desc.parent), width, height)) {
      delete w;
      return kFail;
    }
    if (desc.kind == WindowKind::kForeign) {
      w->window = static_cast<Window>(desc.parent);
      BeginTrap();
      // Its owner keeps the input; only its end and its size are ours to hear about.
      XSelectInput(display, w->window, StructureNotifyMask);
      if (!EndTrap()) {
        delete w;
        return kFail;
      }
    } else {
      XSetWindowAttributes attributes{};
      // Black until the first frame: a saver must not flash white.
      attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
      attributes.event_mask = KeyPressMask | ButtonPressMask | StructureNotifyMask;
      BeginTrap();
      w->window = XCreateWindow(display, static_cast<Window>(desc.parent), 0, 0,
                                static_cast<unsigned>(std::clamp(width, 1, kMaxWindowSize)),
                                static_cast<unsigned>(std::clamp(height, 1, kMaxWindowSize)), 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWBackPixel | CWEventMask, &attributes);
      SetTitleProperties(w->window, desc.title);
      XMapWindow(display, w->window);
      if (!EndTrap()) {
        delete w;
        return kFail;
      }
    }
    return Adopt(w, width, height, window);
  }

  const int width = std::clamp(desc.width, 1, kMaxWindowSize);
  const int height = std::clamp(desc.height, 1, kMaxWindowSize);
  const int screen = DefaultScreen(display);
  const std::vector<Monitor> monitors = Monitors();
  const Monitor& primary = monitors.front();
  // Full screen is asked for before the first map: with a window manager through the state it
  // reads when it takes the window on (placed on the primary monitor, which it fills), without
  // one by covering that monitor from the start. Either way no window of the client size shows.
  w->fullscreen = desc.fullscreen;
  w->overrideRedirect = desc.fullscreen && !WindowManagerPresent();
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display, screen);
  attributes.event_mask =
      KeyPressMask | ButtonPressMask | StructureNotifyMask | FocusChangeMask | ExposureMask;
  attributes.override_redirect = w->overrideRedirect ? True : False;
  const Monitor at = w->overrideRedirect ? primary : Monitor{primary.x, primary.y, width, height};
  if (w->overrideRedirect) {
    w->width.store(at.width);
    w->height.store(at.height);
  }
  BeginTrap();
  w->window =
      XCreateWindow(display, root, at.x, at.y, static_cast<unsigned>(at.width),
                    static_cast<unsigned>(at.height), 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWBackPixel | CWEventMask | CWOverrideRedirect, &attributes);
  SetTitleProperties(w->window, desc.title);
  XClassHint classHint{const_cast<char*>("Tetrabloom"), const_cast<char*>("Tetrabloom")};
  XSetClassHint(display, w->window, &classHint);
  XWMHints hints{};
  hints.flags = InputHint | StateHint;
  hints.input = True;
  hints.initial_state = NormalState;
  XSetWMHints(display, w->window, &hints);
  XSizeHints size{};
  size.flags = USPosition | PPosition | PSize;
  size.x = primary.x;
  size.y = primary.y;
  size.width = width;
  size.height = height;
  XSetWMNormalHints(display, w->window, &size);
  XSetWMProtocols(display, w->window, &atoms.wmDeleteWindow, 1);
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(display, w->window, atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  if (desc.icon != nullptr && !desc.icon->empty()) {
    // Format-32 properties travel as longs in Xlib.
    std::vector<unsigned long> icon(desc.icon->begin(), desc.icon->end());
    XChangeProperty(display, w->window, atoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(icon.data()), static_cast<int>(icon.size()));
  }
  SetNetWmStateProperty(w);
  if (w->fullscreen) AddCovers(w, monitors);
  XMapRaised(display, w->window);
  if (!EndTrap() || w->window == 0) {
    RemoveCovers(w);
    delete w;
    return kFail;
  }
  return Adopt(w, width, height, window);
}

bool GetWindowClientSize(const PlatformWindow* window, int& width, int& height) {
  if (window == nullptr || window->destroyed.load()) return false;
  width = window->width.load();
  height = window->height.load();
  return true;
}

bool SetWindowFullscreen(PlatformWindow* window, bool fullscreen) {
  if (!Usable() || window == nullptr || window->kind != WindowKind::kTopLevel ||
      window->destroyed.load()) {
    return false;
  }
  if (window->fullscreen == fullscreen) return true;
  window->fullscreen = fullscreen;
  const std::vector<Monitor> monitors = Monitors();
  const Monitor& primary = monitors.front();
  const bool managed = !window->overrideRedirect && WindowManagerPresent();
  BeginTrap();
  if (fullscreen) {
    AddCovers(window, monitors);
  } else {
    RemoveCovers(window);
  }
  if (managed) {
    // The manager reads the property when it takes the window on and the request afterwards;
    // the window may be between the two.
    SetNetWmStateProperty(window);
    SendNetWmState(window, fullscreen, atoms.netWmStateFullscreen);
    if (!fullscreen) {
      XResizeWindow(display, window->window, static_cast<unsigned>(window->startWidth),
                    static_cast<unsigned>(window->startHeight));
    }
  } else {
    // Without a manager the window itself covers the screen, above everything else; the
    // redirect flag only takes effect at the next map.
    XUnmapWindow(display, window->window);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = fullscreen ? True : False;
    XChangeWindowAttributes(display, window->window, CWOverrideRedirect, &attributes);
    window->overrideRedirect = fullscreen;
    if (fullscreen) {
      XMoveResizeWindow(display, window->window, primary.x, primary.y,
                        static_cast<unsigned>(primary.width),
                        static_cast<unsigned>(primary.height));
    } else {
      XMoveResizeWindow(display, window->window, primary.x, primary.y,
                        static_cast<unsigned>(window->startWidth),
                        static_cast<unsigned>(window->startHeight));
    }
    XMapRaised(display, window->window);
  }
  return EndTrap();
}

bool GetWindowStartSize(const PlatformWindow* window, int& width, int& height) {
  if (window == nullptr || window->destroyed.load()) return false;
  width = window->startWidth;
  height = window->startHeight;
  return true;
}

bool IsWindowFullscreen(const PlatformWindow* window) {
  return window != nullptr && window->fullscreen;
}

void SetWindowOpacity(PlatformWindow* window, std::uint8_t alpha) {
  if (!Usable() || window == nullptr || window->kind != WindowKind::kTopLevel) return;
  const unsigned long opacity = 0x01010101ul * alpha;
  BeginTrap();
  XChangeProperty(display, window->window, atoms.netWmWindowOpacity, XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&opacity), 1);
  EndTrap();
}

bool PeekWindowMessage(WindowMessage& message) {
  if (pending.empty() && Usable()) {
    while (XPending(display) > 0 && Usable()) {
      XEvent event;
      XNextEvent(display, &event);
      Translate(event);
    }
  }
  if (pending.empty()) return false;
  message = pending.front();
  pending.pop_front();
  return true;
}

bool GetWindowMessage(WindowMessage& message) {
  for (;;) {
    if (PeekWindowMessage(message)) return true;
    int code = 0;
    if (TakeQuitRequest(code)) {
      message = {nullptr, kWmQuit, static_cast<std::uintptr_t>(code), 0};
      return false;
    }
    pollfd fds[2] = {{WakeupDescriptor(), POLLIN, 0}, {-1, POLLIN, 0}};
    nfds_t count = 1;
    if (Usable()) {
      fds[1].fd = ConnectionNumber(display);
      count = 2;
    }
    // Another thread's requests can move events into Xlib's queue without the socket becoming
    // readable again: look at the queue at least every 50 ms.
    poll(fds, count, 50);
    TakeWakeup();
  }
}

std::intptr_t DispatchWindowMessage(const WindowMessage& message) {
  if (message.window == nullptr || message.window->proc == nullptr) return 0;
  return message.window->proc(message.window, message.message, message.wParam, message.lParam);
}

std::intptr_t DefaultWindowProc(PlatformWindow* window, std::uint32_t message,
                                std::uintptr_t wParam, std::intptr_t lParam) {
  if (window == nullptr) return 0;
  if (message == kWmSysKeyDown && wParam == kVkF4 && (lParam & kAltHeldBit) != 0) {
    return window->proc(window, kWmClose, 0, 0);
  }
  if (message == kWmClose && window->kind != WindowKind::kForeign &&
      !window->destroyed.exchange(true)) {
    // Hidden now; the window itself goes with the connection, after the frame loop has ended.
    if (Usable()) {
      BeginTrap();
      XUnmapWindow(display, window->window);
      EndTrap();
    }
    return window->proc(window, kWmDestroy, 0, 0);
  }
  return 0;
}

void PostQuitMessage(int exitCode) {
  PostQuitRequest(exitCode);
}

void SetWindowTitle(PlatformWindow* window, std::string_view title) {
  if (!Usable() || window == nullptr || window->destroyed.load() ||
      window->kind == WindowKind::kForeign) {
    return;
  }
  BeginTrap();
  SetTitleProperties(window->window, title);
  EndTrap();
}

void ShowWindowCursor(PlatformWindow* window, bool show) {
  if (!Usable() || window == nullptr || window->kind == WindowKind::kForeign) return;
  BeginTrap();
  if (show) {
    XUndefineCursor(display, window->window);
  } else {
    XDefineCursor(display, window->window, BlankCursor(window->window));
  }
  EndTrap();
}

namespace {

bool HasClass(Window window, std::string_view className) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) == 0) return false;
  const bool match = hint.res_class != nullptr && className == hint.res_class;
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return match;
}

std::vector<Window> Children(Window window) {
  Window rootReturn = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  std::vector<Window> list;
  if (XQueryTree(display, window, &rootReturn, &parent, &children, &count) != 0) {
    list.assign(children, children + count);
  }
  if (children != nullptr) XFree(children);
  return list;
}

// The first top-level window of the class, bottom to top: a root child, or the client inside a
// window manager's frame.
Window FindClassWindow(std::string_view className) {
  for (const Window top : Children(root)) {
    if (HasClass(top, className)) return top;
    for (const Window inner : Children(top)) {
      if (HasClass(inner, className)) return inner;
    }
  }
  return 0;
}

}  // namespace

bool SendCopyData(std::string_view className, std::uint32_t identifier,
                  const std::vector<std::uint8_t>& data) {
  if (!Usable()) return false;
  BeginTrap();
  const Window target = FindClassWindow(className);
  if (target == 0) {
    EndTrap();
    return false;
  }
  // One record per message, appended, so that no message overwrites one not yet read:
  // identifier and byte count as 32-bit little-endian numbers, then the bytes.
  std::vector<unsigned char> record(8 + data.size());
  const auto size = static_cast<std::uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) {
    record[static_cast<std::size_t>(i)] = static_cast<unsigned char>(identifier >> (8 * i));
    record[static_cast<std::size_t>(4 + i)] = static_cast<unsigned char>(size >> (8 * i));
  }
  std::copy(data.begin(), data.end(), record.begin() + 8);
  XChangeProperty(display, target, atoms.copyData, atoms.copyData, 8, PropModeAppend, record.data(),
                  static_cast<int>(record.size()));
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = atoms.copyData;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(identifier);
  event.xclient.data.l[1] = static_cast<long>(size);
  XSendEvent(display, target, False, NoEventMask, &event);
  return EndTrap();
}

}  // namespace tetrabloom
