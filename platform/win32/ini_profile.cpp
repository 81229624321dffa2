/*
 * Loads and stores an INI profile document. Storing follows a link to its target, writes the
 * encoded document to a dot-prefixed temporary file in the target's directory, flushes and closes
 * it, then swaps it in with ReplaceFileW or MoveFileExW, so a failed step leaves the old file as
 * it was. Every failure comes back as a ProfileStatus with an errno value, the path as given and
 * the step that failed.
 */
#include "platform/ini_profile.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/win32/wide_text.h"

namespace tetrabloom {
namespace {

// The Windows error code goes into the step, as the errno value alone loses it.
ProfileStatus Failure(DWORD error, const std::string& path, std::string step) {
  return ProfileStatus{win32::ErrnoFromWin32Error(error), path,
                       std::move(step) + " (Windows error " + std::to_string(error) + ")"};
}

// For cases the code itself rejects, with no Windows error to report, so the errno value is passed
// as it is.
ProfileStatus Refusal(int error, const std::string& path, std::string step) {
  return ProfileStatus{error, path, std::move(step)};
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool WriteAll(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    // At most 2^30 bytes go to each WriteFile call, whose count is a DWORD; a short write loops on
    // what is left.
    const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!WriteFile(file, data.data(), chunk, &written, nullptr)) return false;
    data.remove_prefix(written);
  }
  return true;
}

// The path a link or junction leads to; the path itself for anything else.
std::wstring FinalPath(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return path;
  }
  const HANDLE file =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  std::wstring final(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), 0);
  // A path longer than MAX_PATH makes the first call return the size needed, terminator included;
  // the retry then returns the length alone, below that size.
  if (n >= final.size()) {
    final.resize(n);
    n = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), 0);
  }
  CloseHandle(file);
  if (n == 0 || n >= final.size()) return path;
  final.resize(n);
  return final;
}

// The absolute path with backslashes: Wine's ReplaceFileW fails (ERROR_DIRECTORY) on a bare
// name or forward slashes such as "./Tetrabloom.ini".
std::wstring FullPath(const std::wstring& path) {
  // The call with no buffer returns the size needed, terminator included; the second returns the
  // length without it.
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD n = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (n == 0 || n >= needed) return path;
  full.resize(n);
  return full;
}

}  // namespace

ProfileStatus LoadProfile(const std::string& path, ProfileDocument& doc) {
  doc = ProfileDocument{};
  std::vector<std::uint8_t> bytes;
  return FinishProfileLoad(ReadFileCapped(path, kProfileFileMax, bytes), bytes, path, doc);
}

ProfileStatus StoreProfile(const ProfileDocument& doc, const std::string& path) {
  // Replace the target of a link, not the link itself.
  const std::wstring target = FullPath(FinalPath(win32::WideFromUtf8(path)));
  const DWORD attributes = GetFileAttributesW(target.c_str());
  bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  // A missing file is allowed, as it will be created; any other reason the attributes cannot be
  // read stops the store.
  if (!exists) {
    const DWORD error = GetLastError();
    if (!IsMissing(error)) return Failure(error, path, "cannot examine the file");
  }
  if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Refusal(EISDIR, path, "not a regular file");
  }

  // Example: C:\games\Tetrabloom.ini gives dir C:\games and base Tetrabloom.ini, so the temporary
  // file is C:\games\.Tetrabloom.ini.<pid>.<n>.tmp.
  const std::size_t slash = target.find_last_of(L"\\/");
  const std::wstring dir = slash == std::wstring::npos ? L"." : target.substr(0, slash);
  const std::wstring base = slash == std::wstring::npos ? target : target.substr(slash + 1);

  static std::atomic<unsigned> counter{0};
  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  // CREATE_NEW fails on a name already taken; the counter then gives a new name, for at most 101
  // tries, while any other error ends the store at once.
  for (int attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = dir + L"\\." + base + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
           std::to_wstring(counter.fetch_add(1, std::memory_order_relaxed)) + L".tmp";
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS || attempt == 100) {
        return Failure(error, path,
                       "cannot create a temporary file in " + win32::Utf8FromWide(dir));
      }
    }
  }

  // Takes the error before CloseHandle or DeleteFileW can overwrite it, and removes the temporary
  // file on each failure after it was made.
  const auto fail = [&](const char* step) {
    const DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    DeleteFileW(temp.c_str());
    return Failure(error, path, step);
  };
  if (!WriteAll(file, EncodeProfile(doc))) return fail("cannot write the temporary file");
  if (!FlushFileBuffers(file)) return fail("cannot flush the temporary file to disk");
  const BOOL closed = CloseHandle(file);
  // Marked closed before any failure is reported, so fail does not close the handle a second time.
  file = INVALID_HANDLE_VALUE;
  if (!closed) return fail("cannot write the temporary file");

  // ReplaceFileW keeps the old file's attributes, security and creation time; a file that is
  // not there yet is simply moved into place.
  if (exists && ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                             nullptr, nullptr)) {
    return {};
  }
  // Only a not-found error from ReplaceFileW goes on to the move; any other removes the temporary
  // file and reports.
  if (exists && GetLastError() != ERROR_FILE_NOT_FOUND) return fail("cannot replace the file");
  // Gone since it was examined, or never there.
  if (!MoveFileExW(temp.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail("cannot replace the file");
  }
  return {};
}

}  // namespace tetrabloom
