#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/x11/x11_internal.h"

namespace tetrabloom {

namespace {

bool HasClass(Window window, std::string_view className) {
  XClassHint hint{};
  if (XGetClassHint(gX11.display, window, &hint) == 0) return false;
  const bool match = hint.res_class != nullptr && className == hint.res_class;
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return match;
}

std::vector<Window> Children(Window window) {
  Window rootReturn = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  std::vector<Window> list;
  if (XQueryTree(gX11.display, window, &rootReturn, &parent, &children, &count) != 0) {
    list.assign(children, children + count);
  }
  if (children != nullptr) XFree(children);
  return list;
}

// The first top-level window of the class, bottom to top: a gX11.root child, or the client inside a
// window manager's frame.
Window FindClassWindow(std::string_view className) {
  for (const Window top : Children(gX11.root)) {
    if (HasClass(top, className)) return top;
    for (const Window inner : Children(top)) {
      if (HasClass(inner, className)) return inner;
    }
  }
  return 0;
}

}  // namespace

bool X11SendCopyData(std::string_view className, std::uint32_t identifier,
                     const std::vector<std::uint8_t>& data) {
  if (!Usable()) return false;
  BeginTrap();
  const Window target = FindClassWindow(className);
  if (target == 0) {
    EndTrap();
    return false;
  }
  // One record per message, appended, so that no message overwrites one not yet read:
  // identifier and byte count as 32-bit little-endian numbers, then the bytes.
  std::vector<unsigned char> record(8 + data.size());
  const auto size = static_cast<std::uint32_t>(data.size());
  for (int i = 0; i < 4; ++i) {
    record[static_cast<std::size_t>(i)] = static_cast<unsigned char>(identifier >> (8 * i));
    record[static_cast<std::size_t>(4 + i)] = static_cast<unsigned char>(size >> (8 * i));
  }
  std::copy(data.begin(), data.end(), record.begin() + 8);
  XChangeProperty(gX11.display, target, gX11.atoms.copyData, gX11.atoms.copyData, 8, PropModeAppend,
                  record.data(), static_cast<int>(record.size()));
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = gX11.atoms.copyData;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(identifier);
  event.xclient.data.l[1] = static_cast<long>(size);
  XSendEvent(gX11.display, target, False, NoEventMask, &event);
  return EndTrap();
}

}  // namespace tetrabloom
