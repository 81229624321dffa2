// One running instance per name: an advisory lock held for the rest of the process's life.
#pragma once

#include <string>
#include <string_view>

namespace tetrabloom {

enum class InstanceLock {
  kAcquired,       // this process holds it now
  kHeldElsewhere,  // another process holds it
  kUnavailable,    // no lock file could be opened: run unguarded
};

// The lock file of name: "$XDG_RUNTIME_DIR/<name>.lock", or "/tmp/<name>-<uid>.lock" when the
// variable is unset or not absolute.
std::string InstanceLockPath(std::string_view name);

// Takes the lock without waiting. It is never released (it ends with the process) and is not
// inherited by programs the process starts.
InstanceLock AcquireInstanceLock(std::string_view name);

}  // namespace tetrabloom
