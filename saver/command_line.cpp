/*
 * Parses the screensaver's arguments into a CommandLine, and writes the usage text and the manual
 * page's option and exit-status sections, all from one table of option rows, kOptions.
 * ParseCommandLine matches each argument to a row with FindOption, reads its value with ReadValue
 * as the row's ValueKind says, and Store sends it through the row's OptionTarget to a CommandLine
 * field, a snapshot field, or a SettingOverride that ApplySettingOverrides later writes into the
 * loaded Settings. Arguments that match no row are collected and searched for the run-mode
 * switches. The checks across options then run on a per-row record of which options were given.
 * Compile-time checks (Row, RowsAgree) keep the table and those checks in step.
 */
#include "saver/command_line.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/window.h"
#include "render/image_decode.h"
#include "saver/exit_codes.h"

namespace tetrabloom {

namespace {

// How an option's value is read.
enum class ValueKind {
  kFlag,     // no value: only that the option was given
  kFixed,    // no value: the row's fixed value
  kInteger,  // a whole number from low to high
  kNumber,   // a finite number from low to high (above low when lowExcluded)
  kFile,     // a file name, not empty
  kFolder,   // a folder, not empty, made absolute; a file stands for its folder
  kText,     // any text; its user checks it
  kChoice,   // one of the names in choices ("a|b|c"), kept as text
  kSize,     // WxH, each 1 to kMaxWindowSize
};

// The --size row fills two snapshot fields from one value, so its target holds both member
// pointers; Store writes them from the width and height pair that ReadValue builds.
struct FrameSizeTarget {
  int SnapshotOptions::*width;
  int SnapshotOptions::*height;
};

// Where a value goes: a field of the command line or of its snapshot, or a setting overridden
// for this run. Nowhere (monostate): the checks across options read that it was given.
using OptionTarget =
    std::variant<std::monostate, bool CommandLine::*, std::int32_t CommandLine::*,
                 std::string CommandLine::*, std::string SnapshotOptions::*,
                 double SnapshotOptions::*, std::uint32_t SnapshotOptions::*, FrameSizeTarget,
                 std::int32_t Settings::*, float Settings::*, std::string Settings::*>;

// kOptions fills these fields by designated initialisers, which must follow this order; a field a
// row leaves out keeps the default here, so a kFlag row needs only group, names, value and help.
struct OptionSpec {
  std::string_view group;  // heading in the usage text
  std::string_view names[2];
  std::string_view value;  // its name in the usage text; empty for kFlag and kFixed
  std::string_view help;
  ValueKind kind = ValueKind::kFlag;
  OptionTarget to = {};
  // Doubles serve both kInteger and kNumber: the --seed row's high of 4294967295 is exact in a
  // double, and ReadValue compares its int64 result against these.
  double low = 0.0, high = 0.0;   // kInteger, kNumber
  bool lowExcluded = false;       // kNumber
  std::int32_t fixed = 0;         // kFixed
  std::string_view choices = {};  // kChoice
  std::string_view needs = {};    // an option this one is meaningless without
};

// RangeText tests for this value to word an open range; against it, ReadValue's test of parsed >
// high never fails.
constexpr double kNoBound = std::numeric_limits<double>::infinity();

// UsageText and ManPageOptions start a heading whenever a row's group differs from the row before,
// so the rows of one group must stay together; ManPageOptions drops each group's last character,
// the colon.
constexpr std::string_view kHostGroup = "Saver hosts (xscreensaver and the desktops like it):";
constexpr std::string_view kRunGroup = "For this run only (never written to the settings file):";
constexpr std::string_view kSnapshotGroup = "Snapshot (no display needed):";
constexpr std::string_view kDisplayGroup = "Display (Linux):";

// One table for parsing, the usage text and the manual page: a new option is one row (and its
// field).
constexpr OptionSpec kOptions[] = {
    {.group = "", .names = {"--help", "-h"}, .value = "", .help = "print this text and exit"},
    {.group = kHostGroup,
     .names = {"--root", "-root"},
     .value = "",
     .help = "draw into $XSCREENSAVER_WINDOW (decimal or 0x hex), else the root window"},
    {.group = kHostGroup,
     .names = {"--window-id", "-window-id"},
     .value = "ID",
     .help = "draw into window ID, decimal or 0x hex (a host's preview; wins over --root)",
     .kind = ValueKind::kText,
     .to = &CommandLine::hostWindowText},
    {.group = kRunGroup,
     .names = {"--settings", "-settings"},
     .value = "FILE",
     .help = "read (and with /c write) FILE instead of the run mode's settings file",
     .kind = ValueKind::kFile,
     .to = &CommandLine::settingsFile},
    {.group = kRunGroup,
     .names = {"--generations", "-generations"},
     .value = "N",
     .help = "GenerationMax: generations a particle can reach, 1 to 12",
     .kind = ValueKind::kInteger,
     .to = &Settings::GenerationMax,
     .low = 1,
     .high = 12},
    {.group = kRunGroup,
     .names = {"--random-particles", "-random-particles"},
     .value = "N",
     .help = "RandomParticles: particles at random places besides the first, 0 to 1000",
     .kind = ValueKind::kInteger,
     .to = &Settings::RandomParticles,
     .low = 0,
     .high = 1000},
    {.group = kRunGroup,
     .names = {"--growth-ms", "-growth-ms"},
     .value = "MS",
     .help = "GrowingFactor: milliseconds of a generation, times its number, 100 to 100000",
     .kind = ValueKind::kNumber,
     .to = &Settings::GrowingFactor,
     .low = 100,
     .high = 100000},
    {.group = kRunGroup,
     .names = {"--bursts", "-bursts"},
     .value = "",
     .help = "SplitEnable=1: grown particles burst into their sub-tetrahedra",
     .kind = ValueKind::kFixed,
     .to = &Settings::SplitEnable,
     .fixed = 1},
    {.group = kRunGroup,
     .names = {"--no-bursts", "-no-bursts"},
     .value = "",
     .help = "SplitEnable=0: particles never burst",
     .kind = ValueKind::kFixed,
     .to = &Settings::SplitEnable,
     .fixed = 0},
    {.group = kRunGroup,
     .names = {"--panel", "-panel"},
     .value = "",
     .help = "InfoEnable=1: draw the information panel",
     .kind = ValueKind::kFixed,
     .to = &Settings::InfoEnable,
     .fixed = 1},
    {.group = kRunGroup,
     .names = {"--no-panel", "-no-panel"},
     .value = "",
     .help = "InfoEnable=0: no information panel",
     .kind = ValueKind::kFixed,
     .to = &Settings::InfoEnable,
     .fixed = 0},
    {.group = kRunGroup,
     .names = {"--texture-dir", "-texture-dir"},
     .value = "DIR",
     .help = "TextureDir: folder of {images} (relative: to the current one; a file: its folder)",
     .kind = ValueKind::kFolder,
     .to = &Settings::TextureDir},
    {.group = kRunGroup,
     .names = {"--textures", "-textures"},
     .value = "N",
     .help = "TextureNum: texture slots to fill, 1 to 256",
     .kind = ValueKind::kInteger,
     .to = &Settings::TextureNum,
     .low = 1,
     .high = 256},
    {.group = kRunGroup,
     .names = {"--max-fps", "-max-fps"},
     .value = "N",
     .help = "frames a second at most, 0 to 1000 (0: unlimited; default 60 under a host and in "
             "the preview, unlimited in /s)",
     .kind = ValueKind::kInteger,
     .to = &CommandLine::maxFps,
     .low = 0,
     .high = 1000},
    {.group = kRunGroup,
     .names = {"--battery-fps", "-battery-fps"},
     .value = "N",
     .help = "BatteryFps: frames a second at most on the battery, 0 to 1000 (0: no such cap; "
             "--max-fps holds instead when given)",
     .kind = ValueKind::kInteger,
     .to = &Settings::BatteryFps,
     .low = 0,
     .high = 1000},
    {.group = kRunGroup,
     .names = {"--monitors", "-monitors"},
     .value = "WHICH",
     .help = "Monitors: in /s the scene on every monitor, each fitted to its own shape (all, the "
             "default), or on the primary one with the others black (primary)",
     .kind = ValueKind::kChoice,
     .to = &Settings::Monitors,
     .choices = "all|primary"},
    {.group = kRunGroup,
     .names = {"--follow-fps", "-follow-fps"},
     .value = "",
     .help = "the number of tetrahedra follows how fast frames are made (the default)",
     .kind = ValueKind::kFixed,
     .to = &CommandLine::followFrameRate,
     .fixed = 1},
    {.group = kRunGroup,
     .names = {"--no-follow-fps", "-no-follow-fps"},
     .value = "",
     .help = "the scene grows as it would on any machine, however slowly frames come; to "
             "measure a machine with the panel's table",
     .kind = ValueKind::kFixed,
     .to = &CommandLine::followFrameRate,
     .fixed = 0},
    {.group = kDisplayGroup,
     .names = {"--window-system", "-window-system"},
     .value = "NAME",
     .help = "x11 or wayland (default: wayland where WAYLAND_DISPLAY or WAYLAND_SOCKET names a "
             "compositor, x11 for a host's window, the preview and everywhere else)",
     .kind = ValueKind::kChoice,
     .to = &CommandLine::windowSystem,
     .choices = "x11|wayland"},
    {.group = kDisplayGroup,
     .names = {"--layer", "-layer"},
     .value = "NAME",
     .help = "Wayland: draw on the compositor's layer NAME (background, bottom, top or overlay) "
             "of every output, taking no input, until SIGTERM: an animated wallpaper, or a lock "
             "screen's background (swaylock-plugin); needs wlr-layer-shell (sway, Hyprland, ...)",
     .kind = ValueKind::kChoice,
     .to = &CommandLine::layer,
     .choices = "background|bottom|top|overlay"},
    {.group = kDisplayGroup,
     .names = {"--output", "-output"},
     .value = "NAME",
     .help = "Wayland: the output to draw on, by the compositor's name (HDMI-A-1); with --layer "
             "the default is $SWAYLOCK_PLUGIN_OUTPUT_NAME, else every output, in /s the one the "
             "compositor chooses",
     .kind = ValueKind::kText,
     .to = &CommandLine::output},
    {.group = kSnapshotGroup,
     .names = {"--snapshot", ""},
     .value = "FILE",
     .help = "render offscreen on one thread and write one frame as PNG to FILE",
     .kind = ValueKind::kFile,
     .to = &SnapshotOptions::file},
    {.group = kSnapshotGroup,
     .names = {"--size", ""},
     .value = "WxH",
     .help = "snapshot size (default: SCREENWIDTH x SCREENHEIGHT)",
     .kind = ValueKind::kSize,
     .to = FrameSizeTarget{&SnapshotOptions::width, &SnapshotOptions::height},
     .needs = "--snapshot"},
    {.group = kSnapshotGroup,
     .names = {"--seconds", ""},
     .value = "S",
     .help = "snapshot: scene time to run first (default 10)",
     .kind = ValueKind::kNumber,
     .to = &SnapshotOptions::seconds,
     .low = 0,
     .high = kNoBound,
     .needs = "--snapshot"},
    {.group = kSnapshotGroup,
     .names = {"--frame-ms", ""},
     .value = "F",
     .help = "snapshot: milliseconds per update (16.666666)",
     .kind = ValueKind::kNumber,
     .to = &SnapshotOptions::frameMs,
     .low = 0,
     .high = kNoBound,
     .lowExcluded = true,
     .needs = "--snapshot"},
    {.group = kSnapshotGroup,
     .names = {"--seed", ""},
     .value = "N",
     .help = "snapshot: random seed (default: the tick count)",
     .kind = ValueKind::kInteger,
     .to = &SnapshotOptions::seed,
     .low = 0,
     .high = std::numeric_limits<std::uint32_t>::max(),
     .needs = "--snapshot"},
};

// Rows of these two kinds take no argument: ParseCommandLine rejects "--name=value" for them, and
// for every other kind it takes the inline value or the next argument.
constexpr bool TakesValue(ValueKind kind) {
  return kind != ValueKind::kFlag && kind != ValueKind::kFixed;
}

// The row whose first name is name; std::size(kOptions) when there is none.
constexpr std::size_t RowOf(std::string_view name) {
  // A linear search on first names only, so "-root" is not found here; being constexpr, it also
  // runs for Row and RowsAgree at compile time.
  std::size_t row = 0;
  while (row < std::size(kOptions) && kOptions[row].names[0] != name) ++row;
  return row;
}

// The row of a name the checks across options use; a misspelt name does not compile.
consteval std::size_t Row(std::string_view name) {
  // A throw reached during constant evaluation makes the consteval call ill-formed, so
  // Row("--hlep") stops the build instead of indexing past the end of ParseCommandLine's given
  // array.
  if (RowOf(name) == std::size(kOptions)) throw "no such option";
  return RowOf(name);
}

// For each row: a value name exactly when the kind takes a value, no target (monostate) exactly
// for kFlag, and a needs naming some row's first name; any row breaking one fails the
// static_assert below.
constexpr bool RowsAgree() {
  for (const OptionSpec& o : kOptions) {
    if (o.value.empty() == TakesValue(o.kind)) return false;
    if ((o.kind == ValueKind::kFlag) != std::holds_alternative<std::monostate>(o.to)) return false;
    if (!o.needs.empty() && RowOf(o.needs) == std::size(kOptions)) return false;
  }
  return true;
}
static_assert(RowsAgree(), "a row's value name, kind, target or needed option is amiss");

// Either name of a row matches; an empty second name, as the snapshot rows have, never does.
const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& o : kOptions) {
    if (name == o.names[0] || (!o.names[1].empty() && name == o.names[1])) return &o;
  }
  return nullptr;
}

