#include "platform/key_messages.h"

namespace tetrabloom {

namespace {

// Keysyms by number, as <X11/keysym.h> and <xkbcommon/xkbcommon-keysyms.h> define them.
constexpr std::uint32_t kKeyF1 = 0xffbe, kKeyF10 = 0xffc7, kKeyF24 = 0xffd5;
constexpr std::uint32_t kKeyKp0 = 0xffb0, kKeyKp9 = 0xffb9;
constexpr std::uint32_t kKeyAltL = 0xffe9, kKeyAltR = 0xffea, kKeyMetaL = 0xffe7,
                        kKeyMetaR = 0xffe8;

struct KeyVk {
  std::uint32_t keysym;
  std::uint32_t vk;
};

constexpr KeyVk kKeys[] = {
    {0xff0d, kVkReturn},   // Return
    {0xff8d, kVkReturn},   // KP_Enter
    {0x0020, kVkSpace},    // space
    {0xff80, kVkSpace},    // KP_Space
    {0xff1b, kVkEscape},   // Escape
    {0xff08, 0x08},        // BackSpace
    {0xff09, 0x09},        // Tab
    {0xfe20, 0x09},        // ISO_Left_Tab
    {0xffe1, kVkShift},    // Shift_L
    {0xffe2, kVkShift},    // Shift_R
    {0xffe3, kVkControl},  // Control_L
    {0xffe4, kVkControl},  // Control_R
    {kKeyAltL, kVkMenu},  {kKeyAltR, kVkMenu}, {kKeyMetaL, kVkMenu},
    {kKeyMetaR, kVkMenu}, {0xff13, 0x13},  // Pause
    {0xffe5, 0x14},                        // Caps_Lock
    {0xff55, 0x21},                        // Page_Up
    {0xff56, 0x22},                        // Page_Down
    {0xff57, 0x23},                        // End
    {0xff50, 0x24},                        // Home
    {0xff51, 0x25},                        // Left
    {0xff52, 0x26},                        // Up
    {0xff53, 0x27},                        // Right
    {0xff54, 0x28},                        // Down
    {0xff61, 0x2C},                        // Print
    {0xff63, 0x2D},                        // Insert
    {0xffff, 0x2E},                        // Delete
    {0xffeb, 0x5B},                        // Super_L
    {0xffec, 0x5C},                        // Super_R
    {0xff67, 0x5D},                        // Menu
};

std::uint32_t VirtualKey(std::uint32_t keysym) {
  if (keysym >= 'a' && keysym <= 'z') return 'A' + (keysym - 'a');
  if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9')) return keysym;
  if (keysym >= kKeyF1 && keysym <= kKeyF24) return 0x70 + (keysym - kKeyF1);
  if (keysym >= kKeyKp0 && keysym <= kKeyKp9) return 0x60 + (keysym - kKeyKp0);
  for (const KeyVk& key : kKeys) {
    if (key.keysym == keysym) return key.vk;
  }
  return 0xFF;  // a key without a code of its own still counts as a key
}

bool IsAltKey(std::uint32_t keysym) {
  return keysym == kKeyAltL || keysym == kKeyAltR || keysym == kKeyMetaL || keysym == kKeyMetaR;
}

}  // namespace

std::vector<WindowMessage> KeyPressMessages(PlatformWindow* window, const KeyStroke& key) {
  const std::uint32_t base = key.baseKeysym != 0 ? key.baseKeysym : key.keysym;
  const std::uint32_t vk = VirtualKey(key.keysym != 0 ? key.keysym : base);
  const bool alt = key.altHeld || IsAltKey(base);
  std::vector<WindowMessage> messages;
  if (!alt && base != kKeyF10) {
    messages.push_back({window, kWmKeyDown, vk, 1});
    return messages;
  }
  // System keys: Alt alone, F10, and anything pressed with Alt.
  const std::intptr_t altBit = alt ? kAltHeldBit : 0;
  messages.push_back({window, kWmSysKeyDown, vk, 1 | altBit});
  if (alt && !IsAltKey(base) && key.character >= 0) {
    messages.push_back(
        {window, kWmSysChar, static_cast<std::uintptr_t>(key.character & 0xff), 1 | altBit});
  }
  return messages;
}

}  // namespace tetrabloom
