// A host for Tetrabloom.scr under Wine, as a saver dialog or a messenger would be:
//   saver_host preview SCR    SCR /p 0 must end with -3; in a parent window, SCR /p <its HWND>
//                             must make a child filling it, follow the parent's size, and end
//                             with 0 when the parent goes.
//   saver_host messenger SCR  a window of class "MsnMsgrUIManager"; SCR /s (MessengerMode=1 in
//                             the settings) must send the announcement at start and the clearing
//                             at exit, as WM_COPYDATA 0x547, and end with 0 on a key.
//   saver_host name SCR       SCR's string resource 1 must be "Tetrabloom".
//   saver_host dpi SCR W H    SCR /s must fill the primary monitor and, after Alt+Enter, show a
//                             W x H client area, both in device pixels (the settings say W x H).
//   saver_host resize SCR     SCR /s, after Alt+Enter, resized to another shape: its picture must
//                             fill the new client area, edge to edge (the frame follows the size).
//   saver_host hidden SCR     SCR /s, after Alt+Enter: covers, uncovers, minimises and restores
//                             its window as stdin says (the caller watches the saver's CPU time).
//   saver_host monitors SCR [ARGS]  on two monitors or more, SCR /s ARGS must cover each with a
//                             window; scene instead of monitors: and show a picture on each.
// Exit status 0 when everything held; otherwise each failure on stderr and 1.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct CopyData {
  ULONG_PTR identifier;
  std::vector<unsigned char> bytes;
};
std::vector<CopyData> received;
int failures = 0;

void Fail(const char* what) {
  std::fprintf(stderr, "FAIL: %s\n", what);
  ++failures;
}

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    const auto* bytes = static_cast<const unsigned char*>(copy->lpData);
    received.push_back({copy->dwData, std::vector<unsigned char>(bytes, bytes + copy->cbData)});
    return TRUE;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND MakeWindow(const wchar_t* className, DWORD style, int width, int height) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = HostProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = className;
  RegisterClassW(&windowClass);
  return CreateWindowExW(0, className, className, style, 0, 0, width, height, nullptr, nullptr,
                         windowClass.hInstance, nullptr);
}

// Runs the host's messages (the saver's SendMessageW waits on them) until done() or the timeout.
template <typename Done>
bool Pump(HANDLE process, DWORD timeoutMs, Done done) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeoutMs) return false;
    MsgWaitForMultipleObjects(1, &process, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  return true;
}

