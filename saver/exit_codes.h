// The screensaver's exit codes.
#pragma once

namespace tetrabloom {

// A creation step failed (the shell sees 255 to 252).
inline constexpr int kExitSettings = -1;
inline constexpr int kExitScene = -2;
inline constexpr int kExitWindow = -3;
inline constexpr int kExitRenderer = -4;
// The settings file could not be written in Configure.
inline constexpr int kExitNotSaved = 1;
// A command line that cannot be understood.
inline constexpr int kExitUsage = 2;

}  // namespace tetrabloom
