// What the Win32 window system tells its GL context (platform/wgl/) beyond platform/window.h.
#pragma once

#include <cstdint>
#include <vector>

namespace tetrabloom {

struct PlatformWindow;

// The windows over the other monitors that show the scene (WindowDesc::sceneOnEveryMonitor) as
// HWNDs. Drawing thread: true when the list changed since version, with covers and version set to
// the new ones; from then on the old windows are not drawn into, and may be destroyed.
bool TakeSceneCovers(const PlatformWindow* window, unsigned& version,
                     std::vector<std::uintptr_t>& covers);
// The drawing thread holds no cover any more (its context released): covers go without waiting
// for it.
void LetGoOfSceneCovers(const PlatformWindow* window);

}  // namespace tetrabloom
