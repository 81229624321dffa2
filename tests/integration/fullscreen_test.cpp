// The screensaver full screen on private X servers: the picture's aspect on a wide screen.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdlib.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <string>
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
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tetrabloom-full-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "run");
    if (!x_.ok()) GTEST_SKIP() << "no Xvfb could be started";
  }
  void TearDown() override {
    for (Child& c : children_) KillProgram(c);
    fs::remove_all(dir_);
  }
  Child& Start(const std::vector<std::string>& args) {
    children_.push_back(
        StartProgram(TETRABLOOM_PATH, args, dir_,
                     {"DISPLAY=" + x_.name(), "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
                      "ASAN_OPTIONS=detect_leaks=0"}));
    return children_.back();
  }
  int Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    return RunCommand(command, {"DISPLAY=" + x_.name()});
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
        s = Grab(x_.display());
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

}  // namespace
}  // namespace tetrabloom::test_support
