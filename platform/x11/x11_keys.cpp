#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "platform/x11/x11_internal.h"

namespace tetrabloom {

namespace {

std::uint32_t VirtualKey(KeySym keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<std::uint32_t>('A' + (keysym - XK_a));
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<std::uint32_t>('A' + (keysym - XK_A));
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<std::uint32_t>('0' + (keysym - XK_0));
  if (keysym >= XK_F1 && keysym <= XK_F24)
    return static_cast<std::uint32_t>(0x70 + (keysym - XK_F1));
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
    return static_cast<std::uint32_t>(0x60 + (keysym - XK_KP_0));
  }
  switch (keysym) {
    case XK_Return:
    case XK_KP_Enter:
      return kVkReturn;
    case XK_space:
    case XK_KP_Space:
      return kVkSpace;
    case XK_Escape:
      return kVkEscape;
    case XK_BackSpace:
      return 0x08;
    case XK_Tab:
    case XK_ISO_Left_Tab:
      return 0x09;
    case XK_Shift_L:
    case XK_Shift_R:
      return kVkShift;
    case XK_Control_L:
    case XK_Control_R:
      return kVkControl;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
      return kVkMenu;
    case XK_Pause:
      return 0x13;
    case XK_Caps_Lock:
      return 0x14;
    case XK_Page_Up:
      return 0x21;
    case XK_Page_Down:
      return 0x22;
    case XK_End:
      return 0x23;
    case XK_Home:
      return 0x24;
    case XK_Left:
      return 0x25;
    case XK_Up:
      return 0x26;
    case XK_Right:
      return 0x27;
    case XK_Down:
      return 0x28;
    case XK_Print:
      return 0x2C;
    case XK_Insert:
      return 0x2D;
    case XK_Delete:
      return 0x2E;
    case XK_Super_L:
      return 0x5B;
    case XK_Super_R:
      return 0x5C;
    case XK_Menu:
      return 0x5D;
    default:
      return 0xFF;  // a key without a code of its own still counts as a key
  }
}

bool IsAltKey(KeySym keysym) {
  return keysym == XK_Alt_L || keysym == XK_Alt_R || keysym == XK_Meta_L || keysym == XK_Meta_R;
}

}  // namespace

std::vector<WindowMessage> TranslateKeyPress(PlatformWindow* window, XKeyEvent& event) {
  char text[16];
  KeySym keysym = NoSymbol;
  const int length = XLookupString(&event, text, sizeof text, &keysym, nullptr);
  // The unmodified symbol names the key (Shift+Return is still Return).
  KeySym base = XkbKeycodeToKeysym(event.display, static_cast<KeyCode>(event.keycode), 0, 0);
  if (base == NoSymbol) base = keysym;
  const std::uint32_t vk = VirtualKey(keysym == NoSymbol ? base : keysym);
  const bool alt = (event.state & Mod1Mask) != 0 || IsAltKey(base);

  std::vector<WindowMessage> messages;
  if (!alt && base != XK_F10) {
    messages.push_back({window, kWmKeyDown, vk, 1});
    return messages;
  }
  // System keys: Alt alone, F10, and anything pressed with Alt.
  const std::intptr_t altBit = alt ? kAltHeldBit : 0;
  messages.push_back({window, kWmSysKeyDown, vk, 1 | altBit});
  if (alt && !IsAltKey(base) && length > 0) {
    const auto character = static_cast<unsigned char>(text[0]);
    messages.push_back({window, kWmSysChar, character, 1 | altBit});
  }
  return messages;
}

}  // namespace tetrabloom
