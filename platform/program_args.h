// The program's arguments as UTF-8 text.
#pragma once

#include <string>
#include <vector>

namespace tetrabloom {

// The arguments after the program's name. Linux: argv as given. Windows: the wide command line
// (GetCommandLineW) split the way CommandLineToArgvW splits it, converted to UTF-8, so that no
// argument passes through the ANSI code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace tetrabloom
