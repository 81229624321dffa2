#include "render/particle_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "scene/crt_random.h"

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

// Every corner of every tetrahedron, as the world matrix places it, lies inside the particle's
// sphere: at any spin, fade (rising, falling, past the end and mirrored) and size.
TEST(ParticleSphereTest, HoldsEveryCornerOfEveryTetrahedron) {
  FractalScene scene;
  ASSERT_EQ(CreateScene(scene, 5, 8000.0f, 0, false, 7), kOk);
  const float unitRadius = TetrahedronRadius(scene.unitTetrahedron);
  struct Case {
    float growthTimer, age, size, textureAlpha;
  } cases[] = {
      {-5000.0f, 2000.0f, 1.0f, 0.88f}, {-300.0f, 40000.0f, 3.5f, 0.88f},
      {-5000.0f, 10.0f, 0.2f, 1.0f},    {700.0f, 1234.5f, 2.0f, 0.88f},  // mirrored
      {-5000.0f, 7777.0f, 40.0f, 0.5f}, {-5000.0f, 2000.0f, 1.0f, -1.0f},
  };
  for (std::int32_t generation = 1; generation <= 5; ++generation) {
    const Generation& g = *scene.generationTable[generation - 1];
    const float extent = GenerationExtent(g);
    for (const Case& c : cases) {
      const Particle p{.generation = generation,
                       .age = c.age,
                       .growthTimer = c.growthTimer,
                       .size = c.size,
                       .position = {12.5f, -3.0f, 80.25f},
                       .velocity = {0, 0, 0}};
      const float radius = ParticleRadius(p, g, extent, unitRadius, c.textureAlpha);
      const float colour[4] = {1.0f, 1.0f, 1.0f, c.textureAlpha};
      const ParticleDrawing d = PrepareParticle(p, g, colour);
      float farthest = 0.0f;
      for (std::int32_t j = 0; j < g.count; ++j) {
        const Matrix4 world = TetrahedronWorld(d, g.centroids + 4 * static_cast<std::size_t>(j));
        for (const Vertex4& v : scene.unitTetrahedron.vertices) {
          const Float4 q = Transform(Float4{v.x, v.y, v.z, 1.0f}, world);
          farthest = std::max(
              farthest, std::hypot(q.x - p.position.x, q.y - p.position.y, q.z - p.position.z));
        }
      }
      EXPECT_LE(farthest, radius) << "generation " << generation << ", age " << c.age;
      EXPECT_LT(radius, farthest * 2.0f + 1e-3f) << "a sphere that loose culls little";
    }
  }
  DestroyScene(scene);
}

// Spheres against the view of a camera at the origin looking along +z (fov 90 degrees, square):
// wholly beyond a plane is outside; touching or straddling it, behind the near plane included,
// is kept; planes with a NaN keep everything.
TEST(FrustumTest, OnlySpheresWhollyBeyondAPlaneAreOutside) {
  const Matrix4 viewProjection =
      Multiply(LookAtLH({0, 0, 0}, {0, 0, 1}, {0, 1, 0}),
               PerspectiveFovLH(std::numbers::pi_v<float> / 2.0f, 1.0f, 0.1f, 100.0f));
  const Frustum f = MakeFrustum(viewProjection);
  struct Case {
    Float3 centre;
    float radius;
    bool outside;
  } cases[] = {
      {{0, 0, 10}, 1.0f, false},      // in view
      {{12, 0, 10}, 1.0f, true},      // right of x = z by 2 / sqrt(2)
      {{12, 0, 10}, 1.5f, false},     // reaches over the right plane
      {{0, -12, 10}, 1.0f, true},     // below
      {{0, 0, -1}, 0.5f, true},       // behind the camera
      {{0, 0, 0.05f}, 0.06f, false},  // straddles the near plane
      {{0, 0, -0.5f}, 0.65f, false},  // mostly behind, reaches past near
      {{0, 0, 101}, 0.5f, true},      // beyond the far plane
      {{0, 0, 100.2f}, 0.5f, false},  // straddles it
      {{-30, 30, 10}, 1.0f, true},    // beyond two planes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SphereOutside(f, c.centre, c.radius), c.outside)
        << c.centre.x << ", " << c.centre.y << ", " << c.centre.z << " r " << c.radius;
  }
  Matrix4 broken = viewProjection;
  broken.m[3][3] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(SphereOutside(MakeFrustum(broken), {500, 500, 500}, 1.0f));
}

}  // namespace
}  // namespace tetrabloom
