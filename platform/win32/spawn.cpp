/*
 * Starts other programs and opens files for editing, reporting failures with the system's own
 * message text. SpawnDetached quotes the program and its arguments into one command line that
 * CommandLineToArgvW splits back the same way, then closes both returned handles at once, so
 * nothing waits on the child. OpenFileForEditing asks the shell for the file's edit verb inside a
 * COM apartment it opens and closes around the call.
 */
#include "platform/spawn.h"

#include <windows.h>
// After <windows.h>, which they need.
#include <objbase.h>
#include <shellapi.h>

#include "platform/win32/wide_text.h"

namespace tetrabloom {

namespace {

std::string Win32ErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string result = "error " + std::to_string(code);
  if (length > 0 && text != nullptr) {
    std::wstring_view wide(text, length);
    // Cuts the line break and spaces that end the system's text.
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) {
      wide.remove_suffix(1);
    }
    result += ": " + win32::Utf8FromWide(wide);
  }
  LocalFree(text);
  return result;
}

// One argument as CommandLineToArgvW reads it back.
std::wstring QuoteArgument(const std::wstring& argument) {
  // An empty argument still needs quotes, or it would vanish from the line.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes escape only before a quote: one backslash then a quote becomes three backslashes
    // and the quote; elsewhere they pass unchanged.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  // Trailing backslashes are doubled so that the closing quote is not escaped.
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

}  // namespace

bool SpawnDetached(const std::string& program, const std::vector<std::string>& args,
                   std::string& error) {
  std::wstring commandLine = QuoteArgument(win32::WideFromUtf8(program));
  for (const std::string& a : args) commandLine += L" " + QuoteArgument(win32::WideFromUtf8(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    error = program + ": " + Win32ErrorText(GetLastError());
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool OpenFileForEditing(const std::string& file, std::string& error) {
  const std::wstring wide = win32::WideFromUtf8(file);
  // Shell extensions behind a verb may need COM on the calling thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // Values above 32 are success; the rest are error codes of their own.
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"edit", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Taken before CoUninitialize, which could overwrite the last error.
  const DWORD failure = GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (result > 32) return true;
  error = file + ": " + Win32ErrorText(failure);
  return false;
}

}  // namespace tetrabloom
