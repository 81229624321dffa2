// How the process's heap treats memory it has freed.
#pragma once

#include <cstddef>

namespace tetrabloom {

// Keeps large freed blocks in the process for reuse instead of handing them back to the system
// at once. The software rasteriser allocates and frees its binned scene every frame (about 100 MB
// at 262,144 tetrahedra); handed back, the next frame faults it in again page by page. Peak use
// is unchanged; up to 256 MB freed may stay with the process. A no-op where the allocator has no
// such setting.
void KeepFreedHeapForReuse();

// Faults in count blocks of bytes each in the heap's free memory and hands them back to it, so
// that the next allocations of that size find their pages in place: done beside work that waits
// on something else, it takes the page faults off the path that follows. Only after
// KeepFreedHeapForReuse, and only for blocks the heap keeps (below 32 MB); a no-op otherwise.
void PrefaultHeap(std::size_t bytes, int count);

}  // namespace tetrabloom
