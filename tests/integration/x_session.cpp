/*
 * Starts private X servers and helper processes for integration tests, and ends and reaps them. An
 * XSession either runs Xvfb directly through the shell script behind StartXvfb, or runs a host
 * Xvfb and then Xephyr inside it through StartServer, which learns the display number over
 * -displayfd. Only once a display name comes back does it open display_, which Ok() reports. Every
 * process is started by Spawn with an environment built by Environment. The destructor,
 * KillServer, WaitProgram and KillProgram reap those pids and set them to -1 so none is waited for
 * twice.
 */
#include "tests/integration/x_session.h"

#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace tetrabloom::test_support {

namespace {

// Installed process-wide by each XSession constructor; returning 0 lets Xlib carry on after a
// protocol error instead of reaching its default handler, which exits.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

// Copies this process's environment, drops every entry whose name also appears in extra, then
// appends extra; with DISPLAY=:0 set and extra {"DISPLAY=:1005"}, only DISPLAY=:1005 remains, at
// the end.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra) replaced |= x.substr(0, x.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The parent gets the child's pid back, or -1 from a failed fork. The child sends output to files
// named stdout and stderr in directory, or to /dev/null when directory is empty. It exits 126 when
// it cannot set that up.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::filesystem::path& directory) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  if (!directory.empty()) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    const int out = open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) _exit(126);
    dup2(out, 1);
    dup2(err, 2);
  } else {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
  }
  // Searches PATH for argv[0] but hands the program envp; 127 tells that the exec failed.
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

}  // namespace

std::string StartXvfb(const std::string& range, const std::vector<std::string>& args, pid_t& pid) {
  // The script's server outlives the shell that starts it; as the subreaper this process becomes
  // its parent, so that it can be waited for.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  // Makes the script print ":N PID" on success.
  std::string command = ". '" TETRABLOOM_XVFB_SCRIPT "' && set -- $(xvfb_range '" + range +
                        "') && xvfb_start \"$1\" \"$2\"";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " && echo \"$xvfb_display $xvfb_pid\"";
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return {};
  char name[32] = {};
  long server = -1;
  // Succeeds only when two fields parse and the name starts with ':'; output ":1003 4242" gives
  // ":1003" and pid 4242.
  const bool started = std::fscanf(out, "%31s %ld", name, &server) == 2 && name[0] == ':';
  pclose(out);
  if (!started) return {};
  pid = static_cast<pid_t>(server);
  return name;
}

