/*
 * Reserves anonymous memory that starts on a huge-page boundary and asks for transparent huge
 * pages on it, frees it again, and can fault a range in before it is written. Mapping and
 * unmapping both work out the length from the byte count through LargeBlockLength, so
 * UnmapLargeBlock must get the same count that MapLargeBlock got.
 */
#include "platform/large_block.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>

namespace tetrabloom {
namespace {

constexpr std::uintptr_t kSmallPage = 4096;

}  // namespace

void* MapLargeBlock(std::size_t bytes) {
  std::uintptr_t length = 0;
  if (!LargeBlockLength(bytes, length)) return nullptr;
  // Over-map by one huge page so the block can start on a huge-page boundary.
  void* raw = mmap(nullptr, length + kLargeBlockPage, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = RoundUpToMultiple(start, kLargeBlockPage);
  if (aligned > start) munmap(raw, aligned - start);
  // The mapping spans start to start+length+page, so after the head of aligned-start bytes is cut,
  // the tail is one page minus that head: an aligned start loses a whole huge page at the end.
  const std::uintptr_t tail = start + length + kLargeBlockPage - (aligned + length);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + length), tail);
  // Without transparent huge pages this fails with EINVAL; small pages work, only slower.
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void UnmapLargeBlock(void* block, std::size_t bytes) {
  std::uintptr_t length = 0;
  if (block != nullptr && LargeBlockLength(bytes, length)) munmap(block, length);
}

bool PrefaultForWrite(void* begin, void* end) {
#ifdef MADV_POPULATE_WRITE
  const auto first = reinterpret_cast<std::uintptr_t>(begin) & ~(kSmallPage - 1);
  const auto last = RoundUpToMultiple(reinterpret_cast<std::uintptr_t>(end), kSmallPage);
  if (madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) != 0) {
    // Only a lack of memory or a bad or poisoned page reports failure; other errors mean just that
    // nothing was faulted in ahead.
    return errno != ENOMEM && errno != EFAULT && errno != EHWPOISON;
  }
#else
  (void)begin;
  (void)end;
#endif
  return true;
}

}  // namespace tetrabloom
