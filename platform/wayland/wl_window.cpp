/*
 * Makes and runs the Wayland top-level and layer windows: it creates the xdg surfaces, waits for
 * the first configure, sizes each window through its scale, and turns compositor events
 * (configure, close, keys, buttons) into window messages queued on gWl.pending, which
 * WlPeekMessage and WlGetMessage hand out. A full-screen window puts a black full-screen toplevel,
 * a cover, on every other announced output; covers follow outputs coming and going and the window
 * entering them. The pixel size lives in atomics, since the drawing thread reads it. Held keys
 * repeat on the client, driven by the wait in WlGetMessage.
 */
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-egl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/key_messages.h"
#include "platform/wakeup.h"
#include "platform/wayland/wl_internal.h"

namespace tetrabloom {

namespace {

// ms a window waits for the compositor's first configure before it counts as not made.
constexpr int kConfigureWaitMs = 4000;

// Maps a surface to the window it belongs to, its own or one of its covers, so a pointer over a
// cover counts for its window; null when no window has it.
WlWindow* WindowOf(wl_surface* surface) {
  for (WlWindow* w : gWl.windows) {
    if (w->surface == surface) return w;
    for (const WlCover* cover : w->covers) {
      if (cover->surface == surface) return w;
    }
  }
  return nullptr;
}

}  // namespace

// A new shared file's zeros are black in XRGB.
wl_buffer* BlackBuffer(int width, int height) {
  // Four bytes a pixel; the file is never mapped here, as its zeros are already the content
  // wanted.
  const int stride = width * 4;
  const std::size_t bytes = static_cast<std::size_t>(stride) * height;
  const int fd = memfd_create("tetrabloom-cover", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  wl_buffer* buffer = nullptr;
  // Null also when the file cannot take the size; the descriptor is closed on either path, the
  // pool keeping the memory the buffer uses.
  if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
    wl_shm_pool* pool = wl_shm_create_pool(gWl.shm, fd, static_cast<std::int32_t>(bytes));
    buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
  }
  close(fd);
  return buffer;
}

void ShowBlack(wl_surface* surface, wl_buffer*& buffer, int width, int height) {
  // The old buffer goes first: each call makes one of the new size.
  if (buffer != nullptr) wl_buffer_destroy(buffer);
  buffer = BlackBuffer(width, height);
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage_buffer(surface, 0, 0, width, height);
  wl_surface_commit(surface);
}

namespace {

// --- covers ---

// The configured size (else the output's) in the output's pixels.
void ShowCover(WlCover* cover) {
  // The integer scale is taken afresh from the output each time it is shown.
  const WlOutput* output = cover->output;
  cover->scale.scale = output != nullptr ? output->scale : 1;
  int width = cover->width, height = cover->height;
  if (width < 1 || height < 1) {
    // A configure of 0 x 0 leaves the size to the client: a 3840 x 2160 output at scale 2 gives
    // 1920 x 1080 logical.
    width = output != nullptr ? output->width / cover->scale.scale : 1;
    height = output != nullptr ? output->height / cover->scale.scale : 1;
  }
  const WlPixelSize pixels = SetSurfaceScale(cover->surface, cover->scale, width, height);
  ShowBlack(cover->surface, cover->buffer, pixels.width, pixels.height);
}

void OnCoverConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  auto* cover = static_cast<WlCover*>(data);
  // Acked before the commit that answers it, as xdg-shell asks.
  xdg_surface_ack_configure(surface, serial);
  ShowCover(cover);
}
void OnCoverRescaled(void* data) {
  auto* cover = static_cast<WlCover*>(data);
  // Before the first configure there is nothing shown yet, and that configure will show it.
  if (cover->buffer != nullptr) ShowCover(cover);
}
const xdg_surface_listener kCoverSurfaceListener = {.configure = OnCoverConfigure};

void OnCoverToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                              wl_array*) {
  // Only recorded: the xdg_surface configure that follows applies it.
  auto* cover = static_cast<WlCover*>(data);
  cover->width = width;
  cover->height = height;
}
// A cover ignores close: it goes with its window or its output.
void OnCoverClose(void*, xdg_toplevel*) {}
const xdg_toplevel_listener kCoverToplevelListener = {.configure = OnCoverToplevelConfigure,
                                                      .close = OnCoverClose,
                                                      .configure_bounds = nullptr,
                                                      .wm_capabilities = nullptr};