// from_chars also reads "inf" and "nan", which the isfinite test turns away; ptr == end turns away
// trailing text such as "10ms", and a value beyond double's range fails with result_out_of_range.
bool ParseDouble(std::string_view text, double& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

// Signs are refused outright, so "-5" or "+5" never reach from_chars; a value the type cannot hold
// fails, so "4294967296" into uint32_t is rejected rather than wrapped.
template <typename T>
bool ParseUnsigned(std::string_view text, T& value, int base = 10) {
  if (text.empty() || text.front() == '-' || text.front() == '+') return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  return ec == std::errc() && ptr == end;
}

// Splits at the first 'x' or 'X': "1920x1080" gives 1920 and 1080; "x1080" fails on the empty
// width, and "19x20x30" fails because "20x30" is not a whole number.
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

// to_chars without a format writes the shortest text that reads back to the same double, so the
// bounds 1.0 and 100000.0 print as "1" and "100000".
std::string FormatBound(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// "from 1 to 12", "above 0", "of 0 or more"
std::string RangeText(const OptionSpec& o) {
  // --generations (1, 12) gives "from 1 to 12"; --frame-ms (0 excluded, no high) gives "above 0";
  // --seconds (0, no high) gives "of 0 or more".
  if (o.high != kNoBound) return "from " + FormatBound(o.low) + " to " + FormatBound(o.high);
  return o.lowExcluded ? "above " + FormatBound(o.low) : "of " + FormatBound(o.low) + " or more";
}

// A value as read, before it goes to its field.
using OptionValue = std::variant<std::int64_t, double, std::string, std::pair<int, int>>;

// Reads text as the row's kind says; false with a message that names the option.
bool ReadValue(const OptionSpec& o, const std::string& name, std::string_view text,
               OptionValue& value, std::string& error) {
  // The common end of the value errors, as in "--generations takes a whole number from 1 to 12,
  // not '13'".
  const std::string given = ", not '" + std::string(text) + "'";
  switch (o.kind) {
    case ValueKind::kFlag:
      return true;
    case ValueKind::kFixed:
      value = std::int64_t{o.fixed};
      return true;
    case ValueKind::kInteger: {
      // int64 holds every integer bound in the table, including --seed's 4294967295, and
      // from_chars reads a leading '-' into it, so a negative value is refused by the range test,
      // not the parse.
      std::int64_t parsed = 0;
      const char* end = text.data() + text.size();
      const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
      if (text.empty() || ec != std::errc() || ptr != end || parsed < o.low || parsed > o.high) {
        error = name + " takes a whole number " + RangeText(o) + given;
        return false;
      }
      value = parsed;
      return true;
    }
    case ValueKind::kNumber: {
      double parsed = 0.0;
      // With lowExcluded the low bound itself is refused: --frame-ms 0 fails while 0.001 passes.
      if (!ParseDouble(text, parsed) || parsed < o.low || (o.lowExcluded && parsed == o.low) ||
          parsed > o.high) {
        error = name + " takes a number " + RangeText(o) + given;
        return false;
      }
      value = parsed;
      return true;
    }
    case ValueKind::kFile:
      if (text.empty()) {
        error = name + " needs a file name";
        return false;
      }
      value = std::string(text);
      return true;
    case ValueKind::kFolder: {
      if (text.empty()) {
        error = name + " needs a folder";
        return false;
      }
      // A path on the command line means what it means to the shell that gave it; a picture
      // stands for its folder (a host's file chooser picks files).
      std::error_code failed;
      std::filesystem::path absolute = std::filesystem::absolute(
          std::filesystem::path(std::u8string(text.begin(), text.end())), failed);
      // Only an existing regular file is replaced by its folder: "--texture-dir pics/a.png" run in
      // /tmp gives "/tmp/pics", while a folder name, existing or not, stays as made absolute.
      if (!failed && std::filesystem::is_regular_file(absolute, failed)) {
        absolute = absolute.parent_path();
      }
      const std::u8string folder = absolute.u8string();  // UTF-8 inside the program
      value = folder.empty() ? std::string(text) : std::string(folder.begin(), folder.end());
      return true;
    }
    case ValueKind::kText:
      value = std::string(text);
      return true;
    case ValueKind::kChoice: {
      // Walks the "a|b|c" list one name at a time; matching is exact and case-sensitive, and the
      // names passed over are joined for the error, as in "--monitors takes one of all, primary,
      // not 'All'".
      std::string list;
      for (std::string_view rest = o.choices;;) {
        const std::size_t bar = rest.find('|');
        const std::string_view choice = rest.substr(0, bar);
        if (choice == text) {
          value = std::string(text);
          return true;
        }
        list += (list.empty() ? "" : ", ") + std::string(choice);
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
      }
      error = name + " takes one of " + list + given;
      return false;
    }
    case ValueKind::kSize: {
      int width = 0, height = 0;
      if (!ParseSize(text, width, height)) {
        error = name + " takes WxH, each 1 to " + std::to_string(kMaxWindowSize);
        return false;
      }
      value = std::pair{width, height};
      return true;
    }
  }
  return false;
}

// A string field takes the string alternative; an arithmetic field takes whichever number was
// read, cast to its type, so kFixed's int64 1 becomes true for a bool field and a kNumber double
// becomes a float.
template <typename Field>
void Assign(Field& field, const OptionValue& value) {
  if constexpr (std::is_same_v<Field, std::string>) {
    field = std::get<std::string>(value);
  } else {
    std::visit(
        [&](const auto& v) {
          if constexpr (std::is_arithmetic_v<std::decay_t<decltype(v)>>) {
            field = static_cast<Field>(v);
          }
        },
        value);
  }
}

// Splits a pointer-to-member type into its class and field type; the primary template is empty,
// and Store reaches it only in branches kept for member pointers, after the monostate and
// FrameSizeTarget cases are taken.
template <typename>
struct MemberOf {};
template <typename Class_, typename Field_>
struct MemberOf<Field_ Class_::*> {
  using Class = Class_;
  using Field = Field_;
};

// CommandLine and snapshot targets are written at once, so a repeated option keeps its last value.
// A Settings target is not written here: a SettingOverride is appended for ApplySettingOverrides,
// and a repeated option appends again, the later entry applied after the earlier.
void Store(const OptionTarget& to, const OptionValue& value, CommandLine& line) {
  std::visit(
      [&](const auto& member) {
        using Member = std::decay_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, std::monostate>) {
        } else if constexpr (std::is_same_v<Member, FrameSizeTarget>) {
          line.snapshot.*member.width = std::get<std::pair<int, int>>(value).first;
          line.snapshot.*member.height = std::get<std::pair<int, int>>(value).second;
        } else if constexpr (std::is_same_v<typename MemberOf<Member>::Class, Settings>) {
          SettingOverride& setting = line.overrides.emplace_back();
          setting.field = member;
          // emplace selects the variant alternative of the field's own type, which is the type
          // ApplySettingOverrides later asks std::get for.
          Assign(setting.value.template emplace<typename MemberOf<Member>::Field>(), value);
        } else if constexpr (std::is_same_v<typename MemberOf<Member>::Class, SnapshotOptions>) {
          Assign(line.snapshot.*member, value);
        } else {
          Assign(line.*member, value);
        }
      },
      to);
}

// The line holds only the kind and the message; whatever the arguments before set is dropped.
CommandLine Error(std::string message) {
  CommandLine line;
  line.kind = CommandKind::kError;
  line.error = std::move(message);
  return line;
}

// Space and the characters 9 to 13 (tab, line feed, vertical tab, form feed, carriage return), the
// blanks of the C locale, tested without any locale.
bool IsBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

// Joined by single spaces: {"/p", "123"} gives "/p 123", in which ReadPreviewWindow finds the
// number from the fourth character on.
std::string ArgumentText(const std::vector<std::string>& args) {
  std::string text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ' ';
    text += args[i];
  }
  return text;
}

