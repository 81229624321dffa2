/*
 * Tests of the scene model and its random generator. CreateScene(scene, generationMax, growth,
 * randomCount, fromTriangle, seed) seeds the generator and builds one generation record per level
 * with a count of 4^(k-1). It also builds the unit tetrahedron, a seed particle at the origin and
 * the random particles, and returns kOk, or kFail with nothing kept. ResetScene brings the list
 * back to one seed particle while keeping clock, camera and flags, and DestroyScene empties both
 * vectors down to zero capacity. Random values are pinned by golden rows, and the expected state
 * after n draws comes from the support recurrence.
 */
#include "scene/scene_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "scene/crt_random.h"
#include "tests/support/crt_recurrence.h"

namespace tetrabloom {
namespace {

TEST(CrtRandom, FollowsTheRecurrencePerThread) {
  SeedRandom(1);
  // Golden row: the first values for seed 1.
  EXPECT_EQ(Random(), 41);
  EXPECT_EQ(Random(), 18467);
  EXPECT_EQ(Random(), 6334);
  SeedRandom(0xffffffffu);
  for (int i = 0; i < 1000; ++i) {
    const std::int32_t value = Random();
    ASSERT_GE(value, 0);
    // Even from the largest seed, each value stays within 0..kRandomMax.
    ASSERT_LE(value, kRandomMax);
  }
}

// A seed particle is first generation with age 0, its growth timer at the scene's growthStart,
// unit size, and at rest at the origin.
void ExpectSeedParticle(const Particle& p, float growthStart) {
  EXPECT_EQ(p.generation, 1);
  EXPECT_EQ(p.age, 0.0f);
  EXPECT_EQ(p.growthTimer, growthStart);
  EXPECT_EQ(p.size, 1.0f);
  EXPECT_EQ(p.position.x, 0.0f);
  EXPECT_EQ(p.position.y, 0.0f);
  EXPECT_EQ(p.position.z, 0.0f);
  EXPECT_EQ(p.velocity.x, 0.0f);
  EXPECT_EQ(p.velocity.y, 0.0f);
  EXPECT_EQ(p.velocity.z, 0.0f);
}

TEST(SceneCreate, InitialStateAtTheDefaults) {
  FractalScene scene;
  ASSERT_EQ(CreateScene(scene, 8, 8000.0f, 0, true, 7), kOk);
  // growthStart is the growth argument negated.
  EXPECT_EQ(scene.growthStart, -8000.0f);
  EXPECT_EQ(scene.generationMax, 8);
  EXPECT_TRUE(scene.splitEnable);
  EXPECT_TRUE(scene.cameraRunning.load());
  EXPECT_EQ(scene.elapsedMs, 0.0f);
  ASSERT_EQ(scene.particles.size(), 1u);
  ExpectSeedParticle(scene.particles[0], -8000.0f);
  // Nothing random is drawn for the seed alone.
  EXPECT_EQ(RandomState(), 7u);

  const CameraDirector& c = scene.camera;
  // The first blend runs from the zero eye toward ORBITAL_XZ_CUSTOM at scale 2.2, with at fixed at
  // zero and up at the top vector.
  EXPECT_EQ(c.eyeMode, CameraMode::ABSOLUTE_ZERO);
  EXPECT_EQ(c.eyeNextMode, CameraMode::ORBITAL_XZ_CUSTOM);
  EXPECT_EQ(c.atMode, CameraMode::ABSOLUTE_ZERO);
  EXPECT_EQ(c.atNextMode, CameraMode::ABSOLUTE_ZERO);
  EXPECT_EQ(c.upMode, CameraMode::ABSOLUTE_TOP);
  EXPECT_EQ(c.upNextMode, CameraMode::ABSOLUTE_TOP);
  EXPECT_EQ(c.transition, 0.0f);
  EXPECT_EQ(c.eyeScale, 0.0f);
  EXPECT_EQ(c.eyeNextScale, 2.2f);
  EXPECT_EQ(c.atScale, 0.0f);
  EXPECT_EQ(c.atNextScale, 0.0f);
}

TEST(SceneCreate, TableHoldsGenerationsUpToTheMaximum) {
  struct Case {
    std::uint32_t setting;
    std::vector<std::int32_t> counts;
  };
  // Generation k holds 4^(k-1) members. A maximum of 0 or 1 still yields the first generation
  // alone, and 65544 cast to uint16_t is 65544 - 65536 = 8.
  const Case cases[] = {
      {0, {1}},
      {1, {1}},
      {2, {1, 4}},
      {8, {1, 4, 16, 64, 256, 1024, 4096, 16384}},
      {65544, {1, 4, 16, 64, 256, 1024, 4096, 16384}},  // only the low 16 bits count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    FractalScene scene;
    ASSERT_EQ(CreateScene(scene, static_cast<std::uint16_t>(c.setting), 8000.0f, 0, false, 1), kOk);
    EXPECT_EQ(scene.generationMax, static_cast<std::uint16_t>(c.setting));
    ASSERT_EQ(scene.generationTable.size(), c.counts.size());
    for (std::size_t k = 0; k < c.counts.size(); ++k) {
      EXPECT_EQ(scene.generationTable[k]->number, static_cast<std::int32_t>(k + 1));
      EXPECT_EQ(scene.generationTable[k]->count, c.counts[k]);
    }
  }
}

TEST(SceneCreate, TriangleChoiceSelectsTheConstruction) {
  for (bool fromTriangle : {false, true}) {
    FractalScene scene;
    ASSERT_EQ(CreateScene(scene, 2, 8000.0f, 0, fromTriangle, 1), kOk);
    // The triangle flag picks between two constructions, each of which must match
    // MakeUnitTetrahedron at size 1.0 bit for bit.
    const UnitTetrahedron expected = MakeUnitTetrahedron(fromTriangle, 1.0f);
    for (int v = 0; v < 4; ++v) {
      EXPECT_EQ(scene.unitTetrahedron.vertices[v].x, expected.vertices[v].x);
      EXPECT_EQ(scene.unitTetrahedron.vertices[v].y, expected.vertices[v].y);
      EXPECT_EQ(scene.unitTetrahedron.vertices[v].z, expected.vertices[v].z);
    }
  }
}

TEST(SceneCreate, RandomParticlesFollowTheSeedInDrawOrder) {
  FractalScene scene;
  ASSERT_EQ(CreateScene(scene, 1, 1500.0f, 3, true, 12345), kOk);
  ASSERT_EQ(scene.particles.size(), 4u);
  ExpectSeedParticle(scene.particles[0], -1500.0f);
  // Three random particles draw six values each, 3 * 6 = 18, and the seed particle draws none.
  EXPECT_EQ(RandomState(), test_support::RandomStateAfter(12345, 18));
  // Golden row: what seed 12345 gives, position then velocity of each particle.
  const float golden[3][6] = {{8.4f, 6.4f, 9.5f, -875.0f, 828.0f, 405.0f},
                              {-2.3f, -8.7f, -2.8f, 404.0f, -41.0f, -200.0f},
                              {-5.7f, 3.2f, 3.4f, -924.0f, 966.0f, -784.0f}};
  for (std::size_t i = 1; i < 4; ++i) {
    const Particle& p = scene.particles[i];
    const float* g = golden[i - 1];
    EXPECT_EQ(p.position.x, g[0]) << i;
    EXPECT_EQ(p.position.y, g[1]) << i;
    EXPECT_EQ(p.position.z, g[2]) << i;
    EXPECT_EQ(p.velocity.x, g[3]) << i;
    EXPECT_EQ(p.velocity.y, g[4]) << i;
    EXPECT_EQ(p.velocity.z, g[5]) << i;
  }

  SeedRandom(12345);
  for (std::size_t i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Particle& p = scene.particles[i];
    // Random() is never negative, so % 200 gives 0..199 and a position of -10.0 to 9.9; 8.4, for
    // example, comes from a remainder of 184. Velocities use % 2000 - 1000, giving -1000 to 999.
    const float px = static_cast<float>(Random() % 200 - 100) / 10.0f;
    const float py = static_cast<float>(Random() % 200 - 100) / 10.0f;
    const float pz = static_cast<float>(Random() % 200 - 100) / 10.0f;
    const float vx = static_cast<float>(Random() % 2000 - 1000);
    const float vy = static_cast<float>(Random() % 2000 - 1000);
    const float vz = static_cast<float>(Random() % 2000 - 1000);
    EXPECT_EQ(p.position.x, px);
    EXPECT_EQ(p.position.y, py);
    EXPECT_EQ(p.position.z, pz);
    EXPECT_EQ(p.velocity.x, vx);
    EXPECT_EQ(p.velocity.y, vy);
    EXPECT_EQ(p.velocity.z, vz);
    EXPECT_EQ(p.generation, 1);
    EXPECT_EQ(p.age, 0.0f);
    // Random particles share the seed particle's generation, age, timer and size; only their place
    // and speed differ.
    EXPECT_EQ(p.growthTimer, -1500.0f);
    EXPECT_EQ(p.size, 1.0f);
  }
}

TEST(SceneCreate, RandomParticlesStayInTheirRanges) {
  FractalScene scene;
  ASSERT_EQ(CreateScene(scene, 1, 8000.0f, 2000, true, 99), kOk);
  ASSERT_EQ(scene.particles.size(), 2001u);
  for (std::size_t i = 1; i < scene.particles.size(); ++i) {
    const Particle& p = scene.particles[i];
    for (float v : {p.position.x, p.position.y, p.position.z}) {
      ASSERT_GE(v, -10.0f);
      ASSERT_LE(v, 9.9f);
    }
    for (float v : {p.velocity.x, p.velocity.y, p.velocity.z}) {
      ASSERT_GE(v, -1000.0f);
      ASSERT_LE(v, 999.0f);
    }
  }
}

TEST(SceneCreate, NegativeCountsLeaveTheSeedAlone) {
  // -1 gives the count 0; below that the count is bounded rather than wrapped to billions.
  for (std::int32_t random : {-1, -2, -1000, std::numeric_limits<std::int32_t>::min()}) {
    SCOPED_TRACE(random);
    FractalScene scene;
    // A count of 0 or below draws nothing: the list holds only the seed, and the random state is
    // still the seed 5.
    ASSERT_EQ(CreateScene(scene, 1, 8000.0f, random, true, 5), kOk);
    ASSERT_EQ(scene.particles.size(), 1u);
    ExpectSeedParticle(scene.particles[0], -8000.0f);
    EXPECT_EQ(RandomState(), 5u);
  }
}

TEST(SceneCreate, SpawnCountsAsUnsigned) {
  FractalScene scene;
  ASSERT_EQ(CreateScene(scene, 1, 8000.0f, 0, true, 5), kOk);
  SpawnInitialParticles(scene, 0);  // the seed is appended even for a count of 0
  ASSERT_EQ(scene.particles.size(), 2u);
  SpawnInitialParticles(scene, 5);
  // The seed is appended at index 2 behind the two already there, and the list ends with 5
  // entries.
  ASSERT_EQ(scene.particles.size(), 5u);
  ExpectSeedParticle(scene.particles[2], -8000.0f);
}

TEST(SceneCreate, GenerationThatCanNeverBeMadeFailsWithNothingKept) {
  // GenerationBlockBytes reports 0 for a maximum one past kGenerationMaxLimit, the sign that the
  // block cannot be sized.
  EXPECT_NE(GenerationBlockBytes(kGenerationMaxLimit), 0u);
  EXPECT_EQ(GenerationBlockBytes(kGenerationMaxLimit + 1), 0u);
  for (std::uint16_t max : {std::uint16_t{15}, std::uint16_t{16}, std::uint16_t{65535}}) {
    SCOPED_TRACE(max);
    FractalScene scene;
    // These maxima fail with kFail, leaving the table empty and the particle list without even
    // reserved storage.
    EXPECT_EQ(CreateScene(scene, max, 8000.0f, 10, true, 5), kFail);
    EXPECT_TRUE(scene.generationTable.empty());
    EXPECT_TRUE(scene.particles.empty());
    EXPECT_EQ(scene.particles.capacity(), 0u);
  }
  EXPECT_LT(kFail, 0);
  // kFail is negative and its 32-bit pattern is fixed, so callers that test either one agree.
  EXPECT_EQ(static_cast<std::uint32_t>(kFail), 0x80004005u);
}

TEST(SceneCreate, CreatingAgainReplacesTheOldContents) {
  FractalScene scene;
  ASSERT_EQ(CreateScene(scene, 3, 8000.0f, 5, true, 5), kOk);
  scene.elapsedMs = 123.0f;
  // A second CreateScene on the same record drops the previous table and particles and restarts
  // the clock at 0.
  ASSERT_EQ(CreateScene(scene, 2, 4000.0f, 0, true, 5), kOk);
  EXPECT_EQ(scene.generationTable.size(), 2u);
  EXPECT_EQ(scene.particles.size(), 1u);
  EXPECT_EQ(scene.elapsedMs, 0.0f);
}

TEST(SceneReset, LeavesTheSeedAloneAndKeepsClockCameraAndFlags) {
  FractalScene scene;
  ASSERT_EQ(CreateScene(scene, 3, 8000.0f, 50, true, 5), kOk);
  // Twenty 100 ms frames with the camera frozen, then twenty with it running, so both the clock
  // and the camera have moved before the reset.
  scene.cameraRunning = false;
  scene.splitEnable = false;
  for (int i = 0; i < 20; ++i) UpdateScene(scene, 100.0f);
  scene.cameraRunning = true;
  for (int i = 0; i < 20; ++i) UpdateScene(scene, 100.0f);
  scene.particles[0].generation = 2;
  const float elapsed = scene.elapsedMs;
  const CameraDirector camera = scene.camera;
  const std::int32_t polygons = scene.polygonCount;
  const std::uint32_t state = RandomState();

  // Only the particle list is rebuilt: the clock, camera, polygon count, flags and the 3-entry
  // table stay, and no random value is drawn.
  ResetScene(scene);
  ASSERT_EQ(scene.particles.size(), 1u);
  ExpectSeedParticle(scene.particles[0], -8000.0f);
  EXPECT_EQ(scene.elapsedMs, elapsed);
  EXPECT_EQ(scene.camera.transition, camera.transition);
  EXPECT_EQ(scene.camera.eye.x, camera.eye.x);
  EXPECT_EQ(scene.camera.eyeNextMode, camera.eyeNextMode);
  EXPECT_EQ(scene.polygonCount, polygons);
  EXPECT_FALSE(scene.splitEnable);
  EXPECT_TRUE(scene.cameraRunning.load());
  EXPECT_EQ(scene.generationTable.size(), 3u);
  EXPECT_EQ(RandomState(), state);
}

TEST(SceneReset, WorksOnTheProcessScene) {
  FractalScene scene;
  ASSERT_EQ(CreateScene(scene, 1, 8000.0f, 4, true, 5), kOk);
  // ResetScene() and UpdateScene(dt) without a scene act on the scene AppScene points to. The
  // pointer is cleared afterwards because the local scene ends with the test.
  AppScene = &scene;
  ResetScene();
  UpdateScene(10.0f);
  AppScene = nullptr;
  EXPECT_EQ(scene.particles.size(), 1u);
  EXPECT_EQ(scene.elapsedMs, 10.0f);
}

TEST(SceneDestroy, ReleasesEverythingAndMayBeRepeated) {
  // A leak or a second release shows under AddressSanitizer.
  FractalScene scene;
  ASSERT_EQ(CreateScene(scene, 6, 8000.0f, 20, true, 5), kOk);
  UpdateScene(scene, 16.0f);
  // Destroying after an update frees both vectors down to zero capacity, so the second call finds
  // nothing to release.
  DestroyScene(scene);
  EXPECT_TRUE(scene.generationTable.empty());
  EXPECT_EQ(scene.generationTable.capacity(), 0u);
  EXPECT_TRUE(scene.particles.empty());
  EXPECT_EQ(scene.particles.capacity(), 0u);
  DestroyScene(scene);
  EXPECT_TRUE(scene.particles.empty());
}

}  // namespace
}  // namespace tetrabloom