void AddCover(WlWindow* w, WlOutput* output) {
  // No xdg windows or no shared memory for the black buffer: the output stays uncovered.
  if (gWl.wmBase == nullptr || gWl.shm == nullptr) return;
  auto* cover = new WlCover{.owner = w, .output = output, .scale = {.scale = output->scale}};
  cover->surface = wl_compositor_create_surface(gWl.compositor);
  WatchScale(cover->scale, cover->surface, OnCoverRescaled, cover);
  cover->xdgSurface = xdg_wm_base_get_xdg_surface(gWl.wmBase, cover->surface);
  xdg_surface_add_listener(cover->xdgSurface, &kCoverSurfaceListener, cover);
  cover->toplevel = xdg_surface_get_toplevel(cover->xdgSurface);
  xdg_toplevel_add_listener(cover->toplevel, &kCoverToplevelListener, cover);
  xdg_toplevel_set_title(cover->toplevel, "Tetrabloom");
  xdg_toplevel_set_app_id(cover->toplevel, "Tetrabloom");
  xdg_toplevel_set_fullscreen(cover->toplevel, output->output);
  // Committed with no buffer, which asks for the first configure; the buffer comes in
  // OnCoverConfigure.
  wl_surface_commit(cover->surface);
  w->covers.push_back(cover);
}

void RemoveCover(WlCover* cover) {
  // Off the rescale list and its scale objects gone before the surface they were made for.
  ForgetScale(cover->scale);
  xdg_toplevel_destroy(cover->toplevel);
  xdg_surface_destroy(cover->xdgSurface);
  wl_surface_destroy(cover->surface);
  if (cover->buffer != nullptr) wl_buffer_destroy(cover->buffer);
  delete cover;
}

void RemoveCoversOn(WlWindow* w, const WlOutput* output) {
  // Every cover standing on that output is freed and taken out.
  std::erase_if(w->covers, [output](WlCover* cover) {
    if (cover->output != output) return false;
    RemoveCover(cover);
    return true;
  });
}

void RemoveCovers(WlWindow* w) {
  for (WlCover* cover : w->covers) RemoveCover(cover);
  w->covers.clear();
}

// Full screen on the output the compositor chose: every other output gets a cover.
void CoverOtherOutputs(WlWindow* w) {
  // Covers wait until the compositor has put the window on some output, so the one it chose is
  // known.
  if (!w->fullscreen || w->entered.empty()) return;
  for (WlOutput* output : gWl.outputs) {
    if (!output->announced) continue;
    // Outputs the window is on and outputs already covered are skipped: at most one cover an
    // output.
    if (std::find(w->entered.begin(), w->entered.end(), output) != w->entered.end()) continue;
    const bool covered = std::any_of(w->covers.begin(), w->covers.end(),
                                     [output](const WlCover* c) { return c->output == output; });
    if (!covered) AddCover(w, output);
  }
}

// --- the window ---

}  // namespace

// Sets the window's pixel size from its logical one and queues kWmSize and kWmDpiChanged when they
// change, but only once configured, so the first configure's size and density send no message.
void ApplySize(WlWindow* w) {
  // Left to the window: its start size, in whole logical pixels.
  const int logicalWidth = w->logicalWidth > 0 ? w->logicalWidth : w->scale.Logical(w->startWidth);
  const int logicalHeight =
      w->logicalHeight > 0 ? w->logicalHeight : w->scale.Logical(w->startHeight);
  // A layer's surface has its scale from the layer's configure.
  const WlPixelSize pixels =
      w->kind == WindowKind::kLayer
          ? WlPixelSize{w->scale.Pixels(logicalWidth), w->scale.Pixels(logicalHeight)}
          : SetSurfaceScale(w->surface, w->scale, logicalWidth, logicalHeight);
  const int width = pixels.width, height = pixels.height;
  // Swapped in atomically, as the drawing thread reads them; the old values tell whether anything
  // changed.
  const int oldWidth = w->width.exchange(width), oldHeight = w->height.exchange(height);
  const int dpi = static_cast<int>(std::lround(ScaleDpi(w->scale)));
  const int oldDpi = std::exchange(w->dpi, dpi);
  if (oldWidth != width || oldHeight != height) {
    // The EGL window gets the size in pixels, not the logical one.
    if (w->eglWindow != nullptr) wl_egl_window_resize(w->eglWindow, width, height, 0, 0);
    if (w->configured) gWl.pending.push_back({AsPlatform(w), kWmSize, 0, SizeParam(width, height)});
  }
  // The panel follows, as with a desktop's new density on X11.
  if (oldDpi != dpi && w->configured) {
    gWl.pending.push_back({AsPlatform(w), kWmDpiChanged, DpiParam(dpi), 0});
  }
}

