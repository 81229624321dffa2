// The entry point on the null window system, with a recording renderer and frame loop.
#include "saver/app.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/null/null_window.h"
#include "saver/app_state.h"
#include "saver/command_line.h"
#include "saver/messenger.h"
#include "saver/settings_file.h"
#include "scene/scene_model.h"

namespace tetrabloom {
namespace {

namespace fs = std::filesystem;

// What the fakes saw; reset by the fixture.
struct Seen {
  // FakeInit returns this value; kFail makes the run end with kExitRenderer.
  Result initResult = kOk;
  int inits = 0, releases = 0, toggles = 0, resets = 0, frames = 0;
  RenderTarget target{};
  std::vector<std::pair<int, int>> resizes;
  std::vector<double> dpis;
  RendererSettings renderer{};
  bool loopEnded = false;
  // FakeRelease sets this to whether the shutdown order held when it ran.
  bool releaseAfterLoopAndMessenger = false;
  // FakeLock answers this; kHeldElsewhere acts like a second instance already running.
  InstanceLock lock = InstanceLock::kAcquired;
  std::vector<std::string> lockNames;
  std::vector<std::string> releasedLocks;
  std::vector<std::string> editorFiles;
  bool editorFails = false;
  // Makes FakeInit lose the null display before returning, like a renderer failing because the
  // display went away.
  bool loseDisplayInInit = false;
  // FakeGetenv reads this instead of the process environment, so tests set variables without
  // touching the real ones.
  std::map<std::string, std::string> environment;
  int sleeps = 0;  // by the frame loop's thread, read after it has been joined
  bool onBattery = false;
  std::vector<std::uint32_t> loopSeeds;  // by the frame loop's thread, read after the join
};
// It is global because the fakes are plain functions with no context; SetUp resets it for each
// test.
Seen seen;

// Records the settings and target the app hands to the renderer, so tests can check sizes, DPI,
// textures and overlay.
Result FakeInit(const RendererSettings& settings, const RenderTarget& target, const FractalScene&) {
  ++seen.inits;
  seen.renderer = settings;
  seen.target = target;
  if (seen.loseDisplayInInit) LoseNullDisplay();
  return seen.initResult;
}
// Reads the null window system's call log at the moment of release, to check what had already
// happened. When init never ran, no finishing title is expected; with MessengerMode 0 or below, no
// clearing message is expected.
void FakeRelease() {
  ++seen.releases;
  const std::vector<std::string> calls = NullWindowCalls();
  const bool titled = std::find(calls.begin(), calls.end(),
                                "SetWindowTitle " + std::string(kFinishingTitle)) != calls.end();
  // Released after the title, the frame loop's end and the messenger's clearing message, with
  // the scene and settings still there.
  seen.releaseAfterLoopAndMessenger =
      seen.loopEnded && AppScene != nullptr && AppSettings != nullptr &&
      (titled || seen.inits == 0) &&
      (AppSettings->MessengerMode <= 0 || NullCopyDataSent().size() >= 1);
}
Result FakeToggle() {
  ++seen.toggles;
  return kOk;
}
// The app passes false when the frame loop gives up the context at its end, and that marks the
// loop as ended.
bool FakeCurrent(bool current) {
  if (!current) seen.loopEnded = true;
  return true;
}
void FakeEffect(std::string_view, float) {}
// Counts frames drawn; the test with a failing init expects none.
Result FakeFrame(const FrameInputs&) {
  ++seen.frames;
  return kOk;
}
// The clock never moves, so a seed taken from it is 0 and a capped loop never reaches its next
// slot.
std::uint32_t FakeTick() {
  return 0;
}
// Records each seed the frame loop is started with, for the seed tests.
void FakeSeed(std::uint32_t seed) {
  seen.loopSeeds.push_back(seed);
}
void FakeReset(FractalScene&) {
  ++seen.resets;
}
void FakeUpdate(FractalScene&, float) {}

// Records each size the app passes on when its window changes size.
void FakeResize(int width, int height) {
  seen.resizes.emplace_back(width, height);
}

// Records each DPI the app passes on when the window's DPI changes.
void FakeDpi(double dpi) {
  seen.dpis.push_back(dpi);
}

// Aggregate initialisation, so the order must follow RendererCalls' fields: init, release, toggle,
// current, effect, frame, resize, dpi.
const RendererCalls kFakeRenderer = {FakeInit,   FakeRelease, FakeToggle, FakeCurrent,
                                     FakeEffect, FakeFrame,   FakeResize, FakeDpi};
// Counts sleeps and really sleeps 1 ms, so a paced loop does not spin while the fake clock stands
// still.
void FakeSleep(std::uint32_t) {
  ++seen.sleeps;
  usleep(1000);
}

// Answers from seen.onBattery, which the pacing test sets for each case.
PowerSource FakePower() {
  return seen.onBattery ? PowerSource::kBattery : PowerSource::kMains;
}

const FrameLoopCalls kFakeLoop = {FakeTick, FakeSeed,  FakeReset, FakeUpdate, &kFakeRenderer,
                                  false,    FakeSleep, 0,         0,          FakePower};

// Records the name asked for, gives back a made-up lock path, and answers seen.lock.
InstanceLock FakeLock(std::string_view name, std::string& detail) {
  seen.lockNames.emplace_back(name);
  detail = "/run/fake/" + std::string(name) + ".lock";
  return seen.lock;
}
// Records each lock given back, so the lock tests can compare it with the names taken.
void FakeReleaseLock(std::string_view name) {
  seen.releasedLocks.emplace_back(name);
}
// Records which file would be opened; with editorFails set, it fails with an error text the
// Configure test looks for.
bool FakeEditor(const std::string& file, std::string& error) {
  seen.editorFiles.push_back(file);
  if (seen.editorFails) error = "xdg-open: No such file or directory";
  return !seen.editorFails;
}
// An unknown name gives nullptr, as getenv does for an unset variable.
const char* FakeGetenv(const char* name) {
  const auto it = seen.environment.find(name);
  return it == seen.environment.end() ? nullptr : it->second.c_str();
}

// Every Run in these tests goes through this table instead of real locks, editors and environment
// lookups.
const AppEnvironment kFakeEnvironment = {&kFakeLoop, FakeLock, FakeEditor,
                                         FakeGetenv, nullptr,  FakeReleaseLock};

// Runs action on the message loop's thread, once the program waits for messages.
template <typename F>
void WhenWaiting(F* action) {
  // action must live until the program waits, so callers pass the address of a local lambda that
  // lives through the Run call. The lambda without captures turns the void* back into F and calls
  // it.
  PostNullCall([](void* f) { (*static_cast<F*>(f))(); }, action);
}

// Reads the whole file as bytes; a missing file gives an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// True when the null window system logged this exact call text at any point since its last reset.
bool Called(const std::string& call) {
  const std::vector<std::string> calls = NullWindowCalls();
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Each test starts from a fresh Seen, a reset null window system and the app's shared flags set as
// at start. It runs with its own temporary folder as the current directory, so ./Tetrabloom.ini is
// that folder's file. TearDown goes back to the old folder before removing the temporary one.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seen = Seen{};
    ResetNullWindowSystem();
    // These flags persist across runs in one process, so they are put back to a running start.
    AppRunning.store(1);
    ResetRequested.store(false);
    CameraActive.store(true);
    // mkdtemp fills in the XXXXXX in place, so pattern becomes the new folder's path.
    std::string pattern = (fs::temp_directory_path() / "tetrabloom-app-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  // Writes ./Tetrabloom.ini in the test's folder, the file /s reads when no other is named.
  void WriteIni(const std::string& text) { std::ofstream(dir_ / "Tetrabloom.ini") << text; }
  // Runs the app's entry with the fakes; the result is the process's exit code.
  int Run(const std::vector<std::string>& args) { return RunTetrabloom(args, kFakeEnvironment); }

  fs::path dir_, previous_;
};

// With MessengerMode on and a receiver present, the run sends a status at the start and a clearing
// one at the end. Enter, Space and Alt+Enter are handled and between them reset the scene, stop
// the camera and toggle once. Alt alone and the right click go to the default procedure, and A
// ends the run.
TEST_F(AppTest, SaverRunsKeysThroughTheProcedureAndShutsDownInOrder) {
  WriteIni("[Config]\nSCREENWIDTH=640\nSCREENHEIGHT=480\nMessengerMode=1\n");
  AddNullCopyDataReceiver("MsnMsgrUIManager");
  auto keys = [] {
    PostNullMessage(kWmKeyDown, kVkReturn, 1);
    PostNullMessage(kWmKeyDown, kVkSpace, 1);
    PostNullMessage(kWmSysChar, 0x0D, kAltHeldBit | 1);
    PostNullMessage(kWmSysKeyDown, kVkMenu, kAltHeldBit);  // Alt alone: nothing
    PostNullMessage(kWmRButtonDown, 0, 0);
    PostNullMessage(kWmKeyDown, 'A', 1);
  };
  WhenWaiting(&keys);
  EXPECT_EQ(Run({"/s"}), 0);

  EXPECT_EQ(seen.lockNames, (std::vector<std::string>{"Tetrabloom"}));
  EXPECT_EQ(seen.inits, 1);
  EXPECT_EQ(seen.target.width, 640);  // the size at start, before full screen
  EXPECT_EQ(seen.target.height, 480);
  EXPECT_EQ(seen.toggles, 1);
  // The reset may still be pending if the loop ended before taking the request, so either outcome
  // counts.
  EXPECT_TRUE(ResetRequested.load() || seen.resets == 1);
  EXPECT_FALSE(CameraActive.load());
  EXPECT_EQ(seen.releases, 1);
  EXPECT_TRUE(seen.releaseAfterLoopAndMessenger);
  // After release, the app clears its global scene and settings.
  EXPECT_EQ(AppScene, nullptr);
  EXPECT_EQ(AppSettings, nullptr);

  // The whole call log, in order: the handled keys never reach DefaultWindowProc, and the cursor
  // comes back after the finishing title.
  const std::vector<std::string> expected = {
      "OpenWindowSystem",
      "CreatePlatformWindow kTopLevel 640x480 0 Tetrabloom icon fullscreen",
      "SetWindowOpacity 255",
      "ShowWindowCursor 0",
      "DefaultWindowProc " + std::to_string(kWmSysKeyDown),
      "DefaultWindowProc " + std::to_string(kWmRButtonDown),
      "SetWindowTitle " + std::string(kFinishingTitle),
      "ShowWindowCursor 1",
  };
  EXPECT_EQ(NullWindowCalls(), expected);
  const std::vector<NullCopyData> sent = NullCopyDataSent();
  ASSERT_EQ(sent.size(), 2u);
  // First the status sent at the start, then the one that clears it.
  EXPECT_EQ(sent[0].data, BuildMessengerPayload("Games", 1, "Tetrabloom", "Fernwhistle"));
  EXPECT_EQ(sent[1].data, BuildMessengerPayload("Music", 0, "", ""));
  EXPECT_FALSE(fs::exists(dir_ / "Tetrabloom.ini.tmp"));
}

// The scene on every monitor unless the file or the option says primary; the option wins for
// the run.
TEST_F(AppTest, MonitorsFromTheFileAndTheOption) {
  struct Case {
    const char* ini;
    std::vector<std::string> args;
    bool everyMonitor;
  };
  const Case cases[] = {
      {"[Config]\n", {"/s"}, true},
      {"[Config]\nMonitors=primary\n", {"/s"}, false},
      {"[Config]\nMonitors=PRIMARY\n", {"/s"}, false},
      {"[Config]\nMonitors=both\n", {"/s"}, true},
      {"[Config]\n", {"/s", "--monitors", "primary"}, false},
      {"[Config]\nMonitors=primary\n", {"/s", "--monitors", "all"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini + ArgumentText(c.args));
    // Each case needs a fresh call log, because Called searches the whole log.
    ResetNullWindowSystem();
    WriteIni(c.ini);
    // Alt+F4 ends each run.
    auto close = [] { PostNullMessage(kWmSysKeyDown, kVkF4, kAltHeldBit | 1); };
    WhenWaiting(&close);
    EXPECT_EQ(Run(c.args), 0);
    const std::string window =
        "CreatePlatformWindow kTopLevel 800x600 0 Tetrabloom icon fullscreen";
    // The window line gains " primary-only" when only the primary monitor is used; "both" counts
    // as every monitor, and PRIMARY in capitals as primary.
    EXPECT_TRUE(Called(c.everyMonitor ? window : window + " primary-only"));
  }
}

TEST_F(AppTest, WindowSizeIsBoundedAndACloseEndsWithoutATitleOnTheGoneWindow) {
  // A width of 0 is raised to 1, and a height of 99999 lowered to 16384.
  WriteIni("[Config]\nSCREENWIDTH=0\nSCREENHEIGHT=99999\n");
  auto close = [] { PostNullMessage(kWmSysKeyDown, kVkF4, kAltHeldBit | 1); };
  WhenWaiting(&close);
  EXPECT_EQ(Run({"/S"}), 0);
  EXPECT_TRUE(Called("CreatePlatformWindow kTopLevel 1x16384 0 Tetrabloom icon fullscreen"));
  EXPECT_FALSE(Called("SetWindowTitle " + std::string(kFinishingTitle)));
}

TEST_F(AppTest, LeftClickAndTerminationSignalsQuit) {
  auto click = [] { PostNullMessage(kWmLButtonDown, 0, 0); };
  WhenWaiting(&click);
  EXPECT_EQ(Run({"/s"}), 0);
  EXPECT_EQ(seen.releases, 1);

  // Each signal ends the run with 0 after the frame loop ends and one release.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    seen = Seen{};
    ResetNullWindowSystem();
    auto terminate = [signal] { raise(signal); };
    WhenWaiting(&terminate);
    EXPECT_EQ(Run({"/s"}), 0) << signal;
    EXPECT_TRUE(seen.loopEnded);
    EXPECT_EQ(seen.releases, 1);
  }
}

// Hosts send SIGUSR1 to start the animation afresh: the scene is reset as by Enter, and the
// program runs on.
TEST_F(AppTest, RestartSignalResetsTheSceneOnce) {
  // --root draws on window 1, which must exist in the null system.
  AddNullForeignWindow(1, 320, 240);  // the null system's root window
  auto restart = [] {
    raise(SIGUSR1);
    PostQuitMessage(0);
  };
  WhenWaiting(&restart);
  EXPECT_EQ(Run({"--root"}), 0);
  EXPECT_TRUE(ResetRequested.load() || seen.resets == 1) << seen.resets;
  EXPECT_EQ(seen.releases, 1);
}

// /p 4711 makes a child window the size of that parent; the DPI set on the null system before the
// run becomes the target's DPI.
TEST_F(AppTest, PreviewFillsItsParentAndNeverGoesFullScreen) {
  AddNullForeignWindow(4711, 152, 112);
  auto keys = [] {
    PostNullMessage(kWmSysChar, 0x0D, kAltHeldBit | 1);
    PostNullMessage(kWmSize, 0, SizeParam(300, 200));
    PostNullMessage(kWmDpiChanged, DpiParam(192), 0);
    PostNullMessage(kWmLButtonDown, 0, 0);
  };
  WhenWaiting(&keys);
  SetNullWindowDpi(144.0);
  EXPECT_EQ(Run({"/p", "4711"}), 0);
  EXPECT_TRUE(Called("CreatePlatformWindow kChild 152x112 4711 Tetrabloom icon"));
  EXPECT_EQ(seen.target.width, 152);
  EXPECT_EQ(seen.target.dpi, 144.0);  // the pane's screen sizes the panel
  // The parent grew: the frame follows.
  EXPECT_EQ(seen.resizes, (std::vector<std::pair<int, int>>{{300, 200}}));
  // Its screen's DPI changed: the panel follows.
  EXPECT_EQ(seen.dpis, std::vector<double>{192.0});
  // Alt+Enter in the preview neither goes full screen nor hides the cursor.
  EXPECT_FALSE(Called("SetWindowFullscreen 1"));
  EXPECT_FALSE(Called("ShowWindowCursor 0"));
}

// Only /s without --window-system leaves the choice open. The host options and the preview always
// ask for X11, and the option decides for the saver.
TEST_F(AppTest, HostsAndThePreviewDrawOnX11AndTheSaverWhereTheUserIs) {
  const struct {
    std::vector<std::string> args;
    WindowSystemChoice choice;
  } cases[] = {
      {{"/s"}, WindowSystemChoice::kAny},
      {{"/s", "--window-system", "wayland"}, WindowSystemChoice::kWayland},
      {{"/s", "--window-system", "x11"}, WindowSystemChoice::kX11},
      {{"--window-id", "4711"}, WindowSystemChoice::kX11},
      {{"/p", "4711"}, WindowSystemChoice::kX11},
  };
  for (const auto& c : cases) {
    ResetNullWindowSystem();
    AddNullForeignWindow(4711, 100, 100);
    seen = Seen{};
    auto quit = [] { PostQuitMessage(0); };
    WhenWaiting(&quit);
    EXPECT_EQ(Run(c.args), 0) << ArgumentText(c.args);
    EXPECT_EQ(NullWindowSystemChoice(), c.choice) << ArgumentText(c.args);
  }
}

// Each of these argument lists ends with kExitWindow before the renderer is started.
TEST_F(AppTest, ExitCodesOfFailedStepsLeaveTheLaterStepsUndone) {
  AddNullForeignWindow(4711, 100, 100);
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"ab/p", "4711"}, {"/p", "0"}, {"/p", "-4711"}, {"/p", "4712"}}) {
    seen = Seen{};
    EXPECT_EQ(Run(args), kExitWindow) << args[0] << " " << args[1];
    EXPECT_EQ(seen.inits, 0);
  }
  // Hosts show ids in hexadecimal, which /p reads as 0.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"/p", "0x1a00003"}), kExitWindow);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Tetrabloom: window 0 does not exist (the id after /p is read in decimal)\n");

