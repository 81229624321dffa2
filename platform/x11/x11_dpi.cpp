// The window's monitor density on X11: the user's Xft.dpi resource, else the RandR monitor
// that holds most of the window, by ChooseScreenDpi's rule.
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>

#include "platform/screen_dpi.h"
#include "platform/x11/x11_internal.h"

namespace tetrabloom {
namespace {

// Xft.dpi from the RESOURCE_MANAGER text the server held when the connection opened; 0 if unset.
double ResourceDpi(Display* display) {
  const char* resources = XResourceManagerString(display);
  if (resources == nullptr) return 0.0;
  XrmInitialize();
  const XrmDatabase database = XrmGetStringDatabase(resources);
  if (database == nullptr) return 0.0;
  char* type = nullptr;
  XrmValue value{};
  double dpi = 0.0;
  if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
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

}  // namespace tetrabloom