namespace {

void OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                         wl_array*) {
  auto* w = static_cast<WlWindow*>(data);
  // Held until the xdg_surface configure of the same batch, which applies it.
  w->pendingWidth = width;
  w->pendingHeight = height;
}
void OnToplevelClose(void* data, xdg_toplevel*) {
  // Queued as a message: the window's proc decides whether it closes.
  gWl.pending.push_back({AsPlatform(static_cast<WlWindow*>(data)), kWmClose, 0, 0});
}
const xdg_toplevel_listener kToplevelListener = {.configure = OnToplevelConfigure,
                                                 .close = OnToplevelClose,
                                                 .configure_bounds = nullptr,
                                                 .wm_capabilities = nullptr};

void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  auto* w = static_cast<WlWindow*>(data);
  xdg_surface_ack_configure(surface, serial);
  // A 0 from the compositor falls back to the start size in ApplySize.
  w->logicalWidth = w->pendingWidth;
  w->logicalHeight = w->pendingHeight;
  ApplySize(w);
  // Set after ApplySize, so the first size queues no messages; AwaitWl waits for this flag.
  w->configured = true;
}
const xdg_surface_listener kSurfaceListener = {.configure = OnSurfaceConfigure};

void OnSurfaceEnter(void* data, wl_surface*, wl_output* entered) {
  auto* w = static_cast<WlWindow*>(data);
  // Only outputs this client knows are recorded; an unknown wl_output is ignored.
  for (WlOutput* output : gWl.outputs) {
    if (output->output != entered) continue;
    w->entered.push_back(output);
    // Drawn at the output's pixels.
    if (output->scale > w->scale.scale) {
      w->scale.scale = output->scale;
      ApplySize(w);
    }
    // A cover may already stand there (the window moved): the window shows instead.
    RemoveCoversOn(w, output);
  }
  // Once on an output, the others get their covers if the window is full screen.
  CoverOtherOutputs(w);
}
void OnSurfaceLeave(void* data, wl_surface*, wl_output* left) {
  auto* w = static_cast<WlWindow*>(data);
  // Only forgotten: no cover goes up on the output left.
  std::erase_if(w->entered, [left](const WlOutput* o) { return o->output == left; });
}
const wl_surface_listener kWlSurfaceListener = {.enter = OnSurfaceEnter, .leave = OnSurfaceLeave};

void OnWindowRescaled(void* data) {
  auto* w = static_cast<WlWindow*>(data);
  // Before the first configure that configure sizes the window itself.
  if (w->configured) ApplySize(w);
}

// --- input ---

void OnKeymap(void*, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
  // The descriptor is closed on every path; a keymap of another format is not used.
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
    close(fd);
    return;
  }
  void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (text == MAP_FAILED) return;
  xkb_keymap* keymap =
      xkb_keymap_new_from_string(gWl.xkb, static_cast<const char*>(text), XKB_KEYMAP_FORMAT_TEXT_V1,
                                 XKB_KEYMAP_COMPILE_NO_FLAGS);
  munmap(text, size);
  // A keymap that does not compile keeps the one before and its state.
  if (keymap == nullptr) return;
  if (gWl.keyState != nullptr) xkb_state_unref(gWl.keyState);
  if (gWl.keymap != nullptr) xkb_keymap_unref(gWl.keymap);
  gWl.keymap = keymap;
  // The new state has no modifiers until the next modifiers event.
  gWl.keyState = xkb_state_new(keymap);
}
void OnKeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void OnKeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {
  // No key repeats into a window that has lost the focus.
  gWl.keyRepeat.Stop();
}

