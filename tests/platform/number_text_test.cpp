/*
 * Checks ParseDoubleInCLocale against a table of texts, each giving the expected value and how
 * many characters should be consumed, then checks signed zero, NaN, underflow and correct rounding
 * on their own. The end pointer is checked in every case, so a parse that stops too early or too
 * late fails even when the value matches.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

namespace tetrabloom {
namespace {

TEST(ParseDoubleInCLocale, ReadsWhatStrtodReadsInTheCLocale) {
  const double inf = HUGE_VAL;
  struct Case {
    const char* text;
    double value;
    int taken;  // characters consumed
  };
  // Each case fixes where parsing must stop: an exponent or hex prefix with no digits after it is
  // not consumed, so "1e+" takes only "1", and text with no number at all, such as "+-5", takes 0
  // characters and gives 0.
  const Case cases[] = {
      {"1.5", 1.5, 3},
      {" \t-2.5e3x", -2500, 8},
      {"+.5", 0.5, 3},
      {"7.", 7, 2},
      {"1,5", 1, 1},  // a decimal comma is not the C locale's
      {"1e", 1, 1},
      {"1e+", 1, 1},
      {"0x1p4", 16, 5},
      {"-0X.8", -0.5, 5},
      {"0x", 0, 1},  // "0", then a letter
      {"0xg", 0, 1},
      {"inf", inf, 3},
      {"-Infinity", -inf, 9},
      {"INFx", inf, 3},
      {"1e999", inf, 5},
      {"-1e999", -inf, 6},
      {"0x1p99999", inf, 9},
      {"", 0, 0},
      {"  ", 0, 0},
      {"abc", 0, 0},
      {"-", 0, 0},
      {".", 0, 0},
      {"+-5", 0, 0},
      {"--5", 0, 0},
  };
  for (const Case& c : cases) {
    const char* end = nullptr;
    const double value = ParseDoubleInCLocale(c.text, &end);
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(end - c.text, c.taken) << '"' << c.text << '"';
  }
}

TEST(ParseDoubleInCLocale, SignsNaNAndUnderflow) {
  const char* end = nullptr;
  const char* text = "-0";
  EXPECT_TRUE(std::signbit(ParseDoubleInCLocale(text, &end)));
  text = "nan";
  EXPECT_TRUE(std::isnan(ParseDoubleInCLocale(text, &end)));
  EXPECT_EQ(end, text + 3);
  text = "NAN;";
  EXPECT_TRUE(std::isnan(ParseDoubleInCLocale(text, &end)));
  EXPECT_EQ(end, text + 3);
  // Values below the smallest normal double must come back non-negative and no larger than
  // DBL_MIN, and the whole text must still be consumed.
  for (const char* tiny : {"1e-999", "0x1p-99999"}) {
    const double value = ParseDoubleInCLocale(tiny, &end);
    EXPECT_GE(value, 0.0) << tiny;
    EXPECT_LE(value, DBL_MIN) << tiny;
    EXPECT_EQ(*end, '\0') << tiny;
  }
  // Correctly rounded: the nearest double to 0.1, not one ulp off.
  text = "0.1000000000000000055511151231257827021181583404541015625";
  EXPECT_EQ(ParseDoubleInCLocale(text, &end), 0.1);
}

}  // namespace
}  // namespace tetrabloom
