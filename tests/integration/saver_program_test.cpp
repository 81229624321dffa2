// Tetrabloom as a whole on a private X server without a window manager: run modes, exit codes,
// real (XTEST) keys and clicks, preview and host windows, signals and the messenger.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/x_session.h"

namespace tetrabloom::test_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kExitTimeout = 20s;  // generous: speed is measured elsewhere

class SaverProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tetrabloom-saver-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "run");
    fs::create_directory(dir_ / "bin");
    if (!x_.Ok()) GTEST_SKIP() << "no Xvfb could be started";
  }
  void TearDown() override {
    for (Child& c : children_) KillProgram(c);
    fs::remove_all(dir_);
  }

  std::vector<std::string> Env(std::vector<std::string> extra = {}) {
    const bool named = std::any_of(extra.begin(), extra.end(),
                                   [](const std::string& e) { return e.starts_with("DISPLAY="); });
    if (!named) extra.push_back("DISPLAY=" + x_.DisplayName());
    extra.push_back("XDG_RUNTIME_DIR=" + (dir_ / "run").string());  // the lock is the test's own
    // Under a host the settings come from here: the test's own folder, not the user's.
    extra.push_back("XDG_CONFIG_HOME=" + (dir_ / "config").string());
    // Under AddressSanitizer the program's exit would report what Mesa's driver keeps after the
    // window's EGL display is closed and the driver unloaded: frames no suppression can name.
    // Our own code's leaks are checked by the unit tests of the same paths.
    extra.push_back("ASAN_OPTIONS=detect_leaks=0");
    return extra;
  }
  Child& Start(const std::vector<std::string>& args, std::vector<std::string> extra = {}) {
    children_.push_back(StartProgram(TETRABLOOM_PATH, args, dir_, Env(std::move(extra))));
    return children_.back();
  }
  int RunToEnd(const std::vector<std::string>& args, std::vector<std::string> extra = {}) {
    Child& c = Start(args, std::move(extra));
    return WaitProgram(c, kExitTimeout);
  }
  void WriteIni(const std::string& text) { std::ofstream(dir_ / "Tetrabloom.ini") << text; }

  // The program's top-level window once it is mapped and has the focus.
  Window WaitForFocusedWindow() {
    Window window = 0;
    WaitFor(
        [&] {
          window =
              FindWindowByName(x_.Connection(), DefaultRootWindow(x_.Connection()), "Tetrabloom");
          if (window == 0) return false;
          XWindowAttributes a{};
          if (XGetWindowAttributes(x_.Connection(), window, &a) == 0 || a.map_state != IsViewable) {
            return false;
          }
          Window focus = 0;
          int revert = 0;
          XGetInputFocus(x_.Connection(), &focus, &revert);
          return focus == window;
        },
        10s);
    return window;
  }
  int Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    return RunCommand(command, {"DISPLAY=" + x_.DisplayName()});
  }
  Window MakeWindow(int width, int height, const char* className = nullptr) {
    Display* d = x_.Connection();
    const Window w =
        XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, 0, 0);
    if (className != nullptr) {
      XClassHint hint{const_cast<char*>("fake"), const_cast<char*>(className)};
      XSetClassHint(d, w, &hint);
    }
    XMapWindow(d, w);
    XSync(d, False);
    return w;
  }

  XSession x_;
  fs::path dir_;
  std::deque<Child> children_;  // stable references while more are started
};

TEST_F(SaverProgram, ExitCodesOfTheRunModes) {
  EXPECT_EQ(RunToEnd({"ab/p", "4711"}), 253);
  EXPECT_EQ(RunToEnd({"/p", "0"}), 253);
  EXPECT_EQ(RunToEnd({"/p", "garbage"}), 253);
  EXPECT_EQ(RunToEnd({"--window-id", "0x1"}), 253);
  EXPECT_EQ(RunToEnd({"--window-id", "zz"}), 2);
  EXPECT_EQ(RunToEnd({"--unknown"}), 2);
  EXPECT_EQ(RunToEnd({"--help"}), 0);
  EXPECT_NE(ReadText(dir_ / "stdout").find("--window-id"), std::string::npos);
  EXPECT_EQ(RunToEnd({"/s"}, {"DISPLAY=:999"}), 253);  // no display: below every range
  EXPECT_FALSE(fs::exists(dir_ / "Tetrabloom.ini"));
}

