#include "platform/file_exists.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace tetrabloom {

// Any entry the directory search finds by that name, whatever its attributes.
bool DirectoryEntryExists(const std::string& path) {
  if (path.empty()) return false;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(win32::WideFromUtf8(path).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

}  // namespace tetrabloom
