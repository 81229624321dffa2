#include "render/mip_chain.h"

#include <gtest/gtest.h>

namespace tetrabloom {
namespace {

TEST(MipChainTest, OnlyPowerOfTwoSidesHalveExactly) {
  struct Case {
    int width, height;
    bool exact;
  } cases[] = {{256, 256, true},  {1, 1, true},     {512, 64, true}, {1, 16, true},
               {300, 256, false}, {256, 77, false}, {0, 4, false},   {6, 8, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(HalvesExactly(c.width, c.height), c.exact) << c.width << "x" << c.height;
  }
}

// Each row's pair rounds up, then the rows: not the exact mean (1 of 4 ones is 0.25, gives 1).
TEST(MipChainTest, ParentsMixPairByPairRoundingUp) {
  struct Case {
    int width, height;
    std::vector<std::uint8_t> channel;  // the same in R, G, B and A
    std::vector<std::uint8_t> expected;
  } cases[] = {
      {2, 2, {0, 1, 0, 0}, {1}},                 // top (0+1+1)/2 = 1, bottom 0, (1+0+1)/2 = 1
      {2, 2, {0, 0, 0, 1}, {1}},                 // the same from the bottom row
      {2, 2, {10, 20, 30, 41}, {26}},            // 15 and 36, then 26 (the mean is 25.25)
      {2, 2, {255, 255, 255, 254}, {255}},       // no overflow at the top of the range
      {4, 1, {0, 3, 100, 101}, {2, 101}},        // a side of 1 mixes pairs only
      {1, 4, {7, 8, 200, 0}, {8, 100}},          // and down a column likewise
      {4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 6}},  // (2 + 6 + 1) / 2 and (4 + 8 + 1) / 2
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> rgba;
    for (std::uint8_t v : c.channel) {
      for (int k = 0; k < 4; ++k) rgba.push_back(static_cast<std::uint8_t>(v));
    }
    const std::vector<std::uint8_t> next = NextMipLevel(rgba.data(), c.width, c.height);
    ASSERT_EQ(next.size(), c.expected.size() * 4) << c.width << "x" << c.height;
    for (std::size_t i = 0; i < next.size(); ++i) {
      EXPECT_EQ(next[i], c.expected[i / 4]) << c.width << "x" << c.height << " byte " << i;
    }
  }
}

}  // namespace
}  // namespace tetrabloom
