// The random recurrence of scene/crt_random, for tests that follow or make a sequence on their
// own: state = state * 214013 + 2531011, value (state >> 16) & 0x7fff.
#pragma once

#include <cstdint>

namespace tetrabloom::test_support {

constexpr std::uint32_t NextRandomState(std::uint32_t state) {
  return state * 214013u + 2531011u;
}

constexpr std::uint32_t RandomStateAfter(std::uint32_t state, int draws) {
  for (int i = 0; i < draws; ++i) state = NextRandomState(state);
  return state;
}

}  // namespace tetrabloom::test_support
