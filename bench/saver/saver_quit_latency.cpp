// Starts Tetrabloom /s on $DISPLAY with a few scene sizes, lets each run, sends SIGTERM and
// prints how long the process took to end. Saver hosts expect a hack gone within about a second.
//   saver_quit_latency [--run-seconds S] [--repeats N]
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct SceneSize {
  int generationMax;
  int randomParticles;
};

double QuitMs(const fs::path& dir, double runSeconds) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    execl(TETRABLOOM_PATH, TETRABLOOM_PATH, "/s", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(runSeconds));
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) == pid) return -1.0;  // ended early: no display?
  const auto start = Clock::now();
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
  double runSeconds = 3.0;
  int repeats = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--run-seconds") == 0) runSeconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--repeats") == 0) repeats = std::atoi(argv[i + 1]);
  }
  if (std::getenv("DISPLAY") == nullptr) {
    std::fputs("saver_quit_latency: needs a display (DISPLAY)\n", stderr);
    return 1;
  }
  char pattern[] = "/tmp/tetrabloom-quit-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;

  const SceneSize sizes[] = {{4, 0}, {8, 0}, {8, 50}, {10, 50}, {12, 0}};
  std::printf("SIGTERM to exit, after %.1f s of running; median of %d (ms)\n", runSeconds, repeats);
  std::printf("%-24s %10s %10s %10s\n", "scene", "median", "max", "ratio");
  double base = 0.0;
  for (const SceneSize& s : sizes) {
    std::ofstream(dir / "Tetrabloom.ini")
        << "[Config]\nGenerationMax=" << s.generationMax
        << "\nRandomParticles=" << s.randomParticles << "\nInfoEnable=1\n";
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) times.push_back(QuitMs(dir, runSeconds));
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    if (base == 0.0) base = median;
    char label[64];
    std::snprintf(label, sizeof label, "GenerationMax %d, +%d", s.generationMax, s.randomParticles);
    std::printf("%-24s %10.1f %10.1f %10.2f\n", label, median, times.back(), median / base);
  }
  fs::remove_all(dir);
  return 0;
}
