// Shared inside the X11 window system.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

#include "platform/window.h"

namespace tetrabloom {

// The messages one key press gives: a WM_KEYDOWN, or with Alt a WM_SYSKEYDOWN and, when the key
// yields a character, a WM_SYSCHAR. Translated by keysym, so the keyboard layout decides.
std::vector<WindowMessage> TranslateKeyPress(PlatformWindow* window, XKeyEvent& event);

// The open connection, or null.
Display* X11Display();

}  // namespace tetrabloom
