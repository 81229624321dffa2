// GL on an X11 window: the drawing thread's own connection and the shared-memory image of the
// window (x11_present.cpp), and the GLX context on it (glx_context.cpp).
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <vector>

#include "platform/gl_context_backend.h"

namespace tetrabloom {

struct X11Window;

// A window presented to: the program's own, or a cover over another monitor.
struct X11Surface {
  Window window = 0;
  // Destroyed under us (a host's preview pane closing): the context is bound without a drawable
  // from then on. Mesa's software GLX asks the server for the drawable's size and, on the error
  // a destroyed window gives, sizes its buffers from unset values: seconds of clearing a huge
  // buffer, or worse.
  bool gone = false;
  // The window image in shared memory (MapWindowImage), made on first use.
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  bool imageSent = false;  // shown, and the server may still be reading it
};

struct X11Present {
  // Our own connection to the window's server: the frame loop thread's traffic never shares the
  // event loop's connection.
  Display* connection = nullptr;
  Visual* visual = nullptr;
  const X11Window* owner = nullptr;
  X11Surface own;
  // The covers showing the scene, as last taken from the owner's list (coversSeen its version).
  std::vector<X11Surface> covers;
  unsigned coversSeen = 0;
  enum class Shared { kUntried, kUsable, kUnusable } shared = Shared::kUntried;
  GC gc = nullptr;  // for any of the surfaces: one root, one depth
};

// The surface GlContext::selected names.
inline X11Surface& SelectedSurface(const GlContext& gl) {
  X11Present& p = *gl.x11;
  const auto index = static_cast<std::size_t>(gl.selected);
  return index == 0 || index > p.covers.size() ? p.own : p.covers[index - 1];
}

// A GLX 3.3 core context on the present's window, with a framebuffer config of the window's
// visual, its verbs in gl.calls. False, with nothing made, when not asked for or the server or
// the driver cannot (EGL then takes over).
bool CreateGlxContext(GlContext& gl, VisualID visualId);

}  // namespace tetrabloom
