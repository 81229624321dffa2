#include "saver/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/window.h"

namespace tetrabloom {

namespace {

enum class OptionId {
  kHelp,
  kRoot,
  kWindowId,
  kSettings,
  kSetting,        // a value for one setting
  kSettingSwitch,  // a fixed value for one setting
  kMaxFps,
  kFollowFps,
  kNoFollowFps,
  kSnapshot,
  kSize,
  kSeconds,
  kFrameMs,
  kSeed,
};

using OptionField = std::variant<std::monostate, std::int32_t Settings::*, float Settings::*,
                                 std::string Settings::*>;

struct OptionSpec {
  OptionId id;
  std::string_view group;  // heading in the usage text
  std::string_view names[2];
  std::string_view value;  // empty: takes none
  std::string_view help;
  OptionField field = {};
  double low = 0.0, high = 0.0;  // numeric values: the accepted range
  std::int32_t switchValue = 0;  // kSettingSwitch
};

constexpr std::string_view kHostGroup = "Saver hosts (xscreensaver and the desktops like it):";
constexpr std::string_view kRunGroup = "For this run only (never written to the settings file):";
constexpr std::string_view kSnapshotGroup = "Snapshot (no display needed):";

// One table for parsing, the usage text and the manual page.
constexpr OptionSpec kOptions[] = {
    {.id = OptionId::kHelp,
     .group = "",
     .names = {"--help", "-h"},
     .value = "",
     .help = "print this text and exit"},
    {.id = OptionId::kRoot,
     .group = kHostGroup,
     .names = {"--root", "-root"},
     .value = "",
     .help = "draw into $XSCREENSAVER_WINDOW (decimal or 0x hex), else the root window"},
    {.id = OptionId::kWindowId,
     .group = kHostGroup,
     .names = {"--window-id", "-window-id"},
     .value = "ID",
     .help = "draw into window ID, decimal or 0x hex (a host's preview; wins over --root)"},
    {.id = OptionId::kSettings,
     .group = kRunGroup,
     .names = {"--settings", "-settings"},
     .value = "FILE",
     .help = "read (and with /c write) FILE instead of the run mode's settings file"},
    {.id = OptionId::kSetting,
     .group = kRunGroup,
     .names = {"--generations", "-generations"},
     .value = "N",
     .help = "GenerationMax: generations a particle can reach, 1 to 12",
     .field = &Settings::GenerationMax,
     .low = 1,
     .high = 12},
    {.id = OptionId::kSetting,
     .group = kRunGroup,
     .names = {"--random-particles", "-random-particles"},
     .value = "N",
     .help = "RandomParticles: particles at random places besides the first, 0 to 1000",
     .field = &Settings::RandomParticles,
     .low = 0,
     .high = 1000},
    {.id = OptionId::kSetting,
     .group = kRunGroup,
     .names = {"--growth-ms", "-growth-ms"},
     .value = "MS",
     .help = "GrowingFactor: milliseconds of a generation, times its number, 100 to 100000",
     .field = &Settings::GrowingFactor,
     .low = 100,
     .high = 100000},
    {.id = OptionId::kSettingSwitch,
     .group = kRunGroup,
     .names = {"--bursts", "-bursts"},
     .value = "",
     .help = "SplitEnable=1: grown particles burst into their sub-tetrahedra",
     .field = &Settings::SplitEnable,
     .switchValue = 1},
    {.id = OptionId::kSettingSwitch,
     .group = kRunGroup,
     .names = {"--no-bursts", "-no-bursts"},
     .value = "",
     .help = "SplitEnable=0: particles never burst",
     .field = &Settings::SplitEnable,
     .switchValue = 0},
    {.id = OptionId::kSettingSwitch,
     .group = kRunGroup,
     .names = {"--panel", "-panel"},
     .value = "",
     .help = "InfoEnable=1: draw the information panel",
     .field = &Settings::InfoEnable,
     .switchValue = 1},
    {.id = OptionId::kSettingSwitch,
     .group = kRunGroup,
     .names = {"--no-panel", "-no-panel"},
     .value = "",
     .help = "InfoEnable=0: no information panel",
     .field = &Settings::InfoEnable,
     .switchValue = 0},
    {.id = OptionId::kSetting,
     .group = kRunGroup,
     .names = {"--texture-dir", "-texture-dir"},
     .value = "DIR",
     .help = "TextureDir: folder of *.png, *.jpg, *.bmp, *.dds (relative: to the current one; a "
             "file: its folder)",
     .field = &Settings::TextureDir},
    {.id = OptionId::kSetting,
     .group = kRunGroup,
     .names = {"--textures", "-textures"},
     .value = "N",
     .help = "TextureNum: texture slots to fill, 1 to 256",
     .field = &Settings::TextureNum,
     .low = 1,
     .high = 256},
    {.id = OptionId::kMaxFps,
     .group = kRunGroup,
     .names = {"--max-fps", "-max-fps"},
     .value = "N",
     .help = "frames a second at most, 0 to 1000 (0: unlimited; default 60 under a host and in "
             "the preview, unlimited in /s)",
     .low = 0,
     .high = 1000},
    {.id = OptionId::kFollowFps,
     .group = kRunGroup,
     .names = {"--follow-fps", "-follow-fps"},
     .value = "",
     .help = "the number of tetrahedra follows how fast frames are made (the default)"},
    {.id = OptionId::kNoFollowFps,
     .group = kRunGroup,
     .names = {"--no-follow-fps", "-no-follow-fps"},
     .value = "",
     .help = "the scene grows as it would on any machine, however slowly frames come; to "
             "measure a machine with the panel's table"},
    {.id = OptionId::kSnapshot,
     .group = kSnapshotGroup,
     .names = {"--snapshot", ""},
     .value = "FILE",
     .help = "render offscreen on one thread and write one frame as PNG to FILE"},
    {.id = OptionId::kSize,
     .group = kSnapshotGroup,
     .names = {"--size", ""},
     .value = "WxH",
     .help = "snapshot size (default: SCREENWIDTH x SCREENHEIGHT)"},
    {.id = OptionId::kSeconds,
     .group = kSnapshotGroup,
     .names = {"--seconds", ""},
     .value = "S",
     .help = "snapshot: scene time to run first (default 10)"},
    {.id = OptionId::kFrameMs,
     .group = kSnapshotGroup,
     .names = {"--frame-ms", ""},
     .value = "F",
     .help = "snapshot: milliseconds per update (16.666666)"},
    {.id = OptionId::kSeed,
     .group = kSnapshotGroup,
     .names = {"--seed", ""},
     .value = "N",
     .help = "snapshot: random seed (default: the tick count)"},
};

const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& o : kOptions) {
    if (name == o.names[0] || (!o.names[1].empty() && name == o.names[1])) return &o;
  }
  return nullptr;
}

