// The screensaver full screen on private X servers: the picture's aspect on a wide screen, the
// first map already full screen, with and without a window manager, and two monitors covered.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/integration/x_session.h"

namespace tetrabloom::test_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kExitTimeout = 20s;  // generous: speed is measured elsewhere

// What is on the screen: the root window's pixels, 0xRRGGBB.
struct Screen {
  int width = 0, height = 0;
  std::vector<unsigned long> pixels;
  unsigned long At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // How many rows of column x are black.
  int BlackIn(int x) const {
    int black = 0;
    for (int y = 0; y < height; ++y) black += (At(x, y) & 0xffffff) == 0;
    return black;
  }
};

Screen Grab(Display* d) {
  Screen s;
  const Window root = DefaultRootWindow(d);
  XWindowAttributes a{};
  XGetWindowAttributes(d, root, &a);
  XImage* image = XGetImage(d, root, 0, 0, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (image == nullptr) return s;
  s.width = a.width;
  s.height = a.height;
  s.pixels.reserve(static_cast<std::size_t>(s.width) * s.height);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) s.pixels.push_back(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return s;
}

class FullScreenProgram : public ::testing::Test {
 protected:
  explicit FullScreenProgram(const std::string& screen = "1920x1080x24") : x_(screen) {}
  explicit FullScreenProgram(XSession::TwoMonitors two, const std::string& second = "")
      : x_(two, "640x480", second) {}
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tetrabloom-full-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "run");
    if (!x_.Ok()) GTEST_SKIP() << "no X server could be started";
  }
  void TearDown() override {
    for (Child& c : children_) KillProgram(c);
    fs::remove_all(dir_);
  }
  Child& Start(const std::vector<std::string>& args) {
    children_.push_back(
        StartProgram(TETRABLOOM_PATH, args, dir_,
                     {"DISPLAY=" + x_.DisplayName(), "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
                      "ASAN_OPTIONS=detect_leaks=0"}));
    return children_.back();
  }
  int Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    return RunCommand(command, {"DISPLAY=" + x_.DisplayName()});
  }

  // The top-level window (a manager's frame, or the client itself) holding the program's window.
  Window TopLevelOf(Window window) {
    for (;;) {
      Window rootReturn = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      if (XQueryTree(x_.Connection(), window, &rootReturn, &parent, &children, &count) == 0)
        return 0;
      if (children != nullptr) XFree(children);
      if (parent == rootReturn) return window;
      window = parent;
    }
  }

  // Every map of the program's top-level window happens at the screen's size: nothing of the
  // configured 800 x 600 is ever shown. Then Alt+Enter gives the window of that client size and
  // back.
  void ExpectFirstMapFullScreen(bool managed) {
    Display* d = x_.Connection();
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);
    Child& saver = Start({"/s"});
    Window client = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
          client = FindWindowByName(d, root, "Tetrabloom");
          XWindowAttributes a{};
          return client != 0 && XGetWindowAttributes(d, client, &a) != 0 &&
                 a.map_state == IsViewable && a.width == 1920;
        },
        20s));
    const Window top = TopLevelOf(client);
    EXPECT_EQ(top != client, managed) << "a manager's frame, or the window itself without one";
    // Root children's sizes as the server reported them, in order, and the size at each map.
    std::map<Window, std::pair<int, int>> size;
    std::vector<std::pair<int, int>> mapsOfTop;
    XSync(d, False);
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == CreateNotify) {
        size[e.xcreatewindow.window] = {e.xcreatewindow.width, e.xcreatewindow.height};
      } else if (e.type == ConfigureNotify) {
        size[e.xconfigure.window] = {e.xconfigure.width, e.xconfigure.height};
      } else if (e.type == MapNotify && e.xmap.window == top) {
        mapsOfTop.push_back(size[top]);
      }
    }
    XSelectInput(d, root, NoEventMask);
    ASSERT_FALSE(mapsOfTop.empty());
    for (const auto& [width, height] : mapsOfTop) {
      EXPECT_EQ(width, 1920);
      EXPECT_EQ(height, 1080);
    }

    // Mapped at that size and holding the focus again, so that the next key reaches it.
    auto clientSize = [&](int w, int h) {
      return WaitFor(
          [&] {
            XWindowAttributes a{};
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(d, &focus, &revert);
            return XGetWindowAttributes(d, client, &a) != 0 && a.map_state == IsViewable &&
                   a.width == w && a.height == h && focus == client;
          },
          10s);
    };
    ASSERT_EQ(Xdotool({"key", "alt+Return"}), 0);
    EXPECT_TRUE(clientSize(800, 600)) << "Alt+Enter: the window at its configured size";
    if (managed) {
      XWindowAttributes frame{};
      XGetWindowAttributes(d, TopLevelOf(client), &frame);
      EXPECT_GT(frame.height, 600) << "decorated";
    }
    ASSERT_EQ(Xdotool({"key", "alt+Return"}), 0);
    EXPECT_TRUE(clientSize(1920, 1080)) << "and back to full screen";
    kill(saver.pid, SIGTERM);
    EXPECT_EQ(WaitProgram(saver, kExitTimeout), 0);
  }

  XSession x_;
  fs::path dir_;
  std::deque<Child> children_;
};

