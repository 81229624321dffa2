// The system's millisecond tick.
#pragma once

#include <cstdint>

namespace tetrabloom {

// Monotonic milliseconds, wrapping every 2^32 ms (about 49.7 days) like the tick counters it
// stands in for; take differences modulo 2^32.
std::uint32_t TickCount();

}  // namespace tetrabloom
