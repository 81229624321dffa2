#include "platform/thread.h"

#include <windows.h>

namespace tetrabloom {
namespace {

// Made and freed by the owner, never by the new thread; from the process heap, not operator new,
// so tests that fail chosen allocations do not meet it.
struct ThreadStart {
  HANDLE handle;
  ThreadRoutine routine;
  void* argument;
};

DWORD WINAPI RunThread(void* parameter) {
  const ThreadStart* start = static_cast<const ThreadStart*>(parameter);
  start->routine(start->argument);
  return 0;
}

}  // namespace

static_assert(sizeof(ThreadStart*) <= sizeof(ThreadHandle::value));

bool StartThread(ThreadHandle& thread, ThreadRoutine routine, void* argument) {
  auto* start = static_cast<ThreadStart*>(HeapAlloc(GetProcessHeap(), 0, sizeof(ThreadStart)));
  if (start == nullptr) return false;
  *start = ThreadStart{.handle = nullptr, .routine = routine, .argument = argument};
  // The default stack and no early start: the handle is stored before the routine may run.
  start->handle = CreateThread(nullptr, 0, RunThread, start, CREATE_SUSPENDED, nullptr);
  if (start->handle == nullptr) {
    HeapFree(GetProcessHeap(), 0, start);
    return false;
  }
  thread.value = reinterpret_cast<std::uintptr_t>(start);
  ResumeThread(start->handle);
  return true;
}

void JoinThread(ThreadHandle& thread) {
  auto* start = reinterpret_cast<ThreadStart*>(thread.value);
  WaitForSingleObject(start->handle, INFINITE);
  CloseHandle(start->handle);
  HeapFree(GetProcessHeap(), 0, start);
  thread.value = 0;
}

}  // namespace tetrabloom