  // false: the null system has no display, so opening the window system fails before init.
  ResetNullWindowSystem(false);  // no display
  seen = Seen{};
  EXPECT_EQ(Run({"/s"}), kExitWindow);
  EXPECT_EQ(seen.inits, 0);

  ResetNullWindowSystem();
  seen = Seen{};
  // A failed renderer init still gets one release; no frame is drawn and full screen is never set.
  seen.initResult = kFail;
  EXPECT_EQ(Run({"/s"}), kExitRenderer);
  EXPECT_EQ(seen.inits, 1);
  EXPECT_EQ(seen.releases, 1);
  EXPECT_EQ(seen.frames, 0);
  EXPECT_FALSE(Called("SetWindowFullscreen 1"));
}

TEST_F(AppTest, LostDisplayEndsWithTheWindowCodeWhetherRunningOrStarting) {
  auto lose = [] { LoseNullDisplay(); };
  WhenWaiting(&lose);
  EXPECT_EQ(Run({"/s"}), kExitWindow);
  EXPECT_TRUE(seen.loopEnded);
  EXPECT_EQ(seen.releases, 1);

  // A renderer that fails because the display went away: the window's failure, and no line of
  // its own beside the window system's.
  ResetNullWindowSystem();
  seen = Seen{};
  seen.initResult = kFail;
  seen.loseDisplayInInit = true;
  seen.environment["HOME"] = dir_.string();
  AddNullForeignWindow(RootWindowId(), 320, 240);
  testing::internal::CaptureStderr();
  // The exit is the window's code even though init returned kFail.
  EXPECT_EQ(Run({"--root"}), kExitWindow);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(seen.releases, 1);
  EXPECT_EQ(seen.frames, 0);
}