// The steady clock keyRepeat's Press, WaitMs and TakeDue all share.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The messages of a key going down (or repeating) with the modifiers as they are now.
void QueueKey(std::uint32_t key) {
  if (gWl.keyState == nullptr) return;
  // Keys go to the window, whichever of its surfaces has the focus.
  WlWindow* w = gWl.windows.empty() ? nullptr : gWl.windows.front();
  // Only a top-level window takes keys, and only the first window made.
  if (w == nullptr || w->kind != WindowKind::kTopLevel) return;
  const xkb_keycode_t code = key + 8;  // evdev to XKB
  const xkb_keysym_t* base = nullptr;
  // Its first symbol at level 0 of the first group, whatever modifiers are held.
  const int bases = xkb_keymap_key_get_syms_by_level(gWl.keymap, code, 0, 0, &base);
  char text[16] = {};
  const int length = xkb_state_key_get_utf8(gWl.keyState, code, text, sizeof text);
  const KeyStroke press{
      .keysym = xkb_state_key_get_one_sym(gWl.keyState, code),
      .baseKeysym = bases > 0 ? base[0] : 0,
      .altHeld = xkb_state_mod_name_is_active(gWl.keyState, XKB_MOD_NAME_ALT,
                                              XKB_STATE_MODS_EFFECTIVE) > 0,
      .character = length > 0 ? static_cast<unsigned char>(text[0]) : -1,
  };
  for (const WindowMessage& m : KeyPressMessages(AsPlatform(w), press)) gWl.pending.push_back(m);
}

void OnKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
           std::uint32_t state) {
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED) {
    // A release ends that key's repeat.
    gWl.keyRepeat.Release(key);
    return;
  }
  QueueKey(key);
  // The compositor sends no repeats: held keys repeat as X11's auto-repeat does.
  if (gWl.keymap != nullptr && xkb_keymap_key_repeats(gWl.keymap, key + 8)) {
    gWl.keyRepeat.Press(key, NowMs());
  }
}
void OnModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                 std::uint32_t locked, std::uint32_t group) {
  if (gWl.keyState != nullptr) {
    // The group goes in as the locked layout; the depressed and latched layouts stay 0.
    xkb_state_update_mask(gWl.keyState, depressed, latched, locked, 0, 0, group);
  }
}
void OnRepeatInfo(void*, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
  gWl.keyRepeat.SetRate(rate, delay);
}
const wl_keyboard_listener kKeyboardListener = {.keymap = OnKeymap,
                                                .enter = OnKeyboardEnter,
                                                .leave = OnKeyboardLeave,
                                                .key = OnKey,
                                                .modifiers = OnModifiers,
                                                .repeat_info = OnRepeatInfo};

void OnPointerEnter(void*, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface,
                    wl_fixed_t, wl_fixed_t) {
  // Null over a surface of no window, which makes button presses there go unsent.
  gWl.pointerWindow = WindowOf(surface);
  // No pointer over the saver.
  if (gWl.pointerWindow != nullptr) wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
}
void OnPointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {
  gWl.pointerWindow = nullptr;
}
void OnPointerMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
void OnPointerButton(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                     std::uint32_t state) {
  WlWindow* w = gWl.pointerWindow;
  if (w == nullptr || state != WL_POINTER_BUTTON_STATE_PRESSED) return;
  std::uint32_t message = kWmLButtonDown;
  if (button == BTN_RIGHT) message = kWmRButtonDown;
  if (button == BTN_MIDDLE) message = kWmMButtonDown;
  // Only these three buttons send a message; any other press is dropped.
  if (button == BTN_LEFT || button == BTN_RIGHT || button == BTN_MIDDLE) {
    gWl.pending.push_back({AsPlatform(w), message, 0, 0});
  }
}
void OnPointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void OnPointerFrame(void*, wl_pointer*) {}
void OnPointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void OnPointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void OnPointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
const wl_pointer_listener kPointerListener = {.enter = OnPointerEnter,
                                              .leave = OnPointerLeave,
                                              .motion = OnPointerMotion,
                                              .button = OnPointerButton,
                                              .axis = OnPointerAxis,
                                              .frame = OnPointerFrame,
                                              .axis_source = OnPointerAxisSource,
                                              .axis_stop = OnPointerAxisStop,
                                              .axis_discrete = OnPointerAxisDiscrete,
                                              .axis_value120 = nullptr};

