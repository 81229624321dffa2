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

// The six planes of a view-projection (row vectors, depth 0 to 1) as (a, b, c, d): a point p
// can be seen only where a*p.x + b*p.y + c*p.z + d >= 0 for each (left, right, bottom, top,
// near, far).
struct Frustum {
  double planes[6][4];
};
Frustum MakeFrustum(const Matrix4& viewProjection);
// A sphere wholly on the outer side of one plane; a NaN anywhere keeps it (never culled on a
// degenerate camera).
bool SphereOutside(const Frustum& frustum, Float3 centre, float radius);

// The farthest centroid of a generation from the origin, and the farthest vertex of the unit
// tetrahedron from its centre.
float GenerationExtent(const Generation& generation);
float TetrahedronRadius(const UnitTetrahedron& unit);
// A sphere about the particle's position holding every tetrahedron of it at any spin: the
// centroids pulled by |alpha|, each tetrahedron scaled by |size * alpha * scale|; a little
// larger than exact so that the shader's rounding stays inside.
float ParticleRadius(const Particle& particle, const Generation& generation, float extent,
                     float unitRadius, float textureAlpha);

// How much of a scene a view-projection can see, particle by particle (bounding spheres).
struct Visibility {
  std::uint64_t particles = 0, tetrahedra = 0;
  std::uint64_t visibleParticles = 0, visibleTetrahedra = 0;
};
// extents: GenerationExtent per generation, filled on first use (-1 unknown).
Visibility CountVisible(const FractalScene& scene, const Matrix4& viewProjection,
                        float textureAlpha, std::vector<float>& extents);

// Particle indices grouped by generation, then by (index mod textures), in list order within a
// group: every group draws its tetrahedra of one texture in one call.
void GroupParticles(const FractalScene& scene, std::uint32_t textures,
                    std::vector<std::uint32_t>& order);

}  // namespace tetrabloom
