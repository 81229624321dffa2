/*
 * Reads an environment variable through the wide-character API and returns it as UTF-8, kept in a
 * static map per name so the pointer outlives the call; null means the variable is not set.
 */
#include "platform/environment.h"

#include <windows.h>

#include <map>
#include <string>

#include "platform/win32/wide_text.h"

namespace tetrabloom {

const char* EnvironmentValue(const char* name) {
  static std::map<std::string, std::string> values;
  const std::wstring wideName = win32::WideFromUtf8(name);
  std::wstring value(64, L'\0');
  for (;;) {
    // Cleared first so that a set but empty variable, which also returns zero, is told apart from
    // a missing one and gives "".
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        values.erase(name);
        return nullptr;
      }
      value.clear();
      break;
    }
    // Too small: length is then the size needed, terminator included.
    if (length < value.size()) {
      // Example: a 100-character value gives 101 against 64 slots; the buffer grows to 101, the
      // retry returns 100, and the value is cut to that.
      value.resize(length);
      break;
    }
    value.resize(length);
  }
  std::string& kept = values[name];
  kept = win32::Utf8FromWide(value);
  return kept.c_str();
}

}  // namespace tetrabloom