// With the lock held elsewhere, every mode, Configure included, returns 0 at once: no settings
// file, no window calls, no editor, no renderer.
TEST_F(AppTest, SecondInstanceEndsAtOnceInEveryModeWithoutTouchingTheSettings) {
  seen.lock = InstanceLock::kHeldElsewhere;
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"/s"}, {"/p", "4711"}, {"/c"}, {}, {"--root"}}) {
    EXPECT_EQ(Run(args), 0);
  }
  EXPECT_FALSE(fs::exists(dir_ / "Tetrabloom.ini"));
  EXPECT_TRUE(NullWindowCalls().empty());
  EXPECT_TRUE(seen.editorFiles.empty());
  EXPECT_EQ(seen.inits, 0);
}

// A table the scene can never hold says so, with the range; memory is not to blame.
TEST_F(AppTest, GenerationMaxOutOfRangeIsNamedWithTheRange) {
  // 15 is one above the range, -1 below it, and the int maximum far out. Each ends with kExitScene
  // and the same one-line message, before init.
  for (const char* value : {"15", "-1", "2147483647"}) {
    WriteIni(std::string("[Config]\nGenerationMax=") + value + "\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run({"/s"}), kExitScene) << value;
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "Tetrabloom: cannot create the scene: GenerationMax " + std::string(value) +
                          " is out of range (1 to 14)\n");
    EXPECT_EQ(seen.inits, 0);
  }
}

