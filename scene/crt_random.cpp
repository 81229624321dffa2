/*
 * Holds one generator state per thread, which SeedRandom sets, Random advances and RandomState
 * reads.
 */
#include "scene/crt_random.h"

namespace tetrabloom {
namespace {

thread_local std::uint32_t state = 1;

}  // namespace

void SeedRandom(std::uint32_t seed) {
  state = seed;
}

std::int32_t Random() {
  state = state * 214013u + 2531011u;
  return static_cast<std::int32_t>((state >> 16) & 0x7fffu);
}

std::uint32_t RandomState() {
  return state;
}

}  // namespace tetrabloom
