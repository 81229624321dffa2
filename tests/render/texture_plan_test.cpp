/*
 * Tests the texture plan, the random draws and the gathering of image names. PlanTextures turns a
 * list of file names, a TextureNum and a duplication flag into entries, each an index into those
 * names or kDefaultTexture. RandomBelow gives the draws, and CollectTextureNames reads a real
 * temporary folder and reports problems on stderr. The plan's choice of files depends on the
 * shared generator, so each test that plans calls SeedRandom first.
 */
#include "render/texture_plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "render/image_decode.h"
#include "scene/crt_random.h"
#include "tests/render/image_files.h"

namespace tetrabloom {
namespace {

// Makes count names f0.png, f1.png and so on; the plan only sees names, so no file has to exist.
std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("f" + std::to_string(i) + ".png");
  return names;
}

// Each entry is either kDefaultTexture or an index below the file count, and each case counts
// entries, distinct files and defaults. With 3 files and TextureNum 5 without duplication, the 3
// files fill 3 entries and the other 2 take the default; with duplication those 2 repeat files, so
// there are no defaults.
TEST(PlanTexturesTest, EntriesFollowTextureNumAndDuplication) {
  struct Case {
    int files, textureNum;
    bool duplication;
    int entries, distinctFiles, defaults;
  } cases[] = {
      {3, 0, false, 1, 1, 0},                           // TextureNum 0 or less: one entry
      {0, -7, true, 1, 0, 1},  {3, 5, false, 5, 3, 2},  // the files once each, the rest default
      {3, 5, true, 5, 3, 0},                            // two repeats of files
      {10, 4, false, 4, 4, 0},                          // four of the ten
      {0, 3, true, 3, 0, 3},                            // nothing to repeat
  };
  for (const Case& c : cases) {
    SeedRandom(42);
    const TexturePlan plan = PlanTextures(Names(c.files), c.textureNum, c.duplication);
    std::set<std::int32_t> files;
    int defaults = 0;
    for (std::int32_t e : plan.entries) {
      if (e == kDefaultTexture) {
        ++defaults;
      } else {
        // ASSERT ends this case at once, because an index past the files would make the counts
        // below meaningless.
        ASSERT_LT(e, c.files);
        files.insert(e);
      }
    }
    EXPECT_EQ(static_cast<int>(plan.entries.size()), c.entries) << c.files << "/" << c.textureNum;
    EXPECT_EQ(static_cast<int>(files.size()), c.distinctFiles) << c.files << "/" << c.textureNum;
    EXPECT_EQ(defaults, c.defaults) << c.files << "/" << c.textureNum;
  }
}

// The same seed twice must give the same plan. The later 200 rounds are not reseeded, and between
// them, picking 4 of 10 each time must reach all 10 names, so no file is shut out of the choice.
TEST(PlanTexturesTest, SameSeedSameChoiceAndEveryFileCanBeChosen) {
  SeedRandom(9);
  const TexturePlan a = PlanTextures(Names(10), 4, false);
  SeedRandom(9);
  const TexturePlan b = PlanTextures(Names(10), 4, false);
  EXPECT_EQ(a.files, b.files);
  EXPECT_EQ(a.entries, b.entries);
  std::set<std::string> chosen;
  for (int round = 0; round < 200; ++round) {
    const TexturePlan p = PlanTextures(Names(10), 4, false);
    for (std::int32_t e : p.entries) chosen.insert(p.files[e]);
  }
  EXPECT_EQ(chosen.size(), 10u);
}

// An absurd TextureNum is clipped to kTextureNumMax; with no files, all of those entries are
// defaults.
TEST(PlanTexturesTest, TextureNumIsBounded) {
  SeedRandom(1);
  EXPECT_EQ(PlanTextures({}, 0x7fffffff, false).entries.size(),
            static_cast<std::size_t>(kTextureNumMax));
}

// Every draw must stay below its bound, including bounds just either side of 32768 and one far
// above. Both ends are checked only for bounds up to 3, where 20000 draws all but surely reach 0
// and bound - 1.
TEST(RandomBelowTest, StaysInRangeAndReachesBothEnds) {
  SeedRandom(5);
  for (std::uint32_t bound : {1u, 2u, 3u, 32768u, 32769u, 1000000u}) {
    std::uint32_t low = bound, high = 0;
    for (int i = 0; i < 20000; ++i) {
      const std::uint32_t r = RandomBelow(bound);
      ASSERT_LT(r, bound);
      low = std::min(low, r), high = std::max(high, r);
    }
    if (bound <= 3) {
      EXPECT_EQ(low, 0u);
      EXPECT_EQ(high, bound - 1);
    }
  }
}

// Names are grouped by extension in the order ImageExtensions gives (png, jpg, bmp, dds), and
// sorted case-insensitively within each group. w.txt, a bare "png" and v.jpeg are left out.
TEST(CollectTextureNamesTest, PerExtensionInOrderCaseInsensitiveAndSorted) {
  ImageDir dir;
  for (const char* name :
       {"b.PNG", "a.png", "C.png", "z.jpg", "y.Bmp", "x.dds", "w.txt", "png", "v.jpeg", ".png"}) {
    dir.Bytes(name, {1});
  }
  mkdir(dir.File("d.png").c_str(), 0700);  // taken like any other match
  EXPECT_EQ(CollectTextureNames(dir.Path(), ImageExtensions()),
            (std::vector<std::string>{".png", "a.png", "b.PNG", "C.png", "d.png", "z.jpg", "y.Bmp",
                                      "x.dds"}));

  // Missing, or a file: none, and the user is told which folder.
  for (const std::string& wrong : {dir.File("missing"), dir.File("a.png")}) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(CollectTextureNames(wrong, ImageExtensions()).empty()) << wrong;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("TextureDir \"" + wrong + "\" is missing or not a readable folder"),
              std::string::npos)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

    // The default folder not made yet: none, and nothing to tell.
    testing::internal::CaptureStderr();
    // With the last argument false, the folder counts as a default folder not yet made: the same
    // empty result, but no message.
    EXPECT_TRUE(CollectTextureNames(wrong, ImageExtensions(), {}, false).empty()) << wrong;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

}  // namespace
}  // namespace tetrabloom
