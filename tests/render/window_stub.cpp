// The window functions for programs that draw offscreen only: there is never a window.
#include "platform/window.h"

namespace tetrabloom {

NativeWindow GetNativeWindow(const PlatformWindow*) {
  return {nullptr, 0};
}
bool GetWindowClientSize(const PlatformWindow*, int&, int&) {
  return false;
}
bool GetWindowStartSize(const PlatformWindow*, int&, int&) {
  return false;
}
bool SetWindowFullscreen(PlatformWindow*, bool) {
  return false;
}
bool IsWindowFullscreen(const PlatformWindow*) {
  return false;
}
void SetWindowOpacity(PlatformWindow*, std::uint8_t) {}
bool WindowSystemLost() {
  return false;
}

}  // namespace tetrabloom