HANDLE Start(const std::wstring& commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring line = commandLine;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

bool Exited(HANDLE process) {
  return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

void ExpectExitCode(HANDLE process, DWORD expected, const char* what) {
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  if (code != expected) {
    std::fprintf(stderr, "%s: exit code %lu\n", what, code);
    Fail(what);
  }
}

std::vector<unsigned char> Utf16(const wchar_t* text) {
  const std::size_t units = std::wcslen(text) + 2;  // the NUL and one more zero character
  std::vector<unsigned char> bytes(units * 2, 0);
  std::memcpy(bytes.data(), text, std::wcslen(text) * 2);
  return bytes;
}

// The parent's client area made width x height, as the dialog's owner might: the child must fill
// it again. Its picture is not read from the screen: under Wine the preview's area reads black
// at any size; the window system's own test checks that the new size reaches the procedure.
void ResizeParent(HANDLE saver, HWND parent, HWND child, int width, int height) {
  RECT outer{0, 0, width, height};
  AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
  SetWindowPos(parent, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER);
  RECT parentClient{}, childClient{};
  GetClientRect(parent, &parentClient);
  Pump(saver, 15000, [&] {
    GetClientRect(child, &childClient);
    return EqualRect(&parentClient, &childClient) || Exited(saver);
  });
  std::printf("parent %ldx%ld, preview %ldx%ld\n", parentClient.right, parentClient.bottom,
              childClient.right, childClient.bottom);
  if (!EqualRect(&parentClient, &childClient)) Fail("the preview does not follow its parent");
}

int Preview(const std::wstring& scr) {
  // No window 0: -3, which Windows gives a parent as 0xFFFFFFFD (a shell sees its low byte).
  const HANDLE refused = Start(L"\"" + scr + L"\" /p 0");
  if (refused == nullptr) return Fail("cannot start the saver"), 1;
  WaitForSingleObject(refused, 30000);
  ExpectExitCode(refused, 0xFFFFFFFDu, "/p 0");
  CloseHandle(refused);

  const HWND parent = MakeWindow(L"TetrabloomTestHost", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 320, 240);
  if (parent == nullptr) return Fail("no parent window"), 1;
  const HANDLE saver =
      Start(L"\"" + scr + L"\" /p " + std::to_wstring(reinterpret_cast<std::uintptr_t>(parent)));
  if (saver == nullptr) return Fail("cannot start the saver"), 1;
  HWND child = nullptr;
  if (!Pump(saver, 30000,
            [&] {
              child = FindWindowExW(parent, nullptr, L"TetrabloomWindowClass", nullptr);
              return child != nullptr || Exited(saver);
            }) ||
      child == nullptr) {
    Fail("/p made no child of class TetrabloomWindowClass in the parent");
  } else {
    RECT parentClient, childClient;
    GetClientRect(parent, &parentClient);
    GetClientRect(child, &childClient);
    if (!EqualRect(&parentClient, &childClient)) Fail("the preview does not fill its parent");
    if ((GetWindowLongW(child, GWL_STYLE) & WS_CHILD) == 0) Fail("the preview is not WS_CHILD");
    Sleep(1000);  // a few frames into the parent
    ResizeParent(saver, parent, child, 480, 200);
    ResizeParent(saver, parent, child, 200, 260);
    DestroyWindow(parent);
  }
  if (!Pump(saver, 30000, [&] { return Exited(saver); })) {
    Fail("/p did not end with its parent");
    TerminateProcess(saver, 99);
  } else {
    ExpectExitCode(saver, 0, "/p ended with its parent");
  }
  return failures == 0 ? 0 : 1;
}

// Escape to the saver's window; whether it ended (with 0 expected) rather than being killed.
bool EndedOnKey(HANDLE saver, HWND window) {
  if (window != nullptr) PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
  if (!Pump(saver, 30000, [&] { return Exited(saver); })) {
    Fail("/s did not end on a key");
    TerminateProcess(saver, 99);
    return false;
  }
  ExpectExitCode(saver, 0, "/s ended on a key");
  return true;
}

int Messenger(const std::wstring& scr) {
  if (MakeWindow(L"MsnMsgrUIManager", 0, 10, 10) == nullptr) return Fail("no receiver"), 1;
  const HANDLE saver = Start(L"\"" + scr + L"\" /s");
  if (saver == nullptr) return Fail("cannot start the saver"), 1;
  HWND window = nullptr;
  Pump(saver, 30000, [&] {
    window = FindWindowW(L"TetrabloomWindowClass", nullptr);
    return (window != nullptr && !received.empty()) || Exited(saver);
  });
  if (received.size() != 1) Fail("not exactly one WM_COPYDATA at start");
  Sleep(500);
  if (!EndedOnKey(saver, window)) return 1;
  const std::vector<unsigned char> announce =
      Utf16(L"\\0Games\\01\\0{0} - {1}\\0Tetrabloom\\0Fernwhistle\\0\\0\\0");
  const std::vector<unsigned char> clear = Utf16(L"\\0Music\\00\\0{0} - {1}\\0\\0\\0\\0\\0");
  if (received.size() != 2) {
    std::fprintf(stderr, "%zu messages\n", received.size());
    Fail("not exactly two WM_COPYDATA messages");
    return 1;
  }
  for (const CopyData& r : received) {
    if (r.identifier != 0x547) Fail("dwData is not 0x547");
  }
  std::printf("cbData %zu at start, %zu at exit\n", received[0].bytes.size(),
              received[1].bytes.size());
  if (received[0].bytes.size() != 108 || received[0].bytes != announce) {
    Fail("the announcement differs");
  }
  if (received[1].bytes.size() != 66 || received[1].bytes != clear) Fail("the clearing differs");
  return failures == 0 ? 0 : 1;
}

// The Screen Saver settings list shows a saver by its string resource 1.
int Name(const std::wstring& scr) {
  const HMODULE module = LoadLibraryExW(scr.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return Fail("cannot load the saver's resources"), 1;
  wchar_t name[64] = {};
  const int length = LoadStringW(module, 1, name, 64);
  FreeLibrary(module);
  if (length != 10 || std::wcscmp(name, L"Tetrabloom") != 0) {
    std::fprintf(stderr, "string 1: %d characters, \"%ls\"\n", length, name);
    Fail("string resource 1 is not \"Tetrabloom\"");
    return 1;
  }
  std::printf("string 1: %ls\n", name);
  return 0;
}

// This host reads every size in device pixels, whatever the saver declares.
void BecomeDpiAware() {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  const auto setContext = reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
  // -4: DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  if (setContext == nullptr || !setContext(reinterpret_cast<HANDLE>(-4))) SetProcessDPIAware();
}

// Waits up to 15 s for the size: a loaded machine may be slow to start or to switch.
bool ClientSizeIs(HWND window, int width, int height, const char* what) {
  RECT client{};
  for (int i = 0; i < 150; ++i) {
    GetClientRect(window, &client);
    if (client.right == width && client.bottom == height) break;
    Sleep(100);
  }
  std::printf("%s: %ldx%ld\n", what, client.right, client.bottom);
  if (client.right == width && client.bottom == height) return true;
  std::fprintf(stderr, "%s: %ldx%ld, not %dx%d\n", what, client.right, client.bottom, width,
               height);
  Fail(what);
  return false;
}

// SCR /s fills the primary monitor in device pixels, and after Alt+Enter its window's client area
// is the configured width x height in device pixels, whatever the DPI.
int Dpi(const std::wstring& scr, int width, int height) {
  BecomeDpiAware();
  const HDC screen = GetDC(nullptr);
  const int systemDpi = GetDeviceCaps(screen, LOGPIXELSY);
  std::printf("LogPixels %d\n", systemDpi);
  ReleaseDC(nullptr, screen);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const HANDLE saver = Start(L"\"" + scr + L"\" /s");
  if (saver == nullptr) return Fail("cannot start the saver"), 1;
  HWND window = nullptr;
  Pump(saver, 30000, [&] {
    window = FindWindowW(L"TetrabloomWindowClass", nullptr);
    return window != nullptr || Exited(saver);
  });
  if (window == nullptr) {
    Fail("/s made no window");
  } else {
    Sleep(1500);  // the textures loaded, the first frames shown
    // Per-monitor aware (the manifest's PerMonitorV2 or PerMonitor): Windows never scales the
    // saver's window as a bitmap, and its DPI is its monitor's.
    using GetContextFn = HANDLE(WINAPI*)(HWND);
    using GetAwarenessFn = int(WINAPI*)(HANDLE);
    using GetDpiFn = UINT(WINAPI*)(HWND);
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    const auto getContext = reinterpret_cast<GetContextFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetWindowDpiAwarenessContext")));
    const auto getAwareness = reinterpret_cast<GetAwarenessFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    const auto getDpi = reinterpret_cast<GetDpiFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
    if (getContext != nullptr && getAwareness != nullptr && getDpi != nullptr) {
      const int awareness = getAwareness(getContext(window));
      const int windowDpi = static_cast<int>(getDpi(window));
      std::printf("awareness %d, window DPI %d\n", awareness, windowDpi);
      if (awareness != 2) Fail("the saver's window is not per-monitor DPI aware");
      if (windowDpi != systemDpi) Fail("the saver's window DPI is not the monitor's");
    } else {
      Fail("no DPI awareness functions");
    }
    ClientSizeIs(window, monitor.rcMonitor.right - monitor.rcMonitor.left,
                 monitor.rcMonitor.bottom - monitor.rcMonitor.top, "full screen");
    PostMessageW(window, WM_SYSCHAR, VK_RETURN, LPARAM{1} << 29);
    ClientSizeIs(window, width, height, "window");
    PostMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
  }
  if (!Pump(saver, 30000, [&] { return Exited(saver); })) {
    Fail("/s did not end on a key");
    TerminateProcess(saver, 99);
    return 1;
  }
  ExpectExitCode(saver, 0, "/s ended on a key");
  return failures == 0 ? 0 : 1;
}

// Starts SCR /s, switches it to its window (Alt+Enter) and waits until the window shows the
// settings' size; null, with the failure said, when it does not.
HWND StartWindowed(const std::wstring& scr, HANDLE& saver, int width, int height) {
  saver = Start(L"\"" + scr + L"\" /s");
  if (saver == nullptr) return Fail("cannot start the saver"), nullptr;
  HWND window = nullptr;
  Pump(saver, 30000, [&] {
    window = FindWindowW(L"TetrabloomWindowClass", nullptr);
    return window != nullptr || Exited(saver);
  });
  if (window == nullptr) return Fail("/s made no window"), nullptr;
  Sleep(1500);  // the textures loaded, the first frames shown
  PostMessageW(window, WM_SYSCHAR, VK_RETURN, LPARAM{1} << 29);
  if (!ClientSizeIs(window, width, height, "window")) return nullptr;
  return window;
}

int EndSaver(HANDLE saver, HWND window) {
  if (!EndedOnKey(saver, window)) return 1;
  return failures == 0 ? 0 : 1;
}

// A pixel of the screen; CLR_INVALID where it cannot be read.
COLORREF ScreenPixel(POINT at) {
  const HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, at.x, at.y);
  ReleaseDC(nullptr, screen);
  return colour;
}

// The settings' 640 x 480 window made 800 x 300: a frame kept at 640 x 480 would be fitted into
// it with its aspect, black at the left and right; the frame remade at the new size fills it.
int Resize(const std::wstring& scr) {
  BecomeDpiAware();
  HANDLE saver = nullptr;
  const HWND window = StartWindowed(scr, saver, 640, 480);
  if (window != nullptr) {
    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    const int frameWidth = (outer.right - outer.left) - client.right;
    const int frameHeight = (outer.bottom - outer.top) - client.bottom;
    SetWindowPos(window, nullptr, 0, 0, 800 + frameWidth, 300 + frameHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (ClientSizeIs(window, 800, 300, "resized")) {
      Sleep(1500);  // the size settled, frames drawn at it
      int black = 0;
      for (const POINT p : {POINT{3, 150}, POINT{796, 150}, POINT{3, 3}, POINT{796, 296}}) {
        POINT at = p;
        ClientToScreen(window, &at);
        const COLORREF colour = ScreenPixel(at);
        std::printf("client (%ld, %ld): %06lx\n", p.x, p.y, colour);
        if (colour == CLR_INVALID) Fail("the screen cannot be read");
        black += colour == 0 ? 1 : 0;
      }
      if (black != 0) Fail("the picture does not fill the resized window");
    }
  }
  return saver == nullptr ? 1 : EndSaver(saver, window);
}

// The window is covered, uncovered, minimised and restored on the lines of stdin ("cover",
// "uncover", "minimise", "restore"; "end" ends the saver), each answered by "ok" on stdout once
// done: the caller watches the saver's CPU time between them (Wine tells one process nothing of
// another's).
int Hidden(const std::wstring& scr) {
  BecomeDpiAware();
  HANDLE saver = nullptr;
  const HWND window = StartWindowed(scr, saver, 320, 240);
  if (window == nullptr) return saver == nullptr ? 1 : EndSaver(saver, window);
  std::printf("ready\n");
  std::fflush(stdout);
  HWND cover = nullptr;
  char line[32];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    const std::string command(line, std::strcspn(line, "\r\n"));
    if (command == "end") break;
    if (command == "cover") {
      RECT outer;
      GetWindowRect(window, &outer);
      cover = MakeWindow(L"TetrabloomTestCover", WS_POPUP, 10, 10);
      SetWindowPos(cover, HWND_TOPMOST, outer.left - 10, outer.top - 10,
                   outer.right - outer.left + 20, outer.bottom - outer.top + 20, SWP_SHOWWINDOW);
    } else if (command == "uncover") {
      DestroyWindow(cover);
    } else if (command == "minimise") {
      ShowWindow(window, SW_MINIMIZE);
    } else if (command == "restore") {
      ShowWindow(window, SW_RESTORE);
    }
    Pump(saver, 300, [] { return false; });  // the change reached the saver
    std::printf("ok\n");
    std::fflush(stdout);
  }
  return EndSaver(saver, window);
}

BOOL CALLBACK AddMonitor(HMONITOR handle, HDC, LPRECT, LPARAM list) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoW(handle, &monitor)) {
    reinterpret_cast<std::vector<RECT>*>(list)->push_back(monitor.rcMonitor);
  }
  return TRUE;
}

