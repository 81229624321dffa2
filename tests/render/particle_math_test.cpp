#include "render/particle_math.h"

#include <gtest/gtest.h>

namespace tetrabloom {
namespace {

TEST(FadeFactorTest, StrictComparisonsAtTheEdgesOfAGeneration) {
  struct Case {
    float growthTimer, age, fade;
  } cases[] = {
      {-1000.0f, 200.0f, 0.2f},  // exactly -1000 is not in the last second
      {-500.0f, 200.0f, 0.5f},   // the last second wins over the first
      {-500.0f, 5000.0f, 0.5f},
      {0.0f, 5000.0f, 0.0f},
      {250.0f, 5000.0f, -0.25f},  // past the end: negative, drawn mirrored
      {-2000.0f, 999.0f, 0.999f},
      {-2000.0f, 1000.0f, 1.0f},  // exactly 1000 is past the first second
      {-1000.0f, 1000.0f, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(FadeFactor(c.growthTimer, c.age), c.fade)
        << "growthTimer " << c.growthTimer << ", age " << c.age;
  }
}

}  // namespace
}  // namespace tetrabloom
