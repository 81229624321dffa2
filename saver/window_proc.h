// The screensaver window's procedure: messages in, commands out.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "saver/renderer_calls.h"

namespace tetrabloom {

enum class AppCommand {
  kDefault,           // the window system's default processing
  kQuit,              // post the quit message
  kReset,             // Enter: reset the scene at the start of the next frame
  kFlipCamera,        // Space: freeze or release the camera
  kToggleFullscreen,  // Alt+Enter
  kResize,            // the window's client size changed: the frame follows it
  kDpiChange,         // the window's screen has a new DPI: the panel follows it
};

// The command for a message: Enter resets, Space (also with Alt) flips the camera, Alt+Enter
// toggles full screen, any other key-down or Alt+character and a left click quit, and so does
// the window's end; a new client size and a new DPI go to the renderer. Everything else, system
// keys included, takes the default path.
AppCommand AppCommandFor(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

// Carries out AppCommandFor on AppScene and the flags; full-screen switches and sizes go to the
// RendererCalls the window was made with as its user data. Main thread.
std::intptr_t AppWindowProc(PlatformWindow* window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam);

}  // namespace tetrabloom
