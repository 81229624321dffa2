#include "saver/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tetrabloom {

namespace {

enum class OptionId { kHelp, kRoot, kWindowId, kSnapshot, kSize, kSeconds, kFrameMs, kSeed };

struct OptionSpec {
  OptionId id;
  std::string_view names[2];
  std::string_view value;  // empty: takes none
  std::string_view help;
};

// One table for parsing and for the usage text.
constexpr OptionSpec kOptions[] = {
    {OptionId::kHelp, {"--help", "-h"}, "", "print this text and exit"},
    {OptionId::kRoot,
     {"--root", "-root"},
     "",
     "draw into $XSCREENSAVER_WINDOW (decimal or 0x hex), else the root window"},
    {OptionId::kWindowId, {"--window-id", "-window-id"}, "ID", "draw into window ID (a preview)"},
    {OptionId::kSnapshot,
     {"--snapshot", ""},
     "FILE",
     "render offscreen on one thread and write one frame as PNG to FILE"},
    {OptionId::kSize, {"--size", ""}, "WxH", "snapshot size (default: SCREENWIDTH x SCREENHEIGHT)"},
    {OptionId::kSeconds, {"--seconds", ""}, "S", "snapshot: scene time to run first (default 10)"},
    {OptionId::kFrameMs, {"--frame-ms", ""}, "F", "snapshot: milliseconds per update (16.666666)"},
    {OptionId::kSeed, {"--seed", ""}, "N", "snapshot: random seed (default: the tick count)"},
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
  if (w < 1 || h < 1 || w > 16384 || h > 16384) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

CommandLine Error(std::string message) {
  CommandLine line;
  line.kind = CommandKind::kError;
  line.error = std::move(message);
  return line;
}

CommandLine ParseOptions(const std::vector<std::string>& args) {
  CommandLine line;
  bool help = false, root = false, windowId = false, snapshot = false, snapshotOnly = false;
  std::string snapshotOnlyName;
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
    if (arg.empty() || arg.front() != '-') {
      return Error("unexpected argument '" + std::string(arg) + "' after options");
    }
    const OptionSpec* option = FindOption(arg);
    if (option == nullptr) return Error("unknown option '" + std::string(arg) + "'");
    if (option->value.empty() && hasValue) {
      return Error("option '" + std::string(arg) + "' takes no value");
    }
    if (!option->value.empty() && !hasValue) {
      if (i + 1 >= args.size()) return Error("option '" + std::string(arg) + "' needs a value");
      value = args[++i];
    }
    const std::string name(arg);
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
      case OptionId::kSnapshot:
        if (value.empty()) return Error("--snapshot needs a file name");
        snapshot = true;
        line.snapshot.file = std::string(value);
        break;
      case OptionId::kSize:
        if (!ParseSize(value, line.snapshot.width, line.snapshot.height)) {
          return Error("--size takes WxH, each 1 to 16384");
        }
        break;
      case OptionId::kSeconds:
        if (!ParseDouble(value, line.snapshot.seconds) || line.snapshot.seconds < 0.0) {
          return Error("--seconds takes a number of seconds, 0 or more");
        }
        break;
      case OptionId::kFrameMs:
        if (!ParseDouble(value, line.snapshot.frameMs) || !(line.snapshot.frameMs > 0.0)) {
          return Error("--frame-ms takes a number of milliseconds above 0");
        }
        break;
      case OptionId::kSeed:
        if (!ParseUnsigned(value, line.snapshot.seed)) {
          return Error("--seed takes a number from 0 to 4294967295");
        }
        line.snapshot.seedGiven = true;
        break;
    }
    if (option->id >= OptionId::kSize) {
      snapshotOnly = true;
      snapshotOnlyName = name;
    }
  }
  if (help) {
    line.kind = CommandKind::kHelp;
    return line;
  }
  if (static_cast<int>(root) + static_cast<int>(windowId) + static_cast<int>(snapshot) > 1) {
    return Error("--root, --window-id and --snapshot exclude each other");
  }
  if (snapshotOnly && !snapshot) return Error(snapshotOnlyName + " needs --snapshot");
  if (snapshot) {
    line.kind = CommandKind::kSnapshot;
  } else if (root) {
    line.runMode = RunMode::Saver;
    line.host = HostKind::kRoot;
  } else if (windowId) {
    line.runMode = RunMode::Preview;
    line.host = HostKind::kWindowId;
  } else {
    return Error("no option chose what to do");
  }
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
  if (!args.empty() && !args.front().empty() && args.front().front() == '-') {
    return ParseOptions(args);
  }
  CommandLine line;
  const std::string text = ArgumentText(args);
  line.runMode = FindRunMode(text);
  if (line.runMode == RunMode::Preview) line.previewWindow = ReadPreviewWindow(text);
  return line;
}

std::string UsageText() {
  std::string text =
      "Usage: Tetrabloom [/s | /p ID | /c]\n"
      "       Tetrabloom --root | --window-id ID\n"
      "       Tetrabloom --snapshot FILE [--size WxH] [--seconds S] [--frame-ms F] [--seed N]\n"
      "\n"
      "Run modes (switches found anywhere in the arguments, /s before /p):\n"
      "  /s, /S      the screensaver, full screen; Enter restarts the scene, Space freezes the\n"
      "              camera, Alt+Enter toggles full screen, any other key or a left click ends it\n"
      "  /p, /P ID   the preview, inside window ID (its number starts at the fourth character)\n"
      "  anything else (/c, /a, nothing)  write Tetrabloom.ini and open it in the editor\n"
      "\n"
      "Options:\n";
  for (const OptionSpec& o : kOptions) {
    std::string names(o.names[0]);
    if (!o.names[1].empty()) names += ", " + std::string(o.names[1]);
    if (!o.value.empty()) names += " " + std::string(o.value);
    text += "  " + names;
    text += names.size() < 22 ? std::string(22 - names.size(), ' ') : "\n" + std::string(24, ' ');
    text += std::string(o.help) + "\n";
  }
  text +=
      "\n"
      "Settings are read from ./Tetrabloom.ini (section [Config]) in the current directory.\n"
      "One instance runs at a time (per host window with --root and --window-id).\n"
      "Exit codes: 0 done, 1 settings file not written, 2 bad option, 255 settings, 254 scene,\n"
      "253 window, 252 renderer.\n";
  return text;
}

}  // namespace tetrabloom
