/*
 * Tests the command-line parser, mostly through ParseCommandLine. That function turns an argument
 * list into a CommandLine whose kind (run, help, snapshot or error), host, run mode, preview
 * window, settings file and overrides are checked case by case. The tests also pin the exact texts
 * accepted by ParseWindowId, the wording of UsageText and of ManPageExitStatus, and how
 * ApplySettingOverrides maps overrides onto Settings. The last test reads the host's dialog XML
 * and builds every argument list its widgets can produce. It then requires each list to parse both
 * under --root and with a preview window appended.
 */
#include "saver/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tetrabloom {
namespace {

// One argument list with the run mode and preview window expected from it.
struct RunModeCase {
  std::vector<std::string> args;
  RunMode mode;
  std::int32_t previewWindow;
};

TEST(CommandLineRunMode, SwitchesAnywhereInTheTextWithTheNumberAtTheFourthCharacter) {
  // The cases show the number read from the fourth character of the joined text. Leading blanks
  // and a sign are taken, reading stops at the first non-digit, and values past the int32 range
  // clamp to its ends. Only /s and /p choose a mode; anything else, even /a or an empty list,
  // configures, and only preview keeps a number.
  const RunModeCase cases[] = {
      {{"/s"}, RunMode::Saver, 0},
      {{"/S"}, RunMode::Saver, 0},
      {{"/p", "4711"}, RunMode::Preview, 4711},
      {{"/P", "4711"}, RunMode::Preview, 4711},
      {{"/p", "/s", "4711"}, RunMode::Saver, 0},  // "/s" is looked for first
      {{"/p:4711"}, RunMode::Preview, 4711},
      {{"x/p", "4711"}, RunMode::Preview, 4711},
      {{"ab/p", "4711"}, RunMode::Preview, 0},  // the text at index 3 starts with 'p'
      {{"/p", "  -12"}, RunMode::Preview, -12},
      {{"/p", "+12abc"}, RunMode::Preview, 12},
      {{"/p", "99999999999"}, RunMode::Preview, std::numeric_limits<std::int32_t>::max()},
      {{"/p", "-99999999999"}, RunMode::Preview, std::numeric_limits<std::int32_t>::min()},
      {{"/p"}, RunMode::Preview, 0},
      {{"é/p", "7"}, RunMode::Preview, 7},  // a character, not a byte
      {{"/c"}, RunMode::Configure, 0},
      {{"/c:4711"}, RunMode::Configure, 0},
      {{"/a"}, RunMode::Configure, 0},
      {{}, RunMode::Configure, 0},
      {{"s", "p"}, RunMode::Configure, 0},
  };
  for (const RunModeCase& c : cases) {
    // The joined text is traced so a failing case can be told apart in the output.
    const std::string text = ArgumentText(c.args);
    SCOPED_TRACE(text);
    const CommandLine line = ParseCommandLine(c.args);
    // None of these Windows-style switches ever names a host.
    EXPECT_EQ(line.kind, CommandKind::kRun);
    EXPECT_EQ(line.host, HostKind::kNone);
    EXPECT_EQ(line.runMode, c.mode);
    EXPECT_EQ(line.previewWindow, c.previewWindow);
  }
}

TEST(CommandLineOptions, HostOptionsHelpAndSnapshot) {
  // A single dash is accepted for --root, and root by itself runs the saver.
  CommandLine line = ParseCommandLine({"-root"});
  EXPECT_EQ(line.kind, CommandKind::kRun);
  EXPECT_EQ(line.host, HostKind::kRoot);
  EXPECT_EQ(line.runMode, RunMode::Saver);

  // A window id implies preview, and its text is kept exactly as given, unparsed.
  line = ParseCommandLine({"--window-id", "0x1a00003"});
  EXPECT_EQ(line.host, HostKind::kWindowId);
  EXPECT_EQ(line.runMode, RunMode::Preview);
  EXPECT_EQ(line.hostWindowText, "0x1a00003");
  EXPECT_EQ(ParseCommandLine({"--window-id=12"}).hostWindowText, "12");

  // Help wins even when it follows a valid host option.
  EXPECT_EQ(ParseCommandLine({"--help"}).kind, CommandKind::kHelp);
  EXPECT_EQ(ParseCommandLine({"--root", "--help"}).kind, CommandKind::kHelp);

  // A layer is a host of its own: no run mode after it, the output by name.
  line = ParseCommandLine({"--layer", "background", "--output", "HDMI-A-1", "--max-fps", "30"});
  EXPECT_EQ(line.kind, CommandKind::kRun);
  EXPECT_EQ(line.host, HostKind::kLayer);
  EXPECT_EQ(line.runMode, RunMode::Saver);
  EXPECT_EQ(line.layer, "background");
  EXPECT_EQ(line.output, "HDMI-A-1");
  EXPECT_EQ(ParseCommandLine({"--layer=overlay", "--window-system", "wayland"}).layer, "overlay");
  EXPECT_EQ(ParseCommandLine({"/s", "--output", "DP-2"}).output, "DP-2");

  // 4294967295 is the largest 32-bit value, the top of the accepted seed range.
  line = ParseCommandLine({"--snapshot", "out.png", "--size", "640x480", "--seconds", "0",
                           "--frame-ms", "20", "--seed", "4294967295"});
  ASSERT_EQ(line.kind, CommandKind::kSnapshot);
  EXPECT_EQ(line.snapshot.file, "out.png");
  EXPECT_EQ(line.snapshot.width, 640);
  EXPECT_EQ(line.snapshot.height, 480);
  EXPECT_EQ(line.snapshot.seconds, 0.0);
  EXPECT_EQ(line.snapshot.frameMs, 20.0);
  EXPECT_TRUE(line.snapshot.seedGiven);
  EXPECT_EQ(line.snapshot.seed, 4294967295u);

  // Without --size the width stays 0. Seconds and frame time take the defaults 10 and 16.666666,
  // compared exactly, so these literals must match the parser's defaults.
  line = ParseCommandLine({"--snapshot", "a.png"});
  EXPECT_EQ(line.snapshot.width, 0);
  EXPECT_EQ(line.snapshot.seconds, 10.0);
  EXPECT_EQ(line.snapshot.frameMs, 16.666666);
  EXPECT_FALSE(line.snapshot.seedGiven);
}

TEST(CommandLineOptions, RefusesWhatItCannotUnderstand) {
  // Each list must give kError with a message. Cases include unknown or single-letter dashes, mode
  // and host conflicts, options missing their value or given one they do not take, snapshot-only
  // options without --snapshot, and sizes, times and seeds outside what is accepted (0 and 16385
  // for a side, a negative or NaN time, a frame time of 0, a seed below 0 or past 2^32-1).
  const std::vector<std::vector<std::string>> refused = {
      {"--bogus"},
      {"-s"},
      {"--root", "/s"},
      {"/p", "1", "--window-id", "5"},
      {"--window-id"},
      {"--root=1"},
      {"--snapshot", "a.png", "--root"},
      {"--settings"},
      {"--settings="},
      {"--size", "10x10"},
      {"--snapshot", "a.png", "--size", "0x10"},
      {"--snapshot", "a.png", "--size", "16385x10"},
      {"--snapshot", "a.png", "--seconds", "-1"},
      {"--snapshot", "a.png", "--seconds", "nan"},
      {"--snapshot", "a.png", "--frame-ms", "0"},
      {"--snapshot", "a.png", "--seed", "-1"},
      {"--snapshot", "a.png", "--seed", "4294967296"},
      {"--snapshot", ""},
      {"/s", "--window-system", "mir"},
      // Hosts and the preview hand over X11 windows.
      {"--root", "--window-system", "wayland"},
      {"/p", "4711", "--window-system", "wayland"},
      // Layers are a Wayland compositor's, drawn on until the end.
      {"--layer", "wallpaper"},
      {"--layer"},
      {"--layer", "top", "/s"},
      {"--layer", "top", "--root"},
      {"--layer", "top", "--window-id", "5"},
      {"--layer", "top", "--window-system", "x11"},
      {"--snapshot", "a.png", "--layer", "top"},
      {"--layer", "top", "--output", ""},
  };
  for (const auto& args : refused) {
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.kind, CommandKind::kError) << ArgumentText(args);
    EXPECT_FALSE(line.error.empty());
  }
}

