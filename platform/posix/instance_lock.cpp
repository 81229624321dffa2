#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/posix/instance_lock_seam.h"
#include "platform/posix/private_folder.h"

namespace tetrabloom {

void (*instance_lock_seam::afterOpen)(const char* path) = nullptr;

namespace {

std::string Reason(int error) {
  return std::strerror(error);
}

enum class Attempt { kAcquired, kHeld, kUnusable };

// A lock this process holds: its file stays open, and its folder for the removal.
struct HeldLock {
  std::string name;
  int folder;
  int fd;
};
std::vector<HeldLock>& HeldLocks() {
  static std::vector<HeldLock> held;
  return held;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A releaser removes the file while it holds the lock; a taker that opened it just before then
// locks a file no longer at the path, which a third could create and lock anew, so it tries again.
// Each retry means another process took and released the lock meanwhile: a few suffice.
constexpr int kLockTries = 100;

// Takes folder (closed here, or kept with the lock).
Attempt TryFolder(int folder, const std::string& folderPath, std::string_view name,
                  std::string& detail) {
  const std::string file = std::string(name) + ".lock";
  const std::string path = folderPath + "/" + file;
  for (int tries = 0; tries < kLockTries; ++tries) {
    // Close-on-exec: an editor started later must not keep the lock alive after we end.
    const int fd =
        ::openat(folder, file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
      detail = path + ": " + Reason(errno);
      ::close(folder);
      return Attempt::kUnusable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      ::close(fd);
      ::close(folder);
      detail = path + ": not a file of this user";
      return Attempt::kUnusable;
    }
    if (instance_lock_seam::afterOpen != nullptr) instance_lock_seam::afterOpen(path.c_str());
    int locked = 0;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      const int error = errno;
      ::close(fd);
      ::close(folder);
      detail = path;
      if (error == EWOULDBLOCK) return Attempt::kHeld;
      detail += ": " + Reason(error);
      return Attempt::kUnusable;
    }
    struct stat named {};
    if (::fstatat(folder, file.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, named)) {
      HeldLocks().push_back(HeldLock{.name = std::string(name), .folder = folder, .fd = fd});
      detail = path;
      return Attempt::kAcquired;
    }
    ::close(fd);
  }
  ::close(folder);
  detail = path + ": removed each time it was locked";
  return Attempt::kUnusable;
}

}  // namespace

InstanceLock AcquireInstanceLock(std::string_view name, std::string& detail) {
  std::string problems;
  const auto attempt = [&](int folder, const std::string& path,
                           const std::string& why) -> std::optional<InstanceLock> {
    std::string result;
    if (folder >= 0) {
      switch (TryFolder(folder, path, name, result)) {
        case Attempt::kAcquired:
          detail = result;
          return InstanceLock::kAcquired;
        case Attempt::kHeld:
          detail = result;
          return InstanceLock::kHeldElsewhere;
        case Attempt::kUnusable:
          break;
      }
    } else {
      result = path + ": " + why;
    }
    problems += (problems.empty() ? "" : "; ") + result;
    return std::nullopt;
  };
  std::string why;

  if (const char* runtime = AbsoluteEnv("XDG_RUNTIME_DIR")) {
    // The session's own folder; it may be a link to it.
    const int folder = OpenPrivateFolder(runtime, false, false, why);
    if (auto done = attempt(folder, runtime, why)) return *done;
  } else {
    problems = "XDG_RUNTIME_DIR is not set";
  }

  const char* tmp = AbsoluteEnv("TMPDIR");
  const std::string ours =
      std::string(tmp != nullptr ? tmp : "/tmp") + "/tetrabloom-" + std::to_string(::geteuid());
  MakeFolder(ours);
  if (auto done = attempt(OpenPrivateFolder(ours, true, true, why), ours, why)) return *done;

  if (const std::string cache = UserCacheFolder(); !cache.empty()) {
    if (auto done = attempt(OpenPrivateFolder(cache, true, false, why), cache, why)) return *done;
  } else {
    problems += "; neither XDG_CACHE_HOME nor HOME is set";
  }
  detail = problems;
  return InstanceLock::kUnavailable;
}

void ReleaseInstanceLock(std::string_view name) {
  std::vector<HeldLock>& held = HeldLocks();
  const auto it = std::find_if(held.begin(), held.end(),
                               [&](const HeldLock& lock) { return lock.name == name; });
  if (it == held.end()) return;
  const std::string file = it->name + ".lock";
  // While we hold the lock nobody else can have removed or replaced our file; checked all the same,
  // as removing another's would let a third taker in beside it.
  struct stat ours {
  }, named{};
  if (::fstat(it->fd, &ours) == 0 &&
      ::fstatat(it->folder, file.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(ours, named)) {
    (void)::unlinkat(it->folder, file.c_str(), 0);
  }
  ::close(it->fd);  // lets the lock go, after the removal
  ::close(it->folder);
  held.erase(it);
}

}  // namespace tetrabloom