// A substring search anywhere in the text, /s before /p: "/p 5 /s" and "/p/s" both run the saver.
// Text without either, such as "/c", "/a" or nothing, gives Configure.
RunMode FindRunMode(std::string_view text) {
  if (text.find("/s") != std::string_view::npos || text.find("/S") != std::string_view::npos) {
    return RunMode::Saver;
  }
  if (text.find("/p") != std::string_view::npos || text.find("/P") != std::string_view::npos) {
    return RunMode::Preview;
  }
  return RunMode::Configure;
}

// Reads an integer the way atoi would from the fourth character on: "/p 1234" and "/p:1234" both
// give 1234, a text with no digits there gives 0, and values beyond int32 are clamped to its
// bounds.
std::int32_t ReadPreviewWindow(std::string_view text) {
  // Skip three characters: lead bytes start them, continuation bytes (10xxxxxx) do not.
  std::size_t i = 0;
  for (int characters = 0; characters < 3 && i < text.size(); ++characters) {
    // Steps past one lead byte, then the loop below steps past its continuation bytes, so a
    // multibyte character counts as one of the three.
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
    // The loop stops once the value passes 2147483648; that bound keeps value * 10 far from
    // int64's limit and still lets "-2147483648", whose magnitude is exactly int32's maximum plus
    // one, be read exactly.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
      saturated = true;
      break;
    }
  }
  // "-2147483648" gives value 2147483648, not saturated, and -value equals the minimum, so it is
  // returned as is; "-99999999999" saturates and gives the minimum.
  if (negative) {
    return saturated || -value < std::numeric_limits<std::int32_t>::min()
               ? std::numeric_limits<std::int32_t>::min()
               : static_cast<std::int32_t>(-value);
  }
  // "2147483648" is not saturated by the loop's test but exceeds the maximum, so it clamps;
  // "3000000000" saturates and clamps the same way.
  return saturated || value > std::numeric_limits<std::int32_t>::max()
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int32_t>(value);
}