bool ParseDouble(std::string_view text, double& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

template <typename T>
bool ParseUnsigned(std::string_view text, T& value, int base = 10) {
  if (text.empty() || text.front() == '-' || text.front() == '+') return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  return ec == std::errc() && ptr == end;
}

bool ParseSize(std::string_view text, int& width, int& height) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return false;
  unsigned w = 0, h = 0;
  if (!ParseUnsigned(text.substr(0, x), w) || !ParseUnsigned(text.substr(x + 1), h)) return false;
  if (w < 1 || h < 1 || w > kMaxWindowSize || h > kMaxWindowSize) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

std::string FormatBound(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// A whole number within the option's range; false with a message.
bool ParseBoundedInt(const OptionSpec& option, std::string_view name, std::string_view text,
                     std::int32_t& value, std::string& error) {
  std::int64_t parsed = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  if (text.empty() || ec != std::errc() || ptr != end || parsed < option.low ||
      parsed > option.high) {
    error = std::string(name) + " takes a whole number from " + FormatBound(option.low) + " to " +
            FormatBound(option.high) + ", not '" + std::string(text) + "'";
    return false;
  }
  value = static_cast<std::int32_t>(parsed);
  return true;
}

bool ParseBoundedFloat(const OptionSpec& option, std::string_view name, std::string_view text,
                       float& value, std::string& error) {
  double parsed = 0.0;
  if (!ParseDouble(text, parsed) || parsed < option.low || parsed > option.high) {
    error = std::string(name) + " takes a number from " + FormatBound(option.low) + " to " +
            FormatBound(option.high) + ", not '" + std::string(text) + "'";
    return false;
  }
  value = static_cast<float>(parsed);
  return true;
}

CommandLine Error(std::string message) {
  CommandLine line;
  line.kind = CommandKind::kError;
  line.error = std::move(message);
  return line;
}

bool IsBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

std::string ArgumentText(const std::vector<std::string>& args) {
  std::string text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ' ';
    text += args[i];
  }
  return text;
}

RunMode FindRunMode(std::string_view text) {
  if (text.find("/s") != std::string_view::npos || text.find("/S") != std::string_view::npos) {
    return RunMode::Saver;
  }
  if (text.find("/p") != std::string_view::npos || text.find("/P") != std::string_view::npos) {
    return RunMode::Preview;
  }
  return RunMode::Configure;
}

std::int32_t ReadPreviewWindow(std::string_view text) {
  // Skip three characters: lead bytes start them, continuation bytes (10xxxxxx) do not.
  std::size_t i = 0;
  for (int characters = 0; characters < 3 && i < text.size(); ++characters) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  bool saturated = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
      saturated = true;
      break;
    }
  }
  if (negative) {
    return saturated || -value < std::numeric_limits<std::int32_t>::min()
               ? std::numeric_limits<std::int32_t>::min()
               : static_cast<std::int32_t>(-value);
  }
  return saturated || value > std::numeric_limits<std::int32_t>::max()
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(value);
}

