#include "platform/large_block.h"

#include <windows.h>

#include <cstdint>

namespace tetrabloom {
// Large pages need a privilege that ordinary accounts lack, so the block has small pages. A
// reservation cannot be trimmed: find an aligned address in a larger one, give that back and
// take the aligned range; another thread may take it in between, hence the retries.
void* MapLargeBlock(std::size_t bytes) {
  std::uintptr_t length = 0;
  if (!LargeBlockLength(bytes, length)) return nullptr;
  for (int attempt = 0; attempt < 16; ++attempt) {
    void* probe = VirtualAlloc(nullptr, length + kLargeBlockPage, MEM_RESERVE, PAGE_NOACCESS);
    if (probe == nullptr) return nullptr;
    const std::uintptr_t aligned =
        RoundUpToMultiple(reinterpret_cast<std::uintptr_t>(probe), kLargeBlockPage);
    VirtualFree(probe, 0, MEM_RELEASE);
    // Committed pages read as zero.
    void* block = VirtualAlloc(reinterpret_cast<void*>(aligned), length, MEM_RESERVE | MEM_COMMIT,
                               PAGE_READWRITE);
    if (block != nullptr) return block;
    if (GetLastError() != ERROR_INVALID_ADDRESS) return nullptr;
  }
  return nullptr;
}

void UnmapLargeBlock(void* block, std::size_t /*bytes*/) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

// Committed memory is already charged to the commit limit, so the writes cannot run out of it;
// the page faults are left to them.
bool PrefaultForWrite(void* /*begin*/, void* /*end*/) {
  return true;
}

}  // namespace tetrabloom