// The order and dash count don't matter. A window id given with --root turns the host into
// kWindowId in preview mode.
TEST(CommandLineOptions, HostsAppendTheirPreviewWindowToTheRootCommand) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--root", "--window-id", "0x4006DA"},
                                             {"-root", "-window-id", "0x4006DA"},
                                             {"--window-id=0x4006DA", "--root"}}) {
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.kind, CommandKind::kRun) << line.error;
    EXPECT_EQ(line.host, HostKind::kWindowId);
    EXPECT_EQ(line.runMode, RunMode::Preview);
    EXPECT_EQ(line.hostWindowText, "0x4006DA");
  }
}

// Like RunModeCase, plus the settings file expected to be taken out of the list.
struct OptionsAnywhereCase {
  std::vector<std::string> args;
  RunMode mode;
  std::int32_t previewWindow;
  std::string settingsFile;
};

TEST(CommandLineOptions, AreTakenOutWhereverTheyStandAndTheRestChoosesTheMode) {
  // Known options are removed wherever they stand, and the remaining text picks the mode; with
  // nothing left the saver runs. After a plain text, an unknown dash text such as --bogus or -5
  // stays part of that text instead of being refused.
  const OptionsAnywhereCase cases[] = {
      {{"--settings", "F", "/c"}, RunMode::Configure, 0, "F"},
      {{"/c", "--settings=F"}, RunMode::Configure, 0, "F"},
      {{"--settings", "/srv/p/a.ini"}, RunMode::Saver, 0, "/srv/p/a.ini"},  // options alone: /s
      {{"--settings", "/srv/s.ini", "/c"}, RunMode::Configure, 0, "/srv/s.ini"},
      {{"--max-fps", "30", "/p", "4711"}, RunMode::Preview, 4711, ""},
      {{"/p", "-5"}, RunMode::Preview, -5, ""},  // after a run mode a "-" text is its number
      {{"/p", "--no-panel", "12"}, RunMode::Preview, 12, ""},
      {{"x", "--bogus"}, RunMode::Configure, 0, ""},
  };
  for (const OptionsAnywhereCase& c : cases) {
    SCOPED_TRACE(ArgumentText(c.args));
    const CommandLine line = ParseCommandLine(c.args);
    ASSERT_EQ(line.kind, CommandKind::kRun) << line.error;
    EXPECT_EQ(line.host, HostKind::kNone);
    EXPECT_EQ(line.runMode, c.mode);
    EXPECT_EQ(line.previewWindow, c.previewWindow);
    EXPECT_EQ(line.settingsFile, c.settingsFile);
  }
}

