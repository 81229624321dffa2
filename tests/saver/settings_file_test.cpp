/*
 * Tests how LoadSettings reads an INI file into Settings and how SaveSettings writes it back,
 * together with the float text helpers they both use. Each test works in a fresh TempDir, and
 * InTempCwd makes that directory current so the default relative path resolves inside it. The
 * kSettingsKeys table ties each key name to a Settings member pointer and fixes the order in which
 * missing keys are written. Saving rewrites known keys in place and keeps every other line, the
 * encoding and the line endings as found.
 */
#include "saver/settings_file.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf16.h"

namespace tetrabloom {
namespace {

using test_support::ReadBytes;
using test_support::TempDir;
using test_support::Utf16LeWithBom;
using test_support::WriteBytes;

// Runs the test body inside a fresh current directory, as the saver is run.
class InTempCwd {
 public:
  // The chdir needs dir_ to exist already, which holds because members are built before the
  // constructor body runs; a failure aborts, as a constructor has no result to report it through.
  InTempCwd() {
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer) == nullptr) std::abort();
    old_ = buffer;
    if (::chdir(dir_.Path().c_str()) != 0) std::abort();
  }
  // The destructor body runs before dir_ is destroyed, so the process has left the directory by
  // then; a failed chdir back is ignored.
  ~InTempCwd() { (void)::chdir(old_.c_str()); }
  const TempDir& Dir() const { return dir_; }

 private:
  TempDir dir_;
  std::string old_;
};

// The exact bytes a save of default Settings writes into a new file: every key in table order,
// floats with six decimals, LF line ends.
constexpr char kDefaultFile[] =
    "[Config]\n"
    "SCREENWIDTH=800\n"
    "SCREENHEIGHT=600\n"
    "THGenerateAlgorithm=0\n"
    "GenerationMax=8\n"
    "GrowingFactor=8000.000000\n"
    "RandomParticles=0\n"
    "SplitEnable=1\n"
    "InfoEnable=1\n"
    "FontName=FixedSys\n"
    "FontSize=20\n"
    "FontColorR=0.900000\n"
    "FontColorG=0.650000\n"
    "FontColorB=0.600000\n"
    "FontColorA=0.320000\n"
    "TextureDir=.\n"
    "TextureNum=1\n"
    "TextureDuplication=0\n"
    "TextureColorR=1.000000\n"
    "TextureColorG=1.000000\n"
    "TextureColorB=1.000000\n"
    "TextureColorA=0.880000\n"
    "BackgroundColorR=0.070000\n"
    "BackgroundColorG=0.050000\n"
    "BackgroundColorB=0.090000\n"
    "BackgroundColorA=1.000000\n"
    "MessengerMode=0\n"
    "BatteryFps=30\n"
    "MonitorsMatch=0\n"
    "Monitors=all\n";

// Picks the float members out of the table rows whose field variant holds a float member pointer;
// the missing-float test expects 13 of them.
std::vector<float Settings::*> FloatFields() {
  std::vector<float Settings::*> fields;
  for (const SettingsKey& row : kSettingsKeys) {
    if (auto* f = std::get_if<float Settings::*>(&row.field)) fields.push_back(*f);
  }
  return fields;
}

TEST(Settings, SaverRunWithoutFileUsesDefaultsAndCreatesNothing) {
  InTempCwd cwd;
  // With an empty path both IniPath and DefaultIniPath name the file in the current directory, and
  // a load that finds no file creates none.
  Settings settings = LoadSettings("");
  EXPECT_EQ(settings.IniPath, "./Tetrabloom.ini");
  EXPECT_EQ(settings.DefaultIniPath, "./Tetrabloom.ini");
  Settings expected;
  expected.IniPath = "./Tetrabloom.ini";
  EXPECT_EQ(settings, expected);
  EXPECT_EQ(settings.GrowingFactor, 8000.0f);
  EXPECT_EQ(settings.FontName, "FixedSys");
  EXPECT_TRUE(cwd.Dir().Entries().empty());

  // Same result as a file holding the defaults.
  WriteBytes("Tetrabloom.ini", kDefaultFile);
  EXPECT_EQ(LoadSettings(""), expected);

  settings.SCREENWIDTH = 1;
  settings.FontName = "x";
  settings.BackgroundColorA = 0.0f;
  // ApplyDefaultSettings restores every value but leaves IniPath as it was, so the result still
  // equals expected.
  ApplyDefaultSettings(settings);
  EXPECT_EQ(settings, expected);  // paths untouched
}