bool Configured(const WlWindow* w) {
  return w->configured;
}

// Covers and layers go first, then the xdg role objects before the surface they were made on.
void DestroyWindow(WlWindow* w) {
  RemoveCovers(w);
  DestroyLayers(w);
  if (w->toplevel != nullptr) xdg_toplevel_destroy(w->toplevel);
  if (w->xdgSurface != nullptr) xdg_surface_destroy(w->xdgSurface);
  // A layer window's scale is its own layer's, gone with it.
  if (w->kind != WindowKind::kLayer) ForgetScale(w->scale);
  if (w->surface != nullptr && w->kind != WindowKind::kLayer) wl_surface_destroy(w->surface);
  // The black buffer shown before the first frame.
  if (w->blank != nullptr) wl_buffer_destroy(w->blank);
  delete w;
}

WlOutput* OutputNamed(std::string_view name) {
  for (WlOutput* output : gWl.outputs) {
    // Outputs not yet announced never match.
    if (output->announced && output->name == name) return output;
  }
  return nullptr;
}

}  // namespace

bool AwaitWl(bool (*done)(const WlWindow*), const WlWindow* w) {
  // Counts 50 for each pump, so the limit is 80 pumps, whatever time each really took; false at
  // once when pumping fails.
  for (int waited = 0; !done(w) && waited < kConfigureWaitMs; waited += 50) {
    if (!PumpWayland(50, -1)) return false;
  }
  return done(w);
}

void BindSeatDevices(std::uint32_t capabilities) {
  const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  // Bound when the seat gains the device, destroyed when it loses it; a repeat of the same
  // capabilities changes nothing.
  if (keyboard && gWl.keyboard == nullptr) {
    gWl.keyboard = wl_seat_get_keyboard(gWl.seat);
    wl_keyboard_add_listener(gWl.keyboard, &kKeyboardListener, nullptr);
  } else if (!keyboard && gWl.keyboard != nullptr) {
    wl_keyboard_destroy(gWl.keyboard);
    gWl.keyboard = nullptr;
  }
  if (pointer && gWl.pointer == nullptr) {
    gWl.pointer = wl_seat_get_pointer(gWl.seat);
    wl_pointer_add_listener(gWl.pointer, &kPointerListener, nullptr);
  } else if (!pointer && gWl.pointer != nullptr) {
    wl_pointer_destroy(gWl.pointer);
    gWl.pointer = nullptr;
  }
}

void OnOutputAdded(WlOutput* output) {
  // A new output gets a cover for each full-screen window already on another output.
  for (WlWindow* w : gWl.windows) CoverOtherOutputs(w);
  AddLayersFor(output);
}

void OnOutputRemoved(WlOutput* output) {
  // Layers go first, then each window forgets the output and its covers there.
  RemoveLayersOn(output);
  for (WlWindow* w : gWl.windows) {
    std::erase(w->entered, output);
    RemoveCoversOn(w, output);
  }
}