// /c writes one line per key in kSettingsKeys, counted by the = signs, defaults such as
// BatteryFps=30 included. It then opens the file under its relative name.
TEST_F(AppTest, ConfigureWritesAllKeysAndOpensTheFile) {
  EXPECT_EQ(Run({"/c"}), 0);
  const std::string ini = ReadFile(dir_ / "Tetrabloom.ini");
  EXPECT_EQ(std::count(ini.begin(), ini.end(), '='), std::ssize(kSettingsKeys));
  EXPECT_NE(ini.find("BatteryFps=30"), std::string::npos) << ini;
  EXPECT_NE(ini.find("MonitorsMatch=0"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Monitors=all"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[Config]"), std::string::npos);
  EXPECT_EQ(seen.editorFiles, (std::vector<std::string>{"Tetrabloom.ini"}));
  EXPECT_TRUE(NullWindowCalls().empty());

  // An editor that cannot be started is reported; the written file still counts.
  seen.editorFails = true;
  testing::internal::CaptureStderr();
  // No arguments also means Configure: the editor is asked again, its failure is printed, and the
  // exit is still 0.
  EXPECT_EQ(Run({}), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("xdg-open"), std::string::npos);
}

TEST_F(AppTest, ConfigureThatCannotSaveSaysWhyStillOpensTheEditorAndExitsOne) {
  // A folder in the file's place cannot be replaced by a file, whatever the user's rights.
  fs::create_directory(dir_ / "Tetrabloom.ini");  // refused even to root
  testing::internal::CaptureStderr();
  // /a goes the same way, ending with kExitNotSaved, the file named on stderr and the editor still
  // opened.
  EXPECT_EQ(Run({"/a"}), kExitNotSaved);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Tetrabloom.ini"), std::string::npos) << errors;
  EXPECT_EQ(seen.editorFiles, (std::vector<std::string>{"Tetrabloom.ini"}));
}

