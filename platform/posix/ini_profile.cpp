#include "platform/ini_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

namespace tetrabloom {
namespace {

ProfileStatus Failure(int error, const std::string& path, std::string step) {
  return ProfileStatus{error, path, std::move(step)};
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The file path names once symbolic links are followed, also when the last link names a file
// that does not exist yet (realpath gives nothing then). A relative link is read from the link's
// own folder. Fails with ELOOP on a cycle, as the system would.
bool FollowLinks(const std::string& path, std::string& target, int& error) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) return true;  // made there
      error = errno;
      return false;
    }
    if (!S_ISLNK(st.st_mode)) return true;
    std::string link(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 256, '\0');
    for (;;) {
      const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
      if (n < 0) {
        error = errno;
        return false;
      }
      if (static_cast<std::size_t>(n) < link.size()) {
        link.resize(static_cast<std::size_t>(n));
        break;
      }
      link.resize(link.size() * 2);  // changed since lstat
    }
    if (link.empty()) {
      error = ENOENT;
      return false;
    }
    const std::size_t slash = target.rfind('/');
    if (link[0] != '/' && slash != std::string::npos) link = target.substr(0, slash + 1) + link;
    target = std::move(link);
  }
  error = ELOOP;
  return false;
}

}  // namespace

ProfileStatus StoreProfile(const ProfileDocument& doc, const std::string& path) {
  // Replace (or make) the target of a link, not the link itself.
  std::string target;
  int linkError = 0;
  if (!FollowLinks(path, target, linkError)) {
    return Failure(linkError, path, "cannot follow the link");
  }
  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return Failure(errno, path, "cannot examine the file");
  if (exists && !S_ISREG(st.st_mode)) {
    return Failure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path, "not a regular file");
  }

  std::size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = dir + "/." + base + "." + std::to_string(::getpid()) + "." +
           std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) {
      return Failure(errno, path, "cannot create a temporary file in " + dir);
    }
  }
  if (exists) {
    // Best effort: keep who may read the settings; failures leave the usual new-file rights.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Not ours to give away: the file stays the caller's (a cast to void does not silence
      // glibc's warn_unused_result under _FORTIFY_SOURCE).
    }
    (void)::fchmod(fd, st.st_mode & 07777);
  }

  const auto fail = [&](const char* step) {
    int e = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return Failure(e, path, step);
  };
  if (!WriteAll(fd, EncodeProfile(doc))) return fail("cannot write the temporary file");
  if (::fsync(fd) != 0) return fail("cannot flush the temporary file to disk");
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail("cannot write the temporary file");
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("cannot replace the file");

  // Make the rename itself durable; the data is already safe either way.
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    (void)::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

}  // namespace tetrabloom
