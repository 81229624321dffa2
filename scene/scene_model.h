// The fractal scene: generation table, particles and camera state, with their construction,
// reset, per-frame update and destruction. No platform or GL code.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "generator/subdivision.h"
#include "generator/unit_tetrahedron.h"
#include "math/vector.h"
#include "platform/result.h"
#include "scene/camera_director.h"

namespace tetrabloom {

// Half the edge of the world cube: a particle with any |coordinate| above it leaves the scene.
inline constexpr float kWorldBound = 100.0f;

// Tetrahedra the particles after the first may add to the scene. Without a bound the population
// explodes within minutes at every frame time (bench/scene/scene_soak); at the limit a burst
// makes no children and a particle whose generation ends is let go instead of quadrupling.
// 2^20 tetrahedra are 4 Mi triangles a frame, and at most as many particles (40 MiB). Generation
// 11 alone holds 2^20: from GenerationMax 11 on, a burst at generation 11 or later can never make
// children (the seed, restarted, still counts one), and the seed alone may pass the bound.
inline constexpr std::uint64_t kTetrahedronLimit = std::uint64_t{1} << 20;

// The longest generation table CreateScene can make: generation 15 and later cannot be held
// (their blocks do not fit in 32 bits).
inline constexpr std::uint16_t kGenerationMaxLimit = 14;

// One fractal in flight.
struct Particle {
  std::int32_t generation;  // 1 .. generationTable.size()
  float age;                // ms since the current generation began
  float growthTimer;        // ms; negative countdown, the generation ends once it passes 0
  float size;
  Float3 position;
  Float3 velocity;
};

struct FractalScene {
  float growthStart = 0.0f;  // -GrowingFactor
  std::uint16_t generationMax = 0;
  CameraDirector camera;
  bool splitEnable = true;
  // Toggled by the main thread while the frame loop reads it.
  std::atomic<bool> cameraRunning{true};
  float elapsedMs = 0.0f;
  UnitTetrahedron unitTetrahedron{};
  // Entry k is generation k + 1; fixed after construction.
  std::vector<GenerationPtr> generationTable;
  // Index 0 is the seed particle, which bursts in place and restarts.
  std::vector<Particle> particles;
  // Triangles of the particles stepped in the last update, wrapping at 32 bits.
  std::int32_t polygonCount = 0;
  // Tetrahedra of the list as left by the last update (ParticleTetrahedra summed); exact,
  // unlike polygonCount.
  std::uint64_t tetrahedra = 0;
  // Bound on tetrahedra, against the exact count at each decision in list order (a bursting or
  // removed particle no longer counts): a burst makes no children when they would go beyond it
  // (the particle still ends or restarts), and a particle other than the first whose growth
  // would go beyond it is removed at the end of its generation, with no draw. The first particle
  // alone may exceed it.
  std::uint64_t tetrahedronLimit = kTetrahedronLimit;
  // Working storage of UpdateScene for the children of one update, kept to avoid reallocating.
  std::vector<Particle> spawnList;
};

// Tetrahedra a particle of this generation draws: 4^(generation - 1); 0 outside 1 to 32.
std::uint64_t ParticleTetrahedra(std::int32_t generation);

// The process-wide scene of the screensaver; owned by the entry point.
extern FractalScene* AppScene;

// Builds the scene into a fresh record: seeds the calling thread's generator with seed, makes
// the generation table up to max(1, generationMax) and spawns randomParticles + 1 particles
// (a count below zero is taken as zero: the seed alone). Returns kOk, or kFail with
// everything released when the table or the particles cannot be allocated.
Result CreateScene(FractalScene& scene, std::uint16_t generationMax, float growingFactor,
                   std::int32_t randomParticles, bool fromTriangle, std::uint32_t seed);
// As above, seeded with the monotonic millisecond tick count cut to 32 bits.
Result CreateScene(FractalScene& scene, std::uint16_t generationMax, float growingFactor,
                   std::int32_t randomParticles, bool fromTriangle);

// Appends the seed particle: generation 1 at the origin, at rest.
void AddSeedParticle(FractalScene& scene);

// Appends the seed and then random particles until the list holds count particles (count as
// unsigned). Draws six values per random particle. Throws std::bad_alloc.
void SpawnInitialParticles(FractalScene& scene, std::uint32_t count);

// Replaces every particle by the seed; clock, camera, flags and table are kept.
void ResetScene(FractalScene& scene);
void ResetScene();  // on AppScene

// Advances the scene by frameMs: motion, growth, bursts, removal, children, then the camera
// while cameraRunning. Draws from the calling thread's generator. Never throws: children that
// cannot be stored are dropped.
void UpdateScene(FractalScene& scene, float frameMs);
void UpdateScene(float frameMs);  // on AppScene

// Releases the particles and the generations (last to first); the record stays with its
// caller. Safe to call again.
void DestroyScene(FractalScene& scene);

}  // namespace tetrabloom