// "0x" followed by hex digits, else decimal; a value past 32 bits fails instead of wrapping, "0x"
// alone fails in the decimal branch on its 'x', and id is left unchanged on any failure.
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
  // One entry per row of kOptions, so Row and RowOf results index it; the checks below ask only
  // whether an option was given, not how often.
  std::array<bool, std::size(kOptions)> given{};
  // What is left once our options are out: the run-mode switches and their numbers.
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i], value;
    // Only "--" names take "=value": "-max-fps=30" stays whole, matches no row, and before a
    // run-mode argument it is an unknown option.
    const std::size_t equals = arg.substr(0, 2) == "--" ? arg.find('=') : std::string_view::npos;
    const bool inlineValue = equals != std::string_view::npos;  // "--name=value"
    if (inlineValue) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
    }
    // A lone "-" or any text not starting with '-' is never looked up and goes to rest.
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
    if (!TakesValue(option->kind) && inlineValue) {
      return Error("option '" + name + "' takes no value");
    }
    if (TakesValue(option->kind) && !inlineValue) {
      if (i + 1 >= args.size()) return Error("option '" + name + "' needs a value");
      // The next argument is taken whatever it looks like: "--settings --help" names a settings
      // file "--help".
      value = args[++i];
    }
    OptionValue read;
    std::string error;
    if (!ReadValue(*option, name, value, read, error)) return Error(error);
    Store(option->to, read, line);
    // The pointer's distance from kOptions is the row, so an option given by its second name marks
    // the same entry.
    given[static_cast<std::size_t>(option - kOptions)] = true;
  }

  // Once every argument has parsed, --help wins over the checks below, even when other options
  // conflict.
  if (given[Row("--help")]) {
    line.kind = CommandKind::kHelp;
    return line;
  }
  const bool snapshot = given[Row("--snapshot")];
  const bool root = given[Row("--root")], windowId = given[Row("--window-id")];
  const bool layer = given[Row("--layer")];
  if (snapshot && (root || windowId || layer)) {
    return Error(std::string("--snapshot draws no window: no ") + (layer ? "--layer" : "--root") +
                 " here");
  }
  if (layer && (root || windowId))
    return Error("--layer draws on Wayland, not into a host's window");
  // Only an explicit "x11" is refused; the empty default passes and the layer choice is made
  // later.
  if (layer && line.windowSystem == "x11") return Error("--layer needs --window-system wayland");