TEST_F(SaverProgram, KeysAndClicksAsRealInput) {
  Child& saver = Start({"/s"});
  const Window window = WaitForFocusedWindow();
  ASSERT_NE(window, 0u);
  // Without a window manager the window itself covers the screen.
  ASSERT_TRUE(WaitFor(
      [&] {
        XWindowAttributes a{};
        XGetWindowAttributes(x_.Connection(), window, &a);
        return a.width == 1024 && a.height == 768;
      },
      5s));
  for (const char* key : {"Return", "space", "alt+Return", "alt+space", "Alt_L", "F10"}) {
    ASSERT_EQ(Xdotool({"key", key}), 0);
    EXPECT_EQ(WaitProgram(saver, 300ms), -1) << key << " ended the program";
    ASSERT_NE(WaitForFocusedWindow(), 0u) << key;  // Alt+Enter maps it anew
  }
  ASSERT_EQ(Xdotool({"mousemove", "100", "100", "click", "3", "click", "4"}), 0);
  EXPECT_EQ(WaitProgram(saver, 300ms), -1) << "motion, the right button or the wheel ended it";
  ASSERT_EQ(Xdotool({"key", "Escape"}), 0);
  EXPECT_EQ(WaitProgram(saver, kExitTimeout), 0);

  for (const std::vector<std::string>& input :
       {std::vector<std::string>{"click", "1"}, {"key", "shift"}, {"key", "alt+x"}}) {
    Child& again = Start({"/s"});
    ASSERT_NE(WaitForFocusedWindow(), 0u);
    ASSERT_EQ(Xdotool(input), 0);
    EXPECT_EQ(WaitProgram(again, kExitTimeout), 0) << input[1];
  }
}

TEST_F(SaverProgram, SecondInstanceEndsAtOnceWithoutTouchingTheSettings) {
  Child& first = Start({"/s"});
  ASSERT_NE(WaitForFocusedWindow(), 0u);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/s"}, {"/c"}, {"/p", "4711"}}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunToEnd(args), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  }
  EXPECT_FALSE(fs::exists(dir_ / "Tetrabloom.ini"));
  kill(first.pid, SIGTERM);
  EXPECT_EQ(WaitProgram(first, kExitTimeout), 0);
}

// Another user's lock file in the way, or no private folder at all: the saver still starts, and
// without a guard says so.
TEST_F(SaverProgram, LockOfAnotherUserOrNoPrivatePlaceDoesNotStopTheStart) {
  const std::string tmp = "TMPDIR=" + (dir_ / "tmp").string();
  const std::string cache = "XDG_CACHE_HOME=" + (dir_ / "cache").string();
  fs::create_directory(dir_ / "tmp");
  fs::create_directory(dir_ / "cache");
  if (geteuid() == 0) {
    // Made and held by nobody, as another user's process would.
    const fs::path lock = dir_ / "run" / "Tetrabloom.lock";
    const int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(fchown(fd, 65534, 65534), 0);
    Child& saver = Start({"/s"}, {tmp, cache});
    EXPECT_NE(WaitForFocusedWindow(), 0u);
    EXPECT_EQ(RunToEnd({"/s"}, {tmp, cache}), 0);  // our own lock, in our own folder, still guards
    kill(saver.pid, SIGTERM);
    EXPECT_EQ(WaitProgram(saver, kExitTimeout), 0);
    EXPECT_EQ(ReadText(saver.errors), "");
    close(fd);
  }

  // A runtime folder anyone may write to, and no folder to be had in the other places.
  fs::permissions(dir_ / "run", fs::perms::all);
  std::ofstream(dir_ / "file") << "";
  // The starts above kept their GL programs there.
  fs::remove_all(dir_ / "cache" / "tetrabloom");
  std::ofstream(dir_ / "cache" / "tetrabloom") << "";
  Child& unguarded = Start({"/s"}, {"TMPDIR=" + (dir_ / "file").string(), cache});
  EXPECT_NE(WaitForFocusedWindow(), 0u);
  kill(unguarded.pid, SIGTERM);
  EXPECT_EQ(WaitProgram(unguarded, kExitTimeout), 0);
  const std::string errors = ReadText(unguarded.errors);
  EXPECT_EQ(errors.find("Tetrabloom: running without the single-instance lock"), 0u) << errors;
  EXPECT_EQ(errors.find("Tetrabloom:", 1), std::string::npos) << errors;
}

