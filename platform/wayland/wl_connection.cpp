/*
 * Owns the connection to the Wayland compositor and its globals in gWl. OpenWayland connects,
 * learns the globals through the registry listener, binds the ones this window system uses, and
 * waits two roundtrips. PumpWayland is then called over and over to read and dispatch events,
 * polling the display and an optional wake-up descriptor. CloseWayland tears everything down and
 * resets gWl, so a later open starts fresh. Outputs live as WlOutput objects for as long as their
 * global does, and GetWaylandWindowSystem hands the functions out through the window-system table.
 */
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cstring>

#include "platform/display_watch.h"
#include "platform/wakeup.h"
#include "platform/wayland/wl_internal.h"
#include "platform/window_backend.h"

namespace tetrabloom {

// The one connection state, reset to its defaults on close so that OpenWayland can run again.
WlState gWl;

namespace {

// The compositor pings to check that the client still responds; answering with the same serial
// keeps it from being judged unresponsive.
void OnWmBasePing(void*, xdg_wm_base* base, std::uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener = {.ping = OnWmBasePing};

void OnOutputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                      std::int32_t, const char*, const char*, std::int32_t) {}
void OnOutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                  std::int32_t height, std::int32_t) {
  // Only the current mode's pixel size is kept; other advertised modes are ignored.
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  auto* output = static_cast<WlOutput*>(data);
  output->width = width;
  output->height = height;
}
void OnOutputDone(void* data, wl_output*) {
  auto* output = static_cast<WlOutput*>(data);
  // A done event follows every batch of output changes. Only the first one announces the output,
  // so OnOutputAdded runs once per output even when its mode or scale changes later.
  if (output->announced) return;
  // Its mode and name have come.
  output->announced = true;
  OnOutputAdded(output);
}
void OnOutputScale(void* data, wl_output*, std::int32_t factor) {
  // Clamped to at least 1 because the layer code divides output sizes by this scale.
  static_cast<WlOutput*>(data)->scale = std::max(1, factor);
}
void OnOutputName(void* data, wl_output*, const char* name) {
  static_cast<WlOutput*>(data)->name = name;
}
void OnOutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {
    .geometry = OnOutputGeometry,
    .mode = OnOutputMode,
    .done = OnOutputDone,
    .scale = OnOutputScale,
    .name = OnOutputName,
    .description = OnOutputDescription,
};

void OnSeatCapabilities(void*, wl_seat*, std::uint32_t capabilities) {
  BindSeatDevices(capabilities);
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {.capabilities = OnSeatCapabilities, .name = OnSeatName};

void OnGlobal(void*, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  // Binds at the lower of the compositor's version and the highest this code uses. If
  // wl_compositor is offered at 6, it is bound at 4; if offered at 3, at 3.
  auto bind = [&](const wl_interface* type, std::uint32_t wanted) {
    return wl_registry_bind(registry, name, type, std::min(version, wanted));
  };
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    gWl.compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    gWl.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    gWl.wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
    xdg_wm_base_add_listener(gWl.wmBase, &kWmBaseListener, nullptr);
  } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
    gWl.layerShell = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
  } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
    gWl.viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
  } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
    gWl.fractionalScale = static_cast<wp_fractional_scale_manager_v1*>(
        bind(&wp_fractional_scale_manager_v1_interface, 1));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && gWl.seat == nullptr) {
    gWl.seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    wl_seat_add_listener(gWl.seat, &kSeatListener, nullptr);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    // Each output gets its own WlOutput as listener data. It is owned by gWl.outputs and freed in
    // OnGlobalRemove or CloseWayland.
    auto* output = new WlOutput;
    output->globalName = name;
    output->output = static_cast<wl_output*>(bind(&wl_output_interface, 4));
    wl_output_add_listener(output->output, &kOutputListener, output);
    gWl.outputs.push_back(output);
  }
}

// Only outputs are looked up by global name; the removal of any other global is ignored.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t name) {
  const auto it = std::find_if(gWl.outputs.begin(), gWl.outputs.end(),
                               [name](const WlOutput* o) { return o->globalName == name; });
  if (it == gWl.outputs.end()) return;
  WlOutput* output = *it;
  // The output leaves the list before OnOutputRemoved runs, so code called from there no longer
  // finds it among gWl.outputs.
  gWl.outputs.erase(it);
  OnOutputRemoved(output);
  // wl_output_release also tells the compositor the object is done with; an older bound version
  // only allows freeing the proxy locally.
  if (wl_output_get_version(output->output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
    wl_output_release(output->output);
  } else {
    wl_output_destroy(output->output);
  }
  delete output;
}

const wl_registry_listener kRegistryListener = {.global = OnGlobal,
                                                .global_remove = OnGlobalRemove};

// Adapts the table's open signature to OpenWayland.
bool OpenFromTable(const DisplayLoss& loss) {
  return OpenWayland(loss.exitCode, loss.graceMs);
}

// Wayland has no root window, so the table is given 0.
std::uintptr_t NoRoot() {
  return 0;
}

}  // namespace

void LoseWayland() {
  LoseDisplay();
}

// Usable only while connected and not yet marked lost.
bool WlUsable() {
  return gWl.display != nullptr && !DisplayLost();
}

bool WaylandLost() {
  return DisplayHungUp();
}

