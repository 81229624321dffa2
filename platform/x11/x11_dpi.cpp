// The window's monitor density on X11: the user's Xft.dpi resource, else the RandR monitor
// that holds most of the window, by ChooseScreenDpi's rule.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/screen_dpi.h"
#include "platform/x11/x11_internal.h"

namespace tetrabloom {
namespace {

// Xft.dpi from the root's RESOURCE_MANAGER text as it is now (Xlib's copy is the one the
// connection opened with; xrdb changes it while we run); 0 if unset.
double ResourceDpi(Display* display) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  BeginTrap();
  const int status =
      XGetWindowProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, 0, 1 << 20,
                         False, XA_STRING, &type, &format, &count, &after, &data);
  EndTrap();
  std::string resources;
  if (status == Success && data != nullptr && format == 8) {
    resources.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  if (resources.empty()) return 0.0;
  XrmInitialize();
  const XrmDatabase database = XrmGetStringDatabase(resources.c_str());
  if (database == nullptr) return 0.0;
  char* kind = nullptr;
  XrmValue value{};
  double dpi = 0.0;
  if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &kind, &value) && value.addr != nullptr) {
    char* end = nullptr;
    dpi = std::strtod(value.addr, &end);
    if (end == value.addr) dpi = 0.0;
  }
  XrmDestroyDatabase(database);
  return dpi;
}

int Overlap(int a, int aSize, int b, int bSize) {
  return std::max(0, std::min(a + aSize, b + bSize) - std::max(a, b));
}

}  // namespace

double X11WindowDpi(const PlatformWindow* window) {
  Display* display = gX11.display;
  const Window id = window != nullptr ? AsX11(window)->window : 0;
  if (!Usable() || id == 0) return kDefaultDpi;
  const double resource = ResourceDpi(display);
  if (resource > 0.0) return ChooseScreenDpi(resource, 0, 0, 0, 0);

  // Where the window lies on the root; a window gone meanwhile is caught by the error handler.
  Window root = 0, child = 0;
  int x = 0, y = 0, rootX = 0, rootY = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(display, id, &root, &x, &y, &width, &height, &border, &depth) ||
      !XTranslateCoordinates(display, id, root, 0, 0, &rootX, &rootY, &child)) {
    return kDefaultDpi;
  }
  int event = 0, error = 0, count = 0;
  if (!XRRQueryExtension(display, &event, &error)) {
    const int screen = DefaultScreen(display);
    return ChooseScreenDpi(0.0, DisplayWidth(display, screen), DisplayHeight(display, screen),
                           DisplayWidthMM(display, screen), DisplayHeightMM(display, screen));
  }
  XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
  double dpi = kDefaultDpi;
  long best = -1;
  for (int i = 0; monitors != nullptr && i < count; ++i) {
    const XRRMonitorInfo& m = monitors[i];
    const long area = long{Overlap(rootX, static_cast<int>(width), m.x, m.width)} *
                      Overlap(rootY, static_cast<int>(height), m.y, m.height);
    if (area > best) {
      best = area;
      dpi = ChooseScreenDpi(0.0, m.width, m.height, m.mwidth, m.mheight);
    }
  }
  if (monitors != nullptr) XRRFreeMonitors(monitors);
  return dpi;
}

void TellDpiChanges() {
  for (X11Window* w : gX11.windows) {
    if (w->destroyed.load()) continue;
    const double dpi = X11WindowDpi(AsPlatform(w));
    if (std::lround(dpi) == std::lround(w->dpi)) continue;
    w->dpi = dpi;
    gX11.pending.push_back(
        {AsPlatform(w), kWmDpiChanged, DpiParam(static_cast<int>(std::lround(dpi))), 0});
  }
}

}  // namespace tetrabloom
