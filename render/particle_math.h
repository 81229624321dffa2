// What the particles' drawing computes on the CPU: grouping, the fade, the clear colour and the
// transforms of a particle and its tetrahedra. No GL.
#pragma once

#include <cstdint>
#include <vector>

#include "math/matrix.h"
#include "scene/scene_model.h"

namespace tetrabloom {

// What a particle's tetrahedra share: fade, colour, rotation times scale, position.
struct ParticleDrawing {
  float fade;      // FadeFactor
  float alpha;     // TextureColorA * fade
  float color[4];  // TextureColor R, G, B and alpha
  Matrix4 rotationScale;
  Float3 position;
};

// f from growthTimer and age (ms): strict comparisons at -1000 and 1000.
float FadeFactor(float growthTimer, float age);
// The pulsing clear colour at t seconds.
void ClearColour(const float background[4], float t, float colour[4]);
ParticleDrawing PrepareParticle(const Particle& particle, const Generation& generation,
                                const float textureColor[4]);
// world = R*S*Tc*Tp for the centroid (x, y, z).
Matrix4 TetrahedronWorld(const ParticleDrawing& drawing, const float* centroid);

// Particle indices grouped by generation, then by (index mod textures), in list order within a
// group: every group draws its tetrahedra of one texture in one call.
void GroupParticles(const FractalScene& scene, std::uint32_t textures,
                    std::vector<std::uint32_t>& order);

}  // namespace tetrabloom
