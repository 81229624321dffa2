#include "platform/instance_lock.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/wide_text.h"

namespace tetrabloom {
namespace {

std::vector<std::pair<std::string, HANDLE>>& HeldMutexes() {
  static std::vector<std::pair<std::string, HANDLE>> held;
  return held;
}

}  // namespace

// A mutex without a prefix lives in the session's own namespace: no other logon can hold it.
InstanceLock AcquireInstanceLock(std::string_view name, std::string& detail) {
  detail = std::string(name);
  // Unless released, the system closes it when the process ends.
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
  HeldMutexes().emplace_back(std::string(name), mutex);
  return InstanceLock::kAcquired;
}

void ReleaseInstanceLock(std::string_view name) {
  auto& held = HeldMutexes();
  const auto it = std::find_if(held.begin(), held.end(),
                               [&](const auto& entry) { return entry.first == name; });
  if (it == held.end()) return;
  CloseHandle(it->second);
  held.erase(it);
}

}  // namespace tetrabloom
