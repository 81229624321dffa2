#include "platform/read_file.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "platform/win32/wide_text.h"

namespace tetrabloom {

FileReadStatus ReadFileCapped(const std::string& path, std::size_t maxBytes,
                              std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  // Others may go on reading, writing or replacing the file while it is read; backup semantics
  // let a folder open, so that it is named as one.
  const HANDLE file = CreateFileW(win32::WideFromUtf8(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return {missing ? FileReadFailure::kMissing : FileReadFailure::kOpen,
            win32::ErrnoFromWin32Error(error), error};
  }
  const auto fail = [&](FileReadFailure failure, int error, DWORD systemError = 0) {
    CloseHandle(file);
    bytes.clear();
    return FileReadStatus{failure, error, systemError};
  };
  // A device (NUL, CON, a pipe) could block or never end; a folder has no bytes to read.
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)) {
    return fail(FileReadFailure::kNotRegular, EINVAL);
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    return fail(FileReadFailure::kDirectory, EISDIR);
  }
  const std::uint64_t size =
      static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  if (size > maxBytes) return fail(FileReadFailure::kTooLarge, EFBIG);
  // A byte beyond the size taken, so that an unchanged file's end is seen without growing; a file
  // that grew meanwhile is read on, up to the cap.
  bytes.resize(static_cast<std::size_t>(size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) {
      if (done > maxBytes) return fail(FileReadFailure::kTooLarge, EFBIG);
      bytes.resize(std::min(maxBytes + 1, done + (done >> 1) + 4096));
    }
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(file, bytes.data() + done, chunk, &n, nullptr)) {
      const DWORD error = GetLastError();
      return fail(FileReadFailure::kRead, win32::ErrnoFromWin32Error(error), error);
    }
    if (n == 0) break;
    done += n;
  }
  CloseHandle(file);
  bytes.resize(done);  // the loop refuses more than maxBytes before it reads on
  return {};
}

}  // namespace tetrabloom
