#include <poll.h>
#include <time.h>
#include <wayland-egl.h>

#include <cstdint>

#include "platform/gl_context_backend.h"
#include "platform/wayland/wl_internal.h"

namespace tetrabloom {

// The drawing thread's side of a window: its frame callbacks arrive on a queue of their own,
// which only that thread reads, so the main thread's dispatching never runs them.
struct WlPresent {
  WlWindow* window = nullptr;
  wl_event_queue* queue = nullptr;
  wl_surface* surface = nullptr;  // the window's surface, its events on queue
  wl_callback* frame = nullptr;   // asked for, not yet done
};

namespace {

void OnFrameDone(void* data, wl_callback* callback, std::uint32_t) {
  auto* p = static_cast<WlPresent*>(data);
  wl_callback_destroy(callback);
  if (p->frame == callback) p->frame = nullptr;
}
const wl_callback_listener kFrameListener = {.done = OnFrameDone};

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

bool WaitFrame(GlContext* gl, int waitMs) {
  WlPresent& p = *gl->wayland;
  wl_display* display = gWl.display;
  const std::int64_t deadline = NowMs() + waitMs;
  while (p.frame != nullptr) {
    if (WaylandLost()) return false;
    while (wl_display_prepare_read_queue(display, p.queue) != 0) {
      if (wl_display_dispatch_queue_pending(display, p.queue) < 0) return false;
    }
    if (p.frame == nullptr) {
      wl_display_cancel_read(display);
      break;
    }
    wl_display_flush(display);
    const auto left = static_cast<int>(deadline - NowMs());
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    if (left <= 0 || poll(&fd, 1, left) <= 0) {
      wl_display_cancel_read(display);
      wl_display_dispatch_queue_pending(display, p.queue);
      return p.frame == nullptr;
    }
    if (wl_display_read_events(display) < 0 ||
        wl_display_dispatch_queue_pending(display, p.queue) < 0) {
      return false;
    }
  }
  return true;
}

void BeforeSwap(GlContext* gl) {
  WlPresent& p = *gl->wayland;
  if (p.frame != nullptr) return;
  p.frame = wl_surface_frame(p.surface);
  wl_callback_add_listener(p.frame, &kFrameListener, &p);
}

void ReleasePresent(GlContext* gl) {
  WlPresent* p = gl->wayland;
  if (p == nullptr) return;
  if (p->window != nullptr && p->window->eglWindow != nullptr) {
    wl_egl_window_destroy(p->window->eglWindow);
    p->window->eglWindow = nullptr;
  }
  if (p->frame != nullptr) wl_callback_destroy(p->frame);
  if (p->surface != nullptr) wl_proxy_wrapper_destroy(p->surface);
  if (p->queue != nullptr) wl_event_queue_destroy(p->queue);
  delete p;
  gl->wayland = nullptr;
}

}  // namespace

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
  p->window = w;
  p->queue = wl_display_create_queue(gWl.display);
  p->surface = static_cast<wl_surface*>(wl_proxy_create_wrapper(w->surface));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(p->surface), p->queue);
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
