#include "scene/scene_model.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include "platform/clock.h"
#include "scene/crt_random.h"

namespace tetrabloom {

FractalScene* AppScene = nullptr;

namespace {

Particle NewParticle(const FractalScene& scene, Float3 position, Float3 velocity) {
  return Particle{1, 0.0f, scene.growthStart, 1.0f, position, velocity};
}

// Triangles of a particle: 4^generation with 32-bit wrap-around (generation 0 counts 1).
std::uint32_t Triangles(std::int32_t generation) {
  if (generation <= 0) return 1;
  return generation < 16 ? 1u << (2 * generation) : 0u;
}

bool OutOfWorld(const Float3& p) {
  return std::fabs(p.x) > kWorldBound || std::fabs(p.y) > kWorldBound ||
         std::fabs(p.z) > kWorldBound;
}

// Appends one child per centroid of the parent's generation, in stored order, unless they would
// take the scene's load beyond its tetrahedron limit or cannot be allocated; the burst then
// makes none.
void MakeChildren(const FractalScene& scene, const Particle& parent, std::uint64_t& load,
                  std::vector<Particle>& spawn) {
  const Generation& generation = *scene.generationTable[parent.generation - 1];
  const std::size_t count = static_cast<std::size_t>(generation.count);
  if (load + count > scene.tetrahedronLimit) return;
  try {
    // Grow geometrically: many bursts in one update must not copy the list each time.
    const std::size_t needed = spawn.size() + count;
    if (needed > spawn.capacity()) spawn.reserve(std::max(needed, 2 * spawn.capacity()));
  } catch (const std::bad_alloc&) {
    return;
  }
  load += count;
  const float size = parent.size * 0.5f;
  const float* c = generation.centroids;
  for (std::size_t i = 0; i < count; ++i, c += 4) {
    const Float3 position{parent.position.x + c[0], parent.position.y + c[1],
                          parent.position.z + c[2]};
    const Float3 velocity{200.0f * c[0], 200.0f * c[1], 200.0f * c[2]};
    Particle child = NewParticle(scene, position, velocity);
    child.size = size;
    spawn.push_back(child);
  }
}

// Steps one particle; returns whether it is to be removed at the end of the update. load is the
// scene's exact tetrahedra at this point of the update: those of the last update, changed by
// every growth, removal and burst decided so far.
bool StepParticle(const FractalScene& scene, Particle& p, bool first, float frameMs, float seconds,
                  std::uint64_t& load, std::vector<Particle>& spawn) {
  p.age += frameMs;
  p.position.x += p.velocity.x * seconds * seconds;
  p.position.y += p.velocity.y * seconds * seconds;
  p.position.z += p.velocity.z * seconds * seconds;
  const bool out = OutOfWorld(p.position);
  p.growthTimer += frameMs;

  bool burst = false;
  if (p.growthTimer > 0.0f) {
    if (p.generation < scene.generationMax) {
      const std::int32_t old = p.generation;
      const std::uint64_t growth = 3 * ParticleTetrahedra(old);
      // A full scene lets a particle go at the end of its generation, where the renderer has
      // faded it out, instead of quadrupling it. The first particle always grows.
      if (!first && load + growth > scene.tetrahedronLimit) {
        load -= ParticleTetrahedra(old);
        return true;
      }
      load += growth;
      // The overshoot past 0 is dropped: each generation lasts its full span.
      p.growthTimer = scene.growthStart * static_cast<float>(old);
      p.generation = old + 1;
      p.age = 0.0f;
      if (scene.splitEnable) {
        burst = Random() % (static_cast<std::int32_t>(scene.generationMax) - p.generation + 2) == 0;
      }
    } else {
      burst = scene.splitEnable;
    }
  }

  if (burst) {
    // The bursting particle ends (or, the first, restarts at one tetrahedron) before its
    // children are counted.
    load -= ParticleTetrahedra(p.generation) - (first ? 1 : 0);
    MakeChildren(scene, p, load, spawn);
    if (!first) return true;
    // The first particle starts over where it is.
    p.generation = 1;
    p.growthTimer = scene.growthStart;
  }
  if (out) load -= ParticleTetrahedra(p.generation);
  return out;
}

}  // namespace

std::uint64_t ParticleTetrahedra(std::int32_t generation) {
  return generation >= 1 && generation < 33 ? std::uint64_t{1} << (2 * (generation - 1)) : 0;
}

Result CreateScene(FractalScene& scene, std::uint16_t generationMax, float growingFactor,
                   std::int32_t randomParticles, bool fromTriangle, std::uint32_t seed) {
  scene.generationTable.clear();
  scene.particles.clear();
  SeedRandom(seed);
  scene.elapsedMs = 0.0f;
  scene.splitEnable = true;
  scene.cameraRunning.store(true, std::memory_order_relaxed);
  scene.growthStart = -growingFactor;
  scene.generationMax = generationMax;
  scene.camera = CameraDirector{};
  scene.polygonCount = 0;
  scene.unitTetrahedron = MakeUnitTetrahedron(fromTriangle, 1.0f);
  // The last generation can never be made from 15 on: fail before allocating the 1.4 GB below it.
  if (generationMax > kGenerationMaxLimit) {
    DestroyScene(scene);
    return kFail;
  }
  try {
    scene.generationTable.reserve(generationMax > 1 ? generationMax : 1);
    scene.generationTable.emplace_back(MakeFirstGeneration());
    while (scene.generationTable.size() < generationMax) {
      scene.generationTable.emplace_back(
          MakeNextGeneration(scene.generationTable.back().get(), scene.unitTetrahedron));
    }
    // Below -1 the count would wrap to billions as an unsigned number: bound it to the seed.
    const std::int64_t count = static_cast<std::int64_t>(randomParticles) + 1;
    SpawnInitialParticles(scene, count < 0 ? 0u : static_cast<std::uint32_t>(count));
    scene.tetrahedra = scene.particles.size();
  } catch (const std::exception&) {
    // bad_alloc from a generation or the particle list, or a worker that failed otherwise.
    DestroyScene(scene);
    return kFail;
  }
  return kOk;
}

Result CreateScene(FractalScene& scene, std::uint16_t generationMax, float growingFactor,
                   std::int32_t randomParticles, bool fromTriangle) {
  return CreateScene(scene, generationMax, growingFactor, randomParticles, fromTriangle,
                     TickCount());
}

void AddSeedParticle(FractalScene& scene) {
  scene.particles.push_back(NewParticle(scene, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}));
}