TEST_F(FullScreenProgram, ThePictureKeepsItsAspectBetweenBlackBars) {
  Child& saver = Start({"/s"});  // 800 x 600 by default
  Screen s;
  // The 4:3 picture scaled to 1080 rows is 1440 wide: x 240 to 1679.
  ASSERT_TRUE(WaitFor(
      [&] {
        s = Grab(x_.Connection());
        return s.width == 1920 && s.BlackIn(240) < 100 && s.BlackIn(1679) < 100;
      },
      20s))
      << "no picture at the bars' edges";
  for (const int x : {0, 120, 239, 1680, 1800, 1919}) {
    EXPECT_EQ(s.BlackIn(x), 1080) << "column " << x;
  }
  for (const int x : {240, 960, 1679}) EXPECT_LT(s.BlackIn(x), 100) << "column " << x;
  ASSERT_EQ(Xdotool({"key", "Escape"}), 0);
  EXPECT_EQ(WaitProgram(saver, kExitTimeout), 0);
}

TEST_F(FullScreenProgram, FirstShownFullScreenThroughTheWindowManager) {
  if (!x_.StartWindowManager()) GTEST_SKIP() << "no openbox";
  ExpectFirstMapFullScreen(true);
}

TEST_F(FullScreenProgram, FirstShownFullScreenWithoutAWindowManager) {
  ExpectFirstMapFullScreen(false);
}

class TwoMonitorProgram : public FullScreenProgram {
 protected:
  explicit TwoMonitorProgram(const std::string& second = "")
      : FullScreenProgram(XSession::TwoMonitors{}, second) {}

  // The windows over the second monitor (x 640 to 1279) that are mapped.
  std::vector<Window> WindowsOnTheSecondMonitor() {
    Display* d = x_.Connection();
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    XQueryTree(d, DefaultRootWindow(d), &rootReturn, &parent, &children, &count);
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable &&
          a.x == 640 && a.width == 640) {
        found.push_back(children[i]);
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }
};

constexpr unsigned long kGreen = 0x00ff00;

int Green(const Screen& s, int from, int to) {
  int count = 0;
  for (int y = 0; y < s.height; ++y) {
    for (int x = from; x < to; ++x) count += (s.At(x, y) & 0xffffff) == kGreen;
  }
  return count;
}

