#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "tests/render/render_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tetrabloom {
namespace {

// Text 1 at full colour: SceneSeconds / 3.3 = pi / 2.
const float kTextOneBright = 3.3f * std::numbers::pi_v<float> / 2.0f;

struct Box {
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;  // inclusive
  bool Empty() const { return right < 0; }
  bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
  void Add(int x, int y) {
    left = std::min(left, x), top = std::min(top, y);
    right = std::max(right, x), bottom = std::max(bottom, y);
  }
};

int Channel(Rgb c, int i) {
  return i == 0 ? c.r : (i == 1 ? c.g : c.b);
}

// Where two pictures of the same size differ.
Box Difference(const Picture& a, const Picture& b) {
  Box box;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (!(a.At(x, y) == b.At(x, y))) box.Add(x, y);
    }
  }
  return box;
}

class OverlayTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    settings.infoEnable = true;
  }
  Picture Draw(float seconds, float fps = 60.0f, bool cameraActive = true) {
    Picture p;
    EXPECT_EQ(RenderFrame(FrameInputs{.scene = &scene,
                                      .sceneSeconds = seconds,
                                      .measuredFps = fps,
                                      .cameraActive = cameraActive}),
              kOk);
    EXPECT_TRUE(ReadFrame(p.rgb, p.width, p.height));
    return p;
  }
  Picture DrawWithout(float seconds, float fps = 60.0f) {
    AppRenderer().settings.infoEnable = false;
    Picture p = Draw(seconds, fps);
    AppRenderer().settings.infoEnable = true;
    return p;
  }
  // A black frame with nothing but the text: no background, the camera's degenerate view.
  void BlackScene() {
    for (int i = 0; i < 3; ++i) settings.backgroundColor[i] = 0.0f;
    Look({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  }
  // Textured, lit and alpha-carrying particles over the grid: any GL state the overlay leaves
  // changed shows in them.
  void BusyScene() {
    textures.SolidPng("a.png", {200, 120, 40});
    settings.textureColor[3] = 0.88f;
    AddParticle({0.0f, 0.0f, 0.0f}, 2);
    AddParticle({0.6f, 0.2f, 0.3f});
    Look({0.3f, 1.5f, -2.5f}, {0.0f, 0.0f, 0.0f});
  }
  int LineHeight() const { return AppRenderer().overlay.atlas.scale.lineHeight; }
};

TEST_F(OverlayTest, DrawsNothingAtZeroSecondsAndLeavesTheSceneStateAsItFoundIt) {
  BusyScene();
  Init(320, 240);
  ASSERT_TRUE(AppRenderer().overlay.fontMade && AppRenderer().overlay.spriteMade);
  const Picture bare = DrawWithout(0.0f);
  EXPECT_EQ(Draw(0.0f).rgb, bare.rgb);  // both texts at colour (0, 0, 0, 0)

  // A bright overlay, then the same frame without it: blending, depth, program, textures and
  // buffers are as the scene left them.
  const Picture bright = Draw(kTextOneBright);
  const Picture before = DrawWithout(kTextOneBright);
  EXPECT_FALSE(Difference(bright, before).Empty());
  EXPECT_EQ(DrawWithout(0.0f).rgb, bare.rgb);
  EXPECT_EQ(Draw(kTextOneBright).rgb, bright.rgb);
}

// Straight alpha as the sprite blends: over black a fully covered texel shows (r, g, b) * k times
// the alpha a * k. The second block follows the configured screen size, not the frame's.
TEST_F(OverlayTest, TextsPulseAndSitWhereTheSettingsPlaceThem) {
  BlackScene();
  settings.fontColor[0] = 0.9f, settings.fontColor[1] = 0.65f, settings.fontColor[2] = 0.6f;
  settings.fontColor[3] = 0.32f;
  settings.screenWidth = 640;
  settings.screenHeight = 560;
  Init(800, 600);
  const Picture black = DrawWithout(kTextOneBright);
  ASSERT_TRUE(std::all_of(black.rgb.begin(), black.rgb.end(), [](int v) { return v == 0; }));
  const Picture p = Draw(kTextOneBright);

  const int second = 640 - 200, third = 560 - 180;  // the second block's top-left
  Box one, two;
  Rgb brightestOne{0, 0, 0}, brightestTwo{0, 0, 0};
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const Rgb c = p.At(x, y);
      if (c == Rgb{0, 0, 0}) continue;
      const bool inTwo = x >= second && y >= third;
      (inTwo ? two : one).Add(x, y);
      Rgb& brightest = inTwo ? brightestTwo : brightestOne;
      if (c.r > brightest.r) brightest = c;
    }
  }
  // Text 1: from (10, 10), 20 lines, clear of the second block.
  ASSERT_FALSE(one.Empty());
  EXPECT_GE(one.left, 10);
  EXPECT_LE(one.left, 13);
  EXPECT_GE(one.top, 10);
  EXPECT_LE(one.top, 10 + LineHeight() / 2);
  EXPECT_GT(one.bottom, 10 + 19 * LineHeight());
  EXPECT_LT(one.right, second);
  // Text 2: eight lines from (440, 380), within the configured 640 x 560.
  ASSERT_FALSE(two.Empty());
  EXPECT_GE(two.left, second);
  EXPECT_LE(two.left, second + 3);
  EXPECT_GE(two.top, third);
  EXPECT_LE(two.top, third + LineHeight() / 2);
  EXPECT_LT(two.right, 640);
  EXPECT_GT(two.bottom, third + 7 * LineHeight());
  EXPECT_LT(two.bottom, 560);

  auto expected = [](float k, int channel) {
    const float colour[3] = {0.9f, 0.65f, 0.6f};
    return static_cast<int>(std::lround(colour[channel] * k * 0.32f * k * 255.0f));
  };
  const float k2 = std::fabs(std::sin(kTextOneBright * 0.25f));
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(Channel(brightestOne, i), expected(1.0f, i), 1) << "channel " << i;
    EXPECT_NEAR(Channel(brightestTwo, i), expected(k2, i), 1) << "channel " << i;
  }
}