TEST_F(SaverProgram, TerminationSignalsEndItWithZero) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    Child& saver = Start({"/s"});
    ASSERT_NE(WaitForFocusedWindow(), 0u);
    kill(saver.pid, signal);
    EXPECT_EQ(WaitProgram(saver, kExitTimeout), 0) << signal;
  }
}

// Pixels of the window's area in the floor grid's light blue (0.5, 0.5, 1.0): neither the black
// of a test window nor the white of the program's own window before its first frame.
int GridPixels(Display* d, Window w, int width, int height) {
  XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  int count = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      count += (p & 0xff) >= 0xc0 && ((p >> 8) & 0xff) < 0xb0 && ((p >> 16) & 0xff) < 0xb0;
    }
  }
  XDestroyImage(image);
  return count;
}

TEST_F(SaverProgram, PreviewFillsTheParentAndEndsWithIt) {
  Display* d = x_.Connection();
  const Window parent = MakeWindow(152, 112);
  Child& preview = Start({"/p", std::to_string(parent)});
  Window child = 0;
  ASSERT_TRUE(
      WaitFor([&] { return (child = FindWindowByName(d, parent, "Tetrabloom")) != 0; }, 10s));
  XWindowAttributes a{};
  XGetWindowAttributes(d, child, &a);
  EXPECT_EQ(a.width, 152);
  EXPECT_EQ(a.height, 112);
  // Running and drawing before the parent goes away.
  EXPECT_TRUE(WaitFor([&] { return GridPixels(d, child, 152, 112) > 20; }, 10s));
  XDestroyWindow(d, parent);
  XSync(d, False);
  EXPECT_EQ(WaitProgram(preview, kExitTimeout), 0);

  const Window closed = MakeWindow(50, 50);
  XDestroyWindow(d, closed);
  XSync(d, False);
  EXPECT_EQ(RunToEnd({"/p:" + std::to_string(closed)}), 253);
}

TEST_F(SaverProgram, RootModeDrawsIntoTheHostWindowAndLeavesItsInputAlone) {
  Display* d = x_.Connection();
  const Window host = MakeWindow(300, 200);
  XStoreName(d, host, "host");
  XSync(d, False);
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", host);
  Child& hack = Start({"--root"}, {std::string("XSCREENSAVER_WINDOW=") + hex});
  std::this_thread::sleep_for(500ms);
  ASSERT_EQ(WaitProgram(hack, 0ms), -1);
  const auto lockFiles = [&] {
    return std::distance(fs::directory_iterator(dir_ / "run"), fs::directory_iterator{});
  };
  EXPECT_EQ(lockFiles(), 1);
  // The scene reaches the window.
  EXPECT_TRUE(WaitFor([&] { return GridPixels(d, host, 300, 200) > 100; }, 10s)) << "nothing drawn";
  XSetInputFocus(d, host, RevertToParent, CurrentTime);
  XSync(d, False);
  ASSERT_EQ(Xdotool({"key", "a"}), 0);
  EXPECT_EQ(WaitProgram(hack, 300ms), -1) << "a key ended a hosted program";
  Window rootReturn, parentReturn, *children = nullptr;
  unsigned int count = 0;
  XQueryTree(d, host, &rootReturn, &parentReturn, &children, &count);
  if (children != nullptr) XFree(children);
  EXPECT_EQ(count, 0u) << "no window of its own";
  kill(hack.pid, SIGTERM);
  EXPECT_EQ(WaitProgram(hack, kExitTimeout), 0);
  EXPECT_EQ(lockFiles(), 0) << "the window's lock file stayed";
  char* name = nullptr;
  XFetchName(d, host, &name);
  EXPECT_STREQ(name, "host");
  if (name != nullptr) XFree(name);

  EXPECT_EQ(RunToEnd({"--root"}, {"XSCREENSAVER_WINDOW=screen"}), 2);
  EXPECT_NE(ReadText(dir_ / "stderr").find("XSCREENSAVER_WINDOW"), std::string::npos);
}

