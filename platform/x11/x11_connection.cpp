#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/thread.h"
#include "platform/wakeup.h"
#include "platform/window_backend.h"
#include "platform/x11/x11_internal.h"

namespace tetrabloom {

X11State gX11;

namespace {

std::atomic<bool> connectionLost{false};
std::atomic<int> trappedError{0};

int OnXError(Display*, XErrorEvent* error) {
  // Xlib's own handler would end the process; a failed request is a result here.
  trappedError.store(error->error_code, std::memory_order_relaxed);
  return 0;
}

// What the display's loss does (SetDisplayLossExit).
std::atomic<int> lossExitCode{0};
std::atomic<int> lossGraceMs{-1};

// The watch: a thread that notices the server's end while the main thread is busy elsewhere
// (loading textures, waiting for the frame loop) and ends the process once the grace is over.
std::atomic<int> watchedFd{-1};
std::atomic<int> watchWakeRead{-1}, watchWakeWrite{-1};
std::atomic<bool> watchStop{false};
ThreadHandle watchThread{};
bool watching = false;

void WakeWatch() {
  const int fd = watchWakeWrite.load();
  if (fd < 0) return;
  const char byte = 1;
  ssize_t ignored = write(fd, &byte, 1);  // a full pipe already holds a wake-up
  (void)ignored;
}

// Any thread, and from inside Xlib's I/O error handler: atomics and write(2) only.
void LoseConnection() {
  if (connectionLost.exchange(true)) return;
  static const char kMessage[] =
      "Tetrabloom: the display went away (the connection to the X server was lost)\n";
  ssize_t ignored = write(2, kMessage, sizeof kMessage - 1);
  (void)ignored;
  PostQuitRequest(lossExitCode.load());
  WakeWatch();
}

// The peer closed the socket. Asks for the hang-up only, never for data, so Xlib's reads on
// other threads are left alone.
bool HungUp(int fd, int timeoutMs) {
  pollfd p{fd, POLLRDHUP, 0};
  return poll(&p, 1, timeoutMs) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

void* WatchConnection(void*) {
  pollfd fds[2] = {{watchWakeRead.load(), POLLIN, 0}, {watchedFd.load(), POLLRDHUP, 0}};
  std::int64_t deadline = -1;
  for (;;) {
    int timeout = -1;
    if (deadline >= 0) timeout = static_cast<int>(std::max<std::int64_t>(deadline - NowMs(), 0));
    const int ready = poll(fds, deadline >= 0 ? 1 : 2, timeout);
    if (ready == 0) _exit(lossExitCode.load());  // the orderly end did not come in time
    if (ready < 0) continue;                     // EINTR
    if (fds[0].revents != 0) {
      char buffer[16];
      while (read(fds[0].fd, buffer, sizeof buffer) > 0) {
      }
      if (watchStop.load()) return nullptr;
    }
    if (deadline < 0 && (fds[1].revents != 0 || connectionLost.load())) {
      LoseConnection();
      const int grace = lossGraceMs.load();
      if (grace < 0) return nullptr;
      deadline = NowMs() + grace;
    }
  }
}

void StartWatch(int fd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  watchWakeRead.store(fds[0]);
  watchWakeWrite.store(fds[1]);
  watchedFd.store(fd);
  watchStop.store(false);
  watching = StartThread(watchThread, WatchConnection, nullptr);
}

void StopWatch() {
  watchedFd.store(-1);
  if (watching) {
    watchStop.store(true);
    WakeWatch();
    JoinThread(watchThread);
    watching = false;
  }
  for (std::atomic<int>* fd : {&watchWakeRead, &watchWakeWrite}) {
    if (fd->load() >= 0) close(fd->exchange(-1));
  }
}

std::atomic<Display*> ownConnection{nullptr};

// Xlib's for every connection of the process, the drawing thread's own included.
int OnXIoError(Display* connection) {
  LoseConnection();
  // Only our connection, once open, has an exit handler that returns; on any other (the drawing
  // thread's, or ours while it opens) Xlib would end the process with 1 after this.
  if (connection == nullptr || connection != ownConnection.load()) _exit(lossExitCode.load());
  return 0;
}

// Returning instead of exiting leaves the connection marked broken; the quit is already posted.
void OnXIoErrorExit(Display*, void*) {}

bool OpenFromTable(const DisplayLoss& loss) {
  return OpenX11(loss.exitCode, loss.graceMs);
}

}  // namespace

void BeginTrap() {
  XSync(gX11.display, False);
  trappedError.store(0, std::memory_order_relaxed);
}

bool EndTrap() {
  XSync(gX11.display, False);
  return trappedError.exchange(0, std::memory_order_relaxed) == 0 && !connectionLost.load();
}

bool Usable() {
  return gX11.display != nullptr && !connectionLost.load(std::memory_order_relaxed);
}

bool OpenX11(int exitCode, int graceMs) {
  if (gX11.display != nullptr) return true;
  lossExitCode.store(exitCode);
  lossGraceMs.store(graceMs);
  if (!OpenWakeup()) return false;
  // A write to a connection whose server has gone (ours, or the drawing thread's) would end the
  // process by SIGPIPE before the I/O error path runs.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  XInitThreads();  // the frame loop presents through the same connection
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIoError);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  gX11.display = display;
  XSetIOErrorExitHandler(display, OnXIoErrorExit, nullptr);
  ownConnection.store(display);
  StartWatch(ConnectionNumber(display));
  gX11.root = DefaultRootWindow(display);
  struct Named {
    Atom* atom;
    const char* name;
  };
  X11Atoms& atoms = gX11.atoms;
  const Named names[] = {
      {&atoms.wmProtocols, "WM_PROTOCOLS"},
      {&atoms.wmDeleteWindow, "WM_DELETE_WINDOW"},
      {&atoms.netWmName, "_NET_WM_NAME"},
      {&atoms.utf8String, "UTF8_STRING"},
      {&atoms.netWmState, "_NET_WM_STATE"},
      {&atoms.netWmStateAbove, "_NET_WM_STATE_ABOVE"},
      {&atoms.netWmStateFullscreen, "_NET_WM_STATE_FULLSCREEN"},
      {&atoms.netWmIcon, "_NET_WM_ICON"},
      {&atoms.netWmPid, "_NET_WM_PID"},
      {&atoms.netWmWindowOpacity, "_NET_WM_WINDOW_OPACITY"},
      {&atoms.netSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
      {&atoms.netActiveWindow, "_NET_ACTIVE_WINDOW"},
      {&atoms.copyData, "_TETRABLOOM_COPYDATA"},
  };
  for (const Named& n : names) *n.atom = XInternAtom(display, n.name, False);
  int eventBase = 0, errorBase = 0;
  gX11.dpms = DPMSQueryExtension(display, &eventBase, &errorBase) && DPMSCapable(display);
  gX11.displayOff.store(false);
  return true;
}

void CloseX11() {
  if (gX11.display == nullptr) return;
  StopWatch();
  ownConnection.store(nullptr);
  if (!connectionLost.load()) XCloseDisplay(gX11.display);
  gX11.display = nullptr;
  ForgetX11Windows();
}

bool X11Lost() {
  if (connectionLost.load()) return true;
  // Asked before the watch has run: a failing step reports the loss, not its own failure.
  const int fd = watchedFd.load();
  if (fd >= 0 && HungUp(fd, 0)) LoseConnection();
  return connectionLost.load();
}

void GetX11WindowSystem(WindowSystemCalls& calls) {
  calls = WindowSystemCalls{
      .name = "x11",
      .open = OpenFromTable,
      .close = CloseX11,
      .lost = X11Lost,
      .nativeWindow = X11NativeWindow,
      .clientSize = X11ClientSize,
      .startSize = X11StartSize,
      .dpi = X11WindowDpi,
      .setFullscreen = X11SetFullscreen,
      .isFullscreen = X11IsFullscreen,
      .setOpacity = X11SetOpacity,
      .isVisible = X11IsVisible,
      .waitVisible = X11WaitVisible,
      .createWindow = X11CreateWindow,
      .userData = X11UserData,
      .rootWindowId = X11RootWindowId,
      .getMessage = X11GetMessage,
      .peekMessage = X11PeekMessage,
      .dispatchMessage = X11DispatchMessage,
      .defaultProc = X11DefaultProc,
      .setTitle = X11SetTitle,
      .showCursor = X11ShowCursor,
      .showMessageBox = X11ShowMessageBox,
      .sendCopyData = X11SendCopyData,
      .prepareGlContext = X11PrepareGlContext,
  };
}

}  // namespace tetrabloom
