#include "platform/instance_lock.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace tetrabloom {

// Windows names the mutex itself; there is no file.
std::string InstanceLockPath(std::string_view name) {
  return std::string(name);
}

InstanceLock AcquireInstanceLock(std::string_view name) {
  // Never closed: the system releases it when the process ends.
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, win32::WideFromUtf8(name).c_str());
  if (mutex == nullptr) {
    return GetLastError() == ERROR_ACCESS_DENIED ? InstanceLock::kHeldElsewhere
                                                 : InstanceLock::kUnavailable;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return InstanceLock::kHeldElsewhere;
  }
  return InstanceLock::kAcquired;
}

}  // namespace tetrabloom
