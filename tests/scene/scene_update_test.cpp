#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "scene/crt_random.h"
#include "scene/scene_model.h"
#include "tests/support/crt_recurrence.h"

namespace tetrabloom {
namespace {

using test_support::NextRandomState;

// A scene with the given maximum and GrowingFactor 8000 whose camera is frozen, so that only
// the particles draw from the generator.
class SceneUpdate : public ::testing::Test {
 protected:
  void Build(std::uint16_t generationMax, std::uint32_t seed = 1) {
    ASSERT_EQ(CreateScene(scene_, generationMax, 8000.0f, 0, true, seed), kOk);
    scene_.cameraRunning = false;
  }

  Particle MakeParticle(std::int32_t generation, float growthTimer, Float3 position = {},
                        Float3 velocity = {}) {
    return Particle{generation, 0.0f, growthTimer, 1.0f, position, velocity};
  }

  FractalScene scene_;
};

TEST_F(SceneUpdate, SeedTimelineAtTenMillisecondFrames) {
  // A seed whose first three draws decide against a burst (modulo 8, 7 and 6).
  std::uint32_t seed = 1;
  for (;; ++seed) {
    SeedRandom(seed);
    const int a = Random(), b = Random(), c = Random();
    if (a % 8 != 0 && b % 7 != 0 && c % 6 != 0) break;
  }
  Build(8, seed);
  struct Step {
    int update;
    std::int32_t generation;
    float growthTimer;
  };
  const Step advances[] = {{801, 2, -8000.0f}, {1602, 3, -16000.0f}, {3203, 4, -24000.0f}};
  int done = 0;
  for (const Step& step : advances) {
    SCOPED_TRACE(step.update);
    while (done < step.update - 1) {
      UpdateScene(scene_, 10.0f);
      ++done;
    }
    const std::uint32_t before = RandomState();
    EXPECT_EQ(scene_.particles[0].generation, step.generation - 1);
    UpdateScene(scene_, 10.0f);
    ++done;
    const Particle& p = scene_.particles[0];
    EXPECT_EQ(p.generation, step.generation);
    EXPECT_EQ(p.growthTimer, step.growthTimer);
    EXPECT_EQ(p.age, 0.0f);
    EXPECT_EQ(RandomState(), NextRandomState(before));  // exactly one draw per advance
    EXPECT_EQ(scene_.particles.size(), 1u);
  }
  EXPECT_EQ(scene_.elapsedMs, 32030.0f);
}

TEST_F(SceneUpdate, OvershootIsDropped) {
  Build(8);
  scene_.splitEnable = false;
  scene_.particles[0] = MakeParticle(3, -5.0f);
  UpdateScene(scene_, 100.0f);
  EXPECT_EQ(scene_.particles[0].generation, 4);
  EXPECT_EQ(scene_.particles[0].growthTimer, -24000.0f);
  UpdateScene(scene_, 30000.0f);  // a huge frame still advances by one generation only
  EXPECT_EQ(scene_.particles[0].generation, 5);
  EXPECT_EQ(scene_.particles[0].growthTimer, -32000.0f);
}

TEST_F(SceneUpdate, TimerAtExactlyZeroDoesNotAdvance) {
  Build(8);
  scene_.particles[0] = MakeParticle(1, -10.0f);
  UpdateScene(scene_, 10.0f);
  EXPECT_EQ(scene_.particles[0].generation, 1);
  EXPECT_EQ(scene_.particles[0].growthTimer, 0.0f);
}

TEST_F(SceneUpdate, BurstDrawUsesTheNewGeneration) {
  // Entering generation g of 8 bursts when the draw modulo (8 - g + 2) is 0.
  for (std::int32_t entering : {2, 5, 8}) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
      SCOPED_TRACE(::testing::Message() << "generation " << entering << " seed " << seed);
      Build(8, seed);
      scene_.particles.push_back(MakeParticle(entering - 1, -1.0f, {50.0f, 0.0f, 0.0f}));
      SeedRandom(seed);
      const bool expected = Random() % (8 - entering + 2) == 0;
      SeedRandom(seed);
      UpdateScene(scene_, 10.0f);
      const std::size_t children = static_cast<std::size_t>(1) << (2 * (entering - 1));
      if (expected) {
        ASSERT_EQ(scene_.particles.size(), 1u + children);
      } else {
        ASSERT_EQ(scene_.particles.size(), 2u);
        EXPECT_EQ(scene_.particles[1].generation, entering);
      }
    }
  }
}

