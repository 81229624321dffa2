// Headless soak of the scene at fixed frame times: prints, per simulated interval, the number of
// particles, the tetrahedra they make up (what the renderer draws) and the scene's memory.
//
// scene_soak [--frame-ms 1,5,16.67,50] [--seeds 3] [--minutes 60] [--every 5]
//            [--limit N | --unbounded] [--stop-at N] [--generation-max 8] [--growing 8000]
//
// --stop-at ends a run early once the list holds that many particles (it is then growing past
// anything drawable), so unbounded runs stay short in wall time.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scene/crt_random.h"
#include "scene/scene_model.h"

namespace tetrabloom {
namespace {

// Defaults for every flag; main overwrites a field only when its option appears, and Run only
// reads them.
struct Options {
  std::vector<float> frameMs{1.0f, 5.0f, 16.67f, 50.0f};
  int seeds = 3;
  double minutes = 60.0;
  double everyMinutes = 5.0;
  // Copied into each scene's tetrahedron limit; --unbounded stores the largest 64-bit value here.
  std::uint64_t limit = kTetrahedronLimit;
  // A run ends early once the particle list reaches this size, checked after every update.
  std::uint64_t stopAt = 3000000;
  int generationMax = 8;
  float growing = 8000.0f;
};

struct Figures {
  std::uint64_t particles;
  std::uint64_t tetrahedra;
  std::uint64_t bytes;
};

// Estimates memory from reserved storage, not used storage. The sum is the particle vector's
// capacity times sizeof(Particle), plus each generation's struct and block, plus the table's
// pointer capacity.
Figures Measure(const FractalScene& scene) {
  Figures f{scene.particles.size(), 0, scene.particles.capacity() * sizeof(Particle)};
  for (const Particle& p : scene.particles) f.tetrahedra += ParticleTetrahedra(p.generation);
  for (const GenerationPtr& g : scene.generationTable) {
    f.bytes += sizeof(Generation) + GenerationBlockBytes(g->number);
  }
  f.bytes += scene.generationTable.capacity() * sizeof(GenerationPtr);
  return f;
}

// Simulates one seed at one fixed frame time until the simulated minutes run out or the list
// reaches stopAt. It prints a line at each report point and a summary at the end, and exits the
// program if the scene cannot be made.
void Run(const Options& options, float frameMs, std::uint32_t seed) {
  FractalScene scene;
  if (CreateScene(scene, static_cast<std::uint16_t>(options.generationMax), options.growing, 0,
                  true, seed) != kOk) {
    std::printf("CreateScene failed\n");
    std::exit(1);
  }
  scene.tetrahedronLimit = options.limit;
  SeedRandom(seed * 2654435761u + 1);  // the frame loop's own sequence

  const auto start = std::chrono::steady_clock::now();
  const double endMs = options.minutes * 60000.0;
  const double everyMs = options.everyMinutes * 60000.0;
  double simulatedMs = 0.0;  // kept in double: elapsedMs loses whole frames after hours
  double nextReport = everyMs;
  Figures peak{0, 0, 0};
  std::uint64_t updates = 0;
  bool stopped = false;
  while (simulatedMs < endMs) {
    UpdateScene(scene, frameMs);
    simulatedMs += frameMs;
    ++updates;
    const std::uint64_t size = scene.particles.size();
    // Peak particles and tetrahedra follow every update, but peak memory follows only the reports,
    // since Measure walks the whole list.
    if (size > peak.particles) peak.particles = size;
    if (scene.tetrahedra > peak.tetrahedra) peak.tetrahedra = scene.tetrahedra;
    // A report is due when simulated time passes the next mark, or once at the stop size just
    // before the break below.
    if (simulatedMs >= nextReport || size >= options.stopAt) {
      const Figures f = Measure(scene);
      if (f.bytes > peak.bytes) peak.bytes = f.bytes;
      const double wall =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf(
          "  frame %6.2f ms seed %u  t %7.1f min  particles %9llu  tetrahedra %12llu"
          "  memory %8.1f MB  (wall %.1f s)\n",
          frameMs, seed, simulatedMs / 60000.0, static_cast<unsigned long long>(f.particles),
          static_cast<unsigned long long>(f.tetrahedra), f.bytes / 1048576.0, wall);
      std::fflush(stdout);
      while (nextReport <= simulatedMs) nextReport += everyMs;
      if (size >= options.stopAt) {
        stopped = true;
        break;
      }
    }
  }
  // The per-update cost divides wall time, report lines and Measure included, by the update count:
  // 2 s over 1,000,000 updates prints 2.00 us/update.
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "  => frame %.2f ms seed %u: %s after %.1f min; peak particles %llu, peak "
      "tetrahedra %llu, peak memory (sampled) %.1f MB; %.2f us/update\n",
      frameMs, seed, stopped ? "STOPPED (still growing)" : "ran", simulatedMs / 60000.0,
      static_cast<unsigned long long>(peak.particles),
      static_cast<unsigned long long>(peak.tetrahedra), peak.bytes / 1048576.0,
      wall * 1e6 / static_cast<double>(updates));
  std::fflush(stdout);
}

// Splits on commas and parses each piece with strtof; empty pieces are skipped, so "1,,5," gives
// {1, 5}, and a piece that is not a number gives 0.
std::vector<float> ParseList(const char* text) {
  std::vector<float> values;
  std::string item;
  for (const char* c = text;; ++c) {
    if (*c == ',' || *c == '\0') {
      if (!item.empty()) values.push_back(std::strtof(item.c_str(), nullptr));
      item.clear();
      if (*c == '\0') break;
    } else {
      item += *c;
    }
  }
  return values;
}

}  // namespace
}  // namespace tetrabloom

constexpr const char* kUsage =
    "usage: scene_soak [--frame-ms 1,5,16.67,50] [--seeds 3] [--minutes 60] [--every 5]\n"
    "                  [--limit N | --unbounded] [--stop-at N] [--generation-max 8]\n"
    "                  [--growing 8000]\n";

int main(int argc, char** argv) {
  using namespace tetrabloom;
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The last argument gets an empty value, so a trailing --seeds or --minutes reads 0 instead of
    // reading past argv.
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (arg == "--frame-ms") {
      options.frameMs = ParseList(value), ++i;
    } else if (arg == "--seeds") {
      options.seeds = std::atoi(value), ++i;
    } else if (arg == "--minutes") {
      options.minutes = std::atof(value), ++i;
    } else if (arg == "--every") {
      options.everyMinutes = std::atof(value), ++i;
    } else if (arg == "--limit") {
      options.limit = std::strtoull(value, nullptr, 10), ++i;
    } else if (arg == "--unbounded") {
      options.limit = ~std::uint64_t{0};
    } else if (arg == "--stop-at") {
      options.stopAt = std::strtoull(value, nullptr, 10), ++i;
    } else if (arg == "--generation-max") {
      options.generationMax = std::atoi(value), ++i;
    } else if (arg == "--growing") {
      options.growing = std::strtof(value, nullptr), ++i;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "unknown option %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  std::printf(
      "soak: GenerationMax %d, GrowingFactor %.0f, RandomParticles 0, split on, "
      "tetrahedron limit %llu\n",
      options.generationMax, options.growing, static_cast<unsigned long long>(options.limit));
  // Frame times are the outer loop and seeds the inner one. Seeds run from 1 to --seeds, each with
  // a fresh scene, so a count of 0 or less runs nothing.
  for (float frameMs : options.frameMs) {
    for (int s = 1; s <= options.seeds; ++s) Run(options, frameMs, static_cast<std::uint32_t>(s));
  }
  return 0;
}
