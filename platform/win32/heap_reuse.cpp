#include "platform/heap_reuse.h"

namespace tetrabloom {

// Left to the system: Windows draws through the graphics card's driver, not the software
// rasteriser whose per-frame blocks this is for.
void KeepFreedHeapForReuse() {}

void PrefaultHeap(std::size_t, int) {}

}  // namespace tetrabloom