// Pixels of the strip x in [left, right) that are not pure black: the scene's background (never
// black with the colours the test sets), where a frame fitted with bars would leave black.
double SceneShare(Display* d, Window w, int left, int right, int height) {
  XImage* image = XGetImage(d, w, left, 0, static_cast<unsigned>(right - left),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return 0.0;
  int lit = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < right - left; ++x) lit += (XGetPixel(image, x, y) & 0xffffff) != 0;
  }
  XDestroyImage(image);
  return static_cast<double>(lit) / ((right - left) * height);
}

// A host's window and a preview's parent grow: the scene fills them at their new size, with no
// bars (the old frame fitted in would leave 50 px of black on either side of 900 x 600; the
// window stays on the 1024 x 768 screen, whose outside XGetImage cannot read).
TEST_F(SaverProgram, AHostWindowOrPreviewPaneResizedIsFilledAtItsNewSize) {
  Display* d = x_.Connection();
  std::ofstream(dir_ / "bright.ini") << "[Config]\nBackgroundColorR=0.3\nBackgroundColorG=0.3\n"
                                        "BackgroundColorB=0.3\nInfoEnable=0\n";
  const std::string settings = (dir_ / "bright.ini").string();
  for (const bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "/p" : "--window-id");
    const Window host = MakeWindow(400, 300);
    Window drawn = host;
    Child& hack = preview ? Start({"--settings", settings, "/p", std::to_string(host)})
                          : Start({"--settings", settings, "--window-id", std::to_string(host)});
    if (preview) {
      ASSERT_TRUE(
          WaitFor([&] { return (drawn = FindWindowByName(d, host, "Tetrabloom")) != 0; }, 10s));
    }
    ASSERT_TRUE(WaitFor([&] { return SceneShare(d, drawn, 0, 400, 300) > 0.9; }, 10s));
    XResizeWindow(d, host, 900, 600);
    XSync(d, False);
    const auto resized = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitFor(
        [&] {
          return SceneShare(d, drawn, 0, 40, 600) > 0.9 &&
                 SceneShare(d, drawn, 860, 900, 600) > 0.9;
        },
        10s));
    // Not a limit (the machine is shared): what a user waits, for the note.
    std::printf("resize to a filled 900 x 600 window: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - resized)
                                           .count()));
    kill(hack.pid, SIGTERM);
    EXPECT_EQ(WaitProgram(hack, kExitTimeout), 0);
    XDestroyWindow(d, host);
    XSync(d, False);
  }
}

// The root's size changed by RandR while --root draws (xscreensaver keeps its hack across a
// change of resolution): the scene fills the new size, grown or shrunk to another shape, where
// the old frame fitted in would leave bars (32 rows above and below at 1280 x 1024, 93 columns
// on either side at 720 x 400).
TEST(SaverProgramRoot, TheRootResizedByRandRIsFilledAtItsNewSize) {
  XSession x(XSession::Resizeable{}, "800x600");
  if (!x.Ok()) GTEST_SKIP() << "no Xephyr";
  Display* d = x.Connection();
  const Window root = DefaultRootWindow(d);
  std::string pattern = (fs::temp_directory_path() / "tetrabloom-root-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  fs::create_directory(dir / "run");
  std::ofstream(dir / "bright.ini") << "[Config]\nBackgroundColorR=0.3\nBackgroundColorG=0.3\n"
                                       "BackgroundColorB=0.3\nInfoEnable=0\n";
  Child hack =
      StartProgram(TETRABLOOM_PATH, {"--settings", (dir / "bright.ini").string(), "--root"}, dir,
                   {"DISPLAY=" + x.DisplayName(), "XDG_RUNTIME_DIR=" + (dir / "run").string(),
                    "XDG_CONFIG_HOME=" + (dir / "config").string(), "ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_TRUE(WaitFor([&] { return SceneShare(d, root, 0, 800, 600) > 0.9; }, 10s));
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{1280, 1024}, Size{720, 400}}) {
    const std::string mode = std::to_string(size.width) + "x" + std::to_string(size.height);
    SCOPED_TRACE(mode);
    ASSERT_EQ(RunCommand({"xrandr", "-s", mode}, {"DISPLAY=" + x.DisplayName()}), 0);
    const auto resized = std::chrono::steady_clock::now();
    const auto filled = [&] {
      XWindowAttributes a{};
      XGetWindowAttributes(d, root, &a);
      if (a.width != size.width || a.height != size.height) return false;
      // The edges: the columns or rows the old frame's bars would take.
      return SceneShare(d, root, 0, 8, size.height) > 0.9 &&
             SceneShare(d, root, size.width - 8, size.width, size.height) > 0.9 &&
             SceneShare(d, root, 0, size.width, 8) > 0.9;
    };
    EXPECT_TRUE(WaitFor(filled, 10s));
    std::printf("root resized to %s: filled after %lld ms\n", mode.c_str(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - resized)
                                           .count()));
  }
  EXPECT_EQ(WaitProgram(hack, 0ms), -1);
  kill(hack.pid, SIGTERM);
  EXPECT_EQ(WaitProgram(hack, kExitTimeout), 0);
  fs::remove_all(dir);
}

