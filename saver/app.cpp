#include "saver/app.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <new>
#include <optional>
#include <utility>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/exit_deadline.h"
#include "platform/file_exists.h"
#include "platform/spawn.h"
#include "platform/thread.h"
#include "platform/wakeup.h"
#include "platform/window.h"
#include "saver/app_icon.h"
#include "saver/app_state.h"
#include "saver/command_line.h"
#include "saver/messenger.h"
#include "saver/renderer_settings.h"
#include "saver/scene_settings.h"
#include "saver/snapshot.h"
#include "saver/window_proc.h"
#include "scene/scene_model.h"

namespace tetrabloom {

Settings* AppSettings = nullptr;
PlatformWindow* AppWindow = nullptr;
std::atomic<std::int32_t> AppRunning{1};
std::atomic<bool> ResetRequested{false};
std::atomic<bool> ResumedFromStop{false};
std::atomic<bool> CameraActive{true};
float MeasuredFps = kInitialMeasuredFps;
float SceneSeconds = 0.0f;

namespace {

void EndAtOnce(int exitCode) {
  std::_Exit(exitCode);
}

// The run's boundStop, for the signal handler.
std::atomic<void (*)(int)> stopBound{nullptr};
static_assert(std::atomic<void (*)(int)>::is_always_lock_free, "read by a signal handler");

void OnTerminationSignal(int) {
  PostQuitMessage(0);
  // Taken by the message loop in time, unless the main thread itself waits on the server.
  if (void (*bound)(int) = stopBound.load(); bound != nullptr) bound(0);
}

void BoundStop(int exitCode) {
  ArmExitDeadline(exitCode, kStopGraceMs);
}

// A host's "start afresh": what Enter does.
void OnRestartSignal(int) {
  ResetRequested.store(true, std::memory_order_relaxed);
}

void OnContinueSignal(int) {
  ResumedFromStop.store(true, std::memory_order_relaxed);
}
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// Asked while the textures load, before the message loop runs: the window's messages are handled
// as the loop would handle them (a key, a click or the host window going ask to quit), so that a
// quit ends the start at once.
bool StopLoadingTextures() {
  WindowMessage message{};
  while (PeekWindowMessage(message)) DispatchWindowMessage(message);
  return QuitRequestPending();
}

// The renderer's one message to the user (an effect that cannot be made), as a dialog.
void ShowRendererMessage(const char* text, const char* caption) {
  ShowMessageBox(text, caption);
}

void PrintError(const std::string& text) {
  std::fprintf(stderr, "Tetrabloom: %s\n", text.c_str());
}

// False when another instance holds the lock. Without a private place for it the program runs
// unguarded: a saver that shows beats a blank screen, but the user is told.
bool TakeInstanceLock(const AppEnvironment& environment, std::string_view name) {
  std::string detail;
  switch (environment.acquireLock(name, detail)) {
    case InstanceLock::kHeldElsewhere:
      return false;
    case InstanceLock::kUnavailable:
      PrintError("running without the single-instance lock, no private folder for it (" + detail +
                 ")");
      return true;
    case InstanceLock::kAcquired:
      break;
  }
  return true;
}

// The settings file of this run: --settings, else under a host the user's config folder (hosts
// start their hacks in the home folder), else ./Tetrabloom.ini (on Windows only where one
// exists). Empty: the built-in path.
std::string SettingsPath(const CommandLine& line, const AppEnvironment& environment) {
  if (!line.settingsFile.empty()) return line.settingsFile;
#ifdef _WIN32
  // Windows starts a saver in its system folder, and by its short name for the real run: the
  // user's application data holds the one file every start finds.
  if (line.host == HostKind::kNone) {
    if (DirectoryEntryExists(std::string(kSettingsFileName))) return "";
    const char* appData = environment.getEnvironment("APPDATA");
    std::string folder = appData != nullptr ? appData : "";
    const bool absolute =
        folder.size() >= 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/');
    const bool network = folder.size() >= 3 && folder[0] == '\\' && folder[1] == '\\';
    if (!absolute && !network) {
      PrintError("APPDATA names no folder: reading .\\" + std::string(kSettingsFileName));
      return "";
    }
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    if (folder.back() != '\\') folder += '\\';
    return folder + std::string(kAppTitle) + '\\' + std::string(kSettingsFileName);
  }
#endif
  if (line.host == HostKind::kNone) return "";
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
  const char* config = environment.getEnvironment("XDG_CONFIG_HOME");
  std::string folder;
  if (config != nullptr && config[0] == '/') {
    folder = config;
  } else {
    const char* home = environment.getEnvironment("HOME");
    if (home == nullptr || home[0] == '\0') {
      PrintError("HOME is not set: reading ./" + std::string(kSettingsFileName));
      return "";
    }
    folder = home;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += "/.config";
  }
  if (folder.back() != '/') folder += '/';
  return folder + "tetrabloom/" + std::string(kSettingsFileName);
}

// The run's settings: the file's values, then the command line's for this run only.
Settings LoadRunSettings(const CommandLine& line, const AppEnvironment& environment) {
  ProfileDocument read;
  ProfileStatus status;
  Settings settings = LoadSettings(SettingsPath(line, environment), read, status);
  if (!status) PrintError(status.Message() + ": the defaults are used");
  ApplySettingOverrides(line.overrides, settings);
  return settings;
}

int RunConfigure(const CommandLine& line, const AppEnvironment& environment) {
  const std::string path = SettingsPath(line, environment);
  // The file may live in a folder that does not exist yet (a named one, or the user's
  // application data folder on Windows).
  if (!path.empty()) {
    // UTF-8 text, read as such on Windows too.
    const std::filesystem::path folder =
        std::filesystem::path(std::u8string(path.begin(), path.end())).parent_path();
    std::error_code failed;
    if (!folder.empty()) std::filesystem::create_directories(folder, failed);
    if (failed) PrintError("cannot create the folder of " + path + ": " + failed.message());
  }
  // Overrides hold for one run: they are never written. The file is read once and that very
  // file is replaced, so that nothing can be slipped in between.
  ProfileDocument read;
  ProfileStatus loaded;
  Settings settings = LoadSettings(path, read, loaded);
  if (environment.settingsRead != nullptr) environment.settingsRead();
  std::vector<ProfileStatus> kept;
  const ProfileStatus saved = loaded ? SaveSettings(settings, read, kept) : loaded;
  // Another user's link or file, or a swap: no editor either, which would follow it all the same.
  if (saved.foreign) {
    PrintError(saved.Message());
    return kExitNotSaved;
  }
  // Such a value came from the file itself (Configure writes no overrides): nothing is lost.
  for (const ProfileStatus& key : kept) {
    PrintError(key.path + ": " + key.step + ": that line is kept as the file has it");
  }
  // A file that could not be written still opens: the user sees what is there and why not.
  if (!saved.Ok()) {
    PrintError("the settings were not saved: " + saved.Message());
  } else {
    // Under a saver host the current directory is not obvious: say where the file is.
    std::error_code failed;
    const std::filesystem::path where = std::filesystem::absolute(settings.IniPath, failed);
    // u8string: string() would go through the ANSI code page on Windows.
    const std::u8string shown = where.lexically_normal().u8string();
    std::printf(
        "Tetrabloom: settings written to %s\n",
        failed ? settings.IniPath.c_str() : std::string(shown.begin(), shown.end()).c_str());
    std::fflush(stdout);
  }
  const std::string file = path.empty() ? std::string(kSettingsFileName) : path;
  std::string error;
  if (!environment.openEditor(file, error)) {
    PrintError("cannot open " + file + " in an editor: " + error);
  }
  return saved.Ok() ? 0 : kExitNotSaved;
}

// The window a host names: --window-id's (checked with the command line), else
// XSCREENSAVER_WINDOW's (checked before the run), else the root window.
void ResolveHostWindow(const CommandLine& line, const AppEnvironment& environment,
                       std::uintptr_t& id, bool& isRoot) {
  isRoot = false;
  if (line.host == HostKind::kWindowId) {
    ParseWindowId(line.hostWindowText, id);
    return;
  }
  const char* named = environment.getEnvironment("XSCREENSAVER_WINDOW");
  isRoot = named == nullptr || named[0] == '\0' || !ParseWindowId(named, id);
  if (isRoot) id = 0;
}

// ms from the display's loss to the process's end when the orderly end (the frame loop joined,
// exit code returned) has not come by then: a thread may be stuck on the dead connection.
constexpr int kDisplayLossGraceMs = 750;

WindowSystemChoice AppWindowSystemChoice(const CommandLine& line) {
  if (line.windowSystem == "wayland" || line.host == HostKind::kLayer) {
    return WindowSystemChoice::kWayland;
  }
  // A host's window, or a preview's parent, is an X11 window.
  if (line.windowSystem == "x11" || line.host != HostKind::kNone ||
      line.runMode == RunMode::Preview) {
    return WindowSystemChoice::kX11;
  }
  return WindowSystemChoice::kAny;
}

// The output --output names; under swaylock-plugin's --command-each the one it starts this
// process for.
std::string OutputName(const CommandLine& line, const AppEnvironment& environment) {
  if (!line.output.empty() || line.host != HostKind::kLayer) return line.output;
  const char* named = environment.getEnvironment("SWAYLOCK_PLUGIN_OUTPUT_NAME");
  return named != nullptr ? named : "";
}

// Monitors: "primary" in any case keeps the others black; anything else is every monitor.
bool SceneOnEveryMonitor(const Settings& settings) {
  std::string value = settings.Monitors;
  for (char& c : value) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return value != "primary";
}

Result CreateAppWindow(const CommandLine& line, const AppEnvironment& environment,
                       std::uintptr_t hostWindow, bool hostIsRoot, const RendererCalls& renderer) {
  SetDisplayLossExit(kExitWindow, kDisplayLossGraceMs);
  SetWindowSystemChoice(AppWindowSystemChoice(line));
  if (!OpenWindowSystem()) {
    PrintError("cannot open the display");
    return kFail;
  }
  static const std::vector<std::uint32_t> icon = AppIconImages();
  WindowDesc desc{
      .kind = WindowKind::kTopLevel,
      .parent = 0,
      .width = std::clamp<std::int32_t>(AppSettings->SCREENWIDTH, 1, kMaxWindowSize),
      .height = std::clamp<std::int32_t>(AppSettings->SCREENHEIGHT, 1, kMaxWindowSize),
      .title = std::string(kAppTitle),
      .proc = AppWindowProc,
      .userData = &renderer,
      .icon = &icon,
      // The saver's first picture is the full screen, black until the first frame.
      .fullscreen = line.runMode == RunMode::Saver,
      .sceneOnEveryMonitor = SceneOnEveryMonitor(*AppSettings),
      .layer = line.layer,
      .output = OutputName(line, environment),
  };
  if (line.host == HostKind::kLayer) {
    desc.kind = WindowKind::kLayer;
    desc.fullscreen = false;
  } else if (line.host != HostKind::kNone) {
    desc.kind = WindowKind::kForeign;
    desc.parent = hostIsRoot ? RootWindowId() : hostWindow;
  } else if (line.runMode == RunMode::Preview) {
    desc.kind = WindowKind::kChild;
    desc.parent = line.previewWindow > 0 ? static_cast<std::uintptr_t>(line.previewWindow) : 0;
  }
  PlatformWindow* window = nullptr;
  const Result result = CreatePlatformWindow(desc, window);
  if (Failed(result)) {
    if (WindowSystemLost()) return result;  // said already
    if (desc.kind == WindowKind::kChild) {
      // Hosts hand out ids in hexadecimal; a "0x..." after /p reads as 0.
      PrintError("window " + std::to_string(desc.parent) +
                 " does not exist (the id after /p is read in decimal)");
    } else if (desc.kind == WindowKind::kLayer) {
      // The window system says why.
    } else if (desc.kind != WindowKind::kTopLevel) {
      PrintError("window " + std::to_string(desc.parent) + " does not exist");
    } else {
      PrintError("cannot create the window");
    }
    return result;
  }
  AppWindow = window;
  SetWindowOpacity(AppWindow, 255);
  return kOk;
}

// The scene and the settings; a failed start releases them too, so nothing outlives its use.
int ReleaseAppState(int exitCode) {
  if (AppScene != nullptr) {
    DestroyScene(*AppScene);
    delete AppScene;
    AppScene = nullptr;
  }
  delete AppSettings;
  AppSettings = nullptr;
  return exitCode;
}

// The name becomes a file's: nothing of a display's or an output's text may make it a path.
std::string PlainName(std::string_view text) {
  std::string name;
  for (const char c : text) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       c == '.' || c == ':' || c == '-';
    name += plain ? c : '_';
  }
  return name;
}

// One instance per host window, and per X display: two servers (two seats, a nested one) can
// hand out the same window id, and each has a root window of its own. On a layer, one per output
// (swaylock-plugin starts one process an output) and compositor.
std::string HostLockName(const CommandLine& line, const AppEnvironment& environment,
                         bool hostIsRoot, std::uintptr_t hostWindow) {
  const bool layer = line.host == HostKind::kLayer;
  std::string name = std::string(kAppTitle);
  if (layer) {
    const std::string output = OutputName(line, environment);
    name += "-layer-" + (output.empty() ? std::string("all") : PlainName(output));
  } else {
    name += hostIsRoot ? "-window-root" : "-window-" + std::to_string(hostWindow);
  }
  const char* display = environment.getEnvironment != nullptr
                            ? environment.getEnvironment(layer ? "WAYLAND_DISPLAY" : "DISPLAY")
                            : nullptr;
  if (display != nullptr && display[0] != '\0') name += '@' + PlainName(display);
  return name;
}

// Where the scene's and the frame loop's random numbers start.
struct SceneSeeds {
  std::uint32_t scene;
  std::optional<std::uint32_t> frameLoop;  // none: the loop's clock at its start
};

// Hosts start one process per monitor at the same moment, so the same millisecond can seed them
// all: the saver index a host gives each (XSCREENSAVER_SAVER_INDEX) sets them apart. With
// MonitorsMatch every monitor starts from the same seed, the minute of the start, and each frame
// loop from one seed too; their scenes then drift apart only as their frame times differ.
// swaylock-plugin starts one process an output, with no index: the output's name serves.
SceneSeeds HostSceneSeeds(bool hosted, std::string_view output, const Settings& settings,
                          const AppEnvironment& environment) {
  const std::uint32_t now = environment.frameLoop->tickCount();
  if (!hosted) return {now, std::nullopt};
  if (settings.MonitorsMatch != 0) {
    const auto minute = static_cast<std::uint32_t>(std::time(nullptr) / 60);
    return {minute, minute ^ 0x5bd1e995u};
  }
  const char* text = environment.getEnvironment("XSCREENSAVER_SAVER_INDEX");
  std::uint32_t index = 0;
  if (text == nullptr || std::from_chars(text, text + std::strlen(text), index).ec != std::errc{}) {
    if (output.empty()) return {now, std::nullopt};
    index = 2166136261u;  // FNV-1a
    for (const char c : output) index = (index ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  const std::uint32_t apart = (index + 1) * 0x9e3779b9u;  // far apart in the generator's cycle
  return {now + apart, now + 1 + apart * 3};
}

// A host window's lock ends with the run: each preview restart is a new window, and its lock
// file would otherwise stay behind.
class HostLockRelease {
 public:
  HostLockRelease(const AppEnvironment& environment, std::string name)
      : environment_(environment), name_(std::move(name)) {}
  HostLockRelease(const HostLockRelease&) = delete;
  HostLockRelease& operator=(const HostLockRelease&) = delete;
  ~HostLockRelease() { Release(); }
  void Release() {
    if (!name_.empty() && environment_.releaseLock != nullptr) environment_.releaseLock(name_);
    name_.clear();
  }

 private:
  const AppEnvironment& environment_;
  std::string name_;
};

int RunSaver(const CommandLine& line, const AppEnvironment& environment) {
  std::uintptr_t hostWindow = 0;
  bool hostIsRoot = false;
  if (line.host != HostKind::kNone) ResolveHostWindow(line, environment, hostWindow, hostIsRoot);
  // Saver hosts run one process per monitor: one instance per host window.
  const std::string lockName = line.host == HostKind::kNone
                                   ? std::string(kAppTitle)
                                   : HostLockName(line, environment, hostIsRoot, hostWindow);
  if (!TakeInstanceLock(environment, lockName)) return 0;
  HostLockRelease lockRelease(environment, line.host == HostKind::kNone ? "" : lockName);

  OpenWakeup();
  if (environment.boundStop != nullptr && !PrepareExitDeadline()) {
    PrintError("a stop is not bounded: no timer for it");
  }
  stopBound.store(environment.boundStop);
  InstallTerminationHandler(OnTerminationSignal);
  InstallRestartHandler(OnRestartSignal);
  InstallContinueHandler(OnContinueSignal);
  const bool hosted = line.host != HostKind::kNone;
  const bool saver = line.runMode == RunMode::Saver && !hosted;

  AppSettings = new (std::nothrow) Settings;
  if (AppSettings == nullptr) return kExitSettings;
  try {
    *AppSettings = LoadRunSettings(line, environment);
  } catch (const std::bad_alloc&) {
    return ReleaseAppState(kExitSettings);
  }

  AppScene = new (std::nothrow) FractalScene;
  if (AppScene == nullptr) return ReleaseAppState(kExitScene);
  // A table that cannot be made leaves no scene to draw: the same failure as no record.
  const SceneSeeds seeds =
      HostSceneSeeds(hosted, OutputName(line, environment), *AppSettings, environment);
  if (Failed(CreateSceneFromSettings(*AppScene, *AppSettings, seeds.scene))) {
    PrintError("cannot create the scene: " + SceneFailureText(AppSettings->GenerationMax));
    return ReleaseAppState(kExitScene);
  }

  const RendererCalls& renderer = *environment.frameLoop->renderer;
  if (Failed(CreateAppWindow(line, environment, hostWindow, hostIsRoot, renderer))) {
    return ReleaseAppState(kExitWindow);
  }

  int width = 0, height = 0;
  GetWindowStartSize(AppWindow, width, height);
  RendererSettings rendererSettings = MakeRendererSettings(*AppSettings);
  rendererSettings.showMessage = ShowRendererMessage;
  rendererSettings.stopLoading = StopLoadingTextures;
  // A host's window and a preview have their own size: the panel is scaled to fit them.
  rendererSettings.overlayFitsFrame = hosted || line.runMode == RunMode::Preview;
  if (Failed(renderer.init(rendererSettings,
                           RenderTarget{AppWindow, width, height, GetWindowDpi(AppWindow)},
                           *AppScene))) {
    renderer.release();
    // The display going away during the start is a window failure, said once already.
    if (WindowSystemLost()) return ReleaseAppState(kExitWindow);
    PrintError("cannot create the renderer");
    return ReleaseAppState(kExitRenderer);
  }
  // Full screen since the window was made; an Alt+Enter handled while the textures loaded stays.

  AnnounceMessengerStatus(AppSettings->MessengerMode);
  if (saver) ShowWindowCursor(AppWindow, false);

  AppRunning.store(1, std::memory_order_relaxed);
  // A host's window and the preview are paced by default (a 320 x 240 preview would otherwise
  // run at some 500 frames a second); the saver's panel measures the machine, so it is not.
  FrameLoopCalls loop = *environment.frameLoop;
  const bool preview = line.runMode == RunMode::Preview;  // /p, and a host's --window-id
  loop.maxFps = line.maxFps != kMaxFpsUnset ? line.maxFps : hosted || preview ? kHostMaxFps : 0;
  // A cap the user chose holds on the battery too.
  loop.batteryFps = line.maxFps != kMaxFpsUnset ? 0 : std::max(AppSettings->BatteryFps, 0);
  loop.followFrameRate = loop.followFrameRate && line.followFrameRate;
  loop.seed = seeds.frameLoop;
  // The frame loop makes the context current on its own thread; a context can be current on
  // one thread only.
  renderer.bindToThisThread(false);
  ThreadHandle frameLoop{};
  const bool started = StartThread(frameLoop, FrameLoopThread, &loop);
  if (!started) {
    // Nothing could ever be drawn: end as a renderer failure would.
    PrintError("cannot start the frame loop thread");
    PostQuitMessage(kExitRenderer);
  }

  WindowMessage message{};
  while (GetWindowMessage(message)) {
    AppRunning.store(1, std::memory_order_relaxed);
    DispatchWindowMessage(message);
  }
  AppRunning.store(0, std::memory_order_relaxed);
  if (environment.boundStop != nullptr) environment.boundStop(static_cast<int>(message.wParam));

  SetWindowTitle(AppWindow, kFinishingTitle);
  // A frame loop stuck on a display that has gone is never joined: the window system ends the
  // process with kExitWindow once its grace is over.
  if (started) JoinThread(frameLoop);
  if (!hosted) ShowWindowCursor(AppWindow, true);
  ClearMessengerStatus(AppSettings->MessengerMode);
  renderer.release();
  if (WindowSystemLost()) {  // lost while finishing too
    ReleaseAppState(kExitWindow);
    lockRelease.Release();
    if (environment.endAtOnce != nullptr) environment.endAtOnce(kExitWindow);
    return kExitWindow;
  }
  return ReleaseAppState(static_cast<int>(message.wParam));
}

}  // namespace

const AppEnvironment kAppEnvironment = {
    .frameLoop = &kFrameLoopCalls,
    .acquireLock = AcquireInstanceLock,
    .openEditor = OpenFileForEditing,
    .getEnvironment = EnvironmentValue,
    .endAtOnce = EndAtOnce,
    .releaseLock = ReleaseInstanceLock,
    .boundStop = BoundStop,
};

int RunTetrabloom(const std::vector<std::string>& args, const AppEnvironment& environment) {
  const CommandLine line = ParseCommandLine(args);
  switch (line.kind) {
    case CommandKind::kHelp:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case CommandKind::kError:
      PrintError(line.error + " (see --help)");
      return kExitUsage;
    case CommandKind::kSnapshot:
      return RunSnapshot(line.snapshot, LoadRunSettings(line, environment));
    case CommandKind::kRun:
      break;
  }
  // A value that is no window id is a mistake on the command line, like an unknown option.
  if (std::uintptr_t id = 0;
      line.host == HostKind::kWindowId && !ParseWindowId(line.hostWindowText, id)) {
    PrintError("--window-id: '" + line.hostWindowText + "' is not a window id (see --help)");
    return kExitUsage;
  }
  // Hosts on Wayland (xfce4-screensaver there) hand over an embedding token, which names no
  // X11 window: said plainly, not as a window that does not exist.
  const char* named =
      line.host == HostKind::kRoot ? environment.getEnvironment("XSCREENSAVER_WINDOW") : nullptr;
  if (std::uintptr_t id = 0; named != nullptr && named[0] != '\0' && !ParseWindowId(named, id)) {
    PrintError(std::string("XSCREENSAVER_WINDOW is '") + named +
               "', not an X11 window id: this program cannot draw into a Wayland host's "
               "surface (on Wayland run it with /s or --layer)");
    return kExitUsage;
  }
  if (line.host == HostKind::kNone && line.runMode == RunMode::Configure) {
    if (!TakeInstanceLock(environment, kAppTitle)) return 0;
    return RunConfigure(line, environment);
  }
  return RunSaver(line, environment);
}

}  // namespace tetrabloom
