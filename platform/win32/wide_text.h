// UTF-8 text of the program as the UTF-16 of Win32 calls, and Win32 errors as errno values.
#pragma once

#include <string>
#include <string_view>

namespace tetrabloom::win32 {

// Lossless for valid UTF-8; a malformed byte becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// The errno value nearest to a GetLastError code; EIO for codes without one.
int ErrnoFromWin32Error(unsigned long error);

}  // namespace tetrabloom::win32