TEST_F(OverlayTest, AnyConfiguredSizeIsSafeAndFarSizesDrawTheTableNowhere) {
  BlackScene();
  Init(320, 240);
  for (const auto& [width, height] : {std::pair{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}}) {
    AppRenderer().settings.screenWidth = width;
    AppRenderer().settings.screenHeight = height;
    const Box drawn = Difference(Draw(kTextOneBright), DrawWithout(kTextOneBright));
    EXPECT_FALSE(drawn.Empty());
    EXPECT_LT(drawn.right, 300) << width << " x " << height;  // text 1 only
  }
}

// The panel's size comes from the screen's density, not from the frame's size or the configured
// one: the same text on a host's large window as at 800 x 600, twice as tall at 192 DPI, and
// shrunk only in a pane too small to hold it.
TEST_F(OverlayTest, ThePanelFollowsTheScreenDpiAndShrinksOnlyInSmallPanes) {
  BlackScene();
  settings.screenWidth = 640;
  settings.screenHeight = 480;
  struct Seen {
    Box status, table;
    int lineHeight;
  };
  // split: the status lines end before it and the table starts after it.
  auto draw = [&](int width, int height, bool fit, double dpi, int split) {
    ReleaseRenderer();
    settings.overlayFitsFrame = fit;
    EXPECT_EQ(InitRenderer(settings, RenderTarget{nullptr, width, height, dpi}, scene), kOk);
    const Picture p = Draw(2.0f * std::numbers::pi_v<float>);  // both texts bright
    Seen seen{.status = {}, .table = {}, .lineHeight = LineHeight()};
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        if (p.At(x, y) == Rgb{0, 0, 0}) continue;
        (x > split ? seen.table : seen.status).Add(x, y);
      }
    }
    return seen;
  };
  const Seen base = draw(640, 480, false, 96.0, 384);
  EXPECT_GE(base.table.left, 640 - 200);
  EXPECT_LE(base.table.left, 640 - 200 + 3);
  // Xvfb's 100 DPI is 96's panel, pixel for pixel.
  const Seen xvfb = draw(640, 480, false, 100.0, 384);
  EXPECT_EQ(xvfb.lineHeight, base.lineHeight);
  EXPECT_EQ(xvfb.table.left, base.table.left);

  struct Case {
    const char* what;
    int width, height;
    bool fit;
    double dpi;
    int split;
    float scale;
  };
  const Case cases[] = {
      {"a host's 1920 x 1440 at 96 DPI", 1920, 1440, true, 96.0, 1000, 1.0f},
      {"a host's 1920 x 1440 at 192 DPI", 1920, 1440, true, 192.0, 1000, 2.0f},
      {"the saver's 1280 x 960 frame at 192 DPI", 1280, 960, false, 192.0, 760, 2.0f},
      {"a 400 x 300 pane", 400, 300, true, 96.0, 240, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The saver's frame is the configured size; a host's window has its own.
    settings.screenWidth = c.fit ? 640 : c.width;
    settings.screenHeight = c.fit ? 480 : c.height;
    const Seen seen = draw(c.width, c.height, c.fit, c.dpi, c.split);
    EXPECT_NEAR(seen.lineHeight, c.scale * base.lineHeight, 1.5);
    // The glyphs themselves: the status block's height, ink to ink.
    EXPECT_NEAR(seen.status.bottom - seen.status.top,
                c.scale * (base.status.bottom - base.status.top), 10.0 * c.scale);
    EXPECT_NEAR(seen.status.left, c.scale * base.status.left, 3);
    // The table as far from the bottom-right corner as the scale says.
    EXPECT_NEAR(c.width - seen.table.left, c.scale * (640 - base.table.left), 4);
    EXPECT_NEAR(c.height - seen.table.top, c.scale * (480 - base.table.top), 4);
  }
}