bool ParseWindowId(std::string_view text, std::uintptr_t& id) {
  std::uint32_t value = 0;
  bool ok = false;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    ok = ParseUnsigned(text.substr(2), value, 16);
  } else {
    ok = ParseUnsigned(text, value, 10);
  }
  if (ok) id = value;
  return ok;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool help = false, root = false, windowId = false, snapshot = false;
  std::string snapshotOnlyName;
  // What is left once our options are out: the run-mode switches and their numbers.
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string_view value;
    bool hasValue = false;
    if (arg.size() > 2 && arg.substr(0, 2) == "--") {
      const std::size_t equals = arg.find('=');
      if (equals != std::string_view::npos) {
        value = arg.substr(equals + 1);
        arg = arg.substr(0, equals);
        hasValue = true;
      }
    }
    const OptionSpec* option = arg.size() > 1 && arg.front() == '-' ? FindOption(arg) : nullptr;
    if (option == nullptr) {
      // After a run-mode argument a "-" text is its own ("/p -5"); before one it is a mistake.
      if (rest.empty() && arg.size() > 1 && arg.front() == '-') {
        return Error("unknown option '" + std::string(arg) + "'");
      }
      rest.push_back(args[i]);
      continue;
    }
    const std::string name(arg);
    if (option->value.empty() && hasValue) return Error("option '" + name + "' takes no value");
    if (!option->value.empty() && !hasValue) {
      if (i + 1 >= args.size()) return Error("option '" + name + "' needs a value");
      value = args[++i];
    }
    switch (option->id) {
      case OptionId::kHelp:
        help = true;
        break;
      case OptionId::kRoot:
        root = true;
        break;
      case OptionId::kWindowId:
        windowId = true;
        line.hostWindowText = std::string(value);
        break;
      case OptionId::kSettings:
        if (value.empty()) return Error(name + " needs a file name");
        line.settingsFile = std::string(value);
        break;
      case OptionId::kSetting: {
        SettingOverride setting;
        std::string error;
        if (const auto* i32 = std::get_if<std::int32_t Settings::*>(&option->field)) {
          setting.field = *i32;
          if (!ParseBoundedInt(*option, name, value, setting.intValue, error)) return Error(error);
        } else if (const auto* f = std::get_if<float Settings::*>(&option->field)) {
          setting.field = *f;
          if (!ParseBoundedFloat(*option, name, value, setting.floatValue, error)) {
            return Error(error);
          }
        } else if (const auto* s = std::get_if<std::string Settings::*>(&option->field)) {
          setting.field = *s;
          if (value.empty()) return Error(name + " needs a folder");
          // A path on the command line means what it means to the shell that gave it; a
          // picture stands for its folder (a host's file chooser picks files).
          std::error_code failed;
          std::filesystem::path absolute = std::filesystem::absolute(
              std::filesystem::path(std::u8string(value.begin(), value.end())), failed);
          if (!failed && std::filesystem::is_regular_file(absolute, failed)) {
            absolute = absolute.parent_path();
          }
          const std::u8string text = absolute.u8string();  // UTF-8 inside the program
          setting.textValue =
              text.empty() ? std::string(value) : std::string(text.begin(), text.end());
        }
        line.overrides.push_back(std::move(setting));
        break;
      }
      case OptionId::kSettingSwitch:
        line.overrides.push_back(
            SettingOverride{.field = std::get<std::int32_t Settings::*>(option->field),
                            .intValue = option->switchValue,
                            .floatValue = 0.0f,
                            .textValue = {}});
        break;
      case OptionId::kMaxFps: {
        std::string error;
        if (!ParseBoundedInt(*option, name, value, line.maxFps, error)) return Error(error);
        break;
      }
      case OptionId::kFollowFps:
      case OptionId::kNoFollowFps:
        line.followFrameRate = option->id == OptionId::kFollowFps;
        break;
      case OptionId::kSnapshot:
        if (value.empty()) return Error("--snapshot needs a file name");
        snapshot = true;
        line.snapshot.file = std::string(value);
        break;
      case OptionId::kSize:
        if (!ParseSize(value, line.snapshot.width, line.snapshot.height)) {
          return Error("--size takes WxH, each 1 to " + std::to_string(kMaxWindowSize));
        }
        snapshotOnlyName = name;
        break;
      case OptionId::kSeconds:
        if (!ParseDouble(value, line.snapshot.seconds) || line.snapshot.seconds < 0.0) {
          return Error("--seconds takes a number of seconds, 0 or more");
        }
        snapshotOnlyName = name;
        break;
      case OptionId::kFrameMs:
        if (!ParseDouble(value, line.snapshot.frameMs) || !(line.snapshot.frameMs > 0.0)) {
          return Error("--frame-ms takes a number of milliseconds above 0");
        }
        snapshotOnlyName = name;
        break;
      case OptionId::kSeed:
        if (!ParseUnsigned(value, line.snapshot.seed)) {
          return Error("--seed takes a number from 0 to 4294967295");
        }
        line.snapshot.seedGiven = true;
        snapshotOnlyName = name;
        break;
    }
  }
  if (help) {
    line.kind = CommandKind::kHelp;
    return line;
  }
  if (snapshot && (root || windowId)) return Error("--snapshot draws no window: no --root here");
  if (!snapshotOnlyName.empty() && !snapshot) return Error(snapshotOnlyName + " needs --snapshot");
  if ((snapshot || root || windowId) && !rest.empty()) {
    return Error("'" + rest.front() + "' cannot follow " +
                 (snapshot ? "--snapshot"
                  : root   ? "--root"
                           : "--window-id"));
  }
  if (snapshot) {
    line.kind = CommandKind::kSnapshot;
  } else if (windowId) {
    // A host's settings dialog appends its preview window to the --root command.
    line.runMode = RunMode::Preview;
    line.host = HostKind::kWindowId;
  } else if (root) {
    line.runMode = RunMode::Saver;
    line.host = HostKind::kRoot;
  } else if (rest.empty() && !args.empty()) {
    // Options alone run the saver.
    line.runMode = RunMode::Saver;
  } else {
    const std::string text = ArgumentText(rest);
    line.runMode = FindRunMode(text);
    if (line.runMode == RunMode::Preview) line.previewWindow = ReadPreviewWindow(text);
  }
  return line;
}

