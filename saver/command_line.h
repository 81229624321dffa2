// The screensaver's command line. Our own options ("--root", "--settings FILE", the setting
// overrides, ...) are recognised by name wherever they stand and taken out with their values;
// the switches "/s", "/p" and the rest are then looked for in the arguments that remain.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "saver/settings_file.h"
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
  kWindowId,  // --window-id ID: the host's preview window (wins over --root)
  kLayer,  // --layer NAME: a Wayland compositor's layer (a wallpaper, a lock screen's background)
};

// One setting given on the command line: it holds for this run and is never written back.
struct SettingOverride {
  SettingsField field = &Settings::GenerationMax;
  std::variant<std::int32_t, float, std::string> value;  // of the field's type
};

// Frame cap left to the run mode: 60 under a host and in the preview, none in the saver.
inline constexpr std::int32_t kMaxFpsUnset = -1;
inline constexpr std::int32_t kHostMaxFps = 60;

struct CommandLine {
  CommandKind kind = CommandKind::kRun;
  RunMode runMode = RunMode::Configure;
  // Preview: the parent window as read from the text (0 when no number is there).
  std::int32_t previewWindow = 0;
  HostKind host = HostKind::kNone;
  std::string hostWindowText;  // kWindowId: the ID as given
  SnapshotOptions snapshot;
  std::string settingsFile;  // --settings; empty: the run mode's own file
  std::string windowSystem;  // --window-system: "x11", "wayland", or empty for the default
  std::string layer;         // --layer: "background", "bottom", "top", "overlay"
  std::string output;        // --output: a Wayland output's name; empty: the run mode's default
  std::vector<SettingOverride> overrides;
  std::int32_t maxFps = kMaxFpsUnset;  // frames a second at most; 0 unlimited
  bool followFrameRate = true;         // the tetrahedron bound follows the frame rate
  std::string error;
};

// args: the arguments after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The overrides in the order given (a later one of the same setting wins).
void ApplySettingOverrides(const std::vector<SettingOverride>& overrides, Settings& settings);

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
// The options as the manual page's OPTIONS section (troff), from the same table.
std::string ManPageOptions();
// The exit codes as the manual page's EXIT STATUS section (troff).
std::string ManPageExitStatus();

}  // namespace tetrabloom
