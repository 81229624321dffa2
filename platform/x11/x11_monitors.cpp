#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/x11/x11_internal.h"

namespace tetrabloom {

// The monitors, the primary first: RandR's (the one marked primary, else its first), else
// Xinerama's, else the whole screen. The scene goes on the primary one: the monitor the user
// chose for it, where a desktop keeps its panel, and the same choice as on Windows; the pointer
// is wherever the user left it when the saver started.
std::vector<Monitor> Monitors() {
  std::vector<Monitor> list;
  int event = 0, error = 0, major = 0, minor = 0;
  if (XRRQueryExtension(gX11.display, &event, &error) &&
      XRRQueryVersion(gX11.display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5))) {
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(gX11.display, gX11.root, True, &count);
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
  if (list.size() < 2 && XineramaQueryExtension(gX11.display, &event, &error) &&
      XineramaIsActive(gX11.display)) {
    int count = 0;
    XineramaScreenInfo* screens = XineramaQueryScreens(gX11.display, &count);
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
    const int screen = DefaultScreen(gX11.display);
    list.push_back({0, 0, DisplayWidth(gX11.display, screen), DisplayHeight(gX11.display, screen)});
  }
  return list;
}

Cursor BlankCursor(Window window) {
  if (gX11.blankCursor == 0) {
    static const char kEmpty[1] = {0};
    const Pixmap pixmap = XCreateBitmapFromData(gX11.display, window, kEmpty, 1, 1);
    XColor black{};
    gX11.blankCursor = XCreatePixmapCursor(gX11.display, pixmap, pixmap, &black, &black, 0, 0);
    XFreePixmap(gX11.display, pixmap);
  }
  return gX11.blankCursor;
}

namespace {

// Hands the covers to the drawing thread's present. Their windows must exist on the server
// before its own connection names them.
void PublishSceneCovers(X11Window* w) {
  if (!w->sceneOnEveryMonitor) return;
  XSync(gX11.display, False);
  {
    std::lock_guard lock(w->sceneCoversMutex);
    w->sceneCovers = w->covers;
  }
  w->sceneCoversVersion.fetch_add(1, std::memory_order_release);
}

}  // namespace

// Top-most, pointer hidden, over every monitor but the primary one. Override-redirect: no window
// manager moves, decorates or stacks them. Call inside a trap.
void AddCovers(X11Window* w, const std::vector<Monitor>& monitors) {
  for (std::size_t i = 1; i < monitors.size(); ++i) {
    const Monitor& m = monitors[i];
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(gX11.display, DefaultScreen(gX11.display));
    attributes.override_redirect = True;
    attributes.event_mask = KeyPressMask | ButtonPressMask;
    attributes.cursor = BlankCursor(gX11.root);
    const Window cover = XCreateWindow(
        gX11.display, gX11.root, m.x, m.y, static_cast<unsigned>(m.width),
        static_cast<unsigned>(m.height), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWBackPixel | CWOverrideRedirect | CWEventMask | CWCursor, &attributes);
    XClassHint classHint{const_cast<char*>("Tetrabloom"), const_cast<char*>("Tetrabloom")};
    XSetClassHint(gX11.display, cover, &classHint);
    XMapRaised(gX11.display, cover);
    w->covers.push_back(cover);
  }
  w->coveredMonitors = monitors;
  PublishSceneCovers(w);
}

void RemoveCovers(X11Window* w) {
  // The present lets go of them first; one still drawing into a window gone meanwhile meets a
  // refused request, which the error handler records.
  std::vector<Window> covers;
  covers.swap(w->covers);
  w->coveredMonitors.clear();
  PublishSceneCovers(w);
  for (const Window cover : covers) XDestroyWindow(gX11.display, cover);
}

void WatchMonitorChanges() {
  gX11.randrEventBase = -1;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(gX11.display, &event, &error) ||
      !XRRQueryVersion(gX11.display, &major, &minor)) {
    return;
  }
  gX11.randrEventBase = event;
  int mask = RRScreenChangeNotifyMask;
  if (major > 1 || minor >= 2) mask |= RRCrtcChangeNotifyMask | RROutputChangeNotifyMask;
  BeginTrap();
  XRRSelectInput(gX11.display, gX11.root, mask);
  EndTrap();
}

void SelectRootEvents(long mask) {
  gX11.rootEventMask |= mask;
  XSelectInput(gX11.display, gX11.root, gX11.rootEventMask);
}

bool IsMonitorEvent(XEvent& event) {
  if (gX11.randrEventBase < 0) return false;
  const int type = event.type - gX11.randrEventBase;
  if (type == RRScreenChangeNotify) {
    XRRUpdateConfiguration(&event);
    return true;
  }
  return type == RRNotify;
}

