#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tetrabloom {

std::string InstanceLockPath(std::string_view name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    return std::string(runtime) + "/" + std::string(name) + ".lock";
  }
  return "/tmp/" + std::string(name) + "-" + std::to_string(getuid()) + ".lock";
}

InstanceLock AcquireInstanceLock(std::string_view name) {
  const std::string path = InstanceLockPath(name);
  // Close-on-exec: an editor started later must not keep the lock alive after we end.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLock::kUnavailable;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const bool held = errno == EWOULDBLOCK;
    close(fd);
    return held ? InstanceLock::kHeldElsewhere : InstanceLock::kUnavailable;
  }
  return InstanceLock::kAcquired;  // fd stays open for the process's life
}

}  // namespace tetrabloom
