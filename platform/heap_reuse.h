// How the process's heap treats memory it has freed.
#pragma once

namespace tetrabloom {

// Keeps large freed blocks in the process for reuse instead of handing them back to the system
// at once. The software rasteriser allocates and frees its binned scene every frame (about 100 MB
// at 262,144 tetrahedra); handed back, the next frame faults it in again page by page. Peak use
// is unchanged; up to 256 MB freed may stay with the process. A no-op where the allocator has no
// such setting.
void KeepFreedHeapForReuse();

}  // namespace tetrabloom
