#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-egl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/gl_context_backend.h"
#include "platform/wayland/wl_internal.h"

namespace tetrabloom {

// A buffer of the surface's in memory shared with the compositor, which a frame of the surface's
// size is read straight into (MapWindowImage).
struct WlImageBuffer {
  wl_buffer* buffer = nullptr;  // its release comes on the drawing thread's queue
  std::uint8_t* pixels = nullptr;
  std::size_t bytes = 0;
  int width = 0, height = 0;
  bool busy = false;  // attached, not yet released by the compositor
};

// One surface the frame is shown on, as the drawing thread sees it.
struct WlShownSurface {
  wl_surface* surface = nullptr;  // a wrapper with its events on the drawing thread's queue
  // Its size in pixels, as the main thread last gave it to its EGL window.
  const std::atomic<int>* width = nullptr;
  const std::atomic<int>* height = nullptr;
  wl_callback* frame = nullptr;  // asked for, not yet done
  std::int64_t askedMs = 0;      // when frame was asked for
  // Its image buffers (the release listeners hold their addresses) and the one last mapped.
  std::vector<std::unique_ptr<WlImageBuffer>> buffers;
  WlImageBuffer* mapped = nullptr;
};

// The drawing thread's side of a window: its frame callbacks arrive on a queue of their own,
// which only that thread reads, so the main thread's dispatching never runs them.
struct WlPresent {
  WlWindow* window = nullptr;
  wl_event_queue* queue = nullptr;
  wl_shm* shm = nullptr;  // a wrapper on queue: the image buffers' releases come there
  // The window's own surface first, then the layers on other outputs as last taken; a deque, as
  // the callbacks hold their addresses.
  std::deque<WlShownSurface> surfaces;
  std::uint64_t generation = 0;  // of the layers taken
  // How long a frame callback may take before its surface counts as not shown.
  int shownWithinMs = 50;
};

namespace {

void OnFrameDone(void* data, wl_callback* callback, std::uint32_t) {
  auto* shown = static_cast<WlShownSurface*>(data);
  wl_callback_destroy(callback);
  if (shown->frame == callback) shown->frame = nullptr;
}

WlShownSurface Wrap(wl_surface* surface, const std::atomic<int>& width,
                    const std::atomic<int>& height, wl_event_queue* queue) {
  auto* wrapper = static_cast<wl_surface*>(wl_proxy_create_wrapper(surface));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  WlShownSurface shown;
  shown.surface = wrapper;
  shown.width = &width;
  shown.height = &height;
  return shown;
}

void FreeBuffer(WlImageBuffer& b) {
  if (b.buffer != nullptr) wl_buffer_destroy(b.buffer);
  if (b.pixels != nullptr) munmap(b.pixels, b.bytes);
  b = WlImageBuffer{};
}

void Unwrap(WlShownSurface& shown) {
  for (auto& b : shown.buffers) FreeBuffer(*b);
  if (shown.frame != nullptr) wl_callback_destroy(shown.frame);
  if (shown.surface != nullptr) wl_proxy_wrapper_destroy(shown.surface);
  shown = WlShownSurface{};
}

const wl_callback_listener kFrameListener = {.done = OnFrameDone};

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// A callback asked for lately is on its way (the compositor is drawing the last frame), so the
// next frame may be drawn meanwhile; one outstanding longer means the surface is not shown.
bool Coming(const WlPresent& p, const WlShownSurface& s, std::int64_t now) {
  return s.frame == nullptr || now - s.askedMs < p.shownWithinMs;
}

// Reads the drawing thread's queue until wanted() or the deadline; wanted()'s last answer.
template <typename Wanted>
bool ReadUntil(WlPresent& p, std::int64_t deadline, Wanted wanted) {
  wl_display* display = gWl.display;
  while (!wanted()) {
    if (WaylandLost()) return false;
    while (wl_display_prepare_read_queue(display, p.queue) != 0) {
      if (wl_display_dispatch_queue_pending(display, p.queue) < 0) return false;
    }
    if (wanted()) {
      wl_display_cancel_read(display);
      break;
    }
    wl_display_flush(display);
    const auto left = static_cast<int>(deadline - NowMs());
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    if (left <= 0 || poll(&fd, 1, left) <= 0) {
      wl_display_cancel_read(display);
      wl_display_dispatch_queue_pending(display, p.queue);
      return wanted();
    }
    if (wl_display_read_events(display) < 0 ||
        wl_display_dispatch_queue_pending(display, p.queue) < 0) {
      return false;
    }
  }
  return true;
}

// Whether some surface wants a frame now or soon: one the compositor hides sends no callback,
// and must not hold the others back.
bool WaitFrame(GlContext* gl, int waitMs) {
  WlPresent& p = *gl->wayland;
  p.shownWithinMs = waitMs;
  const auto anyComing = [&p] {
    const std::int64_t now = NowMs();
    return std::any_of(p.surfaces.begin(), p.surfaces.end(),
                       [&](const WlShownSurface& s) { return Coming(p, s, now); });
  };
  if (WaylandLost()) return false;
  wl_display_dispatch_queue_pending(gWl.display, p.queue);
  return ReadUntil(p, NowMs() + waitMs, anyComing);
}

// The frame was drawn while the last one's callback was on its way: it is shown only once that
// callback is done, so commits keep to the compositor's pace. The wait is longer than the one
// that lets a frame be drawn, so a slow compositor's callbacks each still meet one commit; a
// surface hidden meanwhile costs it once and is shown to anyway, as before it was hidden.
void BeforeSwap(GlContext* gl) {
  WlPresent& p = *gl->wayland;
  if (gl->selected < 0 || static_cast<std::size_t>(gl->selected) >= p.surfaces.size()) return;
  WlShownSurface& shown = p.surfaces[static_cast<std::size_t>(gl->selected)];
  if (shown.frame != nullptr && Coming(p, shown, NowMs())) {
    constexpr int kSlowestFactor = 4;
    ReadUntil(p, shown.askedMs + kSlowestFactor * p.shownWithinMs,
              [&shown] { return shown.frame == nullptr; });
  }
  if (shown.frame != nullptr) return;
  shown.frame = wl_surface_frame(shown.surface);
  shown.askedMs = NowMs();
  wl_callback_add_listener(shown.frame, &kFrameListener, &shown);
}

// Mesa's EGL surface takes a new size only at its next swap once it holds a buffer, and a surface
// shown from its window image is never swapped: the size its EGL window was given is the one.
bool WindowSize(GlContext* gl, int& width, int& height) {
  const WlPresent& p = *gl->wayland;
  if (gl->selected < 0 || static_cast<std::size_t>(gl->selected) >= p.surfaces.size()) {
    return false;
  }
  const WlShownSurface& s = p.surfaces[static_cast<std::size_t>(gl->selected)];
  width = s.width->load();
  height = s.height->load();
  return width > 0 && height > 0;
}

void OnBufferRelease(void* data, wl_buffer*) {
  static_cast<WlImageBuffer*>(data)->busy = false;
}
const wl_buffer_listener kBufferListener = {.release = OnBufferRelease};

// A new shared-memory file of bytes, mapped here: its descriptor and pixels, or false with
// nothing left open.
bool MapNewImageFile(std::size_t bytes, int& fd, void*& pixels) {
  fd = memfd_create("tetrabloom-frame", MFD_CLOEXEC);
  if (fd < 0) return false;
  pixels = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
    pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (pixels != MAP_FAILED) return true;
  close(fd);
  return false;
}

// A width x height XRGB buffer in a shared-memory file, the file's pages mapped here too: the
// memory made ahead (ready, the window's own surface's) where it has that size, else a new one;
// null when the memory cannot be had.
std::unique_ptr<WlImageBuffer> MakeBuffer(const WlPresent& p, int width, int height,
                                          WlImageMemory* ready) {
  auto b = std::make_unique<WlImageBuffer>();
  b->width = width;
  b->height = height;
  b->bytes = static_cast<std::size_t>(width) * height * 4;
  int fd = -1;
  void* pixels = nullptr;
  if (ready != nullptr && ready->pixels != nullptr && ready->bytes == b->bytes) {
    fd = ready->fd;
    pixels = ready->pixels;
    ready->fd = -1;
    ready->pixels = nullptr;
    ready->bytes = 0;
  } else {
    if (ready != nullptr) ready->Release();
    if (!MapNewImageFile(b->bytes, fd, pixels)) return nullptr;
  }
  b->pixels = static_cast<std::uint8_t*>(pixels);
  wl_shm_pool* pool = wl_shm_create_pool(p.shm, fd, static_cast<std::int32_t>(b->bytes));
  b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(b->buffer, &kBufferListener, b.get());
  return b;
}

// A buffer of the selected surface's, of its size, that the compositor is not reading: one
// released, else a new one while there are fewer than three (the compositor holds the one shown
// and may hold the one before until the next is shown), else the first to be released within a
// frame wait or two.
bool MapSurfaceImage(GlContext* gl, int width, int height, WindowImage& image) {
  WlPresent& p = *gl->wayland;
  if (p.shm == nullptr || gl->selected < 0 ||
      static_cast<std::size_t>(gl->selected) >= p.surfaces.size() ||
      std::int64_t{width} * height * 4 > INT32_MAX) {
    return false;
  }
  WlShownSurface& s = p.surfaces[static_cast<std::size_t>(gl->selected)];
  s.mapped = nullptr;
  // Of another size: freed at once, also one the compositor still holds, which the protocol
  // allows while its pages are not written again; the frame of the new size follows at once.
  std::erase_if(s.buffers, [&](std::unique_ptr<WlImageBuffer>& b) {
    if (b->width == width && b->height == height) return false;
    FreeBuffer(*b);
    return true;
  });
  const auto free = [&s] {
    return std::find_if(s.buffers.begin(), s.buffers.end(),
                        [](const std::unique_ptr<WlImageBuffer>& b) { return !b->busy; });
  };
  wl_display_dispatch_queue_pending(gWl.display, p.queue);
  constexpr std::size_t kMostBuffers = 3;
  if (free() == s.buffers.end() && s.buffers.size() < kMostBuffers) {
    std::unique_ptr<WlImageBuffer> b =
        MakeBuffer(p, width, height, gl->selected == 0 ? &p.window->preparedImage : nullptr);
    if (b == nullptr) return false;
    s.buffers.push_back(std::move(b));
  }
  if (free() == s.buffers.end() &&
      !ReadUntil(p, NowMs() + 2 * p.shownWithinMs, [&] { return free() != s.buffers.end(); })) {
    return false;
  }
  s.mapped = free()->get();
  image.pixels = s.mapped->pixels;
  image.width = width;
  image.height = height;
  image.stride = width * 4;
  return true;
}

bool MapImage(GlContext* gl, int width, int height, WindowImage& image) {
  if (MapSurfaceImage(gl, width, height, image)) return true;
  // The window's own frames go by the swap: the memory made ahead for them is of no use.
  if (gl->selected == 0) gl->wayland->window->preparedImage.Release();
  return false;
}

// The buffer last mapped, shown as a swap would be: once the last frame's callback is done,
// with the next one asked for.
bool ShowImage(GlContext* gl) {
  WlPresent& p = *gl->wayland;
  if (gl->selected < 0 || static_cast<std::size_t>(gl->selected) >= p.surfaces.size()) {
    return false;
  }
  WlShownSurface& s = p.surfaces[static_cast<std::size_t>(gl->selected)];
  WlImageBuffer* b = s.mapped;
  if (b == nullptr) return false;
  s.mapped = nullptr;
  BeforeSwap(gl);
  wl_surface_attach(s.surface, b->buffer, 0, 0);
  wl_surface_damage_buffer(s.surface, 0, 0, b->width, b->height);
  wl_surface_commit(s.surface);
  b->busy = true;
  return wl_display_flush(gWl.display) >= 0 || errno == EAGAIN;
}

// Takes the layers the main thread published last; the EGL surfaces of the ones before are
// gone once this is asked again, which lets the main thread free their windows.
bool SurfacesChanged(GlContext* gl) {
  WlPresent& p = *gl->wayland;
  WlWindow* w = p.window;
  w->taken.store(p.generation);
  const std::lock_guard lock(w->surfacesLock);
  if (w->generation == p.generation) return false;
  p.generation = w->generation;
  for (std::size_t i = 1; i < p.surfaces.size(); ++i) Unwrap(p.surfaces[i]);
  p.surfaces.resize(1);
  gl->nativeMore.clear();
  for (const WlLayer* layer : w->shown) {
    p.surfaces.push_back(Wrap(layer->surface, layer->pixelWidth, layer->pixelHeight, p.queue));
    gl->nativeMore.push_back(layer->eglWindow);
  }
  return true;
}

void ReleasePresent(GlContext* gl) {
  WlPresent* p = gl->wayland;
  if (p == nullptr) return;
  if (p->window != nullptr) p->window->preparedImage.Release();
  if (p->window != nullptr && p->window->eglWindow != nullptr) {
    wl_egl_window_destroy(p->window->eglWindow);
    p->window->eglWindow = nullptr;
  }
  for (WlShownSurface& shown : p->surfaces) Unwrap(shown);
  if (p->shm != nullptr) wl_proxy_wrapper_destroy(p->shm);
  if (p->window != nullptr) p->window->taken.store(~std::uint64_t{0});
  if (p->queue != nullptr) wl_event_queue_destroy(p->queue);
  delete p;
  gl->wayland = nullptr;
}

}  // namespace

void WlImageMemory::Release() {
  if (pixels != nullptr) munmap(pixels, bytes);
  if (fd >= 0) close(fd);
  fd = -1;
  pixels = nullptr;
  bytes = 0;
}

void WlPrepareWindowImage(const PlatformWindow* window, int width, int height) {
  WlImageMemory& memory = const_cast<WlWindow*>(AsWl(window))->preparedImage;
  memory.Release();
  if (width < 1 || height < 1 || std::int64_t{width} * height * 4 > INT32_MAX) return;
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
  int fd = -1;
  void* pixels = nullptr;
  if (!MapNewImageFile(bytes, fd, pixels)) return;
  // One write a page faults it in; volatile keeps the writes of memory not yet read.
  for (std::size_t at = 0; at < bytes; at += 4096) static_cast<volatile char*>(pixels)[at] = 0;
  memory.fd = fd;
  memory.pixels = pixels;
  memory.bytes = bytes;
}

bool WlPrepareGlContext(const PlatformWindow* handle, GlContext& gl, std::string& error) {
  auto* w = const_cast<WlWindow*>(AsWl(handle));
  if (w == nullptr || !WlUsable()) {
    error = "the window has no Wayland display";
    return false;
  }
  auto* p = new WlPresent;
  gl.wayland = p;
  gl.calls.waitFrame = WaitFrame;
  gl.calls.beforeSwap = BeforeSwap;
  gl.calls.releaseWindow = ReleasePresent;
  gl.calls.surfacesChanged = SurfacesChanged;
  gl.calls.windowSize = WindowSize;
  gl.calls.mapImage = MapImage;
  gl.calls.showImage = ShowImage;
  p->window = w;
  p->queue = wl_display_create_queue(gWl.display);
  if (gWl.shm != nullptr) {
    p->shm = static_cast<wl_shm*>(wl_proxy_create_wrapper(gWl.shm));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(p->shm), p->queue);
  }
  p->surfaces.push_back(Wrap(w->surface, w->width, w->height, p->queue));
  w->eglWindow = wl_egl_window_create(w->surface, w->width.load(), w->height.load());
  if (w->eglWindow == nullptr) {
    error = "cannot make an EGL window of the Wayland surface";
    return false;
  }
  gl.native = EglNativeTarget{
      .platform = NativePlatform::kWayland,
      .display = gWl.display,
      .window = w->eglWindow,
      .visualId = 0,
  };
  return true;
}

}  // namespace tetrabloom
