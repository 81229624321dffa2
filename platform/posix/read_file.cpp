#include "platform/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tetrabloom {

FileReadStatus ReadFileCapped(const std::string& path, std::size_t maxBytes,
                              std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const int e = errno;
    return {e == ENOENT || e == ENOTDIR ? FileReadFailure::kMissing : FileReadFailure::kOpen, e};
  }
  const FileReadStatus status = ReadOpenFileCapped(fd, maxBytes, bytes);
  ::close(fd);
  return status;
}

FileReadStatus ReadOpenFileCapped(int fd, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  const auto fail = [&](FileReadFailure failure, int error) {
    bytes.clear();
    return FileReadStatus{failure, error};
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(FileReadFailure::kOpen, errno);
  if (S_ISDIR(st.st_mode)) return fail(FileReadFailure::kDirectory, EISDIR);
  if (!S_ISREG(st.st_mode)) return fail(FileReadFailure::kNotRegular, EINVAL);
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    return fail(FileReadFailure::kTooLarge, EFBIG);
  }
  // A byte beyond the size taken, so that an unchanged file's end is seen without growing; a file
  // that grew meanwhile is read on, up to the cap.
  bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) {
      if (done > maxBytes) return fail(FileReadFailure::kTooLarge, EFBIG);
      bytes.resize(std::min(maxBytes + 1, done + (done >> 1) + 4096));
    }
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(FileReadFailure::kRead, errno);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);  // the loop refuses more than maxBytes before it reads on
  return {};
}

}  // namespace tetrabloom