void SpawnInitialParticles(FractalScene& scene, std::uint32_t count) {
  AddSeedParticle(scene);
  if (scene.particles.size() < count) scene.particles.reserve(count);
  while (scene.particles.size() < count) {
    Float3 position;
    position.x = static_cast<float>(Random() % 200 - 100) / 10.0f;
    position.y = static_cast<float>(Random() % 200 - 100) / 10.0f;
    position.z = static_cast<float>(Random() % 200 - 100) / 10.0f;
    Float3 velocity;
    velocity.x = static_cast<float>(Random() % 2000 - 1000);
    velocity.y = static_cast<float>(Random() % 2000 - 1000);
    velocity.z = static_cast<float>(Random() % 2000 - 1000);
    scene.particles.push_back(NewParticle(scene, position, velocity));
  }
}

void ResetScene(FractalScene& scene) {
  // clear() keeps the capacity, so the seed's append cannot fail.
  scene.particles.clear();
  AddSeedParticle(scene);
  scene.tetrahedra = 1;
}

void ResetScene() {
  ResetScene(*AppScene);
}

void UpdateScene(FractalScene& scene, float frameMs) {
  scene.elapsedMs += frameMs;
  const float seconds = frameMs / 1000.0f;
  std::vector<Particle>& list = scene.particles;
  const std::size_t size = list.size();
  std::vector<Particle>& spawn = scene.spawnList;
  spawn.clear();
  std::uint32_t triangles = 0;
  std::uint64_t tetrahedra = 0;
  std::uint64_t load = scene.tetrahedra;
  // Step and compact in one pass: a particle's step depends only on itself and its index at the
  // start of the update, so survivors can be moved down as soon as they are stepped.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < size; ++i) {
    Particle& p = list[i];
    const bool removed = StepParticle(scene, p, i == 0, frameMs, seconds, load, spawn);
    triangles += Triangles(p.generation);
    if (!removed) {
      tetrahedra += ParticleTetrahedra(p.generation);
      if (kept != i) list[kept] = p;
      ++kept;
    }
  }
  list.resize(kept);
  // Children join last made first. Survivors never exceed the old size, so only the children
  // can need new storage.
  try {
    list.insert(list.end(), spawn.rbegin(), spawn.rend());
  } catch (const std::bad_alloc&) {
    list.resize(kept);
  }
  scene.tetrahedra = tetrahedra + (list.size() - kept);
  spawn.clear();
  scene.polygonCount = static_cast<std::int32_t>(triangles);
  if (scene.cameraRunning.load(std::memory_order_relaxed))
    UpdateCamera(scene.camera, scene.elapsedMs, frameMs);
}

void UpdateScene(float frameMs) {
  UpdateScene(*AppScene, frameMs);
}

void DestroyScene(FractalScene& scene) {
  std::vector<Particle>().swap(scene.particles);
  std::vector<Particle>().swap(scene.spawnList);
  scene.tetrahedra = 0;
  while (!scene.generationTable.empty()) scene.generationTable.pop_back();
  std::vector<GenerationPtr>().swap(scene.generationTable);
}

}  // namespace tetrabloom