#ifdef _WIN32
  if (layer) return Error("--layer draws on a Wayland compositor's layer, which Windows has not");
#endif
  // kText reads an empty value, so "--output=" gets this far and is refused here.
  if (given[Row("--output")] && line.output.empty()) return Error("--output needs a name");
  // Given by either name, an option is reported by its first: "--size 800x600" without --snapshot
  // gives "--size needs --snapshot".
  for (std::size_t row = 0; row < given.size(); ++row) {
    const OptionSpec& o = kOptions[row];
    if (given[row] && !o.needs.empty() && !given[RowOf(o.needs)]) {
      return Error(std::string(o.names[0]) + " needs " + std::string(o.needs));
    }
  }
  // A snapshot, a host or a layer leaves no room for a run mode: "--root /s" gives "'/s' cannot
  // follow --root".
  if ((snapshot || root || windowId || layer) && !rest.empty()) {
    return Error("'" + rest.front() + "' cannot follow " +
                 (snapshot ? "--snapshot"
                  : root   ? "--root"
                  : layer  ? "--layer"
                           : "--window-id"));
  }
  // Lets the snapshot tell a seed given as 0 from none given.
  line.snapshot.seedGiven = given[Row("--seed")];
  if (snapshot) {
    line.kind = CommandKind::kSnapshot;
  } else if (windowId) {
    // A host's settings dialog appends its preview window to the --root command.
    line.runMode = RunMode::Preview;
    line.host = HostKind::kWindowId;
  } else if (root) {
    line.runMode = RunMode::Saver;
    line.host = HostKind::kRoot;
  } else if (layer) {
    line.runMode = RunMode::Saver;
    line.host = HostKind::kLayer;
  } else if (rest.empty() && !args.empty()) {
    // Options alone run the saver.
    line.runMode = RunMode::Saver;
  } else {
    const std::string text = ArgumentText(rest);
    line.runMode = FindRunMode(text);
    if (line.runMode == RunMode::Preview) line.previewWindow = ReadPreviewWindow(text);
  }
  // Hosts and the preview hand over X11 windows.
  if (line.windowSystem == "wayland" &&
      ((line.host != HostKind::kNone && !layer) || line.runMode == RunMode::Preview)) {
    return Error("--window-system wayland cannot draw into a host's or a preview's X11 window");
  }
  return line;
}

