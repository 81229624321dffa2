// Large blocks of fresh memory, for data written once at the speed of memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tetrabloom {

// The page a large block is best faulted in by: a huge page where the system has them.
inline constexpr std::size_t kLargeBlockPage = std::size_t{2} << 20;

constexpr std::uintptr_t RoundUpToMultiple(std::uintptr_t value, std::uintptr_t to) {
  return (value + to - 1) / to * to;
}

// The length a block of bytes is mapped with: whole kLargeBlockPage pages. False where that, or
// it with one page more to align the start, would wrap round to a tiny block.
constexpr bool LargeBlockLength(std::size_t bytes, std::uintptr_t& length) {
  length = RoundUpToMultiple(bytes, kLargeBlockPage);
  return length >= bytes && length + kLargeBlockPage >= length;
}

// Maps a zeroed block of at least bytes, starting on a kLargeBlockPage boundary and backed by
// huge pages where the system allows; null when it cannot be had.
void* MapLargeBlock(std::size_t bytes);

// Unmaps a block of MapLargeBlock, given the same size.
void UnmapLargeBlock(void* block, std::size_t bytes);

// Backs the pages of [begin, end) with memory now, instead of one fault per page on first write.
// False only when there is no memory for them; where the system cannot populate ahead, the
// faults are simply left to the writes.
bool PrefaultForWrite(void* begin, void* end);

}  // namespace tetrabloom