std::string XSession::StartServer(std::vector<std::string> args,
                                  const std::vector<std::string>& env, pid_t& pid) {
  // The server picks a free display itself and writes its number when it accepts connections.
  int ready[2];
  if (pipe(ready) != 0) return {};
  // Only the write end may reach the server; the read end closes on exec.
  fcntl(ready[0], F_SETFD, FD_CLOEXEC);
  // The descriptor number goes right after the program name: {"Xephyr", "-displayfd", "7",
  // "-screen", ...}.
  args.insert(args.begin() + 1, {"-displayfd", std::to_string(ready[1])});
  pid = Spawn(args, env, {});
  // With this copy closed, read returns 0 once the server exits without writing, ending the loop
  // instead of waiting out the 10 s poll.
  close(ready[1]);
  std::string number;
  pollfd wait{ready[0], POLLIN, 0};
  char c = 0;
  while (poll(&wait, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  // A number cut short before its newline counts as failure.
  if (number.empty() || c != '\n') return {};
  return ":" + number;
}

XSession::XSession(const std::string& screen, const std::vector<std::string>& serverArgs,
                   const std::string& displays) {
  XSetErrorHandler(IgnoreXError);
  std::vector<std::string> args{"-screen", "0", screen};
  args.insert(args.end(), serverArgs.begin(), serverArgs.end());
  name_ = StartXvfb(displays, args, server_);
  if (!name_.empty()) display_ = XOpenDisplay(name_.c_str());
}

XSession::XSession(TwoMonitors, const std::string& monitor, const std::string& second) {
  XSetErrorHandler(IgnoreXError);
  const std::string host = StartXvfb(kTestDisplays, {"-screen", "0", "4096x2048x24"}, host_);
  if (host.empty()) return;
  // Without a second size, both monitors take the first.
  name_ = StartServer({"Xephyr", "-screen", monitor, "-screen", second.empty() ? monitor : second,
                       "+xinerama", "-nolisten", "tcp", "-ac"},
                      Environment({"DISPLAY=" + host}), server_);
  if (!name_.empty()) display_ = XOpenDisplay(name_.c_str());
}

XSession::XSession(Resizeable, const std::string& screen) {
  XSetErrorHandler(IgnoreXError);
  const std::string host = StartXvfb(kTestDisplays, {"-screen", "0", "2048x2048x24"}, host_);
  if (host.empty()) return;
  name_ = StartServer({"Xephyr", "-resizeable", "-screen", screen, "-nolisten", "tcp", "-ac"},
                      Environment({"DISPLAY=" + host}), server_);
  if (!name_.empty()) display_ = XOpenDisplay(name_.c_str());
}

// A stopped server acts on SIGTERM only after SIGCONT, so the waitpid below would block without
// this resume.
XSession::~XSession() {
  PauseServer(false);
  if (display_ != nullptr) XCloseDisplay(display_);
  // The window manager ends before its server, and the nested server before the Xvfb it shows in;
  // pids of -1 or 0 were never started or are already reaped.
  for (const pid_t pid : {manager_, server_, host_}) {
    if (pid <= 0) continue;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
}

void XSession::PauseServer(bool paused) {
  // paused_ keeps a repeated call from sending the same signal again.
  if (server_ <= 0 || paused == paused_) return;
  kill(server_, paused ? SIGSTOP : SIGCONT);
  paused_ = paused;
}

void XSession::KillServer() {
  if (display_ != nullptr) XCloseDisplay(display_);
  display_ = nullptr;
  if (server_ > 0) {
    kill(server_, SIGKILL);
    waitpid(server_, nullptr, 0);
    // Stops the destructor from killing or waiting for it again.
    server_ = -1;
  }
}

bool XSession::StartWindowManager() {
  manager_ = Spawn({"openbox"}, Environment({"DISPLAY=" + name_}), {});
  const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  // Polls every 20 ms for up to 10 s until the root window carries the one-item property a window
  // manager sets.
  const bool announced = WaitFor(
      [&] {
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False,
                           AnyPropertyType, &type, &format, &count, &after, &data);
        if (data != nullptr) XFree(data);
        return count == 1;
      },
      std::chrono::seconds(10));
  // It announces itself before it has finished starting up.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return announced;
}

Child StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& directory, const std::vector<std::string>& extra) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  return Child{Spawn(argv, Environment(extra), directory), directory / "stderr"};
}

int WaitProgram(Child& child, std::chrono::milliseconds timeout) {
  // -2 also covers a child that was never started.
  if (child.pid <= 0) return -2;
  int status = 0;
  const bool ended =
      WaitFor([&] { return waitpid(child.pid, &status, WNOHANG) == child.pid; }, timeout);
  if (!ended) return -1;
  // Reaped, so a later KillProgram does nothing.
  child.pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

void KillProgram(Child& child) {
  if (child.pid <= 0) return;
  kill(child.pid, SIGKILL);
  waitpid(child.pid, nullptr, 0);
  child.pid = -1;
}

double CpuNs(pid_t pid) {
  double total = 0;
  std::error_code failed;
  // The error_code overload yields no tasks instead of throwing once the process is gone, so the
  // total is then 0.
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", failed)) {
    std::ifstream in(task.path() / "schedstat");
    double ns = 0;
    // Only the first schedstat field, the time spent running in ns, is added.
    if (in >> ns) total += ns;
  }
  return total;
}

int RunCommand(const std::vector<std::string>& args, const std::vector<std::string>& extra) {
  const pid_t pid = Spawn(args, Environment(extra), {});
  int status = 0;
  // Blocks with no timeout; output is discarded.
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

Window FindWindowByName(Display* display, Window parent, const std::string& title) {
  Window rootReturn, parentReturn, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &rootReturn, &parentReturn, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (title == name) found = children[i];
      XFree(name);
    }
    // Depth-first: a child's own name is checked before its descendants.
    if (found == 0) found = FindWindowByName(display, children[i], title);
  }
  if (children != nullptr) XFree(children);
  return found;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the bytes unchanged; a missing file gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tetrabloom::test_support
