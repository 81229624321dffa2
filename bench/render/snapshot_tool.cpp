// Writes a snapshot as the program's --snapshot option does, reading ./Tetrabloom.ini.
// snapshot_tool FILE.png [--size WxH] [--seconds S] [--frame-ms F] [--seed N] [--reference]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/renderer.h"
#include "saver/snapshot.h"

int main(int argc, char** argv) {
  using namespace tetrabloom;
  SnapshotOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--size" && value) {
      std::sscanf(value, "%dx%d", &options.width, &options.height);
      ++i;
    } else if (arg == "--seconds" && value) {
      options.seconds = std::atof(value);
      ++i;
    } else if (arg == "--frame-ms" && value) {
      options.frameMs = std::atof(value);
      ++i;
    } else if (arg == "--seed" && value) {
      options.seedGiven = true;
      options.seed = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
      ++i;
    } else if (arg == "--reference") {
      options.tuning.particlePath = ParticlePath::kReference;
    } else {
      options.file = arg;
    }
  }
  return RunSnapshot(options, LoadSettings(""));
}
