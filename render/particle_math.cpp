/*
 * Computes on the CPU what particle drawing needs: the draw order, each particle's fade, colour
 * and transform, and a bounding-sphere count of what a view-projection can see. PrepareParticle
 * feeds FadeFactor into a ParticleDrawing, and TetrahedronWorld turns that into one world matrix
 * per centroid. CountVisible builds a Frustum once. For each particle it then sizes a sphere from
 * GenerationExtent, TetrahedronRadius and ParticleRadius and tests it with SphereOutside.
 */
#include "render/particle_math.h"

#include <algorithm>
#include <cmath>

namespace tetrabloom {

void GroupParticles(const FractalScene& scene, std::uint32_t textures,
                    std::vector<std::uint32_t>& order) {
  const std::size_t count = scene.particles.size();
  const std::size_t generations = scene.generationTable.size();
  // This is a counting sort by generation. start[g] first counts the particles of generation g;
  // after the prefix sum it holds how many have generation g or lower, so start[gen - 1] is the
  // next free slot for generation gen.
  std::vector<std::size_t> start(generations + 1, 0);
  for (const Particle& p : scene.particles) ++start[p.generation];
  for (std::size_t g = 1; g <= generations; ++g) start[g] += start[g - 1];
  order.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Indices rise with i, so each generation keeps list order. Every particle's generation must
    // lie between 1 and the generation table's size.
    order[start[scene.particles[i].generation - 1]++] = i;
  }
  // With one texture, the order by generation is already the final order.
  if (textures == 1) return;
  // stable_sort keeps list order within each (generation, index mod textures) group. With two
  // textures, particles 0, 1, 2 of one generation become 0, 2, 1.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const std::int32_t ga = scene.particles[a].generation, gb = scene.particles[b].generation;
    return ga != gb ? ga < gb : a % textures < b % textures;
  });
}

float FadeFactor(float growthTimer, float age) {
  // While the particle grows, the fade follows the timer: growthTimer -500 gives 0.5, and 0 gives
  // 0.
  if (growthTimer > -1000.0f) return -growthTimer / 1000.0f;
  // After growth, the particle fades in over its first second of age: 250 ms gives 0.25.
  if (age < 1000.0f) return age / 1000.0f;
  return 1.0f;
}

void ClearColour(const float background[4], float t, float colour[4]) {
  const float s = std::sin(t), c = std::cos(t);
  // Red swings with sin, and green and blue with cos, each between 0 and twice the background
  // value. At t = 0, red equals the background and green and blue are doubled.
  colour[0] = background[0] + s * background[0];
  colour[1] = background[1] + c * background[1];
  colour[2] = background[2] + c * background[2];
  colour[3] = background[3];
}

ParticleDrawing PrepareParticle(const Particle& particle, const Generation& generation,
                                const float textureColor[4]) {
  ParticleDrawing d{};
  d.fade = FadeFactor(particle.growthTimer, particle.age);
  d.alpha = textureColor[3] * d.fade;
  d.color[0] = textureColor[0];
  d.color[1] = textureColor[1];
  d.color[2] = textureColor[2];
  d.color[3] = d.alpha;
  // Size, alpha and the generation's scale all multiply into one uniform scale, so a particle
  // shrinks as it fades.
  const float s = particle.size * d.alpha * generation.scale;
  // The spin about z is the age in seconds, taken as radians.
  d.rotationScale = Multiply(RotationZ(particle.age / 1000.0f), Scaling(s, s, s));
  d.position = particle.position;
  return d;
}

Matrix4 TetrahedronWorld(const ParticleDrawing& d, const float* centroid) {
  const Matrix4 tc =
      Translation(d.alpha * centroid[0], d.alpha * centroid[1], d.alpha * centroid[2]);
  // With row vectors, the vertex is first rotated and scaled, then offset by the centroid pulled
  // in by alpha, then moved to the particle's position.
  return Multiply(Multiply(d.rotationScale, tc),
                  Translation(d.position.x, d.position.y, d.position.z));
}