Result WlCreateWindow(const WindowDesc& desc, PlatformWindow*& window) {
  // Hosts' and previews' windows are X11 windows.
  const bool layer = desc.kind == WindowKind::kLayer;
  // Only top-level and layer windows are made here; anything else fails.
  if (!WlUsable() || desc.proc == nullptr || (desc.kind != WindowKind::kTopLevel && !layer)) {
    return kFail;
  }
  if (layer ? gWl.layerShell == nullptr : gWl.wmBase == nullptr) {
    std::fprintf(stderr, "Tetrabloom: the compositor offers no %s\n",
                 layer ? "layers (wlr-layer-shell: sway, Hyprland, river, labwc have them)"
                       : "windows (xdg-shell)");
    return kFail;
  }
  auto* w = new WlWindow;
  w->kind = desc.kind;
  w->proc = desc.proc;
  w->userData = desc.userData;
  if (layer) {
    // The layer's number is its index in this list.
    constexpr std::string_view kLayers[] = {"background", "bottom", "top", "overlay"};
    const auto named = std::find(std::begin(kLayers), std::end(kLayers), desc.layer);
    // An unknown name gives 4, one past the list, which is refused just below before any use.
    w->layer = static_cast<std::uint32_t>(named - std::begin(kLayers));
    w->outputName = desc.output;
    // Listed before its layers are made; taken out again if they cannot be.
    gWl.windows.push_back(w);
    if (named == std::end(kLayers) || !WlCreateLayers(w)) {
      std::erase(gWl.windows, w);
      // Its protocol objects are destroyed only while the connection is usable.
      if (WlUsable()) DestroyWindow(w);
      return kFail;
    }
    window = AsPlatform(w);
    return kOk;
  }
  // Clamped so a start size is never zero or beyond kMaxWindowSize.
  w->startWidth = std::clamp(desc.width, 1, kMaxWindowSize);
  w->startHeight = std::clamp(desc.height, 1, kMaxWindowSize);
  w->fullscreen = desc.fullscreen;
  w->surface = wl_compositor_create_surface(gWl.compositor);
  wl_surface_add_listener(w->surface, &kWlSurfaceListener, w);
  WatchScale(w->scale, w->surface, OnWindowRescaled, w);
  w->xdgSurface = xdg_wm_base_get_xdg_surface(gWl.wmBase, w->surface);
  xdg_surface_add_listener(w->xdgSurface, &kSurfaceListener, w);
  w->toplevel = xdg_surface_get_toplevel(w->xdgSurface);
  xdg_toplevel_add_listener(w->toplevel, &kToplevelListener, w);
  const std::string title(desc.title);
  xdg_toplevel_set_title(w->toplevel, title.c_str());
  xdg_toplevel_set_app_id(w->toplevel, "Tetrabloom");
  // Asked for before the first buffer: no window of the client size shows first.
  if (w->fullscreen) {
    // An output that is unnamed or not found leaves the choice to the compositor.
    const WlOutput* output = desc.output.empty() ? nullptr : OutputNamed(desc.output);
    xdg_toplevel_set_fullscreen(w->toplevel, output != nullptr ? output->output : nullptr);
  }
  wl_surface_commit(w->surface);
  gWl.windows.push_back(w);
  // The window counts as made only once configured within kConfigureWaitMs.
  if (!AwaitWl(Configured, w)) {
    std::erase(gWl.windows, w);
    if (WlUsable()) DestroyWindow(w);
    return kFail;
  }
  // Black until the first frame, which may be seconds away (the textures load first).
  if (gWl.shm != nullptr) {
    // Kept in blank and destroyed with the window.
    w->blank = BlackBuffer(w->width.load(), w->height.load());
    wl_surface_attach(w->surface, w->blank, 0, 0);
    wl_surface_commit(w->surface);
    wl_display_flush(gWl.display);
  }
  window = AsPlatform(w);
  return kOk;
}

bool WlClientSize(const PlatformWindow* handle, int& width, int& height) {
  const WlWindow* w = AsWl(handle);
  // A window past its close reports no size.
  if (w == nullptr || w->destroyed.load()) return false;
  width = w->width.load();
  height = w->height.load();
  return true;
}

bool WlStartSize(const PlatformWindow* handle, int& width, int& height) {
  const WlWindow* w = AsWl(handle);
  if (w == nullptr || w->destroyed.load()) return false;
  width = w->startWidth;
  height = w->startHeight;
  return true;
}

bool WlSetFullscreen(PlatformWindow* handle, bool fullscreen) {
  WlWindow* w = AsWl(handle);
  if (!WlUsable() || w == nullptr || w->toplevel == nullptr || w->destroyed.load()) return false;
  // Asked again for the same state: nothing is sent.
  if (w->fullscreen == fullscreen) return true;
  w->fullscreen = fullscreen;
  if (fullscreen) {
    xdg_toplevel_set_fullscreen(w->toplevel, nullptr);
    // Covers go up only once the window is on an output; if it is on none yet, OnSurfaceEnter adds
    // them.
    CoverOtherOutputs(w);
  } else {
    // Covers go before the window leaves full screen, so none stand over its outputs meanwhile.
    RemoveCovers(w);
    xdg_toplevel_unset_fullscreen(w->toplevel);
  }
  // The commit makes the compositor apply the new state; the flush sends it now.
  wl_surface_commit(w->surface);
  wl_display_flush(gWl.display);
  return true;
}

