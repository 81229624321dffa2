// Counts the frames a program shows on an X window from outside it: starts the program, watches
// the window with the DAMAGE extension (every rectangle drawn, as the server reports it) and takes
// the damaged area divided by the window's area as frames shown. Neither program is preloaded or
// asked: whatever way it presents (XShmPutImage, XPutImage, a GLX or EGL swap), the server sees
// the pixels change.
//
//   frame_counter [--window ID] [--seconds 12] [--settle 0.333] [--server-pid PID] -- PROGRAM ARGS
//
// Prints one line of key=value figures:
//   fps               frames a second over the settled part of the run (from --settle × seconds)
//   cpu_ms            CPU milliseconds per frame shown over that part: program + X server
//   program_ms, server_ms  the two parts of cpu_ms (server_ms needs --server-pid)
//   first_ms          exec → the first damage of the window (a clear counts)
//   picture_ms        exec → the first frame whose pixels are not all one colour (a picture)
//   peak_rss_kb       the program's peak resident memory (VmHWM) when it is stopped
//   frames, total_frames  frames shown in the settled part, and from the start
// The window defaults to the root window (a host's --root). The program gets SIGTERM at the end.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// User + system CPU seconds of process pid, all its threads; -1 when it is gone.
double CpuSeconds(pid_t pid) {
  if (pid <= 0) return 0.0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return -1.0;
  // The command name may hold spaces: fields count from after its closing parenthesis.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1.0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long PeakRssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// True when the window shows more than one colour. Reads the middle of the window, at most
// 1024 x 1024 (a whole 3840 x 2160 image is 33 MB through the socket): a picture of the scene has
// its floor grid and background there, the peer its fractal; a clear is one colour.
bool ShowsPicture(Display* display, Window window, int width, int height) {
  const int w = std::min(width, 1024), h = std::min(height, 1024);
  XImage* image = XGetImage(display, window, (width - w) / 2, (height - h) / 2,
                            static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const unsigned long first = XGetPixel(image, 0, 0);
  bool differs = false;
  for (int y = 0; y < h && !differs; ++y) {
    for (int x = 0; x < w; ++x) {
      if (XGetPixel(image, x, y) != first) {
        differs = true;
        break;
      }
    }
  }
  XDestroyImage(image);
  return differs;
}

int Usage() {
  std::fprintf(stderr,
               "usage: frame_counter [--window ID] [--seconds S] [--settle F] [--server-pid PID] "
               "-- PROGRAM [ARGS...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Window window = 0;
  double seconds = 12.0;
  double settle = 1.0 / 3.0;
  pid_t serverPid = 0;
  int programArg = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      programArg = i + 1;
      break;
    }
    if (i + 1 >= argc) return Usage();
    if (arg == "--window") {
      window = std::strtoul(argv[++i], nullptr, 0);
    } else if (arg == "--seconds") {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--settle") {
      settle = std::atof(argv[++i]);
    } else if (arg == "--server-pid") {
      serverPid = static_cast<pid_t>(std::atoi(argv[++i]));
    } else {
      return Usage();
    }
  }
  if (programArg < 0 || programArg >= argc || seconds <= 0.0 || settle < 0.0 || settle >= 1.0) {
    return Usage();
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "frame_counter: cannot open the display\n");
    return 1;
  }
  int damageEvent = 0, damageError = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
    std::fprintf(stderr, "frame_counter: the server has no DAMAGE extension\n");
    return 1;
  }
  if (window == 0) window = DefaultRootWindow(display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 1;
  const int width = attributes.width, height = attributes.height;
  const double windowArea = static_cast<double>(width) * height;
  XDamageCreate(display, window, XDamageReportRawRectangles);
  XSync(display, False);
  // The server reports the whole window once when the damage object is made: not a frame.
  while (XPending(display) > 0) {
    XEvent ignored;
    XNextEvent(display, &ignored);
  }

  const double start = Now();
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    execvp(argv[programArg], argv + programArg);
    std::perror("frame_counter: exec");
    _exit(127);
  }

  double area = 0.0;  // damaged pixels since the start
  double firstDamage = -1.0, firstPicture = -1.0;
  double checkedArea = 0.0;  // area at the last picture check
  const double settleAt = start + settle * seconds, end = start + seconds;
  bool settled = false;
  double settledTime = 0.0, settledArea = 0.0, settledProgram = 0.0, settledServer = 0.0;
  bool exited = false;
  int status = 0;
  for (;;) {
    const double now = Now();
    if (!settled && now >= settleAt) {
      settled = true;
      settledTime = now;
      settledArea = area;
      settledProgram = CpuSeconds(child);
      settledServer = CpuSeconds(serverPid);
    }
    if (now >= end) break;
    if (waitpid(child, &status, WNOHANG) == child) {
      exited = true;
      break;
    }
    if (XPending(display) == 0) {
      pollfd fd{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
      const double until = settled ? end : settleAt;
      poll(&fd, 1, std::max(1, static_cast<int>((until - now) * 1000.0)));
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type != damageEvent + XDamageNotify) continue;
    const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
    area += static_cast<double>(damage.area.width) * damage.area.height;
    if (firstDamage < 0.0) firstDamage = Now() - start;
    // Look at the window once per whole frame's worth of damage until a picture shows.
    if (firstPicture < 0.0 && !damage.more && area - checkedArea >= windowArea) {
      checkedArea = area;
      const double seen = Now() - start;
      if (ShowsPicture(display, window, width, height)) firstPicture = seen;
    }
  }
  const double stop = Now();
  const double programCpu = CpuSeconds(child), serverCpu = CpuSeconds(serverPid);
  const long peakRss = PeakRssKb(child);
  if (!exited) {
    kill(child, SIGTERM);
    for (int i = 0; i < 50 && waitpid(child, &status, WNOHANG) != child; ++i) usleep(100000);
    if (waitpid(child, &status, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
  } else {
    std::fprintf(stderr, "frame_counter: the program ended early (status %d)\n", status);
  }
  const double frames = settled ? (area - settledArea) / windowArea : 0.0;
  const double span = stop - settledTime;
  const double programMs = frames > 0.0 ? 1000.0 * (programCpu - settledProgram) / frames : 0.0;
  const double serverMs =
      frames > 0.0 && serverPid > 0 ? 1000.0 * (serverCpu - settledServer) / frames : 0.0;
  std::printf(
      "fps=%.2f cpu_ms=%.3f program_ms=%.3f server_ms=%.3f first_ms=%.0f picture_ms=%.0f "
      "peak_rss_kb=%ld frames=%.0f total_frames=%.0f\n",
      settled && span > 0.0 ? frames / span : 0.0, programMs + serverMs, programMs, serverMs,
      firstDamage * 1000.0, firstPicture * 1000.0, peakRss, frames, area / windowArea);
  XCloseDisplay(display);
  return exited ? 1 : 0;
}