double CpuNsOver(pid_t pid, std::chrono::milliseconds span) {
  const double before = CpuNs(pid);
  std::this_thread::sleep_for(span);
  return CpuNs(pid) - before;
}

// A window that cannot be seen is not drawn: the host's window unmapped, covered by another (no
// compositing manager here), or a preview whose parent is unmapped (the child hears nothing of
// it). Drawing shows as CPU time, tens of times more than the waiting takes; once the window can
// be seen again, it is drawn again.
TEST_F(SaverProgram, NothingIsDrawnIntoAWindowThatCannotBeSeen) {
  Display* d = x_.Connection();
  for (const bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "/p" : "--root");
    const Window host = MakeWindow(320, 240);
    Child& hack = preview ? Start({"/p", std::to_string(host)})
                          : Start({"--root"}, {"XSCREENSAVER_WINDOW=" + std::to_string(host)});
    Window target = host;
    if (preview) {
      ASSERT_TRUE(
          WaitFor([&] { return (target = FindWindowByName(d, host, "Tetrabloom")) != 0; }, 10s));
    }
    ASSERT_TRUE(WaitFor([&] { return GridPixels(d, target, 320, 240) > 20; }, 10s));
    const double seen = CpuNsOver(hack.pid, 1500ms);

    XUnmapWindow(d, host);
    XSync(d, False);
    std::this_thread::sleep_for(200ms);
    EXPECT_LT(CpuNsOver(hack.pid, 1500ms), seen / 5) << "drawn while unmapped";
    XMapWindow(d, host);
    XClearWindow(d, target);
    XSync(d, False);
    EXPECT_TRUE(WaitFor([&] { return GridPixels(d, target, 320, 240) > 20; }, 10s));

    const Window cover = MakeWindow(400, 300);
    std::this_thread::sleep_for(200ms);
    EXPECT_LT(CpuNsOver(hack.pid, 1500ms), seen / 5) << "drawn while covered";
    XDestroyWindow(d, cover);
    XClearWindow(d, target);
    XSync(d, False);
    EXPECT_TRUE(WaitFor([&] { return GridPixels(d, target, 320, 240) > 20; }, 10s));

    kill(hack.pid, SIGTERM);
    EXPECT_EQ(WaitProgram(hack, kExitTimeout), 0);
    XDestroyWindow(d, host);
  }
}

TEST_F(SaverProgram, ConfigureWritesTheFileAndAsksTheEditor) {
  const fs::path log = dir_ / "editor.log";
  const fs::path fake = dir_ / "bin" / "xdg-open";
  std::ofstream(fake) << "#!/bin/sh\necho \"$@\" > '" << log.string() << "'\n";
  fs::permissions(fake, fs::perms::owner_all);
  const std::string path = "PATH=" + (dir_ / "bin").string() + ":" + getenv("PATH");
  EXPECT_EQ(RunToEnd({"/c"}, {path}), 0);
  const std::string ini = ReadText(dir_ / "Tetrabloom.ini");
  // Every key: the 26 of the settings file's first version, then BatteryFps, MonitorsMatch and
  // Monitors.
  EXPECT_EQ(std::count(ini.begin(), ini.end(), '='), 29);
  ASSERT_TRUE(WaitFor([&] { return ReadText(log) == "Tetrabloom.ini\n"; }, 10s)) << ReadText(log);

  fs::remove(log);
  fs::remove(dir_ / "Tetrabloom.ini");
  fs::create_directory(dir_ / "Tetrabloom.ini");  // cannot be replaced, even by root
  EXPECT_EQ(RunToEnd({}, {path}), 1);
  EXPECT_NE(ReadText(dir_ / "stderr").find("Tetrabloom.ini"), std::string::npos);
  EXPECT_TRUE(WaitFor([&] { return ReadText(log) == "Tetrabloom.ini\n"; }, 10s));

  // No editor at all: said on stderr, the written file still counts.
  fs::remove(dir_ / "Tetrabloom.ini");
  EXPECT_EQ(RunToEnd({"/c"}, {"PATH=" + (dir_ / "run").string()}), 0);
  EXPECT_NE(ReadText(dir_ / "stderr").find("xdg-open"), std::string::npos);
}