TEST_F(TwoMonitorProgram, EveryMonitorIsCoveredAndEitherEndsTheSaver) {
  Display* d = x_.Connection();
  const Window root = DefaultRootWindow(d);
  // A desktop of one colour, so that anything left uncovered shows.
  XSetWindowBackground(d, root, kGreen);
  XClearWindow(d, root);
  XSync(d, False);
  ASSERT_EQ(Green(Grab(d), 0, 1280), 1280 * 480);

  Child& saver = Start({"/s", "--monitors", "primary"});
  Screen s;
  // The scene on the first monitor (800 x 600 fits 640 x 480 exactly), black on the second.
  ASSERT_TRUE(WaitFor(
      [&] {
        s = Grab(d);
        return s.width == 1280 && s.BlackIn(320) < 240 && Green(s, 0, 1280) == 0;
      },
      20s))
      << "green left: " << Green(s, 0, 640) << " and " << Green(s, 640, 1280);
  for (const int x : {640, 960, 1279}) EXPECT_EQ(s.BlackIn(x), 480) << "column " << x;
  const std::vector<Window> covers = WindowsOnTheSecondMonitor();
  ASSERT_EQ(covers.size(), 1u);

  // Motion over the second monitor does not end it; Alt+Enter takes the cover away and back.
  ASSERT_EQ(Xdotool({"mousemove", "900", "200", "mousemove", "1000", "300"}), 0);
  EXPECT_EQ(WaitProgram(saver, 300ms), -1);
  ASSERT_EQ(Xdotool({"key", "alt+Return"}), 0);
  EXPECT_TRUE(WaitFor([&] { return WindowsOnTheSecondMonitor().empty(); }, 10s));
  // The 800 x 600 window reaches 160 columns into it; the desktop shows beside it.
  EXPECT_TRUE(WaitFor([&] { return Green(Grab(d), 800, 1280) == 480 * 480; }, 10s));
  ASSERT_EQ(Xdotool({"key", "alt+Return"}), 0);
  EXPECT_TRUE(WaitFor([&] { return WindowsOnTheSecondMonitor().size() == 1; }, 10s));
  EXPECT_EQ(WaitProgram(saver, 0ms), -1);

  // A key typed into the second monitor's window ends it.
  const Window cover = WindowsOnTheSecondMonitor().front();
  XSetInputFocus(d, cover, RevertToParent, CurrentTime);
  XSync(d, False);
  ASSERT_EQ(Xdotool({"key", "a"}), 0);
  EXPECT_EQ(WaitProgram(saver, kExitTimeout), 0);

  // And so does a left click there, where the scene shows.
  Child& again = Start({"/s"});
  ASSERT_TRUE(WaitFor([&] { return WindowsOnTheSecondMonitor().size() == 1; }, 20s));
  ASSERT_EQ(Xdotool({"mousemove", "900", "200", "click", "1"}), 0);
  EXPECT_EQ(WaitProgram(again, kExitTimeout), 0);
}

// Rows of column x of s that are black, from row `from` to row `to` (excluded).
int BlackRows(const Screen& s, int x, int from, int to) {
  int black = 0;
  for (int y = from; y < to; ++y) black += (s.At(x, y) & 0xffffff) == 0;
  return black;
}

// By default the scene shows on both monitors, one picture fitted to each: on a second monitor
// of the same shape the very same pixels; on a narrower one the 800 x 600 frame at 400 x 300,
// black above and below it.
TEST_F(TwoMonitorProgram, TheSceneOnEveryMonitorFittedToEach) {
  Display* d = x_.Connection();
  Child& saver = Start({"/s"});
  Screen s;
  auto halvesEqual = [&] {
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (s.At(x, y) != s.At(x + 640, y)) return false;
      }
    }
    return true;
  };
  EXPECT_TRUE(WaitFor(
      [&] {
        s = Grab(d);
        return s.width == 1280 && s.BlackIn(320) < 240 && halvesEqual();
      },
      20s));
  kill(saver.pid, SIGTERM);
  EXPECT_EQ(WaitProgram(saver, kExitTimeout), 0);
}

class NarrowSecondMonitorProgram : public TwoMonitorProgram {
 protected:
  NarrowSecondMonitorProgram() : TwoMonitorProgram("400x480") {}
};

