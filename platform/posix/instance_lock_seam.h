// A seam for tests of the instance lock: another process's release can be made to fall between
// a taker's opening of the lock file and its locking of it.
#pragma once

namespace tetrabloom::instance_lock_seam {

// Called with the lock file's path after it is opened and before it is locked; null normally.
extern void (*afterOpen)(const char* path);

}  // namespace tetrabloom::instance_lock_seam
