/*
 * Checks the overlay's text and layout helpers against fixed expectations, with no GL needed.
 * PerformanceBand picks one of six table rows for an FPS value, and RecordPerformance writes a
 * polygon count into that row, keeping the larger count. FormatPerformanceText and
 * FormatStatusText turn the table and a scene's state into exact panel strings. OverlayPulse,
 * PlaceOverlay and ScaledFontSize are checked as plain functions of their arguments, mostly
 * through tables of cases.
 */
#include "render/overlay_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tetrabloom {
namespace {

TEST(MaxPerformanceTable, BandsAndUpdates) {
  struct Case {
    float fps;
    int band;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The expected bands round up to the next multiple of 10: 45.3 lands in the 50 row (band 4) and
  // 10.1 in the 20 row (band 1). Everything from 0 up to exactly 10 stays in band 0, while values
  // above 60, infinity, negatives and NaN get -1.
  const Case cases[] = {{60.0f, 5}, {60.01f, -1}, {45.3f, 4}, {10.0f, 0},  {10.1f, 1}, {0.0f, 0},
                        {0.05f, 0}, {50.1f, 5},   {inf, -1},  {-1.0f, -1}, {NAN, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    EXPECT_EQ(PerformanceBand(c.fps), c.band);
    MaxPerformanceTable table;
    RecordPerformance(table, c.fps, 1234);
    // Each case uses a fresh table: band -1 must leave all six rows at 0, and a valid band must
    // touch only its own row.
    for (int b = 0; b < 6; ++b) EXPECT_EQ(table.entries[b], b == c.band ? 1234u : 0u);
  }
  MaxPerformanceTable table;
  RecordPerformance(table, 30.0f, 5000);
  RecordPerformance(table, 30.0f, 4000);  // lower: kept
  EXPECT_EQ(table.entries[2], 5000u);
  RecordPerformance(table, 30.0f, -4);  // a wrapped count is a large unsigned one
  // As unsigned, -4 becomes 0xfffffffc, which beats 5000 and so replaces it.
  EXPECT_EQ(table.entries[2], 0xfffffffcu);
  // The text prints that row as -4, so the formatter reads the count as signed.
  EXPECT_NE(FormatPerformanceText(table).find("  30          -4\n"), std::string::npos);
}

TEST(OverlayText, GoldenTexts) {
  FractalScene scene;
  scene.elapsedMs = 1234.5f;
  scene.polygonCount = 65536;
  scene.camera.transition = -3999.25f;
  scene.camera.eyeMode = CameraMode::ORBITAL_XYZ;
  scene.camera.atMode = CameraMode::ABSOLUTE_ZERO;
  // A value outside the enum must print as Unknown.
  scene.camera.upMode = static_cast<CameraMode>(42);
  scene.camera.eye = {1.005f, -2.5f, 3.0f};
  scene.camera.at = {0.0f, 0.0f, 0.0f};
  scene.camera.up = {0.0f, 1.0f, -0.125f};
  // Only the particle at index 0 is shown: its generation, and its growth timer with four
  // decimals.
  scene.particles.push_back(Particle{.generation = 3,
                                     .age = 0.0f,
                                     .growthTimer = -15999.5f,
                                     .size = 1.0f,
                                     .position = {},
                                     .velocity = {}});
  EXPECT_EQ(FormatStatusText(FrameInputs{
                .scene = &scene, .sceneSeconds = 0.0f, .measuredFps = 66.0f, .cameraActive = true}),
            "<TotalTime>\n 1234.50[ms]\n<States>\n 66.00[FPS]\n 65536[Polygons]\n"
            "<Camera:ACTIVE>\n Transition\n  -3999.2500\n"
            " Eye\n  Mode:ORBITAL_XYZ\n  Pos:(1.00,-2.50,3.00)\n"
            " At\n  Mode:ABSOLUTE_ZERO\n  Pos:(0.00,0.00,0.00)\n"
            " Up\n  Mode:Unknown\n  Pos:(0.00,1.00,-0.12)\n"
            "<Particles[0]>\n Gen:3\n GRW:-15999.5000\n");
  scene.particles.clear();
  scene.elapsedMs = 0.0f;
  const std::string frozen = FormatStatusText(FrameInputs{
      .scene = &scene, .sceneSeconds = 0.0f, .measuredFps = 5.5f, .cameraActive = false});
  EXPECT_NE(frozen.find(" 0.00[ms]\n"), std::string::npos);
  EXPECT_NE(frozen.find(" 5.50[FPS]\n"), std::string::npos);
  EXPECT_NE(frozen.find("<Camera:FREEZE>"), std::string::npos);
  // With no particles, both fields print as a dash.
  EXPECT_NE(frozen.find("<Particles[0]>\n Gen:-\n GRW:-\n"), std::string::npos);

  MaxPerformanceTable table;
  table.entries = {1, 22, 333, 4444, 55555, 12345678};
  // Rows run from 10 to 60 FPS for entries 0 to 5, with the FPS right-aligned in four characters
  // and the count in twelve.
  EXPECT_EQ(FormatPerformanceText(table),
            "<Max-Performance>\n [FPS] [Polygons]\n"
            "  10           1\n  20          22\n  30         333\n"
            "  40        4444\n  50       55555\n  60    12345678\n");
}

TEST(OverlayText, PulseIsZeroAtTheStartAndFullAtAQuarterTurn) {
  // At 0 the pulse is exactly 0, at pi/2 (reached two ways) it is 1, and -1 and 1 give the same
  // value.
  EXPECT_EQ(OverlayPulse(0.0f / 3.3f), 0.0f);
  EXPECT_FLOAT_EQ(OverlayPulse(static_cast<float>(3.3 * M_PI / 2) / 3.3f), 1.0f);
  EXPECT_FLOAT_EQ(OverlayPulse(static_cast<float>(2 * M_PI) * 0.25f), 1.0f);
  EXPECT_FLOAT_EQ(OverlayPulse(-1.0f), OverlayPulse(1.0f));
}

// One PlaceOverlay call: the configured screen size, the frame drawn, whether to fit, the panel
// scale, and the expected placement.
struct PlacementCase {
  const char* what;
  std::int32_t screenWidth, screenHeight;
  int frameWidth, frameHeight;
  bool fit;
  float panelScale;
  OverlayPlacement expected;
};

TEST(PlaceOverlay, PanelScaleFromTheScreenFittedIntoSmallFramesOnly) {
  // As the cases show, without fit the table sits 200 x 180 scaled pixels in from the configured
  // screen size's corner. With fit it uses the frame's size, and the scale is further limited by
  // min(1, frame / 800 x 600). The status text sits 10 scaled pixels in, and a scale of 0 counts
  // as 1.
  const PlacementCase cases[] = {
      {"800 x 600 at 96 DPI", 800, 600, 800, 600, false, 1.0f, {1.0f, 10, 10, 600, 420}},
      {"a host's 800 x 600", 800, 600, 800, 600, true, 1.0f, {1.0f, 10, 10, 600, 420}},
      // The configured size places the table; the screen alone sizes the panel.
      {"/s 3840 x 2160 at 192 DPI",
       3840,
       2160,
       3840,
       2160,
       false,
       2.0f,
       {2.0f, 20, 20, 3840 - 400, 2160 - 360}},
      {"/s 800 x 600 shown 1.8 x",
       800,
       600,
       800,
       600,
       false,
       1.0f / 1.8f,
       {1.0f / 1.8f, 10 / 1.8f, 10 / 1.8f, 800 - 200 / 1.8f, 600 - 180 / 1.8f}},
      {"the table follows the configured size",
       640,
       560,
       800,
       600,
       false,
       1.0f,
       {1.0f, 10, 10, 440, 380}},
      // A host's 4K root at 96 DPI: the panel at its own size, in the frame's corner.
      {"a host's 4K root",
       800,
       600,
       3840,
       2160,
       true,
       1.0f,
       {1.0f, 10, 10, 3840 - 200, 2160 - 180}},
      {"whatever SCREENWIDTH under a host",
       3840,
       2160,
       1920,
       1080,
       true,
       1.0f,
       {1.0f, 10, 10, 1920 - 200, 1080 - 180}},
      {"a 4K root at 192 DPI",
       800,
       600,
       3840,
       2160,
       true,
       2.0f,
       {2.0f, 20, 20, 3840 - 400, 2160 - 360}},
      // A pane smaller than the panel's space shrinks it: s = min(1, 725 / 800, 407 / 600).
      {"a 725 x 407 preview",
       800,
       600,
       725,
       407,
       true,
       1.0f,
       {407 / 600.0f, 10 * 407 / 600.0f, 10 * 407 / 600.0f, 725 - 200 * 407 / 600.0f,
        407 - 180 * 407 / 600.0f}},
      {"a scale that is no number", 800, 600, 800, 600, false, 0.0f, {1.0f, 10, 10, 600, 420}},
      {"a configured size of 0", 0, 600, 320, 240, false, 1.0f, {1.0f, 10, 10, -200, 420}},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.what);
    const OverlayPlacement p = PlaceOverlay(c.screenWidth, c.screenHeight, c.frameWidth,
                                            c.frameHeight, c.fit, c.panelScale);
    EXPECT_FLOAT_EQ(p.scale, c.expected.scale);
    EXPECT_FLOAT_EQ(p.statusX, c.expected.statusX);
    EXPECT_FLOAT_EQ(p.statusY, c.expected.statusY);
    EXPECT_FLOAT_EQ(p.tableX, c.expected.tableX);
    EXPECT_FLOAT_EQ(p.tableY, c.expected.tableY);
  }
}

TEST(ScaledFontSize, RoundsKeepsTheSignAndScalesTheDefaultCell) {
  // 20 x 1.8 = 36, and 20 / 1.8 = 11.1 rounds to 11. -20 x 0.01 = -0.2 keeps its sign as -1. A
  // size of 0 stays 0 at scale 1 but stands for a 20-pixel cell when scaled, giving 40 at scale 2.
  EXPECT_EQ(ScaledFontSize(20, 1.8f), 36);
  EXPECT_EQ(ScaledFontSize(20, 1.0f / 1.8f), 11);
  EXPECT_EQ(ScaledFontSize(-20, 0.01f), -1);
  EXPECT_EQ(ScaledFontSize(0, 1.0f), 0);
  EXPECT_EQ(ScaledFontSize(0, 2.0f), 40);  // the default 20-pixel cell, not a 1-pixel font
}

}  // namespace
}  // namespace tetrabloom