TEST(CommandLineOptions, SettingOverridesForThisRun) {
  // Values may follow as a separate argument or after '=', and single-dash forms work here too.
  const CommandLine line =
      ParseCommandLine({"--generations", "3", "--growth-ms=2500.5", "--no-bursts", "--panel",
                        "-no-panel", "--textures", "4", "--random-particles", "7", "--texture-dir",
                        "/srv/pics", "--max-fps", "0", "--no-follow-fps"});
  ASSERT_EQ(line.kind, CommandKind::kRun) << line.error;
  EXPECT_EQ(line.runMode, RunMode::Saver);
  // Frame-rate options live on the CommandLine itself, not in the overrides applied to Settings
  // below.
  EXPECT_EQ(line.maxFps, 0);
  EXPECT_FALSE(line.followFrameRate);
  Settings settings;
  // Overrides apply onto default Settings, so the comparison shows exactly which fields each
  // option sets.
  ApplySettingOverrides(line.overrides, settings);
  Settings expected;
  expected.GenerationMax = 3;
  expected.GrowingFactor = 2500.5f;
  expected.SplitEnable = 0;
  expected.InfoEnable = 0;  // the later of --panel and --no-panel
  expected.TextureNum = 4;
  expected.RandomParticles = 7;
  expected.TextureDir = "/srv/pics";
  EXPECT_EQ(settings, expected);
  // With no --max-fps the value is kMaxFpsUnset, which keeps it apart from an explicit 0.
  EXPECT_EQ(ParseCommandLine({"/s"}).maxFps, kMaxFpsUnset);
  EXPECT_TRUE(ParseCommandLine({"/s"}).followFrameRate);
}

