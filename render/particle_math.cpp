#include "render/particle_math.h"

#include <algorithm>
#include <cmath>

namespace tetrabloom {

void GroupParticles(const FractalScene& scene, std::uint32_t textures,
                    std::vector<std::uint32_t>& order) {
  const std::size_t count = scene.particles.size();
  const std::size_t generations = scene.generationTable.size();
  std::vector<std::size_t> start(generations + 1, 0);
  for (const Particle& p : scene.particles) ++start[p.generation];
  for (std::size_t g = 1; g <= generations; ++g) start[g] += start[g - 1];
  order.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    order[start[scene.particles[i].generation - 1]++] = i;
  }
  if (textures == 1) return;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const std::int32_t ga = scene.particles[a].generation, gb = scene.particles[b].generation;
    return ga != gb ? ga < gb : a % textures < b % textures;
  });
}

float FadeFactor(float growthTimer, float age) {
  if (growthTimer > -1000.0f) return -growthTimer / 1000.0f;
  if (age < 1000.0f) return age / 1000.0f;
  return 1.0f;
}

void ClearColour(const float background[4], float t, float colour[4]) {
  const float s = std::sin(t), c = std::cos(t);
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
  const float s = particle.size * d.alpha * generation.scale;
  d.rotationScale = Multiply(RotationZ(particle.age / 1000.0f), Scaling(s, s, s));
  d.position = particle.position;
  return d;
}

Matrix4 TetrahedronWorld(const ParticleDrawing& d, const float* centroid) {
  const Matrix4 tc =
      Translation(d.alpha * centroid[0], d.alpha * centroid[1], d.alpha * centroid[2]);
  return Multiply(Multiply(d.rotationScale, tc),
                  Translation(d.position.x, d.position.y, d.position.z));
}

}  // namespace tetrabloom
