/*
 * Lists a directory's entry names as UTF-8 through a wide-character find search, leaving out "."
 * and ".."; an empty directory means the current one, and false means the search could not start.
 */
#include "platform/directory.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace tetrabloom {

bool ListDirectory(std::string_view directory, std::vector<std::string>& names) {
  names.clear();
  std::wstring pattern = win32::WideFromUtf8(directory.empty() ? "." : directory);
  // A separator is added only where none ends the path, so "maps" and "maps\" both search
  // "maps\*".
  if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    names.push_back(win32::Utf8FromWide(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return true;
}

}  // namespace tetrabloom