// The records a receiver finds in its _TETRABLOOM_COPYDATA property (docs/messenger.md).
struct CopyData {
  std::uint32_t identifier;
  std::vector<std::uint8_t> data;
};

std::vector<CopyData> TakeCopyData(Display* d, Window receiver) {
  const Atom atom = XInternAtom(d, "_TETRABLOOM_COPYDATA", False);
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* bytes = nullptr;
  XGetWindowProperty(d, receiver, atom, 0, 1 << 20, True, atom, &type, &format, &count, &after,
                     &bytes);
  std::vector<CopyData> records;
  for (unsigned long i = 0; bytes != nullptr && i + 8 <= count;) {
    auto u32 = [&](unsigned long at) {
      return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
             std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
    };
    const std::uint32_t size = u32(i + 4);
    records.push_back({u32(i), std::vector<std::uint8_t>(bytes + i + 8, bytes + i + 8 + size)});
    i += 8 + size;
  }
  if (bytes != nullptr) XFree(bytes);
  return records;
}

std::vector<std::uint8_t> Utf16Payload(const std::u16string& text) {
  std::vector<std::uint8_t> bytes;
  for (const char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  bytes.insert(bytes.end(), 4, 0);
  return bytes;
}

TEST_F(SaverProgram, MessengerReceivesTheStatusAtStartAndExit) {
  Display* d = x_.Connection();
  const Window receiver = MakeWindow(10, 10, "MsnMsgrUIManager");
  XSelectInput(d, receiver, NoEventMask);
  const auto announce =
      Utf16Payload(u"\\0Games\\01\\0{0} - {1}\\0Tetrabloom\\0Fernwhistle\\0\\0\\0");
  const auto title = Utf16Payload(u"\\0Games\\01\\0{0} - {1}\\0…永遠に三角…\\0\\0\\0\\0");
  const auto clear = Utf16Payload(u"\\0Music\\00\\0{0} - {1}\\0\\0\\0\\0\\0");
  struct Case {
    int mode;
    std::vector<std::vector<std::uint8_t>> atStart, atExit;
  };
  const Case cases[] = {{0, {}, {}},
                        {1, {announce}, {announce, clear}},
                        {2, {title}, {title, clear}},
                        {5, {}, {clear}}};
  for (const Case& c : cases) {
    WriteIni("[Config]\nMessengerMode=" + std::to_string(c.mode) + "\n");
    Child& saver = Start({"/s"});
    ASSERT_NE(WaitForFocusedWindow(), 0u);
    // The window takes the focus while the textures load, before the announcement is sent.
    std::vector<std::vector<std::uint8_t>> payloads;
    WaitFor(
        [&] {
          for (const CopyData& r : TakeCopyData(d, receiver)) {
            EXPECT_EQ(r.identifier, 0x547u);
            payloads.push_back(r.data);
          }
          return payloads.size() >= c.atStart.size() && !c.atStart.empty();
        },
        c.atStart.empty() ? 500ms : 10s);
    EXPECT_EQ(payloads, c.atStart) << "mode " << c.mode;
    kill(saver.pid, SIGTERM);
    ASSERT_EQ(WaitProgram(saver, kExitTimeout), 0);
    for (const CopyData& r : TakeCopyData(d, receiver)) payloads.push_back(r.data);
    EXPECT_EQ(payloads, c.atExit) << "mode " << c.mode;
  }
  EXPECT_EQ(announce.size(), 108u);
  EXPECT_EQ(title.size(), 80u);
  EXPECT_EQ(clear.size(), 66u);
}

// The X server going away under a drawing saver, whether it made its window (/s) or draws into
// the host's (--root): exit 253 with one line saying so, and the instance lock goes with the
// process, so a start on a new server runs.
TEST_F(SaverProgram, LostDisplayEndsWithTheWindowFailureCodeAndFreesTheLock) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"/s"}, {"--root"}}) {
    XSession server;
    ASSERT_TRUE(server.Ok());
    Display* d = server.Connection();
    Child& saver = Start(args, {"DISPLAY=" + server.DisplayName()});
    if (args[0] == "/s") {
      ASSERT_TRUE(WaitFor(
          [&] { return FindWindowByName(d, DefaultRootWindow(d), "Tetrabloom") != 0; }, 10s));
    } else {
      ASSERT_TRUE(
          WaitFor([&] { return GridPixels(d, DefaultRootWindow(d), 1024, 768) > 100; }, 10s))
          << "nothing drawn";
    }
    std::this_thread::sleep_for(300ms);  // well into drawing
    ASSERT_EQ(WaitProgram(saver, 0ms), -1);
    server.KillServer();
    EXPECT_EQ(WaitProgram(saver, kExitTimeout), 253) << args[0];
    EXPECT_EQ(ReadText(saver.errors),
              "Tetrabloom: the display went away (the connection to the X server was lost)\n")
        << args[0];
  }
  Child& again = Start({"/s"});
  ASSERT_NE(WaitForFocusedWindow(), 0u);
  kill(again.pid, SIGTERM);
  EXPECT_EQ(WaitProgram(again, kExitTimeout), 0);
}

