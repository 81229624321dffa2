// The screensaver's exit codes.
#pragma once

#include <string_view>

namespace tetrabloom {

inline constexpr int kExitDone = 0;
// A creation step failed (the shell sees 255 to 252).
inline constexpr int kExitSettings = -1;
inline constexpr int kExitScene = -2;
inline constexpr int kExitWindow = -3;
inline constexpr int kExitRenderer = -4;
// The settings file could not be written in Configure.
inline constexpr int kExitNotSaved = 1;
// A command line that cannot be understood.
inline constexpr int kExitUsage = 2;

struct ExitCodeText {
  int code;
  std::string_view brief;    // in --help's one sentence
  std::string_view meaning;  // in the manual page
};

// Every exit code, in the order --help and the manual page list them.
inline constexpr ExitCodeText kExitCodes[] = {
    {kExitDone, "done",
     "Normal end, a finished configuration run, or a second instance that found one running."},
    {kExitNotSaved, "settings file not written",
     "The settings file could not be written (the reason is printed)."},
    {kExitUsage, "bad option", "An unknown option, or a value out of its range."},
    {kExitSettings, "settings", "The settings could not be loaded."},
    {kExitScene, "scene", "The scene could not be built (not enough memory for GenerationMax)."},
    {kExitWindow, "window",
     "The window could not be made, or the window to draw into does not exist."},
    {kExitRenderer, "renderer",
     "No OpenGL 3.3 context, or the drawing resources could not be made."},
};

// The status a shell sees for an exit code (-1 is 255).
constexpr int ShellExitStatus(int code) {
  return code & 0xff;
}

}  // namespace tetrabloom