Frustum MakeFrustum(const Matrix4& m) {
  // clip = (x, y, z, 1) * m: column c of m gives clip component c.
  auto column = [&](int c, double out[4]) {
    for (int row = 0; row < 4; ++row) out[row] = m.m[row][c];
  };
  double x[4], y[4], z[4], w[4];
  column(0, x);
  column(1, y);
  column(2, z);
  column(3, w);
  Frustum f{};
  // Each side plane is w plus or minus one clip component, so it is zero exactly on that bound.
  // Near is z alone because depth starts at 0.
  for (int k = 0; k < 4; ++k) {
    f.planes[0][k] = w[k] + x[k];  // -w <= x
    f.planes[1][k] = w[k] - x[k];  // x <= w
    f.planes[2][k] = w[k] + y[k];
    f.planes[3][k] = w[k] - y[k];
    f.planes[4][k] = z[k];  // 0 <= z
    f.planes[5][k] = w[k] - z[k];
  }
  return f;
}

bool SphereOutside(const Frustum& f, Float3 centre, float radius) {
  for (const auto& p : f.planes) {
    // The planes are not normalised, so the distance is compared against radius times the normal's
    // length rather than divided by it. Plane (1, 0, 0, 5) with centre x = -7 and radius 1 gives
    // -2 < -1, so the sphere is outside.
    const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    const double distance = p[0] * centre.x + p[1] * centre.y + p[2] * centre.z + p[3];
    if (distance < -static_cast<double>(radius) * length) return true;
  }
  return false;
}

float GenerationExtent(const Generation& generation) {
  double farthest = 0.0;
  for (std::int32_t j = 0; j < generation.count; ++j) {
    const float* c = generation.centroids + 4 * static_cast<std::size_t>(j);
    // Squared lengths are summed in double, with one square root at the end. The fourth float of
    // each centroid is skipped, and a generation with count 0 gives 0.
    farthest =
        std::max(farthest, static_cast<double>(c[0]) * c[0] + static_cast<double>(c[1]) * c[1] +
                               static_cast<double>(c[2]) * c[2]);
  }
  return static_cast<float>(std::sqrt(farthest));
}

float TetrahedronRadius(const UnitTetrahedron& unit) {
  double farthest = 0.0;
  for (const Vertex4& v : unit.vertices) {
    farthest = std::max(farthest, static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                                      static_cast<double>(v.z) * v.z);
  }
  return static_cast<float>(std::sqrt(farthest));
}

float ParticleRadius(const Particle& particle, const Generation& generation, float extent,
                     float unitRadius, float textureAlpha) {
  const double alpha =
      std::fabs(static_cast<double>(textureAlpha) * FadeFactor(particle.growthTimer, particle.age));
  const double scale = std::fabs(static_cast<double>(particle.size) * generation.scale) * alpha;
  // Each centroid's offset is alpha times that centroid, so it lies within alpha * extent. Each
  // tetrahedron then reaches scale * unitRadius beyond its offset.
  const double radius = alpha * extent + scale * unitRadius;
  // Single-precision products in the shader round by a few parts in 10^7 of the coordinates.
  const double position = std::fabs(particle.position.x) + std::fabs(particle.position.y) +
                          std::fabs(particle.position.z);
  // For example, radius 2.5 at position (10, 0, 0) gives 2.5 * 1.001 + 12.5e-5 + 1e-6 = 2.502626.
  return static_cast<float>(radius * 1.001 + (position + radius) * 1e-5 + 1e-6);
}

Visibility CountVisible(const FractalScene& scene, const Matrix4& viewProjection,
                        float textureAlpha, std::vector<float>& extents) {
  const std::size_t generations = scene.generationTable.size();
  // A change in the number of generations drops every cached extent.
  if (extents.size() != generations) extents.assign(generations, -1.0f);
  const Frustum frustum = MakeFrustum(viewProjection);
  const float unitRadius = TetrahedronRadius(scene.unitTetrahedron);
  Visibility v;
  for (const Particle& p : scene.particles) {
    // A particle with no generation entry is left out of all four counts.
    if (p.generation < 1 || static_cast<std::size_t>(p.generation) > generations) continue;
    const Generation& g = *scene.generationTable[p.generation - 1];
    float& extent = extents[p.generation - 1];
    // Each generation's extent is computed once, on the first particle that needs it, and stays in
    // extents across calls.
    if (extent < 0.0f) extent = GenerationExtent(g);
    const std::uint64_t tetrahedra = ParticleTetrahedra(p.generation);
    ++v.particles;
    v.tetrahedra += tetrahedra;
    if (!SphereOutside(frustum, p.position,
                       ParticleRadius(p, g, extent, unitRadius, textureAlpha))) {
      ++v.visibleParticles;
      v.visibleTetrahedra += tetrahedra;
    }
  }
  return v;
}

}  // namespace tetrabloom