// The server killed while the GL context is being made on the host's window (the driver then
// reads replies that never come, and crashed on them under EGL in about 1 run in 3): every run
// ends with the window-failure code and at most the one line, on both GL paths. The kills are
// spread over the program's first 0.6 s, where the set-up falls on an idle or a loaded machine.
TEST_F(SaverProgram, ServerKilledDuringGlSetUpEndsWithTheWindowFailureCode) {
  constexpr int kRunsPerPath = 10;
  for (const char* gl : {"TETRABLOOM_X11_GL=egl", "TETRABLOOM_X11_GL=glx"}) {
    for (int run = 0; run < kRunsPerPath; ++run) {
      XSession server;
      ASSERT_TRUE(server.Ok());
      Child& saver = Start({"--root"}, {"DISPLAY=" + server.DisplayName(), gl});
      std::this_thread::sleep_for(std::chrono::milliseconds(600 * run / kRunsPerPath));
      server.KillServer();
      EXPECT_EQ(WaitProgram(saver, kExitTimeout), 253) << gl << ", run " << run;
      const std::string errors = ReadText(saver.errors);
      EXPECT_LE(std::count(errors.begin(), errors.end(), '\n'), 1) << gl << ": " << errors;
    }
  }
}

// A server that stops answering: a termination signal still ends the program with its code
// (the frame loop waits on the server with no bound, so the orderly end cannot finish), and the
// lock is free for the next start.
TEST_F(SaverProgram, StopIsBoundedWhileTheServerDoesNotAnswer) {
  struct Case {
    std::vector<std::string> args;
    const char* gl;
  };
  for (const Case& c :
       {Case{{"/s"}, "TETRABLOOM_X11_GL=glx"}, Case{{"--root"}, "TETRABLOOM_X11_GL=egl"}}) {
    XSession server;
    ASSERT_TRUE(server.Ok());
    Display* d = server.Connection();
    Child& saver = Start(c.args, {"DISPLAY=" + server.DisplayName(), c.gl});
    ASSERT_TRUE(WaitFor([&] { return GridPixels(d, DefaultRootWindow(d), 1024, 768) > 100; }, 10s))
        << "nothing drawn";
    server.PauseServer(true);
    std::this_thread::sleep_for(300ms);  // the frame loop now waits for a reply
    kill(saver.pid, SIGTERM);
    EXPECT_EQ(WaitProgram(saver, kExitTimeout), 0) << c.args[0] << " " << c.gl;
    server.PauseServer(false);
  }
  Child& again = Start({"/s"});
  ASSERT_NE(WaitForFocusedWindow(), 0u);
  kill(again.pid, SIGTERM);
  EXPECT_EQ(WaitProgram(again, kExitTimeout), 0);
}

}  // namespace
}  // namespace tetrabloom::test_support
