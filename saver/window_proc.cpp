/*
 * Turns window messages into AppCommand values and carries them out on the main thread. Quitting
 * posts the quit message, a reset only raises ResetRequested, and a camera flip toggles AppScene's
 * cameraRunning and mirrors it into CameraActive. Full-screen, size and DPI changes go through the
 * RendererCalls stored as the window's user data, and each is skipped while that data is null.
 */
#include "saver/window_proc.h"

#include "saver/app_state.h"
#include "scene/scene_model.h"

namespace tetrabloom {

namespace {

// A key other than Enter or Space quits, as a screensaver should on any key.
AppCommand KeyCommand(std::uintptr_t key) {
  if (key == kVkReturn) return AppCommand::kReset;
  if (key == kVkSpace) return AppCommand::kFlipCamera;
  return AppCommand::kQuit;
}

}  // namespace

AppCommand AppCommandFor(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  switch (message) {
    case kWmDestroy:
    case kWmLButtonDown:
      return AppCommand::kQuit;
    case kWmSize:
      return AppCommand::kResize;
    case kWmDpiChanged:
      return AppCommand::kDpiChange;
    case kWmKeyDown:
      return KeyCommand(wParam);
    case kWmSysChar:
      // Without the Alt bit, a system character is treated as a plain key-down; with Alt held, two
      // characters get their own commands and every other one quits.
      if ((lParam & kAltHeldBit) == 0) return KeyCommand(wParam);
      if (wParam == 0x0D) return AppCommand::kToggleFullscreen;
      if (wParam == 0x20) return AppCommand::kFlipCamera;
      return AppCommand::kQuit;
    default:
      return AppCommand::kDefault;
  }
}

std::intptr_t AppWindowProc(PlatformWindow* window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam) {
  switch (AppCommandFor(message, wParam, lParam)) {
    case AppCommand::kDefault:
      return DefaultWindowProc(window, message, wParam, lParam);
    case AppCommand::kQuit:
      // Exit code 0 goes to the message loop.
      PostQuitMessage(0);
      return 0;
    case AppCommand::kReset:
      // Only the request is recorded; the reset itself happens elsewhere.
      ResetRequested.store(true, std::memory_order_relaxed);
      return 0;
    case AppCommand::kFlipCamera:
      if (AppScene != nullptr) {
        // Clearing cameraRunning makes UpdateScene skip the camera, which freezes the view.
        // Nothing happens while AppScene is null.
        const bool running = !AppScene->cameraRunning.load(std::memory_order_relaxed);
        AppScene->cameraRunning.store(running, std::memory_order_relaxed);
        CameraActive.store(running, std::memory_order_relaxed);
      }
      return 0;
    case AppCommand::kToggleFullscreen:
      if (const void* renderer = GetWindowUserData(window); renderer != nullptr) {
        static_cast<const RendererCalls*>(renderer)->toggleFullscreen();
      }
      return 0;
    case AppCommand::kResize:
      if (const void* renderer = GetWindowUserData(window); renderer != nullptr) {
        static_cast<const RendererCalls*>(renderer)->resizeFrame(SizeParamWidth(lParam),
                                                                 SizeParamHeight(lParam));
      }
      return 0;
    case AppCommand::kDpiChange:
      if (const void* renderer = GetWindowUserData(window); renderer != nullptr) {
        const auto* calls = static_cast<const RendererCalls*>(renderer);
        // setPanelDpi is optional in RendererCalls; a null entry drops the DPI change.
        if (calls->setPanelDpi != nullptr) calls->setPanelDpi(DpiParamDpi(wParam));
      }
      return 0;
  }
  // Reached only for a command value outside the enumerators.
  return 0;
}

}  // namespace tetrabloom
