// Reading a whole file that a user names (settings, images): opened without blocking, so that a
// FIFO or device of that name cannot stall the caller; a regular file only; refused above a cap,
// also when it grows while being read; reads retried where the system interrupts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tetrabloom {

enum class FileReadFailure {
  kNone,
  kMissing,     // no such file or folder
  kOpen,        // it exists but cannot be opened
  kDirectory,   // a folder, not a file
  kNotRegular,  // a device, FIFO or socket
  kTooLarge,    // above the cap
  kRead,        // an error while reading
};

struct FileReadStatus {
  FileReadFailure failure = FileReadFailure::kNone;
  int error = 0;                  // an errno value (EISDIR, EINVAL and EFBIG for the refusals)
  std::uint32_t systemError = 0;  // Windows: the GetLastError code of a failed call; else 0

  bool Ok() const { return failure == FileReadFailure::kNone; }
  // "cannot open the file", "not a regular file", ...: what failed, without the path.
  const char* Step() const;
};

// The file's bytes in `bytes` (cleared first; empty on failure).
FileReadStatus ReadFileCapped(const std::string& path, std::size_t maxBytes,
                              std::vector<std::uint8_t>& bytes);

#ifndef _WIN32
// The same on a descriptor the caller opened (O_NONBLOCK) and still owns.
FileReadStatus ReadOpenFileCapped(int fd, std::size_t maxBytes, std::vector<std::uint8_t>& bytes);
#endif

}  // namespace tetrabloom