TEST(Settings, ConfigureRunWritesAllKeysInTableOrder) {
  InTempCwd cwd;
  Settings settings = LoadSettings("");
  // An empty path saves to the IniPath found at load, creating the file with every key.
  ProfileStatus status = SaveSettings(settings, "");
  ASSERT_TRUE(status.Ok()) << status.Message();
  EXPECT_EQ(ReadBytes("Tetrabloom.ini"), kDefaultFile);
  // Only the one file remains in the directory, so the save leaves no other entry behind.
  EXPECT_EQ(cwd.Dir().Entries(), std::set<std::string>{"Tetrabloom.ini"});
  // Saving again changes nothing.
  ASSERT_TRUE(SaveSettings(LoadSettings(""), ""));
  EXPECT_EQ(ReadBytes("Tetrabloom.ini"), kDefaultFile);
}

// Like integer and string keys: a file without the colours is not drawn black and invisible,
// and saving it writes the defaults, not zeros.
TEST(Settings, MissingFloatKeysKeepTheirDefaults) {
  TempDir dir;
  const std::string path = dir / "Tetrabloom.ini";
  std::string withoutFloats = "[Config]\n";
  for (const char* line :
       {"SCREENWIDTH=1024", "SCREENHEIGHT=768", "THGenerateAlgorithm=1", "GenerationMax=6",
        "RandomParticles=3", "SplitEnable=0", "InfoEnable=0", "FontName=Sans", "FontSize=12",
        "TextureDir=tex", "TextureNum=4", "TextureDuplication=1", "MessengerMode=2"}) {
    withoutFloats += std::string(line) + "\n";
  }
  WriteBytes(path, withoutFloats);
  // Missing keys are not errors: nothing is printed to stderr for them.
  testing::internal::CaptureStderr();
  Settings settings = LoadSettings(path);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const Settings defaults;
  for (float Settings::*f : FloatFields()) EXPECT_EQ(settings.*f, defaults.*f);
  EXPECT_EQ(FloatFields().size(), 13u);
  EXPECT_EQ(settings.SCREENWIDTH, 1024);
  EXPECT_EQ(settings.FontName, "Sans");
  EXPECT_EQ(settings.MessengerMode, 2);

  // Existing lines stay as written and each missing key is appended after them in table order,
  // floats included with their defaults.
  ASSERT_TRUE(SaveSettings(settings, ""));
  EXPECT_EQ(ReadBytes(path), withoutFloats +
                                 "GrowingFactor=8000.000000\n"
                                 "FontColorR=0.900000\n"
                                 "FontColorG=0.650000\n"
                                 "FontColorB=0.600000\n"
                                 "FontColorA=0.320000\n"
                                 "TextureColorR=1.000000\n"
                                 "TextureColorG=1.000000\n"
                                 "TextureColorB=1.000000\n"
                                 "TextureColorA=0.880000\n"
                                 "BackgroundColorR=0.070000\n"
                                 "BackgroundColorG=0.050000\n"
                                 "BackgroundColorB=0.090000\n"
                                 "BackgroundColorA=1.000000\n"
                                 "BatteryFps=30\n"
                                 "MonitorsMatch=0\n"
                                 "Monitors=all\n");
}