TEST(CommandLineOptions, ValuesOutOfRangeAreRefusedWithTheRange) {
  // Limits shown by these cases: generations are whole numbers 1 to 12, max-fps refuses -1 and
  // 1001, growth-ms refuses 99, NaN and 1e9, textures refuse 0 and 257, and texture-dir refuses an
  // empty value.
  const std::vector<std::vector<std::string>> refused = {
      {"--generations", "0"},      {"--generations", "13"}, {"--generations", "8.5"},
      {"--max-fps", "-1"},         {"--max-fps", "1001"},   {"--max-fps", ""},
      {"--growth-ms", "99"},       {"--growth-ms", "nan"},  {"--growth-ms", "1e9"},
      {"--textures", "0"},         {"--textures", "257"},   {"--random-particles", "-1"},
      {"--random-particles", "x"}, {"--texture-dir", ""},   {"--no-panel=1"},
      {"/s", "--max-fps"},
  };
  for (const auto& args : refused) {
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.kind, CommandKind::kError) << ArgumentText(args);
    // The error must name the option: the first argument cut at any '=', or the second when the
    // list starts with /s.
    EXPECT_NE(line.error.find(args[0] == "/s" ? args[1] : args[0].substr(0, args[0].find('='))),
              std::string::npos)
        << line.error;
  }
  EXPECT_NE(ParseCommandLine({"--generations", "13"}).error.find("1 to 12"), std::string::npos);
}

TEST(CommandLineWindowId, DecimalOrHexWholeTextBelow2To32) {
  // Starting at 7 makes the successful parse of "0" visibly write the result.
  std::uintptr_t id = 7;
  EXPECT_TRUE(ParseWindowId("4711", id));
  EXPECT_EQ(id, 4711u);
  EXPECT_TRUE(ParseWindowId("0x1A00003", id));
  EXPECT_EQ(id, 0x1A00003u);
  EXPECT_TRUE(ParseWindowId("0", id));
  EXPECT_EQ(id, 0u);
  // Only the full text may be read: no blanks, sign, trailing letters or bare "0x", and nothing
  // from 2^32 up.
  for (const char* bad : {"", "0x", "12a", " 12", "-1", "4294967296", "0x100000000", "abc"}) {
    EXPECT_FALSE(ParseWindowId(bad, id)) << bad;
  }
}

