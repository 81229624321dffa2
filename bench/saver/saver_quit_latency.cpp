// Starts Tetrabloom /s on $DISPLAY with a few scene sizes, lets each run, sends SIGTERM and
// prints how long the process took to end. Saver hosts expect a hack gone within about a second.
//   saver_quit_latency [--run-seconds S] [--repeats N] [--size WxH] [--program PATH]
// --size sets SCREENWIDTH and SCREENHEIGHT (the frame's size; give the display the same size);
// --program times another build side by side.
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

double QuitMs(const char* program, const fs::path& dir, double runSeconds) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    execl(program, program, "/s", static_cast<char*>(nullptr));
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
  int width = 800, height = 600;
  std::vector<const char*> programs;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--size") == 0 &&
        std::sscanf(argv[i + 1], "%dx%d", &width, &height) != 2) {
      std::fputs("saver_quit_latency: --size WxH\n", stderr);
      return 1;
    }
    if (std::strcmp(argv[i], "--program") == 0) programs.push_back(argv[i + 1]);
    if (std::strcmp(argv[i], "--run-seconds") == 0) runSeconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--repeats") == 0) repeats = std::atoi(argv[i + 1]);
  }
  if (programs.empty()) programs.push_back(TETRABLOOM_PATH);
  if (std::getenv("DISPLAY") == nullptr) {
    std::fputs("saver_quit_latency: needs a display (DISPLAY)\n", stderr);
    return 1;
  }
  char pattern[] = "/tmp/tetrabloom-quit-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;

  const SceneSize sizes[] = {{4, 0}, {8, 0}, {8, 50}, {10, 50}, {12, 0}};
  std::printf("SIGTERM to exit at %dx%d, after %.1f s of running; median and max of %d (ms)\n",
              width, height, runSeconds, repeats);
  for (std::size_t p = 0; p < programs.size(); ++p) std::printf("  [%zu] %s\n", p, programs[p]);
  std::printf("%-24s", "scene");
  for (std::size_t p = 0; p < programs.size(); ++p) {
    std::printf(" %8s%zu %8s%zu", "median", p, "max", p);
  }
  std::printf("%s\n", programs.size() > 1 ? "  median ratio to [0]" : "");
  for (const SceneSize& s : sizes) {
    std::ofstream(dir / "Tetrabloom.ini")
        << "[Config]\nGenerationMax=" << s.generationMax
        << "\nRandomParticles=" << s.randomParticles << "\nInfoEnable=1\nSCREENWIDTH=" << width
        << "\nSCREENHEIGHT=" << height << "\n";
    // Interleaved, so that the machine's load falls on every program alike.
    std::vector<std::vector<double>> times(programs.size());
    for (int r = 0; r < repeats; ++r) {
      for (std::size_t p = 0; p < programs.size(); ++p) {
        times[p].push_back(QuitMs(programs[p], dir, runSeconds));
      }
    }
    char label[64];
    std::snprintf(label, sizeof label, "GenerationMax %d, +%d", s.generationMax, s.randomParticles);
    std::printf("%-24s", label);
    std::vector<double> medians;
    for (std::vector<double>& t : times) {
      std::sort(t.begin(), t.end());
      medians.push_back(t[t.size() / 2]);
      std::printf(" %9.1f %9.1f", medians.back(), t.back());
    }
    for (std::size_t p = 1; p < medians.size(); ++p) std::printf("  %.2f", medians[p] / medians[0]);
    std::printf("\n");
    std::fflush(stdout);
  }
  fs::remove_all(dir);
  return 0;
}
