// GL on an X11 window: the drawing thread's own connection and the shared-memory image of the
// window (x11_present.cpp), and the GLX context on it (glx_context.cpp).
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include "platform/gl_context_backend.h"

namespace tetrabloom {

struct X11Present {
  // Our own connection to the window's server: the frame loop thread's traffic never shares the
  // event loop's connection.
  Display* connection = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  // The window was destroyed under us (a host's preview pane closing): the context is bound
  // without a drawable from then on. Mesa's software GLX asks the server for the drawable's size
  // and, on the error a destroyed window gives, sizes its buffers from unset values: seconds of
  // clearing a huge buffer, or worse.
  bool windowGone = false;
  // The window image in shared memory (MapWindowImage), made on first use.
  enum class Shared { kUntried, kUsable, kUnusable } shared = Shared::kUntried;
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  GC gc = nullptr;
  bool imageSent = false;  // shown, and the server may still be reading it
};

// A GLX 3.3 core context on the present's window, with a framebuffer config of the window's
// visual, its verbs in gl.calls. False, with nothing made, when not asked for or the server or
// the driver cannot (EGL then takes over).
bool CreateGlxContext(GlContext& gl, VisualID visualId);

}  // namespace tetrabloom
