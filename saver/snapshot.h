// Snapshot mode: the whole program on one thread, offscreen, writing one frame as a PNG file.
#pragma once

#include <cstdint>
#include <string>

#include "saver/settings_file.h"

namespace tetrabloom {

struct SnapshotOptions {
  std::string file;
  int width = 0, height = 0; /* 0: from the settings */
  double seconds = 10.0;
  double frameMs = 16.666666;
  bool seedGiven = false;
  std::uint32_t seed = 0;
};

// Returns the process exit code; prints its own messages.
int RunSnapshot(const SnapshotOptions&, const Settings&);

}  // namespace tetrabloom
