// Tetrabloom_CodeTest: the interactive console benchmark of the fractal generator.
#include <time.h>

#include <cstdint>
#include <iostream>

#include "benchmark/console_dialogue.h"
#include "benchmark/text_encoding.h"

namespace {

// Wraps every 2^32 ms (about 49.7 days) like the tick counters it stands in for.
std::uint32_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                  static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  const tetrabloom::TextEncoding encoding = tetrabloom::EncodingOfUserLocale();
  return tetrabloom::RunConsoleDialogue(std::cin, std::cout, std::cerr, MonotonicMilliseconds,
                                        encoding);
}