TEST(Settings, FloatTextMustBeWhollyANumber) {
  TempDir dir;
  const std::string path = dir / "a.ini";
  WriteBytes(path,
             "[Config]\n"
             "FontColorR=0.5\n"
             "FontColorG=0.5f\n"
             "FontColorB=abc\n"
             "FontColorA=\n"
             "TextureColorR=\" 0.25\"\n"  // the conversion itself skips leading blanks
             "TextureColorG=\"0.25 \"\n"
             "TextureColorB=0\n"
             "TextureColorA=\x1b[2J\n");
  testing::internal::CaptureStderr();
  Settings settings = LoadSettings(path);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(settings.FontColorR, 0.5f);
  // Each rejected text becomes 0.0, not the key's default: FontColorG would otherwise be 0.65.
  EXPECT_EQ(settings.FontColorG, 0.0f);
  EXPECT_EQ(settings.FontColorB, 0.0f);
  EXPECT_EQ(settings.FontColorA, 0.0f);
  EXPECT_EQ(settings.TextureColorR, 0.25f);
  // The trailing blank of "0.25 " is left over after the number, so the whole text is rejected.
  EXPECT_EQ(settings.TextureColorG, 0.0f);
  EXPECT_EQ(settings.TextureColorB, 0.0f);
  EXPECT_EQ(settings.TextureColorA, 0.0f);
  EXPECT_EQ(settings.GrowingFactor, 8000.0f);  // missing: the default
  // One line for each text that is not a number, naming the file and the key; none for a 0.
  const std::string prefix = "Tetrabloom: " + path + ": ";
  // The non-printing byte of the TextureColorA text is expected to appear as '?' in its message.
  EXPECT_EQ(said, prefix + "FontColorG \"0.5f\" is not a number: 0.0 is used\n" + prefix +
                      "FontColorB \"abc\" is not a number: 0.0 is used\n" + prefix +
                      "FontColorA \"\" is not a number: 0.0 is used\n" + prefix +
                      "TextureColorG \"0.25 \" is not a number: 0.0 is used\n" + prefix +
                      "TextureColorA \"?[2J\" is not a number: 0.0 is used\n");

  struct Case {
    const char* text;
    float expected;
  };
  // Hexadecimal floats and inf or nan are accepted, a decimal comma is not, values beyond float
  // range become plus or minus infinity, and those below its smallest subnormal become 0.
  const Case cases[] = {
      {"1e3", 1000.0f},     {"-2.25", -2.25f}, {"+.5", 0.5f},
      {"0x1p-1", 0.5f},     {"0,5", 0.0f},     {"1e39", INFINITY},
      {"-1e39", -INFINITY}, {"inf", INFINITY}, {"3.4028235e38", FLT_MAX},
      {"1e-50", 0.0f},      {"0.1", 0.1f},     {"5 ", 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSettingsFloat(c.text), c.expected) << c.text;
  EXPECT_TRUE(std::isnan(ParseSettingsFloat("nan")));
  // The 9-byte string holds a NUL after 0.5, and the text after it is not seen as trailing junk.
  EXPECT_EQ(ParseSettingsFloat(std::string("0.5\0junk", 9)), 0.5f);  // stops at the NUL

  EXPECT_EQ(FormatSettingsFloat(8000.0f), "8000.000000");
  EXPECT_EQ(FormatSettingsFloat(0.9f), "0.900000");
  // Six decimals round -0.0000004 to zero but keep its minus sign.
  EXPECT_EQ(FormatSettingsFloat(-0.0000004f), "-0.000000");
  // Fixed notation prints FLT_MAX in full, 39 digits before the point.
  EXPECT_EQ(FormatSettingsFloat(FLT_MAX), "340282346638528859811704183484516925440.000000");
}

// Builds de_DE.UTF-8 into dir with localedef, for machines that have no such locale installed.
bool BuildCommaLocale(const std::string& dir) {
  // Compiles the de_DE source with the UTF-8 charset into dir for LOCPATH to find; the caller
  // still checks that setlocale accepts what was built.
  return test_support::RunProgram(
             {"/usr/bin/localedef", "-c", "-i", "de_DE", "-f", "UTF-8", dir + "/de_DE.UTF-8"}, "",
             {})
      .exited;
}

TEST(Settings, NumbersIgnoreTheUserLocale) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"};
  const char* found = nullptr;
  for (const char* name : names) {
    if (::setlocale(LC_ALL, name) != nullptr) {
      found = name;
      break;
    }
  }
  TempDir locales;
  // LOCPATH points setlocale at the built locale only for that one call and is removed right
  // after.
  if (found == nullptr && BuildCommaLocale(locales.Path())) {
    ::setenv("LOCPATH", locales.Path().c_str(), 1);
    if (::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) found = "de_DE.UTF-8 (built here)";
    ::unsetenv("LOCPATH");
  }
  if (found == nullptr) GTEST_SKIP() << "no locale with a decimal comma to be had";
  ASSERT_STREQ(::localeconv()->decimal_point, ",") << found;
  // Both results are taken under the comma locale, then the C locale is restored before they are
  // checked.
  float parsed = ParseSettingsFloat("0.5");
  std::string formatted = FormatSettingsFloat(0.5f);
  ::setlocale(LC_ALL, "C");
  EXPECT_EQ(parsed, 0.5f) << found;
  EXPECT_EQ(formatted, "0.500000") << found;
}