bool PumpWayland(int timeoutMs, int wakeFd) {
  if (!WlUsable()) return false;
  wl_display* display = gWl.display;
  // prepare_read fails while events are already queued, so those are dispatched first. Once it
  // succeeds, exactly one of read_events or cancel_read must follow.
  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) {
      LoseWayland();
      return false;
    }
  }
  // A full socket (EAGAIN) is flushed on the next round; a dead one shows in the read.
  wl_display_flush(display);
  pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
  // The wake-up descriptor is polled only when given; with wakeFd -1, only the display is watched.
  const int ready = poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
  // Hang-up and error also go to read_events, so a dead connection fails there and is handled as a
  // loss.
  if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    if (wl_display_read_events(display) < 0) {
      LoseWayland();
      return false;
    }
  } else {
    // A timeout or a wake-up alone still has to end the prepared read.
    wl_display_cancel_read(display);
  }
  if (wl_display_dispatch_pending(display) < 0) {
    LoseWayland();
    return false;
  }
  // Runs after each dispatch, so the scales queued by this round's events are applied together
  // with any configure that came with them.
  ApplyRescales();
  return true;
}

bool OpenWayland(int exitCode, int graceMs) {
  // A second call while connected does nothing and reports success.
  if (gWl.display != nullptr) return true;
  // The loss parameters are set before connecting, so a loss during opening is already reported
  // with them.
  SetDisplayLoss(exitCode, graceMs, "the connection to the Wayland compositor was lost");
  // Without the wake-up, the connection is never attempted.
  if (!OpenWakeup()) return false;
  // A write to a connection whose compositor has gone would end the process by SIGPIPE.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Process-wide, and left in place after the connection closes.
  sigaction(SIGPIPE, &ignore, nullptr);
  // WAYLAND_SOCKET (a connection handed over by the parent) or WAYLAND_DISPLAY.
  gWl.display = wl_display_connect(nullptr);
  if (gWl.display == nullptr) return false;
  StartDisplayWatch(wl_display_get_fd(gWl.display));
  gWl.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  gWl.registry = wl_display_get_registry(gWl.display);
  wl_registry_add_listener(gWl.registry, &kRegistryListener, nullptr);
  // The globals, then what binding them sent (outputs' modes, the seat's capabilities).
  if (wl_display_roundtrip(gWl.display) < 0 || wl_display_roundtrip(gWl.display) < 0 ||
      gWl.compositor == nullptr || (gWl.wmBase == nullptr && gWl.layerShell == nullptr)) {
    CloseWayland();
    return false;
  }
  return true;
}

void CloseWayland() {
  if (gWl.display == nullptr) return;
  // The windows are forgotten and the display watch is stopped before any global is destroyed.
  ForgetWlWindows();
  StopDisplayWatch();
  // After a loss, the protocol objects, outputs and keymap are not destroyed and the display is
  // not disconnected; the xkb context is still released and gWl is reset either way.
  if (!DisplayLost()) {
    if (gWl.keyState != nullptr) xkb_state_unref(gWl.keyState);
    if (gWl.keymap != nullptr) xkb_keymap_unref(gWl.keymap);
    for (WlOutput* output : gWl.outputs) {
      wl_output_destroy(output->output);
      delete output;
    }
    // The globals' proxies are the client's memory: a window system opened again would leak them.
    if (gWl.keyboard != nullptr) wl_keyboard_destroy(gWl.keyboard);
    if (gWl.pointer != nullptr) wl_pointer_destroy(gWl.pointer);
    if (gWl.seat != nullptr) wl_seat_destroy(gWl.seat);
    if (gWl.fractionalScale != nullptr) wp_fractional_scale_manager_v1_destroy(gWl.fractionalScale);
    if (gWl.viewporter != nullptr) wp_viewporter_destroy(gWl.viewporter);
    if (gWl.layerShell != nullptr) zwlr_layer_shell_v1_destroy(gWl.layerShell);
    if (gWl.wmBase != nullptr) xdg_wm_base_destroy(gWl.wmBase);
    if (gWl.shm != nullptr) wl_shm_destroy(gWl.shm);
    if (gWl.compositor != nullptr) wl_compositor_destroy(gWl.compositor);
    if (gWl.registry != nullptr) wl_registry_destroy(gWl.registry);
    wl_display_disconnect(gWl.display);
  }
  if (gWl.xkb != nullptr) xkb_context_unref(gWl.xkb);
  // The reset leaves display null, which is what lets OpenWayland connect again.
  gWl = WlState{};
}

void GetWaylandWindowSystem(WindowSystemCalls& calls) {
  // Null entries mark calls this window system does not provide: opacity, cursor, message boxes
  // and copy data.
  calls = WindowSystemCalls{
      .name = "wayland",
      .open = OpenFromTable,
      .close = CloseWayland,
      .lost = WaylandLost,
      .nativeWindow = WlNativeWindow,
      .clientSize = WlClientSize,
      .startSize = WlStartSize,
      .dpi = WlDpi,
      .setFullscreen = WlSetFullscreen,
      .isFullscreen = WlIsFullscreen,
      .setOpacity = nullptr,
      .createWindow = WlCreateWindow,
      .userData = WlUserData,
      .rootWindowId = NoRoot,
      .getMessage = WlGetMessage,
      .peekMessage = WlPeekMessage,
      .dispatchMessage = WlDispatchMessage,
      .defaultProc = WlDefaultProc,
      .setTitle = WlSetTitle,
      .showCursor = nullptr,
      .showMessageBox = nullptr,
      .sendCopyData = nullptr,
      .prepareGlContext = WlPrepareGlContext,
      .prepareWindowImage = WlPrepareWindowImage,
  };
}

}  // namespace tetrabloom
