// Large blocks of fresh memory, for data written once at the speed of memory.
#pragma once

#include <cstddef>

namespace tetrabloom {

// The page a large block is best faulted in by: a huge page where the system has them.
inline constexpr std::size_t kLargeBlockPage = std::size_t{2} << 20;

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
