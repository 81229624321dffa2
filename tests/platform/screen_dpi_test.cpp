/*
 * Checks how ChooseScreenDpi picks a DPI from an X resource value or a monitor's pixel and
 * millimetre sizes, and how DpiScale turns that DPI into a scale. A resource value of 192, or even
 * 60, is taken as it is, while 0 or NaN is not. The sizes count only when both axes look
 * plausible, and anything else falls back to 96.
 */
#include "platform/screen_dpi.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tetrabloom {
namespace {

struct DpiCase {
  const char* what;
  double resourceDpi;
  int widthPixels, heightPixels, widthMm, heightMm;
  double dpi;
  float scale;
};

TEST(ScreenDpi, ResourceThenPlausibleMonitorSizeThenDefault) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The expected 283.2 for the 4K laptop matches the mean of its two axes: 3840 px over 344 mm is
  // about 283.5 DPI and 2160 px over 194 mm about 282.8.
  const DpiCase cases[] = {
      {"Xft.dpi wins over the monitor", 192.0, 1920, 1080, 508, 286, 192.0, 2.0f},
      {"Xft.dpi below the plausible range still wins", 60.0, 1920, 1080, 508, 286, 60.0, 0.75f},
      {"Xvfb's 100 DPI is 1.0", 0.0, 1920, 1080, 488, 274, 100.0, 1.0f},
      {"a 14-inch 4K laptop", 0.0, 3840, 2160, 344, 194, 283.2, 3.0f},
      {"an EDID giving only the aspect", 0.0, 1920, 1080, 16, 9, 96.0, 1.0f},
      {"a projector's wall-sized report", 0.0, 1024, 768, 2000, 1500, 96.0, 1.0f},
      {"one axis implausible", 0.0, 1920, 1080, 508, 50, 96.0, 1.0f},
      {"no size at all", 0.0, 1920, 1080, 0, 0, 96.0, 1.0f},
      {"no pixels", 0.0, 0, 0, 508, 286, 96.0, 1.0f},
      {"a resource that is no number", nan, 1920, 1080, 0, 0, 96.0, 1.0f},
  };
  for (const DpiCase& c : cases) {
    SCOPED_TRACE(c.what);
    const double dpi =
        ChooseScreenDpi(c.resourceDpi, c.widthPixels, c.heightPixels, c.widthMm, c.heightMm);
    EXPECT_NEAR(dpi, c.dpi, 0.1);
    EXPECT_FLOAT_EQ(DpiScale(dpi), c.scale);
  }
}

TEST(ScreenDpi, ScaleIsTheNearestQuarterWithinBounds) {
  const std::pair<double, float> cases[] = {
      {96.0, 1.0f},   {107.0, 1.0f}, {109.0, 1.25f},
      {120.0, 1.25f}, {144.0, 1.5f}, {168.0, 1.75f},
      {192.0, 2.0f},  {10.0, 0.25f}, {1e9, 8.0f},
      {0.0, 1.0f},    {-96.0, 1.0f}, {std::numeric_limits<double>::quiet_NaN(), 1.0f}};
  for (const auto& [dpi, scale] : cases) {
    EXPECT_FLOAT_EQ(DpiScale(dpi), scale) << dpi;
  }
}

}  // namespace
}  // namespace tetrabloom
