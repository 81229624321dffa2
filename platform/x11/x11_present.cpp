#include "platform/x11/x11_present.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/x11/x11_internal.h"

namespace tetrabloom {

namespace {

void ReleaseWindowImage(X11Present& p, X11Surface& s) {
  if (s.image == nullptr) return;
  XShmDetach(p.connection, &s.segment);
  XDestroyImage(s.image);  // frees the XImage, not the segment: its data is ours
  shmdt(s.segment.shmaddr);
  s.image = nullptr;
  s.segment = XShmSegmentInfo{};
  s.imageSent = false;
}

// The window's own image takes the memory made ahead when it is large enough; any other use of
// the own image lets it go.
void* TakePreparedImage(X11Present& p, const X11Surface& s, std::size_t bytes, int& shmid) {
  X11ImageMemory& ready = p.owner->preparedImage;
  if (&s != &p.own || ready.address == nullptr) return nullptr;
  if (ready.bytes < bytes) {
    ready.Release();
    return nullptr;
  }
  void* address = ready.address;
  shmid = ready.shmid;
  ready.address = nullptr;
  ready.shmid = -1;
  ready.bytes = 0;
  return address;
}

// A w x h image in a shared segment the server has attached (made ahead, or new); false with
// nothing made.
bool MakeWindowImage(X11Present& p, X11Surface& s, int width, int height) {
  XImage* image = XShmCreateImage(p.connection, p.visual, 24, ZPixmap, nullptr, &s.segment,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (image == nullptr) return false;
  if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst || image->red_mask != 0xff0000 ||
      image->green_mask != 0xff00 || image->blue_mask != 0xff) {
    XDestroyImage(image);
    p.shared = X11Present::Shared::kUnusable;
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * height;
  void* address = TakePreparedImage(p, s, bytes, s.segment.shmid);
  if (address == nullptr) {
    s.segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (s.segment.shmid < 0) {
      XDestroyImage(image);
      return false;
    }
    address = shmat(s.segment.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
      shmctl(s.segment.shmid, IPC_RMID, nullptr);
      XDestroyImage(image);
      return false;
    }
  }
  s.segment.shmaddr = image->data = static_cast<char*>(address);
  s.segment.readOnly = False;
  const bool attached = XShmAttach(p.connection, &s.segment) != 0;
  XSync(p.connection, False);
  // Gone with the last detach, whatever ends the process.
  shmctl(s.segment.shmid, IPC_RMID, nullptr);
  s.image = image;
  // A server on another machine (or in another IPC namespace) refuses the attach with an error,
  // which our handler only records: reading one pixel of the root back through the segment tells.
  bool usable = attached;
  if (usable && p.shared == X11Present::Shared::kUntried) {
    XImage* probe =
        XShmCreateImage(p.connection, p.visual, 24, ZPixmap, s.segment.shmaddr, &s.segment, 1, 1);
    usable = probe != nullptr && XShmGetImage(p.connection, DefaultRootWindow(p.connection), probe,
                                              0, 0, AllPlanes) != 0;
    if (probe != nullptr) XDestroyImage(probe);
  }
  if (!usable) {
    ReleaseWindowImage(p, s);
    p.shared = X11Present::Shared::kUnusable;
    return false;
  }
  return true;
}

// The surface's image of width x height, made or remade at that size; false where there is none.
bool MapSurfaceImage(X11Present& p, X11Surface& s, int width, int height, WindowImage& image) {
  if (s.gone || p.shared == X11Present::Shared::kUnusable) return false;
  if (s.imageSent) {
    // The server reads the last frame while the next one is drawn; it must be done before the
    // image is written again.
    XSync(p.connection, False);
    s.imageSent = false;
  }
  if (s.image != nullptr && (s.image->width != width || s.image->height != height)) {
    ReleaseWindowImage(p, s);
  }
  if (s.image == nullptr) {
    if (p.shared == X11Present::Shared::kUntried && !XShmQueryExtension(p.connection)) {
      p.shared = X11Present::Shared::kUnusable;
      return false;
    }
    if (!MakeWindowImage(p, s, width, height)) return false;
    p.shared = X11Present::Shared::kUsable;
    if (p.gc == nullptr) p.gc = XCreateGC(p.connection, p.own.window, 0, nullptr);
  }
  image.pixels = reinterpret_cast<std::uint8_t*>(s.image->data);
  image.width = width;
  image.height = height;
  image.stride = s.image->bytes_per_line;
  return true;
}

bool MapImage(GlContext* gl, int width, int height, WindowImage& image) {
  X11Present& p = *gl->x11;
  X11Surface& s = SelectedSurface(*gl);
  if (MapSurfaceImage(p, s, width, height, image)) return true;
  // The window's own frames go by the swap: the memory made ahead for them is of no use.
  if (&s == &p.own) p.owner->preparedImage.Release();
  return false;
}

bool ShowImage(GlContext* gl) {
  X11Present& p = *gl->x11;
  X11Surface& s = SelectedSurface(*gl);
  if (s.image == nullptr || s.gone) return false;
  XShmPutImage(p.connection, s.window, p.gc, s.image, 0, 0, 0, 0,
               static_cast<unsigned>(s.image->width), static_cast<unsigned>(s.image->height),
               False);
  XFlush(p.connection);
  s.imageSent = true;
  return true;
}

// The owner's covers, when they changed: their images are let go, their windows taken.
bool CoversChanged(GlContext* gl) {
  X11Present& p = *gl->x11;
  const X11Window& w = *p.owner;
  const unsigned version = w.sceneCoversVersion.load(std::memory_order_acquire);
  if (version == p.coversSeen) return false;
  p.coversSeen = version;
  std::vector<Window> windows;
  {
    std::lock_guard lock(w.sceneCoversMutex);
    windows = w.sceneCovers;
  }
  for (X11Surface& s : p.covers) ReleaseWindowImage(p, s);
  p.covers.assign(windows.size(), X11Surface{});
  gl->nativeMore.clear();
  for (std::size_t i = 0; i < windows.size(); ++i) {
    p.covers[i].window = windows[i];
    gl->nativeMore.push_back(&p.covers[i].window);
  }
  return true;
}

void ReleasePresent(GlContext* gl) {
  X11Present* p = gl->x11;
  if (p == nullptr) return;
  if (p->owner != nullptr) p->owner->preparedImage.Release();
  if (p->connection != nullptr) {
    ReleaseWindowImage(*p, p->own);
    for (X11Surface& s : p->covers) ReleaseWindowImage(*p, s);
    if (p->gc != nullptr) XFreeGC(p->connection, p->gc);
    XCloseDisplay(p->connection);
  }
  delete p;
  gl->x11 = nullptr;
}

}  // namespace

void X11ImageMemory::Release() {
  if (address != nullptr) shmdt(address);
  address = nullptr;
  shmid = -1;
  bytes = 0;
}

void X11PrepareWindowImage(const PlatformWindow* window, int width, int height) {
  X11ImageMemory& memory = AsX11(window)->preparedImage;
  memory.Release();
  if (width < 1 || height < 1) return;
  // 32 bits a pixel, rows unpadded: the image MakeWindowImage asks the server for.
  const std::size_t bytes = static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height);
  const int shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (shmid < 0) return;
  void* address = shmat(shmid, nullptr, 0);
  // Marked at once: Linux still lets the server attach it, and nothing is left behind should the
  // program end before.
  shmctl(shmid, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) return;
  // One write a page faults it in; volatile keeps the writes of memory not yet read.
  for (std::size_t at = 0; at < bytes; at += 4096) static_cast<volatile char*>(address)[at] = 0;
  memory.shmid = shmid;
  memory.address = address;
  memory.bytes = bytes;
}

bool X11PrepareGlContext(const PlatformWindow* window, GlContext& gl, std::string& error) {
  if (window == nullptr || !Usable()) {
    error = "the window has no X11 display";
    return false;
  }
  auto* p = new X11Present;
  gl.x11 = p;
  gl.calls.mapImage = MapImage;
  gl.calls.showImage = ShowImage;
  gl.calls.releaseWindow = ReleasePresent;
  gl.calls.surfacesChanged = CoversChanged;
  // Its I/O errors end the process with the window system's code (its handler is Xlib's
  // process-wide one).
  p->connection = XOpenDisplay(DisplayString(gX11.display));
  if (p->connection == nullptr) {
    error = "cannot open a connection to the window's X server";
    return false;
  }
  p->owner = AsX11(window);
  p->own.window = p->owner->window;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(p->connection, p->own.window, &attributes)) {
    error = "the window to draw into does not exist";
    return false;
  }
  p->visual = attributes.visual;
  if (attributes.depth != 24) p->shared = X11Present::Shared::kUnusable;
  const VisualID visualId = XVisualIDFromVisual(attributes.visual);
  if (CreateGlxContext(gl, visualId)) return true;
  gl.native = EglNativeTarget{
      .platform = NativePlatform::kX11,
      .display = p->connection,
      .window = &p->own.window,
      .visualId = static_cast<std::int32_t>(visualId),
  };
  return true;
}

}  // namespace tetrabloom