// Overrides are applied in the order given, so of two for one field the later holds. std::get asks
// for the field's own type, the alternative Store emplaced for that member, and decltype(field) is
// a reference, hence remove_reference.
void ApplySettingOverrides(const std::vector<SettingOverride>& overrides, Settings& settings) {
  for (const SettingOverride& o : overrides) {
    std::visit(
        [&](auto member) {
          auto& field = settings.*member;
          field = std::get<std::remove_reference_t<decltype(field)>>(o.value);
        },
        o.field);
  }
}

namespace {

// Only the exit-code line is wrapped to this width; the option lines are laid out by UsageText
// itself.
constexpr std::size_t kUsageWidth = 90;

// Lines of at most width characters, broken at blanks.
std::string Wrap(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t lineStart = 0;
  for (std::size_t word = 0; word < text.size();) {
    std::size_t end = text.find(' ', word);
    if (end == std::string_view::npos) end = text.size();
    // out.size() > lineStart is false at a line's start, so the first word of a line is never
    // moved on, and no empty line appears.
    if (out.size() > lineStart && out.size() - lineStart + 1 + (end - word) > width) {
      out += '\n';
      lineStart = out.size();
    } else if (out.size() > lineStart) {
      out += ' ';
    }
    out += text.substr(word, end - word);
    word = end + 1;
  }
  return out + "\n";
}

// The row's help with "{images}" standing for the image files read ("*.png, *.jpg, ...").
std::string HelpText(const OptionSpec& o) {
  std::string help(o.help);
  const std::string_view placeholder = "{images}";
  if (const std::size_t at = help.find(placeholder); at != std::string::npos) {
    std::string patterns;
    for (const std::string_view extension : ImageExtensions()) {
      patterns += (patterns.empty() ? "*" : ", *") + std::string(extension);
    }
    help.replace(at, placeholder.size(), patterns);
  }
  return help;
}

// troff: a leading '-' in text is written \- so that it stays a hyphen-minus.
std::string TroffEscape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '-' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string OptionNames(const OptionSpec& o, std::string_view separator) {
  std::string names(o.names[0]);
  if (!o.names[1].empty()) names += std::string(separator) + std::string(o.names[1]);
  return names;
}

}  // namespace

