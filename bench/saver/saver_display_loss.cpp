// Kills the X server under a running Tetrabloom, again and again, in every mode, at a random
// moment of its life (connecting, loading, drawing), and prints how each run ended: exits with
// the window-failure code 253, other exits, hangs (still running 5 s after the kill) and the
// slowest exit. Each run has its own Xvfb, on the first free display of --displays (else of
// TETRABLOOM_DISPLAYS, else 90-109); no display of the caller is used. A run that hangs
// has the stacks of all its threads written (gdb -batch) to hang-<mode>-<run>.txt in --stacks
// (the current folder by default) before it is killed; one that ends by a signal has them read
// from its core into crash-<mode>-<run>.txt (where the kernel's core_pattern writes a file named
// core in its working folder).
//   saver_display_loss [--runs N] [--max-delay-ms D] [--seed S] [--mode s|p|root|window-id]
//                      [--gl glx|egl] [--program PATH] [--stacks DIR] [--keep-stderr]
//                      [--displays FIRST-LAST]
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/x_session.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kHang = std::chrono::seconds(5);

struct Server {
  pid_t pid = -1;
  std::string name;
};

// A mapped window of 320 x 240 that outlives the connection that made it; 0 on failure.
unsigned long MakeHostWindow(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return 0;
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 320, 240, 0, 0, 0);
  XMapWindow(d, w);
  XSetCloseDownMode(d, RetainPermanent);
  XCloseDisplay(d);
  return w;
}

struct Outcome {
  int code = -1;      // exit code; -1 hang, -100 - n killed by signal n
  double exitMs = 0;  // from the kill to the end
};

const char* program = TETRABLOOM_PATH;
std::string glChoice;  // TETRABLOOM_X11_GL for the program; empty: its default
fs::path stacksDir = ".";
const char* displays = "90-109";  // unless TETRABLOOM_DISPLAYS names a range

// The stacks of every thread of a process that hangs, for the note on what it waited for.
void RecordStacks(pid_t pid, const std::string& name) {
  const fs::path file = stacksDir / name;
  const std::string command = "gdb -batch -nx -p " + std::to_string(pid) +
                              " -ex 'info threads' -ex 'thread apply all bt' >" + file.string() +
                              " 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "saver_display_loss: gdb could not record %s\n", file.c_str());
  }
  std::printf("  hang: stacks in %s\n", file.c_str());
}

// The stacks of a run that ended by a signal, from the core it left in dir (removed after).
void RecordCrash(const fs::path& dir, const std::string& name) {
  fs::path core;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with("core")) core = e.path();
  }
  if (core.empty()) {
    std::printf("  crash: no core in %s (see core_pattern)\n", dir.c_str());
    return;
  }
  const fs::path file = stacksDir / name;
  const std::string command = "gdb -batch -nx " + std::string(program) + " " + core.string() +
                              " -ex 'info threads' -ex 'thread apply all bt' >" + file.string() +
                              " 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "saver_display_loss: gdb could not read %s\n", core.c_str());
  }
  fs::remove(core);
  std::printf("  crash: stacks in %s\n", file.c_str());
}

