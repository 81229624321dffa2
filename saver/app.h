// The screensaver's entry point: single instance, run modes, the order of creation, the message
// loop and the order of shutdown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/instance_lock.h"
#include "saver/exit_codes.h"
#include "saver/frame_loop.h"

namespace tetrabloom {

inline constexpr std::string_view kAppTitle = "Tetrabloom";
inline constexpr std::string_view kFinishingTitle =
    "Tetrabloom - 現在終了処理中です。描画処理に過負荷がかかっている場合には少々かかります。";
inline constexpr std::string_view kSettingsFileName = "Tetrabloom.ini";

// ms a stop may take in order before the process ends anyway: a host that sends SIGTERM expects
// the hack gone even while the X server does not answer (the frame loop then waits in xcb for a
// reply with no bound). An orderly end takes some 50-450 ms, most of it the driver's release.
inline constexpr int kStopGraceMs = 2000;

// The world the entry point talks to, so that tests can stand in for each part.
struct AppEnvironment {
  const FrameLoopCalls* frameLoop;
  // detail: the lock's place, or why there is none.
  InstanceLock (*acquireLock)(std::string_view name, std::string& detail);
  // Opens the file in the user's editor without waiting; false with the reason.
  bool (*openEditor)(const std::string& file, std::string& error);
  const char* (*getEnvironment)(const char* name);
  // Ends the process with the code, running no handlers at exit: after the display has gone,
  // the GL driver's would shut down its connection to the dead server, which can spin. Null:
  // the entry point returns the code instead.
  void (*endAtOnce)(int exitCode) = nullptr;
  // Lets go of a lock acquireLock took and removes its file; null keeps it to the process's end.
  void (*releaseLock)(std::string_view name) = nullptr;
  // Bounds the end once a quit is taken (a signal, a key, the host's window gone): if the
  // process still runs kStopGraceMs later, it ends with exitCode. Async-signal-safe. Null: no
  // bound (the tests run the entry point in their own process).
  void (*boundStop)(int exitCode) = nullptr;
  // Called by Configure between reading the settings file and storing it; null in the program.
  void (*settingsRead)() = nullptr;
};

// The real clock, renderer, lock, editor (xdg-open, or the shell's "edit" verb on Windows) and
// environment.
extern const AppEnvironment kAppEnvironment;

// args: the arguments after the program's name. Returns the exit code.
int RunTetrabloom(const std::vector<std::string>& args, const AppEnvironment& environment);

}  // namespace tetrabloom