// A window moved to a screen of another density: the panel takes the new scale at the next
// frame; a request left from before a start does not outlive it, and no DPI changes nothing.
TEST_F(OverlayTest, ThePanelFollowsADpiChangeAtTheNextFrame) {
  BlackScene();
  const float bright = 2.0f * std::numbers::pi_v<float>;
  SetPanelDpi(192.0);
  ReleaseRenderer();
  ASSERT_EQ(InitRenderer(settings, RenderTarget{nullptr, 640, 480, 96.0}, scene), kOk);
  Draw(bright);
  const int base = LineHeight();
  SetPanelDpi(0.0);
  Draw(bright);
  EXPECT_EQ(LineHeight(), base);
  SetPanelDpi(192.0);
  Draw(bright);
  EXPECT_NEAR(LineHeight(), 2 * base, 1);
  SetPanelDpi(96.0);
  Draw(bright);
  EXPECT_EQ(LineHeight(), base);
}

TEST_F(OverlayTest, SpaceFreezeShowsOnlyInTheCameraLine) {
  BusyScene();
  Init(320, 240);
  const Picture active = Draw(kTextOneBright, 60.0f, true);
  const Picture frozen = Draw(kTextOneBright, 60.0f, false);
  const Box changed = Difference(active, frozen);
  ASSERT_FALSE(changed.Empty());
  // "<Camera:ACTIVE>" is line 6; the word starts after eight characters.
  const int advance = AppRenderer().overlay.atlas.Glyph('A').advance;
  EXPECT_GE(changed.top, 10 + 5 * LineHeight());
  EXPECT_LT(changed.bottom, 10 + 6 * LineHeight());
  EXPECT_GT(changed.left, 10 + 7 * advance);
  EXPECT_LT(changed.right, 10 + 15 * advance);
}

