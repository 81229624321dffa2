// Snapshot mode: the whole program on one thread, offscreen, at fixed frame times; one PNG.
#pragma once

#include <cstdint>
#include <string>

#include "render/renderer_inputs.h"
#include "saver/settings_file.h"

namespace tetrabloom {

struct SnapshotOptions {
  std::string file;
  int width = 0, height = 0;  // 0: from the settings
  double seconds = 10.0;
  double frameMs = 16.666666;
  bool seedGiven = false;
  std::uint32_t seed = 0;
  RenderTuning tuning = {};  // how it is drawn; the same pixels every way
};

// Returns the process exit code; prints its own messages.
int RunSnapshot(const SnapshotOptions& options, const Settings& settings);

}  // namespace tetrabloom
