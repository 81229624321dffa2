#include "saver/command_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tetrabloom {
namespace {

struct RunModeCase {
  std::vector<std::string> args;
  RunMode mode;
  std::int32_t previewWindow;
};

TEST(CommandLineRunMode, SwitchesAnywhereInTheTextWithTheNumberAtTheFourthCharacter) {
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
    const std::string text = ArgumentText(c.args);
    SCOPED_TRACE(text);
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.kind, CommandKind::kRun);
    EXPECT_EQ(line.host, HostKind::kNone);
    EXPECT_EQ(line.runMode, c.mode);
    EXPECT_EQ(line.previewWindow, c.previewWindow);
  }
}

TEST(CommandLineOptions, HostOptionsHelpAndSnapshot) {
  CommandLine line = ParseCommandLine({"-root"});
  EXPECT_EQ(line.kind, CommandKind::kRun);
  EXPECT_EQ(line.host, HostKind::kRoot);
  EXPECT_EQ(line.runMode, RunMode::Saver);

  line = ParseCommandLine({"--window-id", "0x1a00003"});
  EXPECT_EQ(line.host, HostKind::kWindowId);
  EXPECT_EQ(line.runMode, RunMode::Preview);
  EXPECT_EQ(line.hostWindowText, "0x1a00003");
  EXPECT_EQ(ParseCommandLine({"--window-id=12"}).hostWindowText, "12");

  EXPECT_EQ(ParseCommandLine({"--help"}).kind, CommandKind::kHelp);
  EXPECT_EQ(ParseCommandLine({"--root", "--help"}).kind, CommandKind::kHelp);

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

  line = ParseCommandLine({"--snapshot", "a.png"});
  EXPECT_EQ(line.snapshot.width, 0);
  EXPECT_EQ(line.snapshot.seconds, 10.0);
  EXPECT_EQ(line.snapshot.frameMs, 16.666666);
  EXPECT_FALSE(line.snapshot.seedGiven);
}

TEST(CommandLineOptions, RefusesWhatItCannotUnderstand) {
  const std::vector<std::vector<std::string>> refused = {
      {"--bogus"},
      {"-s"},
      {"--root", "/s"},
      {"--window-id"},
      {"--root=1"},
      {"--root", "--window-id", "5"},
      {"--size", "10x10"},
      {"--snapshot", "a.png", "--size", "0x10"},
      {"--snapshot", "a.png", "--size", "16385x10"},
      {"--snapshot", "a.png", "--seconds", "-1"},
      {"--snapshot", "a.png", "--seconds", "nan"},
      {"--snapshot", "a.png", "--frame-ms", "0"},
      {"--snapshot", "a.png", "--seed", "-1"},
      {"--snapshot", "a.png", "--seed", "4294967296"},
      {"--snapshot", ""},
  };
  for (const auto& args : refused) {
    const CommandLine line = ParseCommandLine(args);
    EXPECT_EQ(line.kind, CommandKind::kError) << ArgumentText(args);
    EXPECT_FALSE(line.error.empty());
  }
}

TEST(CommandLineWindowId, DecimalOrHexWholeTextBelow2To32) {
  std::uintptr_t id = 7;
  EXPECT_TRUE(ParseWindowId("4711", id));
  EXPECT_EQ(id, 4711u);
  EXPECT_TRUE(ParseWindowId("0x1A00003", id));
  EXPECT_EQ(id, 0x1A00003u);
  EXPECT_TRUE(ParseWindowId("0", id));
  EXPECT_EQ(id, 0u);
  for (const char* bad : {"", "0x", "12a", " 12", "-1", "4294967296", "0x100000000", "abc"}) {
    EXPECT_FALSE(ParseWindowId(bad, id)) << bad;
  }
}

TEST(CommandLineUsage, NamesTheModesTheOptionsAndTheSettingsFile) {
  const std::string usage = UsageText();
  for (const char* part : {"/s", "/p", "--root", "--window-id", "--snapshot", "--size", "--seconds",
                           "--frame-ms", "--seed", "./Tetrabloom.ini"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace tetrabloom