void ApplySettingOverrides(const std::vector<SettingOverride>& overrides, Settings& settings) {
  for (const SettingOverride& o : overrides) {
    std::visit(
        [&](auto member) {
          auto& field = settings.*member;
          using Field = std::remove_reference_t<decltype(field)>;
          if constexpr (std::is_same_v<Field, std::int32_t>) {
            field = o.intValue;
          } else if constexpr (std::is_same_v<Field, float>) {
            field = o.floatValue;
          } else {
            field = o.textValue;
          }
        },
        o.field);
  }
}

namespace {

std::string OptionNames(const OptionSpec& o, std::string_view separator) {
  std::string names(o.names[0]);
  if (!o.names[1].empty()) names += std::string(separator) + std::string(o.names[1]);
  return names;
}

}  // namespace

std::string UsageText() {
  std::string text =
      "Usage: Tetrabloom [OPTION...] [/s | /p ID | /c]\n"
      "       Tetrabloom [OPTION...] --root | --window-id ID\n"
      "       Tetrabloom [OPTION...] --snapshot FILE [--size WxH] [--seconds S] [--frame-ms F]\n"
      "                  [--seed N]\n"
      "\n"
      "Run modes (switches found anywhere in the arguments left after the options, /s before\n"
      "/p; options alone run /s):\n"
      "  /s, /S      the screensaver, full screen; Enter restarts the scene, Space freezes the\n"
      "              camera, Alt+Enter toggles full screen, any other key or a left click ends it\n"
      "  /p, /P ID   the preview inside window ID, decimal (its number starts at the fourth\n"
      "              character); never full screen\n"
      "  anything else (/c, /a, nothing)  write the settings file and open it in the editor\n";
  std::string_view group = "?";
  for (const OptionSpec& o : kOptions) {
    if (o.group != group) {
      group = o.group;
      text += "\n" + std::string(group.empty() ? "Options:" : group) + "\n";
    }
    std::string names = OptionNames(o, ", ");
    if (!o.value.empty()) names += " " + std::string(o.value);
    text += "  " + names;
    text += names.size() < 24 ? std::string(24 - names.size(), ' ') : "\n" + std::string(26, ' ');
    text += std::string(o.help) + "\n";
  }
  text +=
      "\n"
      "Settings file (section [Config]): ./Tetrabloom.ini in the current directory for /s, /p,\n"
      "/c and --snapshot; under a host (--root, --window-id)\n"
      "$XDG_CONFIG_HOME/tetrabloom/Tetrabloom.ini (~/.config/tetrabloom/ when XDG_CONFIG_HOME\n"
      "is unset or empty); --settings FILE in any mode. A relative TextureDir is taken from the\n"
      "settings file's folder.\n"
      "The panel's max-performance table counts the polygons the scene reaches at each frame\n"
      "rate; while the number of tetrahedra follows the frame rate (the default) it shows that\n"
      "bound, with --no-follow-fps the machine's limit.\n"
      "One instance runs at a time (per host window with --root and --window-id).\n"
      "Exit codes: 0 done, 1 settings file not written, 2 bad option, 255 settings, 254 scene,\n"
      "253 window, 252 renderer.\n";
  return text;
}

std::string ManPageOptions() {
  // troff: a leading '-' in text is written \- so that it stays a hyphen-minus.
  auto escape = [](std::string_view text) {
    std::string out;
    for (const char c : text) {
      if (c == '-' || c == '\\') out += '\\';
      out += c;
    }
    return out;
  };
  std::string text;
  std::string_view group = "?";
  for (const OptionSpec& o : kOptions) {
    if (o.group != group) {
      group = o.group;
      if (!group.empty()) text += ".SS \"" + escape(group.substr(0, group.size() - 1)) + "\"\n";
    }
    text += ".TP\n\\fB" + escape(o.names[0]) + "\\fR";
    if (!o.names[1].empty()) text += ", \\fB" + escape(o.names[1]) + "\\fR";
    if (!o.value.empty()) text += " \\fI" + std::string(o.value) + "\\fR";
    text += "\n" + escape(o.help) + "\n";
  }
  return text;
}

}  // namespace tetrabloom