TEST(CommandLineUsage, NamesTheModesTheOptionsAndTheSettingsFile) {
  // The usage must name both settings-file locations, as well as every mode and snapshot option.
  const std::string usage = UsageText();
  for (const char* part :
       {"/s", "/p", "--root", "--window-id", "--snapshot", "--size", "--seconds", "--frame-ms",
        "--seed", "./Tetrabloom.ini", "$XDG_CONFIG_HOME/tetrabloom/Tetrabloom.ini", "--settings"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
}

TEST(CommandLineUsage, ExitCodesAsTheShellSeesThem) {
  EXPECT_NE(UsageText().find("Exit codes: 0 done, 1 settings file not written, 2 bad option, 255 "
                             "settings, 254 scene,\n253 window, 252 renderer.\n"),
            std::string::npos);
  const std::string man = ManPageExitStatus();
  // Position 0 means the exit-status section begins with the entry for code 0.
  EXPECT_EQ(man.find(".TP\n.B 0\nNormal end"), 0u) << man;
  EXPECT_NE(man.find(".TP\n.B 255\nThe settings could not be loaded.\n"), std::string::npos);
}

// Every argument list the host's settings dialog can build from data/tetrabloom.xml: each
// number at its low, default and high end, each boolean and each choice, and the file, one
// widget at a time and all together.
std::vector<std::vector<std::string>> HostDialogArguments(const std::string& xml) {
  // split cuts a command template at whitespace, so "--generations 3" becomes two arguments.
  auto split = [](const std::string& text) {
    std::istringstream in(text);
    return std::vector<std::string>(std::istream_iterator<std::string>(in), {});
  };
  std::vector<std::vector<std::string>> lists;
  // Matches the opening tag of each number, boolean, option or file widget, capturing its kind and
  // raw attribute text.
  const std::regex tag(R"(<(number|boolean|option|file)\b([^>]*)>)");
  const std::regex attribute(R"re(([\w-]+)="([^"]*)")re");
  for (std::sregex_iterator t(xml.begin(), xml.end(), tag), end; t != end; ++t) {
    std::map<std::string, std::string> a;
    const std::string attributes = (*t)[2];
    // A default-built sregex_iterator is the end for any sequence, so the outer end also serves
    // here.
    for (std::sregex_iterator m(attributes.begin(), attributes.end(), attribute); m != end; ++m) {
      a[(*m)[1]] = (*m)[2];
    }
    const std::string kind = (*t)[1];
    // Puts the value in place of the first '%' in the widget's arg. A number or file tag needs a
    // '%' there; without one, find gives npos and replace throws std::out_of_range.
    auto with = [&](const std::string& value) {
      std::string arg = a["arg"];
      arg.replace(arg.find('%'), 1, value);
      lists.push_back(split(arg));
    };
    if (kind == "number") {
      // A missing attribute reads as an empty string through map::operator[], giving an empty
      // value.
      for (const char* value : {"low", "default", "high"}) with(a[value]);
    } else if (kind == "file") {
      with("/tmp");
    } else {
      // Booleans and choices give their set and unset commands as written, each only when present.
      for (const char* arg : {"arg-set", "arg-unset"}) {
        if (a.count(arg) != 0) lists.push_back(split(a[arg]));
      }
    }
  }
  // The last list joins every widget's arguments, checking that they parse together as one
  // command.
  std::vector<std::string> all;
  for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
  lists.push_back(all);
  return lists;
}

TEST(CommandLineHostDialog, EveryArgumentOfTheXmlIsAcceptedUnderRootAndInThePreview) {
  std::ifstream in(TETRABLOOM_HOST_XML);
  const std::string xml(std::istreambuf_iterator<char>(in), {});
#ifdef _WIN32
  // Only on Windows does an unreadable XML skip the test; elsewhere the assertions below fail
  // instead.
  if (xml.empty()) GTEST_SKIP() << "the source tree is not readable here";
#endif
  // The dialog must launch with --root, which the lists below are prefixed with to match.
  ASSERT_NE(xml.find("<command arg=\"--root\"/>"), std::string::npos);
  const auto lists = HostDialogArguments(xml);
  // A lower bound, so a regex that matched few tags would fail instead of testing nearly nothing.
  EXPECT_GE(lists.size(), 20u);
  for (const auto& list : lists) {
    SCOPED_TRACE(ArgumentText(list));
    ASSERT_FALSE(list.empty());
    std::vector<std::string> args = {"--root"};
    args.insert(args.end(), list.begin(), list.end());
    CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.kind, CommandKind::kRun) << line.error;
    EXPECT_EQ(line.host, HostKind::kRoot);
    // The settings dialog's preview: the same command with its window appended.
    args.insert(args.end(), {"--window-id", "0x4006DA"});
    line = ParseCommandLine(args);
    EXPECT_EQ(line.kind, CommandKind::kRun) << line.error;
    // Appending the window id must still succeed and switch the host from root to the window.
    EXPECT_EQ(line.host, HostKind::kWindowId);
  }
}

}  // namespace
}  // namespace tetrabloom