TEST(Settings, SaveThenLoadGivesTheValuesBack) {
  TempDir dir;
  Settings settings;
  settings.SCREENWIDTH = -1;
  settings.SCREENHEIGHT = INT32_MAX;
  settings.THGenerateAlgorithm = INT32_MIN;
  settings.GenerationMax = 3;
  settings.GrowingFactor = 123.4567891f;
  settings.FontName = "M\xC3\xA4rchen \xE6\x98\x8E\xE6\x9C\x9D";
  settings.FontColorR = 0.1234567f;
  settings.FontColorG = -3.5f;
  settings.TextureDir = " /srv/textures with blanks ";
  settings.BackgroundColorB = 1e10f;
  settings.MessengerMode = 7;
  const std::string path = dir / "a.ini";
  ASSERT_TRUE(SaveSettings(settings, path));
  Settings loaded = LoadSettings(path);
  // Each row is checked through its member pointer, so a key added to the table is covered here
  // without change. Floats come back from six decimals, so they may be off by up to 5e-7 plus a
  // relative FLT_EPSILON for large values: 0.1234567 is written as 0.123457, 3e-7 away.
  for (const SettingsKey& row : kSettingsKeys) {
    std::visit(
        [&](auto member) {
          using Field = std::remove_reference_t<decltype(settings.*member)>;
          if constexpr (std::is_same_v<Field, float>) {
            EXPECT_NEAR(loaded.*member, settings.*member,
                        5e-7 + std::fabs(settings.*member) * FLT_EPSILON)
                << row.key;
          } else {
            EXPECT_EQ(loaded.*member, settings.*member) << row.key;
          }
        },
        row.field);
  }
  // Loading records the path it read from as IniPath.
  EXPECT_EQ(loaded.IniPath, path);
}

TEST(Settings, HandEditedFileIsReadAndKeptBySave) {
  TempDir dir;
  const std::string path = dir / "Tetrabloom.ini";
  const std::string original =
      "; my settings\r\n"
      "[Display]\r\n"
      "SCREENWIDTH=1\r\n"
      "\r\n"
      "[ config ]\r\n"
      "  screenwidth   =   1024\r\n"
      "SCREENWIDTH=2\r\n"
      "fontname = \"Noto Sans Mono\"\r\n"
      ";FontSize=99\r\n"
      "growingfactor=  250.5  \r\n"
      "Unknown=kept\r\n"
      "\r\n"
      "; end of config\r\n"
      "[Extra]\r\n"
      "MessengerMode=1\r\n";
  WriteBytes(path, original);
  // Section and key names match without regard to case or blanks around them, and the first
  // matching key in [Config] wins. Quotes around a value are dropped, and keys in other sections
  // or behind ';' are ignored. So SCREENWIDTH becomes 1024, not 1 or 2, and MessengerMode and
  // FontSize keep their defaults.
  Settings settings = LoadSettings(path);
  EXPECT_EQ(ReadBytes(path), original);  // loading never writes
  EXPECT_EQ(settings.SCREENWIDTH, 1024);
  EXPECT_EQ(settings.FontName, "Noto Sans Mono");
  EXPECT_EQ(settings.FontSize, 20);
  EXPECT_EQ(settings.GrowingFactor, 250.5f);
  EXPECT_EQ(settings.MessengerMode, 0);
  EXPECT_EQ(settings.FontColorR, 0.9f);

  settings.SCREENWIDTH = 1280;
  // The save replaces only the value text of the line it read, keeping the key's spelling and the
  // blanks before the value; trailing blanks and quotes go. The duplicate, the comment and Unknown
  // stay. Missing keys are inserted after the section's last key line with the file's CRLF
  // endings, ahead of the blank line and comment that close it.
  ASSERT_TRUE(SaveSettings(settings, ""));
  std::string expected =
      "; my settings\r\n"
      "[Display]\r\n"
      "SCREENWIDTH=1\r\n"
      "\r\n"
      "[ config ]\r\n"
      "  screenwidth   =   1280\r\n"
      "SCREENWIDTH=2\r\n"
      "fontname = Noto Sans Mono\r\n"
      ";FontSize=99\r\n"
      "growingfactor=  250.500000\r\n"
      "Unknown=kept\r\n";
  for (const char* line : {"SCREENHEIGHT=600",
                           "THGenerateAlgorithm=0",
                           "GenerationMax=8",
                           "RandomParticles=0",
                           "SplitEnable=1",
                           "InfoEnable=1",
                           "FontSize=20",
                           "FontColorR=0.900000",
                           "FontColorG=0.650000",
                           "FontColorB=0.600000",
                           "FontColorA=0.320000",
                           "TextureDir=.",
                           "TextureNum=1",
                           "TextureDuplication=0",
                           "TextureColorR=1.000000",
                           "TextureColorG=1.000000",
                           "TextureColorB=1.000000",
                           "TextureColorA=0.880000",
                           "BackgroundColorR=0.070000",
                           "BackgroundColorG=0.050000",
                           "BackgroundColorB=0.090000",
                           "BackgroundColorA=1.000000",
                           "MessengerMode=0",
                           "BatteryFps=30",
                           "MonitorsMatch=0",
                           "Monitors=all"}) {
    expected += std::string(line) + "\r\n";
  }
  expected +=
      "\r\n"
      "; end of config\r\n"
      "[Extra]\r\n"
      "MessengerMode=1\r\n";
  EXPECT_EQ(ReadBytes(path), expected);
}

