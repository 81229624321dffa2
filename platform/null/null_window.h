// The null window system: no display, every call recorded, messages fed by the caller. Lets the
// entry point, the window procedure and the frame loop run in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace tetrabloom {

struct NullCopyData {
  std::string className;
  std::uint32_t identifier;
  std::vector<std::uint8_t> data;
};

// Forgets every window, call, message and foreign window, and sets whether a display "exists".
void ResetNullWindowSystem(bool displayPresent = true);
// Makes id name a foreign window of the given size (for kChild and kForeign).
void AddNullForeignWindow(std::uintptr_t id, int width, int height);
// What GetWindowDpi answers for every window (96 after a reset).
void SetNullWindowDpi(double dpi);
// Makes a window of class className receive SendCopyData.
void AddNullCopyDataReceiver(const std::string& className);

// The display goes away (any thread): WindowSystemLost() becomes true and the quit message is
// posted with the code of SetDisplayLossExit. No stderr line and no deadline.
void LoseNullDisplay();
// What IsWindowVisible answers for every window (any thread): false stands for an unmapped or
// covered window and a display powered down alike. Reset makes it true.
void SetNullWindowVisible(bool visible);
// Queues a message for the program's window (any thread).
void PostNullMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
// Runs action on the thread of GetWindowMessage, once it next waits with an empty queue.
void PostNullCall(void (*action)(void* context), void* context);

// The calls made so far, one line each, e.g. "CreatePlatformWindow kTopLevel 800x600 0".
std::vector<std::string> NullWindowCalls();
std::vector<NullCopyData> NullCopyDataSent();
// What SetWindowSystemChoice last chose (kAny after a reset).
WindowSystemChoice NullWindowSystemChoice();

}  // namespace tetrabloom
