// The screen's density as the information panel reads it, and the scale it gives the panel's
// text. Portable: the window systems gather the inputs (X resources and RandR, or the monitor's
// DPI on Windows).
#pragma once

namespace tetrabloom {

inline constexpr double kDefaultDpi = 96.0;

// What a monitor's reported size must give to be believed: EDIDs of projectors and TVs report
// an aspect ratio (16 x 9 mm) or nothing at all.
inline constexpr double kMinPlausibleDpi = 72.0;
inline constexpr double kMaxPlausibleDpi = 300.0;

// resourceDpi: the user's Xft.dpi (0 or less: not set), which wins. Else the monitor's pixels
// over its millimetres when both axes give 72 to 300 DPI (their mean), else 96.
double ChooseScreenDpi(double resourceDpi, int widthPixels, int heightPixels, int widthMm,
                       int heightMm);

// The panel's scale on a screen of that DPI: DPI / 96 to the nearest 0.25, bounded to 0.25..8 so
// that no resource value makes the text vanish or its atlas outgrow memory.
float DpiScale(double dpi);

}  // namespace tetrabloom
