/*
 * Checks ComputeBenchmarkStatistics against hand-computed sets of kBenchmarkRuns times, and
 * VertexLength against exact single-precision results. Fill builds each set of times from a
 * function of the run index.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>

#include "benchmark/console_dialogue.h"

namespace tetrabloom {
namespace {

using Times = std::array<std::uint32_t, kBenchmarkRuns>;

Times Fill(const std::function<std::uint32_t(int)>& value) {
  Times times{};
  for (int i = 0; i < kBenchmarkRuns; ++i) times[i] = value(i);
  return times;
}

// One row of the table: a label for the trace, the input times and the expected minimum, maximum,
// mean and deviation.
struct StatisticsCase {
  const char* name;
  Times times;
  BenchmarkStatistics expected;
};

TEST(BenchmarkStatistics, KnownSets) {
  const StatisticsCase cases[] = {
      {"all equal", Fill([](int) { return 7u; }), {7, 7, 7.0f, 0.0f}},
      {"zero to 99",
       Fill([](int i) { return static_cast<std::uint32_t>(i); }),
       {0, 99, 49.5f, 28.866070f}},  // population deviation: sqrt(833.25), not sqrt(841.67)
      {"two values alternating",
       Fill([](int i) { return i % 2 == 0 ? 10u : 20u; }),
       {10, 20, 15.0f, 5.0f}},
      {"one outlier, first",
       Fill([](int i) { return i == 0 ? 1000u : 0u; }),
       {0, 1000, 10.0f, 99.498744f}},
      // 100 × 50,000,000 ms passes 2^32: the mean must not wrap below the minimum.
      {"sum beyond 32 bits",
       Fill([](int) { return 50000000u; }),
       {50000000, 50000000, 5.0e7f, 0.0f}},
  };
  for (const StatisticsCase& c : cases) {
    // All cases share one set of expectations, so the trace names the case that failed.
    SCOPED_TRACE(c.name);
    const BenchmarkStatistics s = ComputeBenchmarkStatistics(c.times);
    EXPECT_EQ(s.minimum, c.expected.minimum);
    EXPECT_EQ(s.maximum, c.expected.maximum);
    EXPECT_FLOAT_EQ(s.mean, c.expected.mean);
    // EXPECT_FLOAT_EQ allows a few units in the last place, so only the mean and the deviation get
    // this tolerance.
    EXPECT_FLOAT_EQ(s.deviation, c.expected.deviation);
  }
}

TEST(BenchmarkStatistics, DeviationOfEqualTimesIsExactlyZero) {
  for (std::uint32_t t : {0u, 1u, 3u, 37u, 123456u}) {
    const BenchmarkStatistics s = ComputeBenchmarkStatistics(Fill([t](int) { return t; }));
    EXPECT_EQ(s.minimum, t);
    EXPECT_EQ(s.maximum, t);
    // Exact equality rather than EXPECT_FLOAT_EQ: a mean rounded away from t would leave a tiny
    // nonzero deviation, which this case rejects.
    EXPECT_EQ(s.deviation, 0.0f) << t;
  }
}

TEST(VertexLength, RoundsTheSumAndTheRootToSinglePrecision) {
  EXPECT_EQ(VertexLength({3.0f, 4.0f, 12.0f, 0.0f}), 13.0f);
  EXPECT_EQ(VertexLength({0.0f, 0.0f, 0.0f, 99.0f}), 0.0f);  // w is not part of the length
  // Squares summed in single precision would give 75.29735565.
  EXPECT_EQ(VertexLength({17.203125f, 72.859375f, 8.078125f, 0.0f}), 75.29736328125f);
  // The single-precision value nearest 1/√3. Its length comes out one unit in the last place below
  // 1.
  const float a = 0.57735026f;
  EXPECT_EQ(VertexLength({a, -a, a, 0.0f}), 0.99999994f);  // printed as 1
}

}  // namespace
}  // namespace tetrabloom
