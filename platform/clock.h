// The system's millisecond tick.
#pragma once

#include <cstdint>

namespace tetrabloom {

// Monotonic milliseconds as an unsigned 32-bit count, which wraps every 2^32 ms (about 49.7
// days): take differences modulo 2^32.
std::uint32_t TickCount();

// Suspends the calling thread for at least ms milliseconds.
void SleepMs(std::uint32_t ms);

}  // namespace tetrabloom
