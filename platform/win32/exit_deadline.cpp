#include "platform/exit_deadline.h"

#include <windows.h>

#include <atomic>

namespace tetrabloom {
namespace {

std::atomic<bool> armed{false};
std::atomic<int> deadlineCode{0};
std::atomic<int> deadlineMs{0};

DWORD WINAPI WaitThenEnd(void*) {
  Sleep(static_cast<DWORD>(deadlineMs.load() > 0 ? deadlineMs.load() : 0));
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(deadlineCode.load()));
  return 0;
}

}  // namespace

bool PrepareExitDeadline() {
  return true;
}

void ArmExitDeadline(int exitCode, int ms) {
  if (armed.exchange(true)) return;
  deadlineCode.store(exitCode);
  deadlineMs.store(ms);
  // Console control handlers run on a thread of their own; a thread may be started there.
  const HANDLE thread = CreateThread(nullptr, 0, WaitThenEnd, nullptr, 0, nullptr);
  if (thread != nullptr) CloseHandle(thread);
}

}  // namespace tetrabloom
