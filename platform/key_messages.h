// The messages one key press gives, shared by the window systems that name keys by keysym (X11's
// numbers, which xkbcommon's are too).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window.h"

namespace tetrabloom {

struct KeyStroke {
  std::uint32_t keysym = 0;      // with the modifiers applied; 0 when none
  std::uint32_t baseKeysym = 0;  // of the key unmodified (Shift+Return is still Return); 0 none
  bool altHeld = false;
  int character = -1;  // the first byte of the text the key yields, -1 none
};

// A WM_KEYDOWN, or with Alt (or for F10) a WM_SYSKEYDOWN and, when Alt is held with a key that
// yields a character, a WM_SYSCHAR.
std::vector<WindowMessage> KeyPressMessages(PlatformWindow* window, const KeyStroke& key);

}  // namespace tetrabloom
