// The system's millisecond tick.
#pragma once

#include <cstdint>

namespace tetrabloom {

// Monotonic milliseconds as an unsigned 32-bit count, which wraps every 2^32 ms (about 49.7
// days): take differences modulo 2^32.
std::uint32_t TickCount();

}  // namespace tetrabloom