// Each option line is two blanks, its names and value name padded to 24 characters, then the help,
// so help starts at column 26; names of 24 characters or more take a line alone, with the help
// below indented 26.
std::string UsageText() {
  std::string text =
      "Usage: Tetrabloom [OPTION...] [/s | /p ID | /c]\n"
      "       Tetrabloom [OPTION...] --root | --window-id ID\n"
      "       Tetrabloom [OPTION...] --layer background|bottom|top|overlay [--output NAME]\n"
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
  // No row has the group "?", so the first row always prints a heading; the empty group of --help
  // prints "Options:".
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
    text += HelpText(o) + "\n";
  }
  text +=
      "\n"
#ifdef _WIN32
      // Windows starts a saver in its system folder: the user's application data holds the file.
      "Settings file (section [Config]): Tetrabloom.ini in the current folder when there is one,\n"
      "else %APPDATA%\\Tetrabloom\\Tetrabloom.ini (/c makes it and its folder); --settings FILE\n"
      "in any mode. A relative TextureDir is taken from the settings file's folder.\n"
#else
      "Settings file (section [Config]): ./Tetrabloom.ini in the current directory for /s, /p,\n"
      "/c and --snapshot; under a host (--root, --window-id) and on a layer (--layer)\n"
      "$XDG_CONFIG_HOME/tetrabloom/Tetrabloom.ini (~/.config/tetrabloom/ when XDG_CONFIG_HOME\n"
      "is unset or empty); --settings FILE in any mode. A relative TextureDir is taken from the\n"
      "settings file's folder.\n"
