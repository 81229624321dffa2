// The screensaver's window as the renderer and the GL layer see it. The window system (x11/ or
// null/) implements these; the full interface of the window system lives beside them.
#pragma once

#include <cstdint>

namespace tetrabloom {

struct PlatformWindow;  // owned by the window system

// What a GL layer needs to draw into the window: on X11 the Display* and the Window id; both
// null on the null backend.
struct NativeWindow {
  void* display;
  std::uintptr_t window;
};

NativeWindow GetNativeWindow(const PlatformWindow* window);
// Current client size in pixels; false when the window is gone.
bool GetWindowClientSize(const PlatformWindow* window, int& width, int& height);
// Main thread only. Full screen through the window manager, or covering the screen without one.
bool SetWindowFullscreen(PlatformWindow* window, bool fullscreen);
bool IsWindowFullscreen(const PlatformWindow* window);
// 0 transparent to 255 opaque.
void SetWindowOpacity(PlatformWindow* window, std::uint8_t alpha);

}  // namespace tetrabloom
