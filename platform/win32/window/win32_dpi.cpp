// The window's monitor density on Windows: the system's own answer (per monitor where the
// program is aware of it), which already follows the user's scaling choice.
#include <windows.h>

#include "platform/window.h"

namespace tetrabloom {

double GetWindowDpi(const PlatformWindow* window) {
  const HWND hwnd = reinterpret_cast<HWND>(GetNativeWindow(window).window);
  if (hwnd == nullptr) return 96.0;
  // GetDpiForWindow arrived with Windows 10 1607; before it, the screen's logical DPI.
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr) {
    const UINT dpi = getDpiForWindow(hwnd);
    if (dpi > 0) return static_cast<double>(dpi);
  }
  const HDC dc = GetDC(hwnd);
  if (dc == nullptr) return 96.0;
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(hwnd, dc);
  return dpi > 0 ? static_cast<double>(dpi) : 96.0;
}

}  // namespace tetrabloom
