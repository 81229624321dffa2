#include "scene/tetrahedron_budget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "scene/crt_random.h"
#include "scene/scene_model.h"

namespace tetrabloom {
namespace {

constexpr std::uint64_t kFull = std::uint64_t{1} << 20;

// Feeds `count` measurements of `fps`, each over three frames, into a scene that fills the bound.
std::uint64_t Feed(TetrahedronBudget& budget, std::uint64_t bound, float fps, int count) {
  for (int i = 0; i < count; ++i) {
    bound = StepTetrahedronBudget(budget, bound, bound, fps, 3000.0f / fps);
  }
  return bound;
}

TEST(TetrahedronBudget, LimitsFollowGenerationMax) {
  EXPECT_EQ(MakeTetrahedronBudget(8).minimum, 16384u);
  EXPECT_EQ(MakeTetrahedronBudget(0).minimum, 1u);
  EXPECT_EQ(MakeTetrahedronBudget(12).minimum, kFull);  // the seed alone passes the bound
  EXPECT_EQ(MakeTetrahedronBudget(8).maximum, kFull);
}

TEST(TetrahedronBudget, TightensOnlyAfterASustainedSlowRate) {
  TetrahedronBudget budget = MakeTetrahedronBudget(8);
  // One very slow frame (a window switch): one measurement of two seconds.
  EXPECT_EQ(StepTetrahedronBudget(budget, kFull, kFull, 1.5f, 2000.0f), kFull);
  // Back to normal, then 20 fps: 150 ms a measurement, ten of them make 1.5 s.
  EXPECT_EQ(Feed(budget, kFull, 40.0f, 1), kFull);
  EXPECT_EQ(Feed(budget, kFull, 20.0f, 9), kFull);
  EXPECT_EQ(Feed(budget, kFull, 20.0f, 1), kFull / 4 * 3);
  // It then holds still for three seconds while the population follows.
  EXPECT_EQ(Feed(budget, kFull / 4 * 3, 20.0f, 19), kFull / 4 * 3);
  EXPECT_EQ(Feed(budget, kFull / 4 * 3, 20.0f, 1), kFull / 16 * 9);
}

TEST(TetrahedronBudget, TightensFromTheSceneWhenItIsBelowTheBound) {
  TetrahedronBudget budget = MakeTetrahedronBudget(8);
  std::uint64_t bound = kFull;
  for (int i = 0; i < 10; ++i) bound = StepTetrahedronBudget(budget, bound, 400000, 10.0f, 300.0f);
  EXPECT_EQ(bound, 300000u);
}

TEST(TetrahedronBudget, StaysWithinItsLimits) {
  TetrahedronBudget budget = MakeTetrahedronBudget(8);
  EXPECT_EQ(Feed(budget, kFull, 5.0f, 1000), 16384u);
  EXPECT_EQ(Feed(budget, 16384, 60.0f, 4000), kFull);  // 200 s
}

TEST(TetrahedronBudget, RelaxesOnlyWhenFastAndFull) {
  TetrahedronBudget budget = MakeTetrahedronBudget(8);
  const std::uint64_t bound = 100000;
  // 60 fps for 5 s: 100 measurements of 50 ms; the 100th relaxes.
  EXPECT_EQ(Feed(budget, bound, 60.0f, 99), bound);
  EXPECT_EQ(Feed(budget, bound, 60.0f, 1), 125000u);
  // Fast but the scene well below the bound: nothing to gain.
  budget = MakeTetrahedronBudget(8);
  std::uint64_t b = bound;
  for (int i = 0; i < 1000; ++i) b = StepTetrahedronBudget(budget, b, 80000, 60.0f, 50.0f);
  EXPECT_EQ(b, bound);
}

TEST(TetrahedronBudget, DeadBandNaNAndInfinity) {
  TetrahedronBudget budget = MakeTetrahedronBudget(8);
  EXPECT_EQ(Feed(budget, 200000, 35.0f, 1000), 200000u);
  // NaN is no measurement: it neither counts nor breaks a slow run.
  budget = MakeTetrahedronBudget(8);
  std::uint64_t bound = Feed(budget, 200000, 20.0f, 9);
  bound = StepTetrahedronBudget(budget, bound, bound, std::nanf(""), 0.0f);
  EXPECT_EQ(Feed(budget, bound, 20.0f, 1), 150000u);
  // Three frames in one tick read as infinitely fast.
  budget = MakeTetrahedronBudget(8);
  bound = 100000;
  for (int i = 0; i < 200; ++i) {
    bound =
        StepTetrahedronBudget(budget, bound, bound, std::numeric_limits<float>::infinity(), 50.0f);
  }
  EXPECT_GT(bound, 100000u);
}

// A machine whose frame rate is inversely proportional to the tetrahedra drawn, with a scene that
// fills the bound only gradually: the bound settles instead of swinging.
TEST(TetrahedronBudget, SettlesOnASlowMachine) {
  TetrahedronBudget budget = MakeTetrahedronBudget(8);
  std::uint64_t bound = kFull;
  double tetrahedra = 700000.0;
  int changes = 0;
  std::uint64_t last = bound;
  for (int i = 0; i < 20000; ++i) {
    const float fps = static_cast<float>(7.0 * 262144.0 / tetrahedra);
    bound = StepTetrahedronBudget(budget, bound, static_cast<std::uint64_t>(tetrahedra), fps,
                                  3000.0f / fps);
    // The population moves a tenth of the way to the bound per measurement.
    tetrahedra += (static_cast<double>(bound) - tetrahedra) * 0.1;
    if (bound != last) ++changes;
    last = bound;
    if (i > 15000) {
      EXPECT_GE(fps, kBudgetFloorFps * 0.95f);
    }
  }
  EXPECT_LE(changes, 12);
  EXPECT_GE(7.0 * 262144.0 / static_cast<double>(bound), kBudgetFloorFps);
  EXPECT_LT(7.0 * 262144.0 / static_cast<double>(bound), kBudgetRelaxFps);
}

TEST(TetrahedronBudget, SceneUnderATightenedBoundShrinksAndStaysWithin) {
  FractalScene scene;
  ASSERT_EQ(CreateScene(scene, 5, 300.0f, 20, true, 77), kOk);
  scene.tetrahedronLimit = 20000;
  SeedRandom(99);
  for (int i = 0; i < 2000; ++i) UpdateScene(scene, 16.666666f);
  ASSERT_GT(scene.tetrahedra, 2000u);
  scene.tetrahedronLimit = 1000;
  std::uint64_t previous = scene.tetrahedra;
  bool within = false;
  for (int i = 0; i < 20000 && !within; ++i) {
    UpdateScene(scene, 16.666666f);
    // Above the bound the scene never grows, except the first particle's own growth.
    if (previous > 1000) {
      EXPECT_LE(scene.tetrahedra, previous + 3 * ParticleTetrahedra(scene.particles[0].generation));
    }
    previous = scene.tetrahedra;
    within = scene.tetrahedra <= 1000;
  }
  EXPECT_TRUE(within);
  for (int i = 0; i < 3000; ++i) {
    UpdateScene(scene, 16.666666f);
    ASSERT_LE(scene.tetrahedra, 1000u + ParticleTetrahedra(scene.particles[0].generation));
  }
  DestroyScene(scene);
}

}  // namespace
}  // namespace tetrabloom