Outcome RunOnce(const std::string& mode, int run, int delayMs, const fs::path& dir) {
  Outcome outcome;
  Server server;
  server.name =
      tetrabloom::test_support::StartXvfb(displays, {"-screen", "0", "1024x768x24"}, server.pid);
  if (server.name.empty()) {
    std::fputs("saver_display_loss: Xvfb did not start\n", stderr);
    std::exit(1);
  }
  std::vector<std::string> args{program};
  std::vector<std::string> env{"DISPLAY=" + server.name, "XDG_RUNTIME_DIR=" + dir.string(),
                               "ASAN_OPTIONS=detect_leaks=0"};
  if (!glChoice.empty()) env.push_back("TETRABLOOM_X11_GL=" + glChoice);
  if (mode == "s") {
    args.push_back("/s");
  } else if (mode == "root") {
    args.push_back("--root");
  } else {
    const unsigned long host = MakeHostWindow(server.name);
    args.push_back(mode == "p" ? "/p" : "--window-id");
    args.push_back(std::to_string(host));
  }
  const pid_t saver = fork();
  if (saver == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const rlimit core{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &core);
    const int err = open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(err, 2);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  const auto killed = Clock::now();
  kill(server.pid, SIGKILL);
  waitpid(server.pid, nullptr, 0);
  int status = 0;
  while (waitpid(saver, &status, WNOHANG) == 0) {
    if (Clock::now() - killed > kHang) {
      RecordStacks(saver, "hang-" + mode + "-" + std::to_string(run) + ".txt");
      kill(saver, SIGKILL);
      waitpid(saver, &status, 0);
      outcome.exitMs = std::chrono::duration<double, std::milli>(kHang).count();
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  outcome.exitMs = std::chrono::duration<double, std::milli>(Clock::now() - killed).count();
  outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
  if (WIFSIGNALED(status)) RecordCrash(dir, "crash-" + mode + "-" + std::to_string(run) + ".txt");
  return outcome;
}

std::string ReadAll(const fs::path& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "r");
  for (int c = 0; f != nullptr && (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  if (f != nullptr) std::fclose(f);
  return text.empty() ? "\n" : text;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 20, maxDelayMs = 2500;
  unsigned seed = 1;
  std::vector<std::string> modes{"s", "p", "root", "window-id"};
  bool keepStderr = false;
  for (int i = 1; i < argc; ++i) keepStderr |= std::strcmp(argv[i], "--keep-stderr") == 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--max-delay-ms") == 0) maxDelayMs = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--seed") == 0) seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--mode") == 0) modes = {argv[i + 1]};
    if (std::strcmp(argv[i], "--program") == 0) program = argv[i + 1];
    if (std::strcmp(argv[i], "--gl") == 0) glChoice = argv[i + 1];
    if (std::strcmp(argv[i], "--stacks") == 0) stacksDir = argv[i + 1];
    // Ahead of any range the environment names.
    if (std::strcmp(argv[i], "--displays") == 0) setenv("TETRABLOOM_DISPLAYS", argv[i + 1], 1);
  }
  char pattern[] = "/tmp/tetrabloom-loss-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay(0, maxDelayMs);

  std::printf(
      "X server killed 0..%d ms after the start; hang: running %lld s after the kill; "
      "GL: %s\n",
      maxDelayMs, static_cast<long long>(kHang.count()),
      glChoice.empty() ? "default" : glChoice.c_str());
  std::printf("%-10s %5s %9s %7s %6s %10s %10s  %s\n", "mode", "runs", "exits 253", "other",
              "hangs", "median ms", "slowest ms", "other codes; stderr lines");
  int failures = 0;
  for (const std::string& mode : modes) {
    int exits = 0, hangs = 0, other = 0;
    std::map<int, int> codes;
    std::vector<double> times;
    std::size_t maxLines = 0;
    for (int r = 0; r < runs; ++r) {
      const Outcome o = RunOnce(mode, r, delay(random), dir);
      if (o.code == 253) {
        ++exits;
      } else if (o.code == -1) {
        ++hangs;
      } else {
        ++other;
        ++codes[o.code];
      }
      times.push_back(o.exitMs);
      // Only the one line about the display is expected.
      FILE* f = std::fopen((dir / "stderr").c_str(), "r");
      std::size_t lines = 0;
      for (int c = 0; f != nullptr && (c = std::fgetc(f)) != EOF;) lines += c == '\n';
      if (f != nullptr) std::fclose(f);
      maxLines = std::max(maxLines, lines);
      if (keepStderr) {
        std::printf("  %s run %d: %d after %.1f ms: %s", mode.c_str(), r, o.code, o.exitMs,
                    ReadAll(dir / "stderr").c_str());
      }
      fs::remove(dir / "stderr");
    }
    std::sort(times.begin(), times.end());
    std::string otherCodes;
    for (const auto& [code, count] : codes) {
      const std::string name =
          code <= -100 ? "signal " + std::to_string(-100 - code) : "exit " + std::to_string(code);
      otherCodes += name + " x" + std::to_string(count) + " ";
    }
    otherCodes += "; at most " + std::to_string(maxLines) + " line(s)";
    std::printf("%-10s %5d %9d %7d %6d %10.1f %10.1f  %s\n", mode.c_str(), runs, exits, other,
                hangs, times[times.size() / 2], times.back(), otherCodes.c_str());
    std::fflush(stdout);
    failures += hangs + other;
  }
  fs::remove_all(dir);
  return failures == 0 ? 0 : 1;
}