// The host's window id comes in hex from XSCREENSAVER_WINDOW; the lock name and the window both
// carry it in decimal, 27262979. No full screen is set and the cursor is left alone.
TEST_F(AppTest, HostsNameTheirWindowAndKeepTheirInput) {
  AddNullForeignWindow(0x1a00003, 1024, 768);
  seen.environment["XSCREENSAVER_WINDOW"] = "0x1a00003";
  auto quit = [] { PostQuitMessage(0); };
  WhenWaiting(&quit);
  EXPECT_EQ(Run({"--root"}), 0);
  EXPECT_EQ(seen.lockNames, (std::vector<std::string>{"Tetrabloom-window-27262979"}));
  EXPECT_TRUE(Called("CreatePlatformWindow kForeign 1024x768 27262979 Tetrabloom icon"));
  EXPECT_FALSE(Called("SetWindowFullscreen 1"));
  EXPECT_FALSE(Called("ShowWindowCursor 0"));
  EXPECT_FALSE(Called("ShowWindowCursor 1"));

  seen = Seen{};
  ResetNullWindowSystem();
  // -root and -window-id with one dash are taken like the two-dash forms, and the root window's
  // lock says root instead of a number.
  AddNullForeignWindow(1, 800, 600);  // the null system's root window
  WhenWaiting(&quit);
  EXPECT_EQ(Run({"-root"}), 0);
  EXPECT_EQ(seen.lockNames, (std::vector<std::string>{"Tetrabloom-window-root"}));
  EXPECT_TRUE(Called("CreatePlatformWindow kForeign 800x600 1 Tetrabloom icon"));

  seen = Seen{};
  ResetNullWindowSystem();
  AddNullForeignWindow(77, 320, 200);
  WhenWaiting(&quit);
  EXPECT_EQ(Run({"-window-id", "77"}), 0);
  EXPECT_TRUE(Called("CreatePlatformWindow kForeign 320x200 77 Tetrabloom icon"));

  // A Wayland host's embedding token is no window id: one line, a usage error, nothing taken.
  seen = Seen{};
  seen.environment["XSCREENSAVER_WINDOW"] = "screen-1";
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"--root"}), kExitUsage);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("XSCREENSAVER_WINDOW is 'screen-1', not an X11 window id"), std::string::npos)
      << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_TRUE(seen.lockNames.empty());

  // A value that is no window id is a usage error, said before anything is taken.
  for (const char* id : {"0x", "zz", "4294967296"}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run({"--window-id", id}), kExitUsage) << id;
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "Tetrabloom: --window-id: '" + std::string(id) + "' is not a window id (see --help)\n");
  }
  EXPECT_TRUE(seen.lockNames.empty());
}

// Two X servers can give out the same window id, and each has its own root: the display is part
// of a host window's lock, and nothing in its text makes the lock's file name a path.
TEST_F(AppTest, AHostWindowsLockNamesItsDisplay) {
  struct Case {
    std::vector<std::string> args;
    const char* display;  // nullptr: unset
    const char* lock;
  };
  // Slashes in the display string become underscores in the lock name. With DISPLAY unset the name
  // has no @ part, and the saver's lock never names a display.
  const Case cases[] = {
      {{"--root"}, ":1.0", "Tetrabloom-window-root@:1.0"},
      {{"--root"}, "localhost:10.0", "Tetrabloom-window-root@localhost:10.0"},
      {{"--window-id", "77"}, ":0", "Tetrabloom-window-77@:0"},
      {{"--window-id", "77"}, "../../x/:0", "Tetrabloom-window-77@.._.._x_:0"},
      {{"--window-id", "77"}, nullptr, "Tetrabloom-window-77"},
      {{"/s"}, ":1", "Tetrabloom"},
  };
  auto quit = [] { PostQuitMessage(0); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lock);
    seen = Seen{};
    if (c.display != nullptr) seen.environment["DISPLAY"] = c.display;
    ResetNullWindowSystem();
    AddNullForeignWindow(1, 800, 600);  // the null system's root window
    AddNullForeignWindow(77, 320, 200);
    WhenWaiting(&quit);
    EXPECT_EQ(Run(c.args), 0);
    EXPECT_EQ(seen.lockNames, (std::vector<std::string>{c.lock}));
    // A host window's lock ends with its run; the saver's stays to the process's end.
    EXPECT_EQ(seen.releasedLocks, c.args[0] == "/s" ? std::vector<std::string>{} : seen.lockNames);
  }
}

// A layer is drawn until the end: its lock is per output (swaylock-plugin starts one process an
// output, naming it in SWAYLOCK_PLUGIN_OUTPUT_NAME) and compositor, its settings a host's, its
// scene set apart by the output's name, its pointer left alone.
TEST_F(AppTest, ALayerRunsPerOutputAndCompositor) {
  struct Case {
    std::vector<std::string> args;
    const char* pluginOutput;  // nullptr: unset
    const char* lock;
    const char* window;
  };
  // Without SWAYLOCK_PLUGIN_OUTPUT_NAME the lock says all and no output is named. With it, that
  // output is used; --output takes its place, with / turned into _ in the lock but kept as written
  // for the window.
  const Case cases[] = {
      {{"--layer", "background"},
       nullptr,
       "Tetrabloom-layer-all@wayland-1",
       "CreatePlatformWindow kLayer 1920x1080 0 Tetrabloom icon layer background"},
      {{"--layer", "overlay"},
       "HDMI-A-1",
       "Tetrabloom-layer-HDMI-A-1@wayland-1",
       "CreatePlatformWindow kLayer 1920x1080 0 Tetrabloom icon layer overlay output HDMI-A-1"},
      {{"--layer", "top", "--output", "DP/2"},
       "HDMI-A-1",
       "Tetrabloom-layer-DP_2@wayland-1",
       "CreatePlatformWindow kLayer 1920x1080 0 Tetrabloom icon layer top output DP/2"},
  };
  auto quit = [] { PostQuitMessage(0); };
  std::vector<std::uint32_t> seeds;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lock);
    seen = Seen{};
    // WAYLAND_DISPLAY names the compositor in the lock; DISPLAY is set too, but the lock does not
    // use it.
    seen.environment["WAYLAND_DISPLAY"] = "wayland-1";
    seen.environment["DISPLAY"] = ":0";
    // The hosts' settings folder points into the test folder, where no file exists, so defaults
    // apply.
    seen.environment["XDG_CONFIG_HOME"] = dir_.string();
    if (c.pluginOutput != nullptr) seen.environment["SWAYLOCK_PLUGIN_OUTPUT_NAME"] = c.pluginOutput;
    ResetNullWindowSystem();
    WhenWaiting(&quit);
    EXPECT_EQ(Run(c.args), 0);
    EXPECT_EQ(seen.lockNames, (std::vector<std::string>{c.lock}));
    // A layer gives its lock back at the end of its run.
    EXPECT_EQ(seen.releasedLocks, seen.lockNames);
    EXPECT_TRUE(Called(c.window));
    EXPECT_FALSE(Called("ShowWindowCursor 0"));
    EXPECT_FALSE(Called("SetWindowFullscreen 1"));
    EXPECT_TRUE(seen.renderer.overlayFitsFrame);
    ASSERT_EQ(seen.loopSeeds.size(), 1u);
    // The three cases' seeds are compared after the loop.
    seeds.push_back(seen.loopSeeds[0]);
  }
  // The fake clock stands at 0: only the output's name set the outputs' scenes apart.
  EXPECT_EQ(seeds[0], 0u);
  EXPECT_NE(seeds[1], 0u);
  EXPECT_NE(seeds[2], seeds[1]);
}

