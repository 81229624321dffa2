// The screensaver's command line: our own "-" options first (help, snapshot, the Linux saver
// hosts' options); without them, the switches "/s", "/p" and the rest anywhere in the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "saver/snapshot.h"

namespace tetrabloom {

enum class RunMode { Saver, Preview, Configure };

enum class CommandKind {
  kRun,       // runMode, with a host window when host is not kNone
  kHelp,      // print the usage, exit 0
  kSnapshot,  // snapshot
  kError,     // print error and the usage hint, exit 2
};

enum class HostKind {
  kNone,
  kRoot,      // --root: the window named by XSCREENSAVER_WINDOW, else the root window
  kWindowId,  // --window-id ID: the host's preview window
};

struct CommandLine {
  CommandKind kind = CommandKind::kRun;
  RunMode runMode = RunMode::Configure;
  // Preview: the parent window as read from the text (0 when no number is there).
  std::int32_t previewWindow = 0;
  HostKind host = HostKind::kNone;
  std::string hostWindowText;  // kWindowId: the ID as given
  SnapshotOptions snapshot;
  std::string error;
};

// args: the arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The arguments joined with single blanks.
std::string ArgumentText(const std::vector<std::string>& args);
// The first of "/s", "/S", "/p", "/P" found anywhere in text decides; none is Configure.
RunMode FindRunMode(std::string_view text);
// The number at the fourth character of text (a character is one UTF-8 sequence), read as a
// 32-bit wcstol in base 10 reads it: blanks skipped, an optional sign, digits up to the first
// non-digit, saturating; 0 when there are no digits.
std::int32_t ReadPreviewWindow(std::string_view text);
// A host's window id: decimal, or hexadecimal after "0x"/"0X", the whole text, below 2^32.
bool ParseWindowId(std::string_view text, std::uintptr_t& id);

// The usage text printed by --help.
std::string UsageText();

}  // namespace tetrabloom
