#include "platform/instance_lock.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace tetrabloom {

// A mutex without a prefix lives in the session's own namespace: no other logon can hold it.
InstanceLock AcquireInstanceLock(std::string_view name, std::string& detail) {
  detail = std::string(name);
  // Never closed: the system releases it when the process ends.
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, win32::WideFromUtf8(name).c_str());
  if (mutex == nullptr) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) return InstanceLock::kHeldElsewhere;
    detail += ": CreateMutexW failed with error " + std::to_string(error);
    return InstanceLock::kUnavailable;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return InstanceLock::kHeldElsewhere;
  }
  return InstanceLock::kAcquired;
}

}  // namespace tetrabloom
