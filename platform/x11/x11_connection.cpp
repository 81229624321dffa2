#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/display_watch.h"
#include "platform/wakeup.h"
#include "platform/window_backend.h"
#include "platform/x11/x11_internal.h"

namespace tetrabloom {

X11State gX11;

namespace {

std::atomic<int> trappedError{0};

int OnXError(Display*, XErrorEvent* error) {
  // Xlib's own handler would end the process; a failed request is a result here.
  trappedError.store(error->error_code, std::memory_order_relaxed);
  return 0;
}

std::atomic<Display*> ownConnection{nullptr};

// Xlib's for every connection of the process, the drawing thread's own included.
int OnXIoError(Display* connection) {
  LoseDisplay();
  // Only our connection, once open, has an exit handler that returns; on any other (the drawing
  // thread's, or ours while it opens) Xlib would end the process with 1 after this.
  if (connection == nullptr || connection != ownConnection.load()) _exit(DisplayLossExitCode());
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
  return trappedError.exchange(0, std::memory_order_relaxed) == 0 && !DisplayLost();
}

bool Usable() {
  return gX11.display != nullptr && !DisplayLost();
}

bool OpenX11(int exitCode, int graceMs) {
  if (gX11.display != nullptr) return true;
  SetDisplayLoss(exitCode, graceMs, "the connection to the X server was lost");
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
  StartDisplayWatch(ConnectionNumber(display));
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
  WatchMonitorChanges();
  gX11.rootEventMask = 0;
  BeginTrap();
  SelectRootEvents(PropertyChangeMask);  // RESOURCE_MANAGER: Xft.dpi
  EndTrap();
  gX11.displayOff.store(false);
  return true;
}

void CloseX11() {
  if (gX11.display == nullptr) return;
  StopDisplayWatch();
  ownConnection.store(nullptr);
  if (!DisplayLost()) XCloseDisplay(gX11.display);
  gX11.display = nullptr;
  gX11.blankCursor = 0;  // the server's id, meaningless on the next connection
  ForgetX11Windows();
}

bool X11Lost() {
  return DisplayHungUp();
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
      .prepareWindowImage = X11PrepareWindowImage,
  };
}

}  // namespace tetrabloom
