/*
 * Picks a DPI from a configured value or the monitor's size, and turns it into a text scale in
 * quarter steps.
 */
#include "platform/screen_dpi.h"

#include <algorithm>
#include <cmath>

namespace tetrabloom {

double ChooseScreenDpi(double resourceDpi, int widthPixels, int heightPixels, int widthMm,
                       int heightMm) {
  if (resourceDpi > 0.0 && std::isfinite(resourceDpi)) return resourceDpi;
  if (widthPixels <= 0 || heightPixels <= 0 || widthMm <= 0 || heightMm <= 0) return kDefaultDpi;
  const double across = widthPixels * 25.4 / widthMm;
  const double down = heightPixels * 25.4 / heightMm;
  const auto plausible = [](double dpi) {
    return dpi >= kMinPlausibleDpi && dpi <= kMaxPlausibleDpi;
  };
  return plausible(across) && plausible(down) ? (across + down) / 2.0 : kDefaultDpi;
}

float DpiScale(double dpi) {
  if (!(dpi > 0.0)) return 1.0f;  // NaN too
  // 144 DPI gives 6 quarters, a scale of 1.5; 20 DPI gives 0.83, rounded to 1, a scale of 0.25.
  const double quarters = std::round(dpi / kDefaultDpi * 4.0);
  return static_cast<float>(std::clamp(quarters, 1.0, 32.0) / 4.0);
}

}  // namespace tetrabloom