struct SettingsFileCase {
  std::vector<std::string> args;
  std::string xdgConfigHome, home;  // "-": unset
  std::string file;                 // under dir_, the one that must be read
  std::string textureDir;           // TextureDir=pics as the renderer gets it
};

// Hosts read XDG_CONFIG_HOME/tetrabloom, or HOME/.config/tetrabloom when XDG_CONFIG_HOME is empty,
// unset or relative. --settings names the file in any mode, and the saver otherwise reads
// ./Tetrabloom.ini. A relative TextureDir is then taken from the file's folder, except beside
// ./Tetrabloom.ini, where it stays as written.
TEST_F(AppTest, EachModeReadsItsSettingsFileAndTexturesBesideIt) {
  const std::string d = dir_.string();
  const SettingsFileCase cases[] = {
      {{"--root"},
       d + "/cfg",
       d + "/home",
       "cfg/tetrabloom/Tetrabloom.ini",
       d + "/cfg/tetrabloom/pics"},
      {{"--root", "--window-id", "1"},
       "",
       d + "/home",
       "home/.config/tetrabloom/Tetrabloom.ini",
       d + "/home/.config/tetrabloom/pics"},
      {{"-root"},
       "-",
       d + "/home/",
       "home/.config/tetrabloom/Tetrabloom.ini",
       d + "/home/.config/tetrabloom/pics"},
      // A relative XDG_CONFIG_HOME is no base directory.
      {{"--root"},
       "cfg",
       d + "/home",
       "home/.config/tetrabloom/Tetrabloom.ini",
       d + "/home/.config/tetrabloom/pics"},
      {{"--root", "--settings", d + "/own/a.ini"},
       d + "/cfg",
       d + "/home",
       "own/a.ini",
       d + "/own/pics"},
      {{"/s", "--settings", "own/a.ini"}, "-", "-", "own/a.ini", "own/pics"},
      // Beside ./Tetrabloom.ini TextureDir stays as written.
      {{"/s"}, d + "/cfg", d + "/home", "Tetrabloom.ini", "pics"},
  };
  for (const SettingsFileCase& c : cases) {
    SCOPED_TRACE(ArgumentText(c.args) + " XDG_CONFIG_HOME=" + c.xdgConfigHome);
    seen = Seen{};
    ResetNullWindowSystem();
    AddNullForeignWindow(1, 320, 200);
    // "-" leaves a variable unset, and an empty string sets it empty.
    if (c.xdgConfigHome != "-") seen.environment["XDG_CONFIG_HOME"] = c.xdgConfigHome;
    if (c.home != "-") seen.environment["HOME"] = c.home;
    // Every candidate holds a file; only the mode's own may be read.
    for (const char* other :
         {"cfg/tetrabloom/Tetrabloom.ini", "home/.config/tetrabloom/Tetrabloom.ini", "own/a.ini",
          "Tetrabloom.ini"}) {
      fs::create_directories((dir_ / other).parent_path());
      // The chosen file says TextureNum=7 and each other file says 3, so a renderer textureNum of
      // 7 proves which file was read.
      std::ofstream(dir_ / other) << "[Config]\nTextureNum=" << (other == c.file ? 7 : 3)
                                  << "\nTextureDir=pics\n";
    }
    auto quit = [] { PostQuitMessage(0); };
    WhenWaiting(&quit);
    ASSERT_EQ(Run(c.args), 0);
    EXPECT_EQ(seen.renderer.textureNum, 7);
    EXPECT_EQ(seen.renderer.textureDir, c.textureDir);
    // Reading never creates anything.
    EXPECT_FALSE(fs::exists(dir_ / "home/.config/tetrabloom/Tetrabloom.ini.tmp"));
  }
}

