#include "platform/heap_reuse.h"

#include <cstdlib>  // defines __GLIBC__ under glibc
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tetrabloom {

namespace {

// Blocks from this size on are mapped for themselves and unmapped when freed.
constexpr std::size_t kMappedBlockBytes = std::size_t{32} << 20;
bool kept = false;

}  // namespace

void KeepFreedHeapForReuse() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedBlockBytes));
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  kept = true;
#endif
}

void PrefaultHeap(std::size_t bytes, int count) {
  if (!kept || bytes == 0 || bytes >= kMappedBlockBytes || count < 1) return;
  std::vector<char*> blocks;
  for (int i = 0; i < count; ++i) {
    auto* block = static_cast<char*>(std::malloc(bytes));
    if (block == nullptr) break;
    // One write a page faults it in; volatile keeps the writes of memory freed unread.
    for (std::size_t at = 0; at < bytes; at += 4096) static_cast<volatile char*>(block)[at] = 0;
    blocks.push_back(block);
  }
  for (char* block : blocks) std::free(block);
}

}  // namespace tetrabloom
