/*
 * Reads an environment variable through getenv; null when unset.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace tetrabloom {

const char* EnvironmentValue(const char* name) {
  return std::getenv(name);
}

}  // namespace tetrabloom
