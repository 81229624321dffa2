/*
 * Turns a surface's scale into buffer pixels and back, and tracks the preferred fractional scale
 * the compositor sends for it. OnPreferredScale only records a changed scale and queues its
 * WlSurfaceScale once on gWl.rescaled; ApplyRescales later drains that list and calls the owner's
 * changed hook only where the scale differs from the one SetSurfaceScale last applied.
 * SetSurfaceScale sets the buffer scale and viewport destination and returns the pixel size to
 * draw at. ForgetScale takes a scale off the pending list before its objects go, so the list never
 * holds a freed scale.
 */
#include <algorithm>

#include "platform/wayland/wl_internal.h"

namespace tetrabloom {

namespace {

constexpr int kWhole = 120;  // the preferred scale's unit: 120ths

void OnPreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t preferred) {
  auto* scale = static_cast<WlSurfaceScale*>(data);
  // Kept within 1 to 16 whole (1920), so Logical never divides by zero; 180 stands for 1.5.
  const int scale120 = static_cast<int>(std::clamp<std::uint32_t>(preferred, 1, kWhole * 16));
  if (scale120 == scale->scale120) return;
  scale->scale120 = scale120;
  // Many events before the next ApplyRescales still queue the scale only once.
  if (std::find(gWl.rescaled.begin(), gWl.rescaled.end(), scale) == gWl.rescaled.end()) {
    gWl.rescaled.push_back(scale);
  }
}
const wp_fractional_scale_v1_listener kFractionalListener = {.preferred_scale = OnPreferredScale};

}  // namespace

int WlSurfaceScale::Pixels(int logical) const {
  // Rounded half up, as wp_fractional_scale_v1 advises.
  const int pixels = Fractional() ? (logical * scale120 + kWhole / 2) / kWhole : logical * scale;
  return std::clamp(pixels, 1, kMaxWindowSize);
}

int WlSurfaceScale::Logical(int pixels) const {
  // The inverse of Pixels: 152 pixels at 180 gives (18240 + 90) / 180 = 101.
  const int logical = Fractional() ? (pixels * kWhole + scale120 / 2) / scale120 : pixels / scale;
  return std::max(1, logical);
}

void WatchScale(WlSurfaceScale& scale, wl_surface* surface, void (*changed)(void*), void* owner) {
  scale.changed = changed;
  scale.owner = owner;
  // The viewport is what shows a buffer of the output's pixels at the logical size: without it a
  // preferred scale is of no use.
  if (gWl.viewporter == nullptr || gWl.fractionalScale == nullptr) return;
  scale.viewport = wp_viewporter_get_viewport(gWl.viewporter, surface);
  scale.fractional =
      wp_fractional_scale_manager_v1_get_fractional_scale(gWl.fractionalScale, surface);
  wp_fractional_scale_v1_add_listener(scale.fractional, &kFractionalListener, &scale);
}

void ForgetScale(WlSurfaceScale& scale) {
  std::erase(gWl.rescaled, &scale);
  if (scale.fractional != nullptr) wp_fractional_scale_v1_destroy(scale.fractional);
  if (scale.viewport != nullptr) wp_viewport_destroy(scale.viewport);
  scale.fractional = nullptr;
  scale.viewport = nullptr;
}

void ApplyRescales() {
  // A change may make or remove surfaces (and their scales).
  while (!gWl.rescaled.empty()) {
    WlSurfaceScale* scale = gWl.rescaled.front();
    // Taken off the list before its hook runs, since the hook may add or remove list entries.
    gWl.rescaled.erase(gWl.rescaled.begin());
    if (scale->scale120 != scale->set120 && scale->changed != nullptr) {
      scale->changed(scale->owner);
    }
  }
}

WlPixelSize SetSurfaceScale(wl_surface* surface, WlSurfaceScale& scale, int logicalWidth,
                            int logicalHeight) {
  scale.set120 = scale.scale120;
  wl_surface_set_buffer_scale(surface, scale.BufferScale());
  if (scale.viewport != nullptr) {
    const bool fractional = scale.Fractional();
    // When not fractional, -1 unsets the destination so the buffer scale alone gives the logical
    // size.
    wp_viewport_set_destination(scale.viewport, fractional ? logicalWidth : -1,
                                fractional ? logicalHeight : -1);
  }
  return {scale.Pixels(logicalWidth), scale.Pixels(logicalHeight)};
}

double ScaleDpi(const WlSurfaceScale& scale) {
  return scale.Fractional() ? 96.0 * scale.scale120 / kWhole : 96.0 * scale.scale;
}

}  // namespace tetrabloom
