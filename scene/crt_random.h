// Pseudo-random numbers from the recurrence state = state * 214013 + 2531011, with one state per
// thread so that the main thread and the frame loop draw independent, reproducible sequences.
#pragma once

#include <cstdint>

namespace tetrabloom {

// Largest value Random gives.
inline constexpr std::int32_t kRandomMax = 0x7fff;

// Sets the calling thread's state. A thread that never seeds starts from 1.
void SeedRandom(std::uint32_t seed);

// The next value of the calling thread's sequence, 0 to kRandomMax: the state advances, and the
// value is (state >> 16) & 0x7fff.
std::int32_t Random();

// The calling thread's current state; lets tests see whether anything was drawn.
std::uint32_t RandomState();

}  // namespace tetrabloom
