/*
 * Reads and writes small files by plain name in the user's cache folder, opening that folder
 * afresh for each call and only when the user alone can write to it, then working relative to its
 * descriptor. A read accepts only a regular file owned by the effective user, capped at maxBytes.
 * A write fills a hidden temporary file and renames it over the name, so a reader finds either the
 * old contents or the new ones whole.
 */
#include "platform/cache_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/posix/private_folder.h"
#include "platform/read_file.h"

namespace tetrabloom {
namespace {

// The cache folder's descriptor when the user alone can write to it, else -1.
int OpenCacheFolder() {
  const std::string folder = UserCacheFolder();
  if (folder.empty()) return -1;
  std::string why;
  return OpenPrivateFolder(folder, true, false, why);
}

// Refuses empty names, names holding '/', and names starting with '.', which covers "." and "..",
// and the hidden temporary names made below.
bool PlainName(std::string_view name) {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string_view::npos;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

bool CacheFilesKept() {
  return true;
}

bool ReadCacheFile(std::string_view name, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  if (!PlainName(name)) return false;
  const int folder = OpenCacheFolder();
  if (folder < 0) return false;
  // O_NOFOLLOW refuses a link put at the name and O_NONBLOCK keeps a FIFO from stalling the open;
  // the folder can be closed once the file is open.
  const int fd = ::openat(folder, std::string(name).c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  ::close(folder);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ReadOpenFileCapped(fd, maxBytes, bytes).Ok();
  ::close(fd);
  if (!ok) bytes.clear();
  return ok;
}

bool WriteCacheFile(std::string_view name, const std::vector<std::uint8_t>& bytes) {
  if (!PlainName(name)) return false;
  const int folder = OpenCacheFolder();
  if (folder < 0) return false;
  // A name of this process and call: writers in other processes never share a temporary file.
  static std::atomic<unsigned> serial{0};
  const std::string temp = "." + std::string(name) + "." + std::to_string(::getpid()) + "." +
                           std::to_string(serial.fetch_add(1));
  const int fd = ::openat(folder, temp.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  bool ok = fd >= 0;
  if (ok) {
    ok = WriteAll(fd, bytes.data(), bytes.size());
    // A failing close counts as a failed write, and any failure removes the temporary file.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::renameat(folder, temp.c_str(), folder, std::string(name).c_str()) == 0;
    if (!ok) (void)::unlinkat(folder, temp.c_str(), 0);
  }
  ::close(folder);
  return ok;
}

}  // namespace tetrabloom