namespace {

// A list of monitors is a round trip: a second is soon enough for a monitor plugged in where no
// event tells of it (a RandR 1.5 monitor set by a client, a Xinerama-only server).
constexpr std::uint32_t kMonitorCheckMs = 1000;

void Recover(X11Window* w, const std::vector<Monitor>& monitors) {
  const Monitor& primary = monitors.front();
  BeginTrap();
  RemoveCovers(w);
  AddCovers(w, monitors);
  // The window moves to the primary monitor (the next one when the primary went); a manager
  // keeps it full screen on the monitor it lands on.
  XMoveResizeWindow(gX11.display, w->window, primary.x, primary.y,
                    static_cast<unsigned>(primary.width), static_cast<unsigned>(primary.height));
  XRaiseWindow(gX11.display, w->window);
  EndTrap();
}

}  // namespace

void FollowMonitors(bool now) {
  if (!Usable()) return;
  const std::uint32_t tick = TickCount();
  if (!now && tick - gX11.monitorsCheckedAt < kMonitorCheckMs) return;
  gX11.monitorsCheckedAt = tick;
  bool any = false;
  for (const X11Window* w : gX11.windows) {
    any = any || (w->kind == WindowKind::kTopLevel && w->fullscreen && !w->destroyed.load());
  }
  if (!any) return;
  const std::vector<Monitor> monitors = Monitors();
  bool changed = false;
  for (X11Window* w : gX11.windows) {
    if (w->kind != WindowKind::kTopLevel || !w->fullscreen || w->destroyed.load() ||
        w->coveredMonitors == monitors) {
      continue;
    }
    Recover(w, monitors);
    changed = true;
  }
  // Where no event told of it, a monitor's density may have changed with the list.
  if (changed && !now) TellDpiChanges();
}

bool WindowManagerPresent() {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  BeginTrap();
  Window check = 0;
  if (XGetWindowProperty(gX11.display, gX11.root, gX11.atoms.netSupportingWmCheck, 0, 1, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data != nullptr && count == 1 && format == 32) {
    check = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
  }
  if (data != nullptr) XFree(data);
  bool alive = false;
  if (check != 0) {
    data = nullptr;
    // The check window names itself while its manager runs.
    if (XGetWindowProperty(gX11.display, check, gX11.atoms.netSupportingWmCheck, 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1) {
      alive = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]) == check;
    }
    if (data != nullptr) XFree(data);
  }
  return EndTrap() && alive;
}

namespace {

void SendNetWmState(X11Window* w, bool add, Atom state) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = w->window;
  event.xclient.message_type = gX11.atoms.netWmState;
  event.xclient.format = 32;
  event.xclient.data.l[0] = add ? 1 : 0;
  event.xclient.data.l[1] = static_cast<long>(state);
  event.xclient.data.l[2] = 0;
  event.xclient.data.l[3] = 1;  // a normal application
  XSendEvent(gX11.display, gX11.root, False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
}

}  // namespace

void SetNetWmStateProperty(X11Window* w) {
  std::vector<unsigned long> states{gX11.atoms.netWmStateAbove};
  if (w->fullscreen) states.push_back(gX11.atoms.netWmStateFullscreen);
  XChangeProperty(gX11.display, w->window, gX11.atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
}

bool X11SetFullscreen(PlatformWindow* handle, bool fullscreen) {
  X11Window* window = AsX11(handle);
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
    SendNetWmState(window, fullscreen, gX11.atoms.netWmStateFullscreen);
    if (!fullscreen) {
      XResizeWindow(gX11.display, window->window, static_cast<unsigned>(window->startWidth),
                    static_cast<unsigned>(window->startHeight));
    }
  } else {
    // Without a manager the window itself covers the screen, above everything else; the
    // redirect flag only takes effect at the next map.
    XUnmapWindow(gX11.display, window->window);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = fullscreen ? True : False;
    XChangeWindowAttributes(gX11.display, window->window, CWOverrideRedirect, &attributes);
    window->overrideRedirect = fullscreen;
    if (fullscreen) {
      XMoveResizeWindow(gX11.display, window->window, primary.x, primary.y,
                        static_cast<unsigned>(primary.width),
                        static_cast<unsigned>(primary.height));
    } else {
      XMoveResizeWindow(gX11.display, window->window, primary.x, primary.y,
                        static_cast<unsigned>(window->startWidth),
                        static_cast<unsigned>(window->startHeight));
    }
    XMapRaised(gX11.display, window->window);
  }
  return EndTrap();
}

}  // namespace tetrabloom
