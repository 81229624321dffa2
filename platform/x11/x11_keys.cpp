/*
 * Turns one X key press into the program's key messages: XLookupString gives the layout's symbol
 * and any text, the keycode's unshifted symbol names the key, and KeyPressMessages builds the
 * messages from both and the Alt state.
 */
#include <X11/XKBlib.h>
#include <X11/Xutil.h>

#include "platform/key_messages.h"
#include "platform/x11/x11_internal.h"

namespace tetrabloom {

std::vector<WindowMessage> TranslateKeyPress(PlatformWindow* window, XKeyEvent& event) {
  char text[16];
  KeySym keysym = NoSymbol;
  const int length = XLookupString(&event, text, sizeof text, &keysym, nullptr);
  // The unmodified symbol names the key (Shift+Return is still Return).
  KeySym base = XkbKeycodeToKeysym(event.display, static_cast<KeyCode>(event.keycode), 0, 0);
  if (base == NoSymbol) base = keysym;
  // The character is the text's first byte only, or -1 when the press yields no text.
  return KeyPressMessages(window,
                          KeyStroke{
                              .keysym = static_cast<std::uint32_t>(keysym),
                              .baseKeysym = static_cast<std::uint32_t>(base),
                              .altHeld = (event.state & Mod1Mask) != 0,
                              .character = length > 0 ? static_cast<unsigned char>(text[0]) : -1,
                          });
}

}  // namespace tetrabloom
