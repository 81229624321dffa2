// Short-lived threads started and joined by their owner.
#pragma once

#include <cstdint>

namespace tetrabloom {

struct ThreadHandle {
  std::uintptr_t value;
};

using ThreadRoutine = void* (*)(void*);

// Starts routine(argument) with the default attributes; false when the thread cannot be made.
// The new thread allocates nothing on its own behalf (a std::thread frees its start state on
// the new thread, which makes glibc give each such thread a malloc arena, 64 MB of address space
// apiece).
bool StartThread(ThreadHandle& thread, ThreadRoutine routine, void* argument);

// Waits for a thread started by StartThread to end.
void JoinThread(ThreadHandle& thread);

}  // namespace tetrabloom
