// The interactive benchmark dialogue of Tetrabloom_CodeTest, on injected streams and clock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>

#include "generator/unit_tetrahedron.h"
#include "platform/text_encoding.h"

namespace tetrabloom {

// Milliseconds from an arbitrary origin; only differences (mod 2^32) are used.
using MillisecondClock = std::function<std::uint32_t()>;

inline constexpr int kMaxDialogueGeneration = 13;
inline constexpr int kBenchmarkRuns = 100;

inline constexpr int kExitSuccess = 0;
// A generation could not be made for want of memory.
inline constexpr int kExitOutOfMemory = 3;

struct BenchmarkStatistics {
  std::uint32_t minimum;
  std::uint32_t maximum;
  float mean;
  float deviation;  // population standard deviation (divisor 100)
};

// Minimum, maximum, mean and standard deviation of the run times, in the single-precision steps
// the dialogue prints.
BenchmarkStatistics ComputeBenchmarkStatistics(
    const std::array<std::uint32_t, kBenchmarkRuns>& times);

// √(x² + y² + z²): squares summed in double, the sum and the root rounded to single precision.
float VertexLength(const Vertex4& vertex);

// Runs the whole dialogue: reads answers line by line from input (end of input acts as
// std::getline leaves it), writes the texts line by line to output in the given encoding and
// flushes each line, reads clock around each timed step. Returns kExitSuccess, or
// kExitOutOfMemory after a one-line message on errors when a generation cannot be made; every
// generation is released either way.
int RunConsoleDialogue(std::istream& input, std::ostream& output, std::ostream& errors,
                       const MillisecondClock& clock, TextEncoding encoding);

}  // namespace tetrabloom
