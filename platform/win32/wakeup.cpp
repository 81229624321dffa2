#include "platform/wakeup.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace tetrabloom {

namespace {

std::atomic<DWORD> mainThread{0};
std::atomic<HANDLE> event{nullptr};

void (*terminationHandler)(int) = nullptr;

BOOL WINAPI OnConsoleControl(DWORD type) {
  if (terminationHandler == nullptr) return FALSE;
  terminationHandler(type == CTRL_C_EVENT ? 2 : 15);
  return TRUE;
}

}  // namespace

bool OpenWakeup() {
  static std::once_flag once;
  static bool opened = false;
  std::call_once(once, [] {
    // The thread that opens the wake-up runs the message loop; make its queue now, so that a
    // message posted before the first GetMessageW is not lost.
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    const HANDLE made = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (made == nullptr) return;
    event.store(made);
    mainThread.store(GetCurrentThreadId());
    opened = true;
  });
  return opened;
}

void PostWakeup() {
  const HANDLE signalled = event.load(std::memory_order_relaxed);
  if (signalled == nullptr) return;
  SetEvent(signalled);
  // Wakes a GetMessageW of the loop's thread; the loop then looks at the quit request.
  PostThreadMessageW(mainThread.load(std::memory_order_relaxed), WM_NULL, 0, 0);
}

int WakeupDescriptor() {
  return -1;
}

void* WakeupEvent() {
  return event.load(std::memory_order_relaxed);
}

bool TakeWakeup() {
  const HANDLE signalled = event.load(std::memory_order_relaxed);
  return signalled != nullptr && WaitForSingleObject(signalled, 0) == WAIT_OBJECT_0;
}

// Console control events arrive on a thread of their own, where the handler may post a quit.
void InstallTerminationHandler(void (*handler)(int signal)) {
  terminationHandler = handler;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void InstallRestartHandler(void (*)(int)) {}

void InstallContinueHandler(void (*)(int)) {}

}  // namespace tetrabloom
