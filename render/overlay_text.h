// The overlay's two texts and its max-performance table: plain text, no GL.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "render/renderer_inputs.h"
#include "scene/scene_model.h"

namespace tetrabloom {

// Entry b: the largest polygon count seen while the frame rate lay in band b (rows "10" to
// "60"). Lives as long as the renderer; a scene reset does not clear it.
struct MaxPerformanceTable {
  std::array<std::uint32_t, 6> entries{};
};

// Band of a frame rate: trunc(fps - 0.1) div 10 for 0 <= fps <= 60; -1 outside (and for NaN).
int PerformanceBand(float fps);

// Raises the entry of fps's band to polygonCount (compared unsigned); other rates change nothing.
void RecordPerformance(MaxPerformanceTable& table, float fps, std::int32_t polygonCount);

// The top-left text: timings, camera and the first particle of inputs.scene (not null). An empty
// particle list shows "-".
std::string FormatStatusText(const FrameInputs& inputs);

// The bottom-right text: the table's six rows.
std::string FormatPerformanceText(const MaxPerformanceTable& table);

// Where the two texts go and at what size. panelScale is the size the panel should have in frame
// pixels: the screen's DPI scale times the frame's pixels per screen pixel (1 where the frame is
// shown at its own size). Without fit: status at 10 s, 10 s and the table at screenWidth - 200 s,
// screenHeight - 180 s with s = panelScale (the configured size places it, whatever the frame's).
// With fit (a host's window, a preview): the table as far from the frame's bottom-right corner,
// and s at most what fits the panel's own space (kPanelWidth x kPanelHeight at scale 1) into
// the frame, so that a small pane shows the whole panel, shrunk.
inline constexpr int kPanelWidth = 800;
inline constexpr int kPanelHeight = 600;
struct OverlayPlacement {
  float scale;  // of the font's cell and of the offsets
  float statusX, statusY, tableX, tableY;
};
OverlayPlacement PlaceOverlay(std::int32_t screenWidth, std::int32_t screenHeight, int frameWidth,
                              int frameHeight, bool fit, float panelScale);
// The font height to rasterise for a scale: never 0 unless it was (the default cell then scales
// from its 20 pixels), sign kept (negative: character height).
std::int32_t ScaledFontSize(std::int32_t fontSize, float scale);

// Brightness of a text: |sin(x)| in single precision.
float OverlayPulse(float x);

}  // namespace tetrabloom
