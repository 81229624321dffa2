/*
 * Builds the overlay's two texts, keeps the max-performance table and works out where the panel
 * goes, all without GL. RecordPerformance files each frame's polygon count under its frame-rate
 * band, and FormatPerformanceText prints those six entries. FormatStatusText reads one frame's
 * scene and camera. Numbers go through to_chars, so the decimal point never follows the locale.
 * PlaceOverlay and ScaledFontSize turn one panel scale into positions and a font height.
 */
#include "render/overlay_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "render/font_atlas.h"

namespace tetrabloom {
namespace {

// printf's "%W.Pf" of a float, but never in the user's locale: the full stop is fixed.
void AppendFixed(std::string& out, float value, int precision, int width = 0) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                    std::chars_format::fixed, precision);
  // On a failed conversion only the padding is appended. Padding goes on the left and right-aligns
  // the number: 1.5 with precision 2 and width 6 gives "  1.50".
  const std::size_t length = result.ec == std::errc{} ? result.ptr - buffer : 0;
  if (static_cast<int>(length) < width) out.append(width - length, ' ');
  out.append(buffer, length);
}

void AppendInt(std::string& out, long long value, int width = 0) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // The 32 bytes hold any long long, which needs at most 20 characters, so the result is not
  // checked.
  const std::size_t length = result.ptr - buffer;
  if (static_cast<int>(length) < width) out.append(width - length, ' ');
  out.append(buffer, length);
}

void AppendVector(std::string& out, Float3 v) {
  out += "  Pos:(";
  AppendFixed(out, v.x, 2);
  out += ',';
  AppendFixed(out, v.y, 2);
  out += ',';
  AppendFixed(out, v.z, 2);
  out += ")\n";
}

}  // namespace

int PerformanceBand(float fps) {
  // The test is written as a negated range so that NaN, which fails both comparisons, also gives
  // -1.
  if (!(fps >= 0.0f && fps <= 60.0f)) return -1;
  // Subtracting 0.1 puts an exact multiple of ten in the band below. 60 gives trunc(59.9) = 59,
  // band 5; 10.2 gives 10, band 1; 0 gives trunc(-0.1) = 0, band 0. Bands therefore run from 0 to
  // 5, one per table entry.
  return static_cast<int>(fps - 0.1f) / 10;
}

void RecordPerformance(MaxPerformanceTable& table, float fps, std::int32_t polygonCount) {
  const int band = PerformanceBand(fps);
  if (band < 0) return;
  std::uint32_t& entry = table.entries[band];
  const auto count = static_cast<std::uint32_t>(polygonCount);
  // An entry is only ever raised. A negative count, converted to unsigned, compares as a very
  // large value.
  if (count > entry) entry = count;
}

std::string FormatStatusText(const FrameInputs& inputs) {
  const FractalScene& scene = *inputs.scene;
  const CameraDirector& camera = scene.camera;
  std::string out;
  // Space is reserved up front because the text is appended piece by piece every frame.
  out.reserve(512);
  out += "<TotalTime>\n ";
  AppendFixed(out, scene.elapsedMs, 2, 4);
  out += "[ms]\n<States>\n ";
  AppendFixed(out, inputs.measuredFps, 2, 4);
  out += "[FPS]\n ";
  AppendInt(out, scene.polygonCount);
  out += "[Polygons]\n<Camera:";
  out += inputs.cameraActive ? "ACTIVE" : "FREEZE";
  out += ">\n Transition\n  ";
  AppendFixed(out, camera.transition, 4, 4);
  out += "\n Eye\n  Mode:";
  out += CameraModeName(camera.eyeMode);
  out += '\n';
  AppendVector(out, camera.eye);
  out += " At\n  Mode:";
  out += CameraModeName(camera.atMode);
  out += '\n';
  AppendVector(out, camera.at);
  out += " Up\n  Mode:";
  out += CameraModeName(camera.upMode);
  out += '\n';
  AppendVector(out, camera.up);
  out += "<Particles[0]>\n Gen:";
  if (scene.particles.empty()) {
    out += "-\n GRW:-\n";
  } else {
    AppendInt(out, scene.particles[0].generation);
    out += "\n GRW:";
    AppendFixed(out, scene.particles[0].growthTimer, 4);
    out += '\n';
  }
  return out;
}

std::string FormatPerformanceText(const MaxPerformanceTable& table) {
  std::string out = "<Max-Performance>\n [FPS] [Polygons]\n";
  static constexpr const char* kRows[6] = {"  10    ", "  20    ", "  30    ",
                                           "  40    ", "  50    ", "  60    "};
  // Row b prints entry b, so row "10" holds band 0, which covers rates up to about 10.1.
  for (int b = 0; b < 6; ++b) {
    out += kRows[b];
    // %8d of the stored unsigned value, as a signed 32-bit number.
    AppendInt(out, static_cast<std::int32_t>(table.entries[b]), 8);
    out += '\n';
  }
  return out;
}

float OverlayPulse(float x) {
  return std::fabs(static_cast<float>(std::sin(static_cast<double>(x))));
}

OverlayPlacement PlaceOverlay(std::int32_t screenWidth, std::int32_t screenHeight, int frameWidth,
                              int frameHeight, bool fit, float panelScale) {
  // A non-positive, NaN or infinite panelScale falls back to 1.
  float s = panelScale > 0.0f && std::isfinite(panelScale) ? panelScale : 1.0f;
  if (!fit || frameWidth <= 0 || frameHeight <= 0) {
    // In float, so that no configured size overflows; far off the frame draws nothing.
    const float w = static_cast<float>(screenWidth), h = static_cast<float>(screenHeight);
    return OverlayPlacement{.scale = s,
                            .statusX = 10.0f * s,
                            .statusY = 10.0f * s,
                            .tableX = w - 200.0f * s,
                            .tableY = h - 180.0f * s};
  }
  const float fw = static_cast<float>(frameWidth), fh = static_cast<float>(frameHeight);
  // For example, a 400 x 300 frame at panelScale 1 gives s = min(1, 0.5, 0.5) = 0.5. The status
  // text then sits at 5, 5 and the table at 300, 210.
  s = std::min({s, fw / static_cast<float>(kPanelWidth), fh / static_cast<float>(kPanelHeight)});
  return OverlayPlacement{.scale = s,
                          .statusX = 10.0f * s,
                          .statusY = 10.0f * s,
                          .tableX = fw - 200.0f * s,
                          .tableY = fh - 180.0f * s};
}

std::int32_t ScaledFontSize(std::int32_t fontSize, float scale) {
  // Scale 1 returns the size unchanged, so 0 stays 0 here.
  if (scale == 1.0f) return fontSize;
  // 0 asks for the default cell, which scales like any other.
  const double base = fontSize == 0 ? kDefaultCellPixels : static_cast<double>(fontSize);
  const double scaled = std::round(base * scale);
  // A result that rounds to zero keeps its sign instead: -12 at scale 0.01 rounds to -0 and gives
  // -1.
  if (scaled == 0.0) return fontSize < 0 ? -1 : 1;
  // For example, 0 at scale 1.5 scales the default cell: 20 * 1.5 = 30.
  return static_cast<std::int32_t>(std::clamp(scaled, -4096.0, 4096.0));
}

}  // namespace tetrabloom