TEST_F(SceneUpdate, FirstParticleBurstsInPlaceAndRestarts) {
  Build(3);
  Particle seed = MakeParticle(3, -1.0f, {1.0f, 2.0f, 3.0f});
  seed.size = 4.0f;
  seed.age = 500.0f;
  scene_.particles[0] = seed;
  const std::uint32_t state = RandomState();
  UpdateScene(scene_, 10.0f);
  EXPECT_EQ(RandomState(), state);  // at the maximum the burst needs no draw

  ASSERT_EQ(scene_.particles.size(), 17u);
  const Particle& first = scene_.particles[0];
  EXPECT_EQ(first.generation, 1);
  EXPECT_EQ(first.growthTimer, -8000.0f);
  EXPECT_EQ(first.age, 510.0f);
  EXPECT_EQ(first.size, 4.0f);
  EXPECT_EQ(first.position.x, 1.0f);
  EXPECT_EQ(scene_.polygonCount, 4);

  const Generation& third = *scene_.generationTable[2];
  for (std::size_t i = 1; i <= 16; ++i) {
    SCOPED_TRACE(i);
    const float* c = third.centroids + 4 * (16 - i);  // last made first
    const Particle& child = scene_.particles[i];
    EXPECT_EQ(child.generation, 1);
    EXPECT_EQ(child.age, 0.0f);
    EXPECT_EQ(child.growthTimer, -8000.0f);
    EXPECT_EQ(child.size, 2.0f);
    // The centroid is added unscaled by the parent's size.
    EXPECT_EQ(child.position.x, 1.0f + c[0]);
    EXPECT_EQ(child.position.y, 2.0f + c[1]);
    EXPECT_EQ(child.position.z, 3.0f + c[2]);
    EXPECT_EQ(child.velocity.x, 200.0f * c[0]);
    EXPECT_EQ(child.velocity.y, 200.0f * c[1]);
    EXPECT_EQ(child.velocity.z, 200.0f * c[2]);
  }
}

TEST_F(SceneUpdate, OtherParticlesBurstAwayAndChildrenFollowTheSurvivors) {
  Build(2);
  scene_.particles.push_back(MakeParticle(2, -1.0f, {10.0f, 0.0f, 0.0f}));    // bursts
  scene_.particles.push_back(MakeParticle(1, -500.0f, {20.0f, 0.0f, 0.0f}));  // stays
  scene_.particles.push_back(MakeParticle(2, -1.0f, {30.0f, 0.0f, 0.0f}));    // bursts
  UpdateScene(scene_, 10.0f);
  ASSERT_EQ(scene_.particles.size(), 2u + 8u);
  EXPECT_EQ(scene_.particles[0].position.x, 0.0f);
  EXPECT_EQ(scene_.particles[1].position.x, 20.0f);
  const float* c = scene_.generationTable[1]->centroids;
  // Reverse order of creation: the second burst's children first, each burst's last centroid
  // first.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(scene_.particles[2 + i].position.x, 30.0f + c[4 * (3 - i)]);
    EXPECT_EQ(scene_.particles[6 + i].position.x, 10.0f + c[4 * (3 - i)]);
  }
  // Counted at their generation after the step, the bursting ones included; children not yet.
  EXPECT_EQ(scene_.polygonCount, 4 + 16 + 4 + 16);
  // What is left to draw: the two survivors and the eight children.
  EXPECT_EQ(scene_.tetrahedra, 10u);
}

TEST_F(SceneUpdate, BurstingOutsideTheWorldIsRemovedOnce) {
  Build(1);
  scene_.particles.push_back(MakeParticle(1, -1.0f, {150.0f, 0.0f, 0.0f}));
  scene_.particles.push_back(MakeParticle(1, -500.0f, {5.0f, 0.0f, 0.0f}));
  UpdateScene(scene_, 10.0f);
  // The seed, the survivor, and the outside particle's one child.
  ASSERT_EQ(scene_.particles.size(), 3u);
  EXPECT_EQ(scene_.particles[1].position.x, 5.0f);
  EXPECT_EQ(scene_.particles[2].position.x, 150.0f);
}

TEST_F(SceneUpdate, MotionUsesTheSquareOfTheFrameTime) {
  Build(1);
  scene_.particles[0] = MakeParticle(1, -1e9f, {0.0f, 0.0f, 0.0f}, {1000.0f, -500.0f, 0.0f});
  UpdateScene(scene_, 100.0f);
  EXPECT_FLOAT_EQ(scene_.particles[0].position.x, 10.0f);
  EXPECT_FLOAT_EQ(scene_.particles[0].position.y, -5.0f);
  EXPECT_EQ(scene_.particles[0].age, 100.0f);
}