// On the battery every mode is paced, unless the user chose the cap.
TEST_F(AppTest, HostsAndThePreviewArePacedTheSaverIsNotUnlessOnTheBattery) {
  struct Case {
    std::vector<std::string> args;
    bool onBattery;
    bool paced;
  };
  // The saver on mains power runs unpaced, while hosts and the preview are paced. --max-fps 0
  // lifts the cap even on the battery, --max-fps 30 paces the saver, and --battery-fps 0 lifts the
  // battery cap.
  const Case cases[] = {
      {{"/s"}, false, false},
      {{"--root"}, false, true},
      {{"--root", "--window-id", "1"}, false, true},
      {{"/p", "1"}, false, true},
      {{"--root", "--max-fps", "0"}, false, false},
      {{"/s", "--max-fps", "30"}, false, true},
      {{"/s"}, true, true},
      {{"--root", "--max-fps", "0"}, true, false},
      {{"/s", "--battery-fps", "0"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ArgumentText(c.args) + (c.onBattery ? " on the battery" : ""));
    // Only the sleep count and the power state are reset here, not all of seen.
    seen.sleeps = 0;
    seen.onBattery = c.onBattery;
    ResetNullWindowSystem();
    // Window 1 serves both the --root cases and /p 1.
    AddNullForeignWindow(1, 320, 200);
    // The fake clock stands still: a capped loop waits for its next slot until the quit.
    auto quitLater = [] {
      // 50 ms gives a paced loop time to sleep before the quit arrives.
      usleep(50000);
      PostQuitMessage(0);
    };
    WhenWaiting(&quitLater);
    ASSERT_EQ(Run(c.args), 0);
    // Any sleep at all marks the loop as paced.
    EXPECT_EQ(seen.sleeps > 0, c.paced);
  }
}

// A host starts one process per monitor at once: its saver index sets their scenes apart (the
// fake clock stands at 0), and MonitorsMatch gives them all one seed.
TEST_F(AppTest, AHostsSaverIndexSeedsTheScene) {
  struct Case {
    std::vector<std::string> args;
    const char* index;  // nullptr: unset
    std::uint32_t loopSeed;
  };
  // An unset or non-numeric index, or saver mode, leaves the seed at the clock's 0. Indexes 0 and
  // 1 give 1 + 0x9e3779b9 times 3 and times 6, wrapping in 32 bits.
  const Case cases[] = {
      {{"--root"}, nullptr, 0},
      {{"--root"}, "0", 1 + 0x9e3779b9u * 3},
      {{"--root"}, "1", 1 + 0x9e3779b9u * 6},
      {{"--root"}, "x", 0},
      {{"/s"}, "1", 0},
  };
  auto quit = [] { PostQuitMessage(0); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index != nullptr ? c.index : "unset");
    seen = Seen{};
    if (c.index != nullptr) seen.environment["XSCREENSAVER_SAVER_INDEX"] = c.index;
    seen.environment["XDG_CONFIG_HOME"] = dir_.string();
    ResetNullWindowSystem();
    AddNullForeignWindow(1, 320, 200);
    WhenWaiting(&quit);
    ASSERT_EQ(Run(c.args), 0);
    EXPECT_EQ(seen.loopSeeds, (std::vector<std::uint32_t>{c.loopSeed}));
  }

  // With MonitorsMatch=1 in the hosts' settings file, both indexes must get a seed that is not 0,
  // although the fake clock stands at 0.
  fs::create_directories(dir_ / "tetrabloom");
  std::ofstream(dir_ / "tetrabloom/Tetrabloom.ini") << "[Config]\nMonitorsMatch=1\n";
  std::vector<std::uint32_t> matched;
  for (const char* index : {"0", "1"}) {
    seen = Seen{};
    seen.environment["XSCREENSAVER_SAVER_INDEX"] = index;
    seen.environment["XDG_CONFIG_HOME"] = dir_.string();
    ResetNullWindowSystem();
    AddNullForeignWindow(1, 320, 200);
    WhenWaiting(&quit);
    ASSERT_EQ(Run({"--root"}), 0);
    ASSERT_EQ(seen.loopSeeds.size(), 1u);
    matched.push_back(seen.loopSeeds[0]);
  }
  EXPECT_NE(matched[0], 0u);
  // The same minute, unless the two runs straddle one.
  EXPECT_LE(matched[0] ^ matched[1], 1u) << matched[0] << " " << matched[1];
}

// --settings, before or after /c, names the file to write; its missing folders are made, and
// ./Tetrabloom.ini is not written.
TEST_F(AppTest, ConfigureWritesTheNamedFileMakingItsFolder) {
  EXPECT_EQ(Run({"--settings", "new/folder/mine.ini", "/c"}), 0);
  const std::string ini = ReadFile(dir_ / "new/folder/mine.ini");
  EXPECT_EQ(std::count(ini.begin(), ini.end(), '='), std::ssize(kSettingsKeys));
  EXPECT_EQ(seen.editorFiles, (std::vector<std::string>{"new/folder/mine.ini"}));
  EXPECT_FALSE(fs::exists(dir_ / "Tetrabloom.ini"));
  // The run's overrides are not the file's.
  EXPECT_EQ(Run({"/c", "--settings", "new/folder/mine.ini", "--generations", "3"}), 0);
  // --generations 3 changes only this run, so the file still says GenerationMax=8.
  EXPECT_NE(ReadFile(dir_ / "new/folder/mine.ini").find("GenerationMax=8"), std::string::npos)
      << ReadFile(dir_ / "new/folder/mine.ini");
}

// What another user does while Configure holds the file it read.
std::function<void()> betweenReadAndStore;

