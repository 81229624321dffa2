/*
 * Takes the program's arguments as UTF-8 from the process's wide command line, leaving argc and
 * argv unused.
 */
#include "platform/program_args.h"

#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include "platform/win32/wide_text.h"

namespace tetrabloom {

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) return args;
  // Index 0 is the program itself, so it is skipped.
  for (int i = 1; i < count; ++i) args.push_back(win32::Utf8FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace tetrabloom