TEST(Settings, Utf16LeFileIsReadAndStaysUtf16Le) {
  TempDir dir;
  const std::string path = dir / "Tetrabloom.ini";
  const std::u16string text = u"[Config]\r\nFontName=\u660E\u671D\r\nSCREENWIDTH=640\r\n";
  const std::string bytes = Utf16LeWithBom(text);
  WriteBytes(path, bytes);
  Settings settings = LoadSettings(path);
  // The UTF-16 name is held as UTF-8 in Settings.
  EXPECT_EQ(settings.FontName, "\xE6\x98\x8E\xE6\x9C\x9D");
  EXPECT_EQ(settings.SCREENWIDTH, 640);
  ASSERT_TRUE(SaveSettings(settings, ""));
  std::string saved = ReadBytes(path);
  EXPECT_EQ(saved.substr(0, bytes.size()), bytes);  // old lines first, unchanged
  EXPECT_EQ(saved.size() % 2, 0u);
  // New lines follow in UTF-16LE without a second BOM: the first appended character's zero high
  // byte sits one past the old bytes.
  EXPECT_EQ(saved.find('\0', bytes.size()), bytes.size() + 1);  // "S\0C\0R\0..."
  EXPECT_EQ(LoadSettings(path), settings);
}

TEST(Settings, OverlongTextIsCutAt255Characters) {
  TempDir dir;
  const std::string path = dir / "a.ini";
  std::string accents;
  // Each accent here is two bytes of UTF-8, so the cut counts characters: 255 of them make 510
  // bytes.
  for (int i = 0; i < 300; ++i) accents += "\xC3\xA9";
  // FontColorR is still a number after the cut. FontColorG has 3 + 260 characters before its x, so
  // the cut at 255 removes the x and leaves a valid 0.5 followed by zeros.
  WriteBytes(path, "[Config]\nFontName=" + std::string(300, 'F') + "\nTextureDir=" + accents +
                       "\nFontColorR=1." + std::string(300, '0') +  // converts once cut
                       "\nFontColorG=0.5" + std::string(260, '0') + "x\n");
  Settings settings = LoadSettings(path);
  EXPECT_EQ(settings.FontName, std::string(255, 'F'));
  EXPECT_EQ(settings.TextureDir, accents.substr(0, 2 * 255));
  EXPECT_EQ(settings.FontColorR, 1.0f);
  EXPECT_EQ(settings.FontColorG, 0.5f);
}

