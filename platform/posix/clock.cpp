#include "platform/clock.h"

#include <time.h>

namespace tetrabloom {

std::uint32_t TickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                  static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

void SleepMs(std::uint32_t ms) {
  timespec left{.tv_sec = static_cast<time_t>(ms / 1000u),
                .tv_nsec = static_cast<long>(ms % 1000u) * 1000000L};
  // A signal (SIGTERM from a host) cuts the sleep short; the caller checks its flags anyway.
  nanosleep(&left, &left);
}

}  // namespace tetrabloom