#endif
      "The panel's max-performance table counts the polygons the scene reaches at each frame\n"
      "rate; while the number of tetrahedra follows the frame rate (the default) it shows that\n"
      "bound, with --no-follow-fps the machine's limit.\n"
      "One instance runs at a time (per host window with --root and --window-id, per output and\n"
      "compositor with --layer).\n";
  // One "status brief," entry for each kExitCodes entry, the status as ShellExitStatus gives it;
  // the last entry's comma becomes the full stop.
  std::string exits = "Exit codes:";
  for (const ExitCodeText& e : kExitCodes) {
    exits += " " + std::to_string(ShellExitStatus(e.code)) + " " + std::string(e.brief) + ",";
  }
  exits.back() = '.';
  return text + Wrap(exits, kUsageWidth);
}

// Each group becomes a .SS heading without its trailing colon, the ungrouped --help row getting
// none; each option is a .TP paragraph with its names in bold, its value name in italics and its
// help below.
std::string ManPageOptions() {
  std::string text;
  std::string_view group = "?";
  for (const OptionSpec& o : kOptions) {
    if (o.group != group) {
      group = o.group;
      if (!group.empty())
        text += ".SS \"" + TroffEscape(group.substr(0, group.size() - 1)) + "\"\n";
    }
    text += ".TP\n\\fB" + TroffEscape(o.names[0]) + "\\fR";
    if (!o.names[1].empty()) text += ", \\fB" + TroffEscape(o.names[1]) + "\\fR";
    if (!o.value.empty()) text += " \\fI" + std::string(o.value) + "\\fR";
    text += "\n" + TroffEscape(HelpText(o)) + "\n";
  }
  return text;
}

// One .TP entry per exit code: the status as ShellExitStatus gives it, in bold, then its meaning
// with troff escapes.
std::string ManPageExitStatus() {
  std::string text;
  for (const ExitCodeText& e : kExitCodes) {
    text +=
        ".TP\n.B " + std::to_string(ShellExitStatus(e.code)) + "\n" + TroffEscape(e.meaning) + "\n";
  }
  return text;
}

}  // namespace tetrabloom