TEST(Settings, FailedSaveIsReportedAndKeepsTheOldFile) {
  TempDir dir;
  WriteBytes(dir / "file", "");
  // The path runs through a regular file, so the save cannot create it, and the failure message
  // names the path.
  const std::string badPath = dir / "file/Tetrabloom.ini";
  ProfileStatus status = SaveSettings(LoadSettings(badPath), "");
  EXPECT_FALSE(status.Ok());
  EXPECT_NE(status.Message().find(badPath), std::string::npos) << status.Message();

  const std::string path = dir / "Tetrabloom.ini";
  WriteBytes(path, "[Config]\nSCREENWIDTH=1024\n");
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);  // the writer's own file
  }
  // The file is writable by anyone, yet the save run without privileges is expected to fail with
  // EACCES and leave the bytes alone, because the directory cannot be written.
  ASSERT_EQ(::chmod(dir.Path().c_str(), ::geteuid() == 0 ? 0755 : 0555), 0);
  EXPECT_TRUE(test_support::RunUnprivileged([&] {
    Settings settings = LoadSettings(path);
    ProfileStatus s = SaveSettings(settings, "");
    return settings.SCREENWIDTH == 1024 && s.error == EACCES;
  }));
  EXPECT_EQ(ReadBytes(path), "[Config]\nSCREENWIDTH=1024\n");

  // An entry that cannot be read as a file: every key keeps its default, and saving refuses
  // rather than replacing it.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir / "dir.ini").c_str(), 0700), 0);
  // A directory in place of the file loads as all defaults, and the save reports EISDIR instead of
  // replacing it.
  Settings fromDirectory = LoadSettings(dir / "dir.ini");
  EXPECT_EQ(fromDirectory.SCREENWIDTH, 800);
  EXPECT_EQ(fromDirectory.GrowingFactor, 8000.0f);
  EXPECT_EQ(SaveSettings(fromDirectory, "").error, EISDIR);
}

TEST(Settings, OneValueThatCannotBeStoredFailsAlone) {
  TempDir dir;
  const std::string path = dir / "a.ini";
  WriteBytes(path, "[Config]\nFontName=Old\n");
  Settings settings = LoadSettings(path);
  settings.FontName = "Evil\n[Config]\nSCREENWIDTH=1";
  settings.SCREENWIDTH = 1280;
  // A value holding a line break could add lines of its own, so only that key is refused with
  // EINVAL; the status names the path and the key.
  ProfileStatus status = SaveSettings(settings, "");
  EXPECT_EQ(status.error, EINVAL);
  EXPECT_EQ(status.path, path);
  EXPECT_NE(status.Message().find("FontName"), std::string::npos) << status.Message();
  // Every other key is written; the refused one keeps its old line.
  Settings saved = LoadSettings(path);
  EXPECT_EQ(saved.FontName, "Old");
  EXPECT_EQ(saved.SCREENWIDTH, 1280);
  const std::string bytes = ReadBytes(path);
  // The refused key's old line stays in place, SCREENWIDTH is added after it, and the other keys
  // follow.
  EXPECT_EQ(bytes.rfind("[Config]\nFontName=Old\nSCREENWIDTH=1280\n", 0), 0u) << bytes;
  EXPECT_NE(bytes.find("\nMessengerMode=0\n"), std::string::npos) << bytes;

  // Text that is not UTF-8 is refused the same way, in a UTF-16 file as in any other.
  WriteBytes(path, Utf16LeWithBom(u"[Config]\r\nFontName=Old\r\n"));
  settings.FontName = "Caf\xE9";
  EXPECT_EQ(SaveSettings(settings, "").error, EINVAL);
  saved = LoadSettings(path);
  EXPECT_EQ(saved.FontName, "Old");
  // SCREENWIDTH reaching the UTF-16 file shows the other keys were still written.
  EXPECT_EQ(saved.SCREENWIDTH, 1280);
}

TEST(Settings, LoneCarriageReturnInAValueEndsItsLine) {
  TempDir dir;
  const std::string path = dir / "Tetrabloom.ini";
  WriteBytes(path, "[Config]\r\nFontName=Ar\rial\r\nSCREENWIDTH=1024\r\n");
  Settings settings = LoadSettings(path);
  // Reading ends the value at the lone carriage return, and the rest of that line names no key, so
  // SCREENWIDTH is still read.
  EXPECT_EQ(settings.FontName, "Ar");
  EXPECT_EQ(settings.SCREENWIDTH, 1024);
  ProfileStatus status = SaveSettings(settings, "");
  ASSERT_TRUE(status.Ok()) << status.Message();
  const std::string bytes = ReadBytes(path);
  // The unchanged value's line is kept byte for byte, carriage return and all, and the next load
  // gives the same Settings.
  EXPECT_EQ(bytes.rfind("[Config]\r\nFontName=Ar\rial\r\nSCREENWIDTH=1024\r\n"
                        "SCREENHEIGHT=600\r\n",
                        0),
            0u)
      << bytes;
  EXPECT_EQ(LoadSettings(path), settings);
}

}  // namespace
}  // namespace tetrabloom