TEST_F(NarrowSecondMonitorProgram, TheSceneFitsTheNarrowMonitorBetweenBars) {
  Display* d = x_.Connection();
  Child& saver = Start({"/s"});
  Screen s;
  // Bars of 90 rows above and below; the scene between them in the middle column.
  EXPECT_TRUE(WaitFor(
      [&] {
        s = Grab(d);
        return s.width == 1040 && BlackRows(s, 840, 0, 90) == 90 &&
               BlackRows(s, 840, 390, 480) == 90 && BlackRows(s, 840, 90, 390) < 150 &&
               s.BlackIn(320) < 240;
      },
      20s))
      << "black rows of the second monitor's middle: " << BlackRows(s, 840, 0, 90) << ", "
      << BlackRows(s, 840, 90, 390) << ", " << BlackRows(s, 840, 390, 480);
  kill(saver.pid, SIGTERM);
  EXPECT_EQ(WaitProgram(saver, kExitTimeout), 0);
}

class ChangingMonitorsProgram : public FullScreenProgram {
 protected:
  ChangingMonitorsProgram() : FullScreenProgram("1280x480x24") {}
  int Xrandr(const std::vector<std::string>& args) {
    std::vector<std::string> command{"xrandr"};
    command.insert(command.end(), args.begin(), args.end());
    return RunCommand(command, {"DISPLAY=" + x_.DisplayName()});
  }
  // Where the program's window is, and its width; -1 before it shows.
  std::pair<int, int> WindowPlace() {
    Display* d = x_.Connection();
    const Window client = FindWindowByName(d, DefaultRootWindow(d), "Tetrabloom");
    XWindowAttributes a{};
    if (client == 0 || XGetWindowAttributes(d, client, &a) == 0 || a.map_state != IsViewable) {
      return {-1, -1};
    }
    return {a.x, a.width};
  }
};

// A monitor set up while the saver runs (one no event tells of) is covered by the scene within
// about a second; when the primary one goes, the scene moves to the one left.
TEST_F(ChangingMonitorsProgram, AMonitorAddedIsCoveredAndTheSceneLeavesARemovedPrimary) {
  Display* d = x_.Connection();
  XSetWindowBackground(d, DefaultRootWindow(d), kGreen);
  XClearWindow(d, DefaultRootWindow(d));
  XSync(d, False);
  ASSERT_EQ(Xrandr({"--setmonitor", "*left", "640/169x480/127+0+0", "screen"}), 0);
  Child& saver = Start({"/s"});
  Screen s;
  // The right half is no monitor yet: the desktop shows there.
  ASSERT_TRUE(WaitFor(
      [&] {
        s = Grab(d);
        return s.BlackIn(320) < 240 && Green(s, 0, 640) == 0 && Green(s, 640, 1280) == 640 * 480;
      },
      20s));
  EXPECT_EQ(WindowPlace(), std::make_pair(0, 640));

  ASSERT_EQ(Xrandr({"--setmonitor", "right", "640/169x480/127+640+0", "none"}), 0);
  const auto added = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitFor(
      [&] {
        s = Grab(d);
        return Green(s, 640, 1280) == 0 && s.BlackIn(960) < 240;
      },
      10s))
      << "green left on the new monitor: " << Green(s, 640, 1280);
  std::printf("a monitor added was covered by the scene after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - added)
                                         .count()));

  ASSERT_EQ(Xrandr({"--delmonitor", "left"}), 0);
  EXPECT_TRUE(WaitFor([&] { return WindowPlace() == std::make_pair(640, 640); }, 10s))
      << "the window at " << WindowPlace().first;
  EXPECT_TRUE(WaitFor([&] { return Green(Grab(d), 640, 1280) == 0; }, 10s));
  EXPECT_EQ(WaitProgram(saver, 0ms), -1);
  kill(saver.pid, SIGTERM);
  EXPECT_EQ(WaitProgram(saver, kExitTimeout), 0);
}

}  // namespace
}  // namespace tetrabloom::test_support