double WlDpi(const PlatformWindow* handle) {
  // The panel grows with the output's scale, as with a desktop's DPI on X11.
  if (handle == nullptr) return 96.0;
  // For example, integer scale 2 gives 192.
  return ScaleDpi(AsWl(handle)->scale);
}

bool WlIsFullscreen(const PlatformWindow* handle) {
  return handle != nullptr && AsWl(handle)->fullscreen;
}

NativeWindow WlNativeWindow(const PlatformWindow* handle) {
  if (handle == nullptr) return {nullptr, 0};
  // The display with the window's own surface pointer as an integer.
  return {gWl.display, reinterpret_cast<std::uintptr_t>(AsWl(handle)->surface)};
}

const void* WlUserData(const PlatformWindow* handle) {
  return handle != nullptr ? AsWl(handle)->userData : nullptr;
}

bool WlPeekMessage(WindowMessage& message) {
  // Reads events without waiting, and only when nothing is queued already.
  if (gWl.pending.empty() && WlUsable()) PumpWayland(0, -1);
  if (gWl.pending.empty()) return false;
  message = gWl.pending.front();
  gWl.pending.pop_front();
  return true;
}

bool WlGetMessage(WindowMessage& message) {
  for (;;) {
    if (WlPeekMessage(message)) return true;
    int code = 0;
    // A quit request ends the loop with kWmQuit and false.
    if (TakeQuitRequest(code)) {
      message = {nullptr, kWmQuit, static_cast<std::uintptr_t>(code), 0};
      return false;
    }
    const int repeatMs = gWl.keyRepeat.WaitMs(NowMs());
    // A repeat due in 20 ms makes the wait 20; with no repeat held (-1) it is 50.
    const int waitMs = repeatMs >= 0 ? std::min(repeatMs, 50) : 50;
    // With the connection gone, the wait falls back to the wakeup descriptor alone, so quit
    // requests still arrive.
    if (!PumpWayland(waitMs, WakeupDescriptor())) {
      pollfd wake{WakeupDescriptor(), POLLIN, 0};
      poll(&wake, 1, waitMs);
    }
    TakeWakeup();
    ReapLayers();
    // A repeat that has come due is queued as a press of its key.
    if (const std::uint32_t key = gWl.keyRepeat.TakeDue(NowMs()); key != 0) QueueKey(key);
  }
}

std::intptr_t WlDispatchMessage(const WindowMessage& message) {
  const WlWindow* w = AsWl(message.window);
  if (w == nullptr || w->proc == nullptr) return 0;
  return w->proc(message.window, message.message, message.wParam, message.lParam);
}

std::intptr_t WlDefaultProc(PlatformWindow* handle, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam) {
  WlWindow* w = AsWl(handle);
  if (w == nullptr) return 0;
  // Alt+F4 closes the window, as on other platforms.
  if (message == kWmSysKeyDown && wParam == kVkF4 && (lParam & kAltHeldBit) != 0) {
    return w->proc(handle, kWmClose, 0, 0);
  }
  // The exchange lets only the first close send kWmDestroy, however many closes follow.
  if (message == kWmClose && !w->destroyed.exchange(true)) {
    // The surface itself goes with the connection, after the frame loop has ended.
    return w->proc(handle, kWmDestroy, 0, 0);
  }
  return 0;
}

void WlSetTitle(PlatformWindow* handle, std::string_view title) {
  WlWindow* w = AsWl(handle);
  if (!WlUsable() || w == nullptr || w->toplevel == nullptr) return;
  const std::string text(title);
  xdg_toplevel_set_title(w->toplevel, text.c_str());
}

void ForgetWlWindows() {
  const bool usable = WlUsable();
  for (WlWindow* w : gWl.windows) {
    // Protocol objects are destroyed only while the connection is usable; otherwise only the
    // windows' memory is freed.
    if (usable) {
      DestroyWindow(w);
    } else {
      delete w;
    }
  }
  gWl.windows.clear();
  gWl.pending.clear();
  // No window is left for a pointer to be over.
  gWl.pointerWindow = nullptr;
}

}  // namespace tetrabloom
