// One running instance per name: an advisory lock held for the rest of the process's life.
#pragma once

#include <string>
#include <string_view>

namespace tetrabloom {

enum class InstanceLock {
  kAcquired,       // this process holds it now
  kHeldElsewhere,  // another process holds it
  kUnavailable,    // no private place for the lock: run unguarded
};

// Takes the lock of name without waiting. It is never released (it ends with the process) and is
// not inherited by programs the process starts. detail receives the lock file's path (Windows: the
// mutex's name), or with kUnavailable why no place would do.
//
// POSIX: "<name>.lock" in the first of these folders that only this user can write to: an
// absolute $XDG_RUNTIME_DIR; "tetrabloom-<uid>" (mode 0700, made when missing, never a link) in
// $TMPDIR or /tmp; "tetrabloom" in $XDG_CACHE_HOME or ~/.cache. A folder or lock file that
// another user owns or can write to is passed over, so no one else can hold our lock.
InstanceLock AcquireInstanceLock(std::string_view name, std::string& detail);

}  // namespace tetrabloom