TEST_F(OverlayTest, FontColourIsKeptFromTheFirstFrame) {
  BlackScene();
  Init(320, 240);
  const Picture first = Draw(kTextOneBright);
  AppRenderer().settings.fontColor[0] = 0.0f;
  AppRenderer().settings.fontColor[3] = 1.0f;
  EXPECT_EQ(Draw(kTextOneBright).rgb, first.rgb);
}

// The frame's rate and polygon count enter the table before the table is written out, so a frame
// shows its own entry: the same frame drawn twice looks the same.
TEST_F(OverlayTest, FramesEnterTheTableBeforeItIsShown) {
  BlackScene();
  settings.screenWidth = 320;
  settings.screenHeight = 240;
  Init(320, 240);
  const float seconds = 2.0f * std::numbers::pi_v<float>;  // both texts bright
  scene.polygonCount = 1234;
  const Picture first = Draw(seconds, 45.3f);
  EXPECT_EQ(AppRenderer().overlay.maxPerformance.entries[4], 1234u);
  EXPECT_EQ(Draw(seconds, 45.3f).rgb, first.rgb);
  // Rates above 60 and frames without the overlay enter nothing.
  scene.polygonCount = 99999;
  Draw(seconds, 60.01f);
  DrawWithout(seconds, 45.3f);
  const MaxPerformanceTable& table = AppRenderer().overlay.maxPerformance;
  EXPECT_EQ(table.entries, (std::array<std::uint32_t, 6>{0, 0, 0, 0, 1234, 0}));
}

TEST_F(OverlayTest, WithoutAnyFontTheSaverRunsOnWithoutTheOverlay) {
  BusyScene();
  test_support::TempDir fonts;
  test_support::WriteBytes(fonts / "fonts.conf",
                           "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  {
    test_support::ScopedEnv scoped("FONTCONFIG_FILE", fonts / "fonts.conf");
    testing::internal::CaptureStderr();
    Init(320, 240);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_NE(printed.find("no scalable font"), std::string::npos) << printed;
  }
  EXPECT_FALSE(AppRenderer().overlay.fontMade);
  const Picture without = DrawWithout(kTextOneBright);
  EXPECT_EQ(Draw(kTextOneBright).rgb, without.rgb);
}

// The renderer rasterises the font while the driver loads, for the panel it expects; the
// overlay takes that font only at the height it needs, and the pixels are the same either way.
TEST_F(OverlayTest, AFontRasterisedAheadIsTakenOnlyAtTheHeightItNeeds) {
  BusyScene();
  Init(320, 240);
  const Picture own = Draw(kTextOneBright);
  Renderer& r = AppRenderer();
  const float scale = PanelScale(r);
  const std::int32_t height = r.overlay.fontSize;

  OverlayFont larger = RasteriseOverlayFont(r.settings, 320, 240, 2.0f * scale);
  ASSERT_NE(larger.size, height);
  ASSERT_EQ(CreateOverlay(r.overlay, r.settings, 320, 240, scale, &larger), kOk);
  EXPECT_EQ(r.overlay.fontSize, height);
  EXPECT_EQ(Draw(kTextOneBright).rgb, own.rgb);

  OverlayFont ahead = RasteriseOverlayFont(r.settings, 320, 240, scale);
  ASSERT_EQ(CreateOverlay(r.overlay, r.settings, 320, 240, scale, &ahead), kOk);
  EXPECT_EQ(Draw(kTextOneBright).rgb, own.rgb);

  // Taken, failure and all: its cause is the one said.
  OverlayFont failed;
  failed.size = height;
  failed.error = "the face rasterised ahead failed";
  testing::internal::CaptureStderr();
  ASSERT_EQ(CreateOverlay(r.overlay, r.settings, 320, 240, scale, &failed), kOk);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(failed.error), std::string::npos);
  EXPECT_FALSE(r.overlay.fontMade);
}

}  // namespace
}  // namespace tetrabloom
