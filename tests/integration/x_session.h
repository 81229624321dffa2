// A private X server (Xvfb on a free display of a range, through tests/support/xvfb.sh) and the
// programs a test or benchmark runs on it.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tetrabloom::test_support {

// The displays a test's servers take when TETRABLOOM_DISPLAYS ("FIRST-LAST") names none.
inline constexpr const char* kTestDisplays = "1000-1099";

// Starts Xvfb with the arguments on the first display it can have of TETRABLOOM_DISPLAYS
// ("FIRST-LAST"), else of range; ":N" with pid the server (a child of this process), or empty
// when none could be started.
std::string StartXvfb(const std::string& range, const std::vector<std::string>& args, pid_t& pid);

class XSession {
 public:
  // Starts Xvfb with one screen of that size ("WxHxDepth") and the extra server arguments; Ok()
  // tells whether it runs.
  explicit XSession(const std::string& screen = "1024x768x24",
                    const std::vector<std::string>& serverArgs = {},
                    const std::string& displays = kTestDisplays);
  // Two monitors side by side, "WxH" each (the second of its own size where given), joined by
  // Xinerama: Xephyr inside an Xvfb of its own.
  struct TwoMonitors {};
  XSession(TwoMonitors, const std::string& monitor, const std::string& second = "");
  // One screen of "WxH" whose size RandR changes (xrandr -s): Xephyr -resizeable inside an Xvfb.
  struct Resizeable {};
  XSession(Resizeable, const std::string& screen);
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  bool Ok() const { return display_ != nullptr; }
  // Our own connection to the server (not Display(): that name is Xlib's type).
  Display* Connection() const { return display_; }
  const std::string& DisplayName() const { return name_; }  // ":93", for DISPLAY

  // Starts a window manager (openbox); false when none could be started.
  bool StartWindowManager();
  // Ends the server at once (SIGKILL), as a crash would, after closing our own connection while
  // it can still be closed; Ok() is false afterwards.
  void KillServer();
  // Stops (SIGSTOP) or resumes the server: a server that no longer answers, as a hung one or a
  // stalled remote link. Our own connection must not be used while it is stopped.
  void PauseServer(bool paused);

 private:
  // Starts a nested server that writes its display number to -displayfd; ":N", or empty.
  std::string StartServer(std::vector<std::string> args, const std::vector<std::string>& env,
                          pid_t& pid);

  pid_t host_ = -1;  // the Xvfb a nested server shows its monitors in
  pid_t server_ = -1;
  pid_t manager_ = -1;
  bool paused_ = false;
  std::string name_;
  Display* display_ = nullptr;
};

struct Child {
  pid_t pid = -1;
  std::filesystem::path errors;
};

// Starts program with args in directory, with the environment of this process plus extra
// ("NAME=value"); stdout and stderr go to files in directory.
Child StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& directory, const std::vector<std::string>& extra);
// The exit code (255..0) once it ended within timeout; -1 when it is still running (then it
// is left running), -2 when it ended by a signal.
int WaitProgram(Child& child, std::chrono::milliseconds timeout);
// Kills it (SIGKILL) if still running and reaps it.
void KillProgram(Child& child);

// ns of CPU the process's threads have run so far, from the scheduler's own accounting.
double CpuNs(pid_t pid);

// Runs a command to its end; its exit code.
int RunCommand(const std::vector<std::string>& args, const std::vector<std::string>& extra = {});

// The first window below parent (depth-first) whose WM_NAME is title; 0 when none.
Window FindWindowByName(Display* display, Window parent, const std::string& title);
// Waits until cond() or the timeout passes.
template <typename F>
bool WaitFor(F cond, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cond();
}

std::string ReadText(const std::filesystem::path& path);

}  // namespace tetrabloom::test_support
