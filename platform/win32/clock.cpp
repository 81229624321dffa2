#include "platform/clock.h"

#include <windows.h>
// After <windows.h>, whose types it uses.
#include <mmsystem.h>

namespace tetrabloom {

// The multimedia clock: milliseconds since the system started, wrapping at 2^32 like the type.
// Its resolution is left as the system has it (no timeBeginPeriod, which is system-wide).
std::uint32_t TickCount() {
  return timeGetTime();
}

void SleepMs(std::uint32_t ms) {
  Sleep(ms);
}

}  // namespace tetrabloom
