// What a window system gives the program: the table of its calls, filled when it is chosen at run
// time. One program carries every window system built (X11, ...); platform/window.h's functions
// go through the chosen one. Null entries mean a system without that service.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/window.h"

namespace tetrabloom {

struct GlContext;

// What the display's loss does (SetDisplayLossExit), handed to the system when it connects.
struct DisplayLoss {
  int exitCode = 0;
  int graceMs = -1;
};

struct WindowSystemCalls {
  const char* name = nullptr;
  // Connects; false when the system's server is not there. A second call is a no-op.
  bool (*open)(const DisplayLoss& loss) = nullptr;
  void (*close)() = nullptr;
  bool (*lost)() = nullptr;  // any thread
  NativeWindow (*nativeWindow)(const PlatformWindow* window) = nullptr;
  bool (*clientSize)(const PlatformWindow* window, int& width, int& height) = nullptr;
  bool (*startSize)(const PlatformWindow* window, int& width, int& height) = nullptr;
  double (*dpi)(const PlatformWindow* window) = nullptr;
  bool (*setFullscreen)(PlatformWindow* window, bool fullscreen) = nullptr;
  bool (*isFullscreen)(const PlatformWindow* window) = nullptr;
  void (*setOpacity)(PlatformWindow* window, std::uint8_t alpha) = nullptr;
  bool (*isVisible)(const PlatformWindow* window) = nullptr;  // any thread; null: always
  bool (*waitVisible)(const PlatformWindow* window, std::uint32_t timeoutMs) = nullptr;
  Result (*createWindow)(const WindowDesc& desc, PlatformWindow*& window) = nullptr;
  const void* (*userData)(const PlatformWindow* window) = nullptr;
  std::uintptr_t (*rootWindowId)() = nullptr;
  bool (*getMessage)(WindowMessage& message) = nullptr;
  bool (*peekMessage)(WindowMessage& message) = nullptr;
  std::intptr_t (*dispatchMessage)(const WindowMessage& message) = nullptr;
  std::intptr_t (*defaultProc)(PlatformWindow* window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam) = nullptr;
  void (*setTitle)(PlatformWindow* window, std::string_view title) = nullptr;
  void (*showCursor)(PlatformWindow* window, bool show) = nullptr;
  // The dialog only: the text is on stderr already.
  void (*showMessageBox)(std::string_view text, std::string_view caption) = nullptr;
  bool (*sendCopyData)(std::string_view className, std::uint32_t identifier,
                       const std::vector<std::uint8_t>& data) = nullptr;
  // The system's part of a GL context on one of its windows (platform/gl_context_backend.h).
  bool (*prepareGlContext)(const PlatformWindow* window, GlContext& gl,
                           std::string& error) = nullptr;
  // Its image of the window made ahead (platform/gl_context.h's PrepareWindowImage); null: none.
  void (*prepareWindowImage)(const PlatformWindow* window, int width, int height) = nullptr;
};

// Each system fills the table with its calls, without connecting.
void GetX11WindowSystem(WindowSystemCalls& calls);
void GetWaylandWindowSystem(WindowSystemCalls& calls);

}  // namespace tetrabloom
