// Where the frame, drawn at its own fixed size, lands in the window as it is now. No GL.
#pragma once

namespace tetrabloom {

// In GL's window coordinates (origin at the bottom left).
struct FitRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The frame scaled to fit the window with its aspect kept (rounded, never below a pixel), centred,
// the odd column or row of margin on the right or top. Empty when either size is.
FitRect FitFrame(int frameWidth, int frameHeight, int windowWidth, int windowHeight);

}  // namespace tetrabloom