struct Found {
  DWORD process;
  std::vector<RECT> rects;
};

// The saver's shown top-level windows (its own and its covers).
BOOL CALLBACK AddSaverWindow(HWND hwnd, LPARAM found) {
  auto* f = reinterpret_cast<Found*>(found);
  DWORD process = 0;
  GetWindowThreadProcessId(hwnd, &process);
  RECT r;
  if (process == f->process && IsWindowVisible(hwnd) && GetWindowRect(hwnd, &r) &&
      r.right - r.left > 1) {
    f->rects.push_back(r);
  }
  return TRUE;
}

// SCR /s (ARGS added) on a desktop of two monitors or more must cover every monitor with a window
// of its own; scene: each monitor's picture must be more than black.
int Monitors(const std::wstring& scr, const std::wstring& args, bool scene) {
  BecomeDpiAware();
  std::vector<RECT> monitors;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  for (const RECT& m : monitors) {
    std::printf("monitor %ld,%ld %ldx%ld\n", m.left, m.top, m.right - m.left, m.bottom - m.top);
  }
  if (monitors.size() < 2) return Fail("fewer than two monitors"), 1;
  const HANDLE saver = Start(L"\"" + scr + L"\" /s " + args);
  if (saver == nullptr) return Fail("cannot start the saver"), 1;
  HWND window = nullptr;
  Pump(saver, 30000, [&] {
    window = FindWindowW(L"TetrabloomWindowClass", nullptr);
    return window != nullptr || Exited(saver);
  });
  if (window == nullptr) return Fail("/s made no window"), 1;
  Found found{GetProcessId(saver), {}};
  // Up to 15 s for every monitor's window, and for pictures on them.
  for (int i = 0; i < 150; ++i) {
    Pump(saver, 100, [] { return false; });
    found.rects.clear();
    EnumWindows(AddSaverWindow, reinterpret_cast<LPARAM>(&found));
    int covered = 0, drawn = 0;
    for (const RECT& m : monitors) {
      for (const RECT& r : found.rects) {
        if (EqualRect(&r, &m)) ++covered;
      }
      const COLORREF centre = ScreenPixel(POINT{(m.left + m.right) / 2, (m.top + m.bottom) / 4});
      const COLORREF corner = ScreenPixel(POINT{m.left + 4, m.top + 4});
      if ((centre != 0 && centre != CLR_INVALID) || (corner != 0 && corner != CLR_INVALID)) ++drawn;
    }
    if (covered == static_cast<int>(monitors.size()) &&
        (!scene || drawn == static_cast<int>(monitors.size()))) {
      break;
    }
    if (i == 149) {
      std::printf("%d of %zu monitors covered, %d drawn\n", covered, monitors.size(), drawn);
      Fail(covered < static_cast<int>(monitors.size()) ? "a monitor is left uncovered"
                                                       : "a monitor shows no picture");
    }
  }
  for (const RECT& r : found.rects) {
    std::printf("saver window %ld,%ld %ldx%ld\n", r.left, r.top, r.right - r.left,
                r.bottom - r.top);
  }
  return EndSaver(saver, window);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"preview") == 0) return Preview(argv[2]);
  if (argc == 3 && std::wcscmp(argv[1], L"messenger") == 0) return Messenger(argv[2]);
  if (argc == 3 && std::wcscmp(argv[1], L"name") == 0) return Name(argv[2]);
  if (argc == 3 && std::wcscmp(argv[1], L"resize") == 0) return Resize(argv[2]);
  if (argc == 3 && std::wcscmp(argv[1], L"hidden") == 0) return Hidden(argv[2]);
  if (argc >= 3 && std::wcscmp(argv[1], L"monitors") == 0) {
    return Monitors(argv[2], argc >= 4 ? argv[3] : L"", false);
  }
  if (argc >= 3 && std::wcscmp(argv[1], L"scene") == 0) {
    return Monitors(argv[2], argc >= 4 ? argv[3] : L"", true);
  }
  if (argc == 5 && std::wcscmp(argv[1], L"dpi") == 0) {
    return Dpi(argv[2], _wtoi(argv[3]), _wtoi(argv[4]));
  }
  std::fprintf(stderr,
               "usage: saver_host preview|messenger|name|resize|hidden SCR, saver_host "
               "monitors|scene SCR [ARGS], saver_host dpi SCR W H\n");
  return 2;
}
