#include <wayland-egl.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/wayland/wl_internal.h"

namespace tetrabloom {

namespace {

bool Wanted(const WlWindow* w, const WlOutput* output) {
  return output->announced && (w->outputName.empty() || output->name == w->outputName);
}

bool IsOwn(const WlLayer* layer) {
  return layer->surface == layer->owner->surface;
}

// Tells the drawing thread which layers besides the window's own to show the frame on.
void PublishLayers(WlWindow* w) {
  const std::lock_guard lock(w->surfacesLock);
  w->shown.clear();
  for (WlLayer* layer : w->layers) {
    if (!IsOwn(layer) && layer->eglWindow != nullptr) w->shown.push_back(layer);
  }
  ++w->generation;
}

// The configured size at the output's scale, black until the scene comes (the window's own
// surface from its next frame on).
void ShowConfigured(WlLayer* layer, bool resized) {
  const WlPixelSize pixels =
      SetSurfaceScale(layer->surface, layer->scale, layer->logicalWidth, layer->logicalHeight);
  WlWindow* w = layer->owner;
  if (IsOwn(layer)) {
    w->scale = layer->scale;
    w->logicalWidth = layer->logicalWidth;
    w->logicalHeight = layer->logicalHeight;
    if (!w->configured) {
      w->startWidth = pixels.width;
      w->startHeight = pixels.height;
    }
    ApplySize(w);
    w->configured = true;
    // Drawn into by GL from its first frame on.
    if (w->eglWindow != nullptr) return;
  }
  // Compositors configure again at the same size (sway twice more in the first second).
  if (!resized) {
    wl_surface_commit(layer->surface);
    return;
  }
  // Another output's surface: drawn into by GL as the window's own is, black until then.
  layer->pixelWidth.store(pixels.width);
  layer->pixelHeight.store(pixels.height);
  if (layer->eglWindow != nullptr) {
    wl_egl_window_resize(layer->eglWindow, pixels.width, pixels.height, 0, 0);
    wl_surface_commit(layer->surface);
    return;
  }
  ShowBlack(layer->surface, layer->blank, pixels.width, pixels.height);
  if (!IsOwn(layer)) {
    layer->eglWindow = wl_egl_window_create(layer->surface, pixels.width, pixels.height);
    PublishLayers(w);
  }
}

void OnLayerConfigure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial,
                      std::uint32_t width, std::uint32_t height) {
  auto* layer = static_cast<WlLayer*>(data);
  zwlr_layer_surface_v1_ack_configure(surface, serial);
  const WlOutput* output = layer->output;
  const int scale = output != nullptr ? output->scale : 1;
  // 0: the compositor leaves it to us; anchored to four edges, the output's size.
  auto fit = [&](std::uint32_t configured, int outputPixels) {
    const int size = configured > 0      ? static_cast<int>(configured)
                     : output != nullptr ? outputPixels / scale
                                         : 1;
    return std::clamp(size, 1, kMaxWindowSize / scale);
  };
  const int logicalWidth = fit(width, output != nullptr ? output->width : 1);
  const int logicalHeight = fit(height, output != nullptr ? output->height : 1);
  const bool resized = !layer->configured || logicalWidth != layer->logicalWidth ||
                       logicalHeight != layer->logicalHeight || scale != layer->scale.scale ||
                       layer->scale.scale120 != layer->scale.set120;
  layer->logicalWidth = logicalWidth;
  layer->logicalHeight = logicalHeight;
  layer->scale.scale = scale;
  layer->configured = true;
  ShowConfigured(layer, resized);
}

void DestroyLayer(WlLayer* layer) {
  if (layer->layerSurface != nullptr) zwlr_layer_surface_v1_destroy(layer->layerSurface);
  ForgetScale(layer->scale);
  if (layer->eglWindow != nullptr) wl_egl_window_destroy(layer->eglWindow);
  // The window's own surface stays while GL draws into it.
  if (!IsOwn(layer)) wl_surface_destroy(layer->surface);
  if (layer->blank != nullptr) wl_buffer_destroy(layer->blank);
  delete layer;
}

// The compositor took the surface away (its output went): the window's own surface stays,
// unmapped, until the window ends; another is retired.
void OnLayerClosed(void* data, zwlr_layer_surface_v1*) {
  auto* layer = static_cast<WlLayer*>(data);
  WlWindow* w = layer->owner;
  zwlr_layer_surface_v1_destroy(layer->layerSurface);
  layer->layerSurface = nullptr;
  layer->output = nullptr;
  if (IsOwn(layer)) return;
  std::erase(w->layers, layer);
  // The drawing thread may still draw on it until it takes the list that leaves it out.
  PublishLayers(w);
  w->retired.emplace_back(layer, w->generation);
  ReapLayers();
}

const zwlr_layer_surface_v1_listener kLayerListener = {.configure = OnLayerConfigure,
                                                       .closed = OnLayerClosed};

void OnLayerRescaled(void* data) {
  auto* layer = static_cast<WlLayer*>(data);
  if (layer->configured) ShowConfigured(layer, true);
}

void AddLayer(WlWindow* w, WlOutput* output) {
  auto* layer = new WlLayer{.owner = w, .output = output, .scale = {.scale = output->scale}};
  // The window's own surface is the first layer's.
  if (w->surface == nullptr) w->surface = wl_compositor_create_surface(gWl.compositor);
  const bool own = w->layers.empty();
  layer->surface = own ? w->surface : wl_compositor_create_surface(gWl.compositor);
  layer->layerSurface = zwlr_layer_shell_v1_get_layer_surface(
      gWl.layerShell, layer->surface, output->output, w->layer, "tetrabloom");
  zwlr_layer_surface_v1_add_listener(layer->layerSurface, &kLayerListener, layer);
  WatchScale(layer->scale, layer->surface, OnLayerRescaled, layer);
  zwlr_layer_surface_v1_set_size(layer->layerSurface, 0, 0);
  zwlr_layer_surface_v1_set_anchor(layer->layerSurface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  // The whole output, under panels too, as wallpapers are.
  zwlr_layer_surface_v1_set_exclusive_zone(layer->layerSurface, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(layer->layerSurface, 0);
  // Clicks go through to what lies below.
  wl_region* nothing = wl_compositor_create_region(gWl.compositor);
  wl_surface_set_input_region(layer->surface, nothing);
  wl_region_destroy(nothing);
  wl_surface_commit(layer->surface);
  w->layers.push_back(layer);
}

bool AllConfigured(const WlWindow* w) {
  return std::all_of(w->layers.begin(), w->layers.end(),
                     [](const WlLayer* layer) { return layer->configured; });
}

}  // namespace

bool WlCreateLayers(WlWindow* w) {
  for (WlOutput* output : gWl.outputs) {
    if (Wanted(w, output)) AddLayer(w, output);
  }
  if (w->layers.empty() && w->outputName.empty()) {
    std::fprintf(stderr, "Tetrabloom: the compositor has no output to draw on\n");
    return false;
  }
  if (w->layers.empty()) {
    std::string names;
    for (const WlOutput* output : gWl.outputs) names += (names.empty() ? "" : ", ") + output->name;
    std::fprintf(stderr, "Tetrabloom: no output is named '%s' (there are: %s)\n",
                 w->outputName.c_str(), names.empty() ? "none" : names.c_str());
    return false;
  }
  if (!AwaitWl(AllConfigured, w)) {
    if (WlUsable()) std::fprintf(stderr, "Tetrabloom: the compositor gave the layer no size\n");
    return false;
  }
  wl_display_flush(gWl.display);
  return true;
}

void AddLayersFor(WlOutput* output) {
  for (WlWindow* w : gWl.windows) {
    if (w->kind != WindowKind::kLayer || !w->configured || !Wanted(w, output)) continue;
    AddLayer(w, output);
  }
}

void RemoveLayersOn(WlOutput* output) {
  for (WlWindow* w : gWl.windows) {
    for (WlLayer* layer : std::vector<WlLayer*>(w->layers)) {
      if (layer->output != output) continue;
      // As the compositor's close would.
      OnLayerClosed(layer, layer->layerSurface);
    }
  }
}

void ReapLayers() {
  for (WlWindow* w : gWl.windows) {
    const std::uint64_t taken = w->taken.load();
    std::erase_if(w->retired, [taken](const std::pair<WlLayer*, std::uint64_t>& retired) {
      if (retired.second > taken) return false;
      DestroyLayer(retired.first);
      return true;
    });
  }
}

// After the drawing has ended.
void DestroyLayers(WlWindow* w) {
  for (WlLayer* layer : w->layers) DestroyLayer(layer);
  w->layers.clear();
  for (const auto& retired : w->retired) DestroyLayer(retired.first);
  w->retired.clear();
  w->shown.clear();
  if (w->kind == WindowKind::kLayer && w->surface != nullptr) {
    wl_surface_destroy(w->surface);
    w->surface = nullptr;
  }
}

}  // namespace tetrabloom
