/*
 * Reports that snapshot mode is not built and returns exit code 1.
 */
#include <cstdio>

#include "saver/snapshot.h"

namespace tetrabloom {

int RunSnapshot(const SnapshotOptions&, const Settings&) {
  std::fputs("Tetrabloom: snapshot mode is not built\n", stderr);
  return 1;
}

}  // namespace tetrabloom
