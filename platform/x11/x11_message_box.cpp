/*
 * Shows a plain message on the main connection: a white window sized to the text, drawn in black,
 * closed by a key, a click or the manager's close, or after about a minute. It takes only its own
 * window's events from the queue, so the program's other events wait for its message loop.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/x11/x11_internal.h"

namespace tetrabloom {

namespace {

// Splits at each newline and keeps empty lines: "a\n" gives "a" and "", and empty text gives one
// empty line.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.emplace_back(
        text.substr(start, end == std::string_view::npos ? text.size() - start : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Predicate for XCheckIfEvent; the box's window id comes by address.
Bool IsForWindow(Display*, XEvent* event, XPointer window) {
  return event->xany.window == *reinterpret_cast<Window*>(window) ? True : False;
}

}  // namespace

void X11ShowMessageBox(std::string_view text, std::string_view caption) {
  Display* display = gX11.display;
  if (display == nullptr || X11Lost()) return;

  const std::vector<std::string> lines = Lines(text);
  const int screen = DefaultScreen(display);
  const int lineHeight = 16;
  std::size_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, line.size());
  // About 7 pixels a character plus 40 of margin, capped at 1200: 20 characters give 180.
  const int width = std::min(1200, 40 + 7 * static_cast<int>(widest));
  // 60 for margins and the button row plus 16 a line: three lines give 108.
  const int height = 60 + lineHeight * static_cast<int>(lines.size());

  XSetWindowAttributes attributes{};
  attributes.background_pixel = WhitePixel(display, screen);
  attributes.event_mask = ExposureMask | KeyPressMask | ButtonPressMask | StructureNotifyMask;
  Window box =
      XCreateWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWBackPixel | CWEventMask, &attributes);
  const std::string title(caption);
  XStoreName(display, box, title.c_str());
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  // Registered so the manager's close arrives as a ClientMessage carrying this atom.
  XSetWMProtocols(display, box, &deleteWindow, 1);
  XMapRaised(display, box);
  const GC gc = XCreateGC(display, box, 0, nullptr);
  XSetForeground(display, gc, BlackPixel(display, screen));

  // Dismissed by a key, a click or the window manager's close; a minute at most, so that an
  // unattended machine is not held.
  for (int waited = 0; waited < 60000 && !X11Lost();) {
    bool done = false;
    XEvent event;
    // Events of the program's own window stay queued for its message loop.
    while (XCheckIfEvent(display, &event, IsForWindow, reinterpret_cast<XPointer>(&box))) {
      if (event.type == Expose) {
        // Each Expose redraws everything; the first baseline sits at y 24.
        int y = 24;
        for (const std::string& line : lines) {
          XDrawString(display, box, gc, 20, y, line.c_str(), static_cast<int>(line.size()));
          y += lineHeight;
        }
        static const char kButton[] = "[ OK ]";
        XDrawString(display, box, gc, width / 2 - 20, height - 16, kButton, sizeof kButton - 1);
      } else if (event.type == KeyPress || event.type == ButtonPress ||
                 event.type == DestroyNotify ||
                 (event.type == ClientMessage &&
                  static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)) {
        done = true;
      }
    }
    if (done) break;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    // Sleeps until the connection has data or 100 ms pass; every round counts as 100 ms toward the
    // limit.
    poll(&fd, 1, 100);
    waited += 100;
  }
  XFreeGC(display, gc);
  XDestroyWindow(display, box);
  // Flushed so the box goes at once rather than with the next request.
  XFlush(display);
}

}  // namespace tetrabloom
