// What a hosted Tetrabloom costs while nobody can see it, and how soon it draws again. On an Xvfb
// of its own (no compositing manager), a host window of the screen's size is drawn into as
// xscreensaver's would be (--root, XSCREENSAVER_WINDOW); /p draws into a child of it instead, so
// only an ancestor is unmapped. Prints the process's CPU (all threads, from the scheduler's own
// accounting) while the window is seen, unmapped and covered, the time from the start to the first
// frame, and the time from mapping the host window again to the first frame in it.
//   saver_hidden_cost [--seconds S] [--rounds R] [--size WxH] [--mode root|p] [--program PATH]
//                     [--displays FIRST-LAST]
// Its Xvfb takes the first free display of --displays, else of TETRABLOOM_DISPLAYS, else 90-109.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/x_session.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

using tetrabloom::test_support::CpuNs;

const char* program = TETRABLOOM_PATH;

// % of one core over the next seconds.
double CpuPercent(pid_t pid, int seconds) {
  const double before = CpuNs(pid);
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double wallNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  return (CpuNs(pid) - before) / wallNs * 100.0;
}

// Whether anything but black is in the middle of the window.
bool Drawn(Display* d, Window w, int width, int height) {
  XImage* image = XGetImage(d, w, width / 2 - 16, height / 2 - 16, 32, 32, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  bool any = false;
  for (int y = 0; y < 32 && !any; ++y) {
    for (int x = 0; x < 32 && !any; ++x) any = (XGetPixel(image, x, y) & 0xffffff) != 0;
  }
  XDestroyImage(image);
  return any;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 60, rounds = 10, width = 1920, height = 1080;
  std::string mode = "root";
  const std::string displays = "90-109";  // unless TETRABLOOM_DISPLAYS names a range
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--size") == 0) std::sscanf(argv[i + 1], "%dx%d", &width, &height);
    if (std::strcmp(argv[i], "--mode") == 0) mode = argv[i + 1];
    if (std::strcmp(argv[i], "--program") == 0) program = argv[i + 1];
    // Ahead of any range the environment names.
    if (std::strcmp(argv[i], "--displays") == 0) setenv("TETRABLOOM_DISPLAYS", argv[i + 1], 1);
  }
  tetrabloom::test_support::XSession x(std::to_string(width) + "x" + std::to_string(height) + "x24",
                                       {}, displays);
  if (!x.Ok()) {
    std::fputs("saver_hidden_cost: Xvfb did not start\n", stderr);
    return 1;
  }
  const std::string& display = x.DisplayName();
  char pattern[] = "/tmp/tetrabloom-hidden-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  Display* d = x.Connection();
  const Window root = DefaultRootWindow(d);
  const Window host = XCreateSimpleWindow(d, root, 0, 0, width, height, 0, 0, 0);
  XMapWindow(d, host);
  XSync(d, False);

  const std::string id = std::to_string(host);
  const std::vector<std::string> env{"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + dir.string(),
                                     "XDG_CONFIG_HOME=" + dir.string(),
                                     "XSCREENSAVER_WINDOW=" + id};
  const std::vector<std::string> args =
      mode == "p" ? std::vector<std::string>{"/p", id} : std::vector<std::string>{"--root"};
  tetrabloom::test_support::Child child =
      tetrabloom::test_support::StartProgram(program, args, dir, env);
  const pid_t saver = child.pid;
  // The window drawn into: the host's, or the preview's child of it.
  Window target = host;
  const auto start = Clock::now();
  while (Clock::now() - start < 20s) {
    if (mode == "p") {
      Window r = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      XQueryTree(d, host, &r, &parent, &children, &count);
      if (count > 0) target = children[0];
      if (children != nullptr) XFree(children);
    }
    if ((mode != "p" || target != host) && Drawn(d, target, width, height)) break;
    std::this_thread::sleep_for(20ms);
  }
  const double firstFrameMs =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::this_thread::sleep_for(2s);  // textures loaded, drawing steadily

  std::printf("%s at %dx%d on %s, %d s a state (CPU: %% of one core, all threads)\n", mode.c_str(),
              width, height, display.c_str(), seconds);
  std::printf("first frame %.0f ms after the start\n", firstFrameMs);
  std::printf("%-10s %6.2f %%\n", "seen", CpuPercent(saver, seconds));
  XUnmapWindow(d, host);
  XSync(d, False);
  std::printf("%-10s %6.2f %%\n", "unmapped", CpuPercent(saver, seconds));
  XMapWindow(d, host);
  const Window cover = XCreateSimpleWindow(d, root, 0, 0, width, height, 0, 0, 0);
  XMapWindow(d, cover);
  XSync(d, False);
  std::printf("%-10s %6.2f %%\n", "covered", CpuPercent(saver, seconds));
  XDestroyWindow(d, cover);
  XSync(d, False);

  // Unmapped for a second, mapped: the server paints the window black, then the first frame.
  std::vector<double> resumeMs;
  for (int r = 0; r < rounds; ++r) {
    XUnmapWindow(d, host);
    XSync(d, False);
    std::this_thread::sleep_for(1s);
    XMapWindow(d, host);
    XClearWindow(d, target);
    XSync(d, False);
    const auto mapped = Clock::now();
    while (!Drawn(d, target, width, height) && Clock::now() - mapped < 5s) {
      std::this_thread::sleep_for(1ms);
    }
    resumeMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - mapped).count());
  }
  std::sort(resumeMs.begin(), resumeMs.end());
  std::printf("resume: median %.1f ms, slowest %.1f ms over %d rounds (map to first frame)\n",
              resumeMs[resumeMs.size() / 2], resumeMs.back(), rounds);

  kill(saver, SIGTERM);
  const int code = tetrabloom::test_support::WaitProgram(child, 60s);
  if (code != 0) {
    std::fprintf(stderr, "saver_hidden_cost: the program ended with %d:\n%s", code,
                 tetrabloom::test_support::ReadText(child.errors).c_str());
    tetrabloom::test_support::KillProgram(child);
  }
  fs::remove_all(dir);
  return code == 0 ? 0 : 1;
}