// Forks, then in the child drops the group before the user, since dropping the user first would
// take away the right to change the group. The child runs action as 65534, and exit 2 marks a
// failed switch; the parent asserts the child exited 0.
void AsOtherUser(const std::function<void()>& action) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    action();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Run in a folder another user can write (/tmp, a shared project): their links and files are
// never written through, and no editor is opened on them; the user's own link still is.
TEST_F(AppTest, ConfigureNeverWritesThroughAnotherUsersLinkOrFile) {
  // Switching to another user needs root, so the test is skipped otherwise.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  fs::create_directories(dir_ / "home");
  const fs::path secret = dir_ / "home/.bashrc";
  std::ofstream(secret) << "echo mine\n";
  // Anyone may write dir_. sticky is writable by all with the sticky bit set, as /tmp is, and
  // theirs is owned by 65534, so that user may replace files in it.
  fs::permissions(dir_, fs::perms::all);
  fs::create_directory(dir_ / "sticky");
  fs::permissions(dir_ / "sticky", fs::perms::all | fs::perms::sticky_bit);
  fs::create_directory(dir_ / "theirs");
  ASSERT_EQ(chown((dir_ / "theirs").c_str(), 65534, 65534), 0);
  // Run with the case's folder as the current directory, so the link is ./Tetrabloom.ini pointing
  // at the user's .bashrc.
  const auto plantLink = [&] { fs::create_symlink(secret, "Tetrabloom.ini"); };
  // The link is made under another name, then renamed over the file, so the swap replaces it in
  // one step.
  const auto swapInLink = [&] {
    fs::create_symlink(secret, "link.new");
    fs::rename("link.new", "Tetrabloom.ini");
  };
  struct Case {
    const char* what;
    const char* folder;
    std::function<void()> mine, planted, swapped;
    int exitCode;
  };
  // mine runs as the user and planted as the other user before the run; swapped runs as the other
  // user between Configure's read and its store. The first four cases must end with kExitNotSaved;
  // only the user's own link is written through.
  const std::vector<Case> cases = {
      {"planted link", "sticky", {}, plantLink, {}, kExitNotSaved},
      {"their regular file",
       "sticky",
       {},
       [] { std::ofstream("Tetrabloom.ini") << "[Config]\n"; },
       {},
       kExitNotSaved},
      {"the user's file swapped for a link",
       "theirs",
       [] { std::ofstream("Tetrabloom.ini") << "[Config]\n"; },
       {},
       swapInLink,
       kExitNotSaved},
      {"a link made where no file was", "theirs", {}, {}, swapInLink, kExitNotSaved},
      {"the user's own link",
       "sticky",
       [&] { fs::create_symlink(dir_ / "home/mine.ini", "Tetrabloom.ini"); },
       {},
       {},
       0},
  };
  AppEnvironment environment = kFakeEnvironment;
  // The hook runs the case's swap as the other user, so the change lands between reading the file
  // and storing it.
  environment.settingsRead = [] {
    if (betweenReadAndStore) AsOtherUser(betweenReadAndStore);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen = Seen{};
    // Each case runs in its own folder and starts with no Tetrabloom.ini there.
    fs::current_path(dir_ / c.folder);
    fs::remove("Tetrabloom.ini");
    if (c.mine) c.mine();
    if (c.planted) AsOtherUser(c.planted);
    // The hook reads this; it is cleared after the run so later cases do not repeat the swap.
    betweenReadAndStore = c.swapped;
    struct stat before {};
    ASSERT_EQ(stat(secret.c_str(), &before), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunTetrabloom({"/c"}, environment), c.exitCode);
    const std::string errors = testing::internal::GetCapturedStderr();
    betweenReadAndStore = {};
    struct stat after {};
    ASSERT_EQ(stat(secret.c_str(), &after), 0);
    EXPECT_EQ(ReadFile(secret), "echo mine\n");
    // The secret's change time must not move, since even a write of the same bytes or a permission
    // change through the link would update it.
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    if (c.exitCode == 0) {
      EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 0) << errors;
      // The user's own link is followed, so mine.ini is created holding the settings.
      EXPECT_NE(ReadFile(dir_ / "home/mine.ini").find("MessengerMode"), std::string::npos);
      EXPECT_EQ(seen.editorFiles.size(), 1u);
    } else {
      EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
      // An rfind at 0 checks that the message begins with this text.
      EXPECT_EQ(errors.rfind("Tetrabloom: ./Tetrabloom.ini: not written: ", 0), 0u) << errors;
      EXPECT_TRUE(seen.editorFiles.empty());
    }
    std::vector<std::string> home;  // nothing made beside the user's file
    for (const auto& entry : fs::directory_iterator(dir_ / "home")) {
      home.push_back(entry.path().filename().string());
    }
    std::sort(home.begin(), home.end());
    const std::vector<std::string> expected = c.exitCode == 0
                                                  ? std::vector<std::string>{".bashrc", "mine.ini"}
                                                  : std::vector<std::string>{".bashrc"};
    EXPECT_EQ(home, expected);
  }
}

// A named file that cannot be read is said on one line, with the file and the cause; the run
// goes on with the defaults.
TEST_F(AppTest, UnreadableSettingsFileIsSaidOnceThenTheDefaults) {
  // Neither a folder nor a FIFO is a regular file. Each gives one line with the file, the cause
  // and a note that the defaults are used, and the run goes on at the default width of 800.
  fs::create_directory(dir_ / "folder.ini");
  ASSERT_EQ(mkfifo((dir_ / "fifo.ini").c_str(), 0600), 0);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"folder.ini", "not a regular file: Is a directory"},
      {"fifo.ini", "not a regular file"},
  };
  for (const auto& [file, cause] : cases) {
    SCOPED_TRACE(file);
    seen = Seen{};
    ResetNullWindowSystem();
    auto quit = [] { PostQuitMessage(0); };
    WhenWaiting(&quit);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Run({"/s", "--settings", file}), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(errors.rfind("Tetrabloom: " + file + ": " + cause, 0), 0u) << errors;
    EXPECT_NE(errors.find("the defaults are used"), std::string::npos) << errors;
    EXPECT_EQ(seen.target.width, 800);
  }
}

// A value in the file that cannot be written back (not UTF-8) keeps its line: nothing is lost,
// so the run says which line and why, and succeeds.
TEST_F(AppTest, ConfigureKeepsALineItCannotWriteAndSaysWhich) {
  // A lone \xE9 byte is not UTF-8, so this line cannot be written back as a value.
  WriteIni("[Config]\nFontName=Caf\xE9\nSCREENWIDTH=640\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"/c"}), 0);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors,
            "Tetrabloom: ./Tetrabloom.ini: key \"FontName\" in section \"Config\": text is not "
            "UTF-8: that line is kept as the file has it\n");
  const std::string ini = ReadFile(dir_ / "Tetrabloom.ini");
  // The file still begins with the original lines, and the other keys are added after them until
  // each key is present.
  EXPECT_EQ(ini.rfind("[Config]\nFontName=Caf\xE9\nSCREENWIDTH=640\n", 0), 0u) << ini;
  EXPECT_EQ(std::count(ini.begin(), ini.end(), '='), std::ssize(kSettingsKeys));
  EXPECT_EQ(seen.editorFiles.size(), 1u);
}

// --help prints usage to stdout and exits 0. An unknown option is named on stderr with kExitUsage,
// before any lock is taken.
TEST_F(AppTest, HelpAndUnknownOptions) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Usage: Tetrabloom"), std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run({"--fps"}), kExitUsage);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("--fps"), std::string::npos);
  EXPECT_TRUE(seen.lockNames.empty());
}

}  // namespace
}  // namespace tetrabloom
