#include "platform/key_repeat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tetrabloom {
namespace {

// The ms at which repeats come from a loop that asks at each of the given times.
std::vector<std::int64_t> RepeatsAt(KeyRepeat& repeat, const std::vector<std::int64_t>& asks) {
  std::vector<std::int64_t> at;
  for (const std::int64_t now : asks) {
    if (repeat.TakeDue(now) != 0) at.push_back(now);
  }
  return at;
}

TEST(KeyRepeat, AfterTheDelayAtTheRateUntilReleased) {
  KeyRepeat repeat;
  repeat.SetRate(25, 600);  // sway's default: 40 ms apart after 600 ms
  repeat.Press(57, 1000);
  EXPECT_EQ(repeat.WaitMs(1000), 600);
  EXPECT_EQ(RepeatsAt(repeat, {1599, 1600, 1601, 1639, 1640, 1680}),
            (std::vector<std::int64_t>{1600, 1640, 1680}));
  EXPECT_EQ(repeat.WaitMs(1700), 20);
  // Another key's release leaves it held; its own stops it.
  repeat.Release(28);
  EXPECT_EQ(repeat.TakeDue(1720), 57u);
  repeat.Release(57);
  EXPECT_EQ(repeat.TakeDue(5000), 0u);
  EXPECT_EQ(repeat.WaitMs(5000), -1);
}

TEST(KeyRepeat, AStalledLoopGetsOneRepeatNotABurst) {
  KeyRepeat repeat;
  repeat.SetRate(25, 600);
  repeat.Press(57, 0);
  EXPECT_EQ(RepeatsAt(repeat, {5000, 5001, 5039, 5040}), (std::vector<std::int64_t>{5000, 5040}));
}

TEST(KeyRepeat, ANewPressRestartsTheDelayAndNoRateMeansNoRepeat) {
  KeyRepeat repeat;
  repeat.SetRate(25, 600);
  repeat.Press(57, 0);
  repeat.Press(28, 500);
  EXPECT_EQ(repeat.TakeDue(700), 0u);
  EXPECT_EQ(repeat.TakeDue(1100), 28u);
  repeat.Stop();  // the focus went
  EXPECT_EQ(repeat.TakeDue(2000), 0u);

  repeat.SetRate(0, 600);  // the compositor's "no repeat"
  repeat.Press(57, 0);
  EXPECT_EQ(repeat.TakeDue(10000), 0u);
  EXPECT_EQ(repeat.WaitMs(0), -1);
}

}  // namespace
}  // namespace tetrabloom
