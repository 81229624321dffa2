// One running instance per name: an advisory lock held until released or the process ends.
#pragma once

#include <string>
#include <string_view>

namespace tetrabloom {

enum class InstanceLock {
  kAcquired,       // this process holds it now
  kHeldElsewhere,  // another process holds it
  kUnavailable,    // no private place for the lock: run unguarded
};

// Takes the lock of name without waiting. Unless released it ends with the process; it is not
// inherited by programs the process starts. detail receives the lock file's path (Windows: the
// mutex's name), or with kUnavailable why no place would do.
//
// POSIX: "<name>.lock" in the first of these folders that only this user can write to: an
// absolute $XDG_RUNTIME_DIR; "tetrabloom-<uid>" (mode 0700, made when missing, never a link) in
// $TMPDIR or /tmp; "tetrabloom" in $XDG_CACHE_HOME or ~/.cache. A folder or lock file that
// another user owns or can write to is passed over, so no one else can hold our lock.
InstanceLock AcquireInstanceLock(std::string_view name, std::string& detail);

// Lets go of a lock of name this process acquired and removes its file, so that locks named after
// short-lived things (a host's window) do not pile up; no effect on a lock not held. POSIX: the
// file is removed while the lock is held, and a taker that locked a file no longer at the path
// tries again, so two takers never both hold it. Windows: the mutex is closed.
void ReleaseInstanceLock(std::string_view name);

}  // namespace tetrabloom