TEST_F(SceneUpdate, WorldBoundIsStrict) {
  struct Case {
    Float3 position;
    bool stays;
  };
  const Case cases[] = {
      {{100.0f, 0.0f, 0.0f}, true},   {{-100.0f, 100.0f, -100.0f}, true},
      {{100.01f, 0.0f, 0.0f}, false}, {{0.0f, -100.01f, 0.0f}, false},
      {{0.0f, 0.0f, 100.01f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.position.x << " " << c.position.y << " " << c.position.z);
    Build(2);
    scene_.particles.push_back(MakeParticle(2, -1000.0f, c.position));
    UpdateScene(scene_, 10.0f);
    EXPECT_EQ(scene_.particles.size(), c.stays ? 2u : 1u);
    EXPECT_EQ(scene_.polygonCount, 4 + 16);  // counted before it goes
  }
}

TEST_F(SceneUpdate, FirstParticleLeavesTheWorldLikeAnyOther) {
  Build(1);
  scene_.particles[0] = MakeParticle(1, -1000.0f, {200.0f, 0.0f, 0.0f});
  scene_.particles.push_back(MakeParticle(1, -1000.0f, {1.0f, 0.0f, 0.0f}));
  UpdateScene(scene_, 10.0f);
  ASSERT_EQ(scene_.particles.size(), 1u);
  EXPECT_EQ(scene_.particles[0].position.x, 1.0f);
}

TEST_F(SceneUpdate, SplitDisabledNeverDrawsAndStopsAtTheMaximum) {
  Build(3);
  scene_.splitEnable = false;
  scene_.particles.push_back(MakeParticle(1, -1.0f, {1.0f, 0.0f, 0.0f}));
  const std::uint32_t state = RandomState();
  for (int i = 0; i < 5000; ++i) UpdateScene(scene_, 10.0f);  // 50 s
  EXPECT_EQ(RandomState(), state);
  ASSERT_EQ(scene_.particles.size(), 2u);
  for (const Particle& p : scene_.particles) {
    EXPECT_EQ(p.generation, 3);
    EXPECT_GT(p.growthTimer, 0.0f);
  }
  const float timer = scene_.particles[0].growthTimer;
  UpdateScene(scene_, 10.0f);
  EXPECT_EQ(scene_.particles[0].growthTimer, timer + 10.0f);
}

TEST_F(SceneUpdate, MaximumOfOneBurstsEveryPeriodIntoOneChild) {
  for (std::uint16_t max : {std::uint16_t{0}, std::uint16_t{1}}) {
    SCOPED_TRACE(max);
    Build(max);
    scene_.particles.push_back(MakeParticle(1, -1.0f, {7.0f, 0.0f, 0.0f}));
    const std::uint32_t state = RandomState();
    UpdateScene(scene_, 10.0f);
    EXPECT_EQ(RandomState(), state);
    ASSERT_EQ(scene_.particles.size(), 2u);
    const Particle& child = scene_.particles[1];
    EXPECT_EQ(child.generation, 1);
    EXPECT_EQ(child.position.x, 7.0f);
    EXPECT_EQ(child.position.z, 0.0f);
    EXPECT_EQ(child.velocity.x, 0.0f);
    EXPECT_EQ(child.size, 0.5f);
    // The seed bursts once its 8 s are up, and again 8 s later.
    for (int i = 0; i < 799; ++i) UpdateScene(scene_, 10.0f);
    EXPECT_EQ(scene_.particles.size(), 2u);
    UpdateScene(scene_, 10.0f);
    EXPECT_EQ(scene_.particles.size(), 3u);
    EXPECT_EQ(scene_.particles[0].generation, 1);
  }
}

TEST_F(SceneUpdate, QuietUpdatesKeepTheOrder) {
  ASSERT_EQ(CreateScene(scene_, 8, 8000.0f, 50, true, 3), kOk);
  const std::vector<Particle> before = scene_.particles;
  UpdateScene(scene_, 1.0f);
  UpdateScene(scene_, 1.0f);
  ASSERT_EQ(scene_.particles.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(scene_.particles[i].velocity.x, before[i].velocity.x);
    EXPECT_EQ(scene_.particles[i].velocity.y, before[i].velocity.y);
    EXPECT_EQ(scene_.particles[i].velocity.z, before[i].velocity.z);
  }
}

TEST_F(SceneUpdate, PolygonCountWrapsAt32Bits) {
  Build(8);
  // 32768 particles of 4^8 triangles make 2^31.
  scene_.particles.assign(32768, MakeParticle(8, -1e9f));
  UpdateScene(scene_, 10.0f);
  EXPECT_EQ(scene_.polygonCount, std::numeric_limits<std::int32_t>::min());
}

TEST_F(SceneUpdate, TetrahedronLimitStopsChildren) {
  // The scene holds 1 + 4 + 1 tetrahedra. The bursting particle no longer counts once it
  // bursts, so its four children leave exactly 6: they fit a bound of 6, not one of 5.
  for (std::uint64_t limit : {5u, 6u}) {
    SCOPED_TRACE(limit);
    Build(2);
    scene_.tetrahedronLimit = limit;
    scene_.particles.push_back(MakeParticle(2, -1.0f, {10.0f, 0.0f, 0.0f}));
    scene_.particles.push_back(MakeParticle(1, -500.0f, {20.0f, 0.0f, 0.0f}));
    scene_.tetrahedra = 6;  // as the last update would have left it
    UpdateScene(scene_, 10.0f);
    // The bursting particle ends either way.
    ASSERT_EQ(scene_.particles.size(), limit == 6u ? 6u : 2u);
    EXPECT_EQ(scene_.particles[1].position.x, 20.0f);
    EXPECT_EQ(scene_.tetrahedra, scene_.particles.size());
  }
}

TEST_F(SceneUpdate, TetrahedronLimitLetsGrowingParticlesGoButNotTheFirst) {
  Build(8);
  scene_.tetrahedronLimit = 10;
  scene_.particles[0] = MakeParticle(2, -1.0f);                            // 4 -> 16
  scene_.particles.push_back(MakeParticle(1, -1.0f, {5.0f, 0.0f, 0.0f}));  // 1 -> 4: no room
  scene_.particles.push_back(MakeParticle(1, -100.0f, {6.0f, 0.0f, 0.0f}));
  scene_.tetrahedra = 6;
  SeedRandom(3);  // the first draw, modulo 7, is not 0: the first particle does not burst
  ASSERT_NE(Random() % 7, 0);
  SeedRandom(3);
  UpdateScene(scene_, 10.0f);
  EXPECT_EQ(RandomState(), NextRandomState(3));  // the particle let go made no draw
  ASSERT_EQ(scene_.particles.size(), 2u);
  EXPECT_EQ(scene_.particles[0].generation, 3);
  EXPECT_EQ(scene_.particles[1].position.x, 6.0f);
  EXPECT_EQ(scene_.tetrahedra, 17u);
  EXPECT_EQ(scene_.polygonCount, 64 + 4 + 4);  // counted at the generation it ended
}

TEST_F(SceneUpdate, TetrahedronLimitHoldsInALongRun) {
  ASSERT_EQ(CreateScene(scene_, 4, 300.0f, 20, true, 77), kOk);
  scene_.tetrahedronLimit = 5000;
  SeedRandom(1234);
  std::size_t peak = 0;
  for (int i = 0; i < 3000; ++i) {
    UpdateScene(scene_, 16.666666f);
    std::uint64_t sum = 0;
    for (const Particle& p : scene_.particles) sum += ParticleTetrahedra(p.generation);
    ASSERT_EQ(scene_.tetrahedra, sum);
    // The first particle alone may reach past the limit by its own size.
    ASSERT_LE(sum, 5000u + 64u);
    peak = std::max(peak, scene_.particles.size());
  }
  EXPECT_GT(peak, 1000u);
}

TEST_F(SceneUpdate, SeededScenesAreReproducible) {
  auto run = [](std::vector<Particle>& out, CameraDirector& camera, std::size_t& peak) {
    FractalScene scene;
    ASSERT_EQ(CreateScene(scene, 4, 300.0f, 20, true, 77), kOk);
    scene.tetrahedronLimit = 5000;  // the population would otherwise explode at this pace
    SeedRandom(1234);               // the frame loop seeds its own sequence
    peak = 0;
    for (int i = 0; i < 1000; ++i) {
      UpdateScene(scene, 16.666666f);
      peak = std::max(peak, scene.particles.size());
    }
    out = scene.particles;
    camera = scene.camera;
  };
  std::vector<Particle> a, b;
  CameraDirector ca, cb;
  std::size_t peak = 0;
  run(a, ca, peak);
  run(b, cb, peak);
  EXPECT_GT(peak, 1000u);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(Particle)), 0);
  EXPECT_EQ(std::memcmp(&ca, &cb, sizeof(CameraDirector)), 0);
}

}  // namespace
}  // namespace tetrabloom
