// Generations of the tetrahedral fractal and the subdivision that derives one from the next.
#pragma once

#include <cstdint>
#include <memory>

#include "generator/unit_tetrahedron.h"

namespace tetrabloom {

// One level of the fractal: count = 4^(number-1) centroids of tetrahedra shaped like the unit
// tetrahedron times scale. Immutable once made; readable from any thread.
struct Generation {
  std::int32_t count;
  float scale;
  // 4 floats per centroid (x, y, z carry meaning), 16-byte aligned, 1 to 16 bytes into storage.
  float* centroids;
  // The block of 16 * count + 60 bytes that holds the centroids.
  void* storage;
  std::int32_t number;
};

// One worker's share of a subdivision: child indices [begin, end).
struct SubdivisionTask {
  std::int32_t begin;
  std::int32_t end;
  const float* parentCentroids;
  const UnitTetrahedron* scaledTetrahedron;
  float* childCentroids;
};

// Generation 1: one tetrahedron at the origin. Throws std::bad_alloc.
Generation* MakeFirstGeneration();

// The generation after previous (generation 1 when previous is null), on one worker thread for
// generation 2 and four from generation 3 on. Throws std::bad_alloc when the block cannot be had;
// generation 15 and later never fit. A failed call leaks nothing and changes nothing it was given.
Generation* MakeNextGeneration(const Generation* previous, const UnitTetrahedron& unit);

// Fills child's centroids from parent's; child's count, scale, number and centroids are set.
void SubdivideGeneration(Generation& child, const UnitTetrahedron& unit, const Generation& parent);

// Computes the centroids of one slice; runs on a worker thread.
void SubdivisionWorker(const SubdivisionTask& task);

// Frees the storage block, then the record. Accepts null.
void ReleaseGeneration(Generation* generation);

// base^exponent with 32-bit wrap-around; exponent must not be negative.
std::int32_t IntPow(std::int32_t base, std::int32_t exponent);

struct GenerationDeleter {
  void operator()(Generation* generation) const { ReleaseGeneration(generation); }
};
using GenerationPtr = std::unique_ptr<Generation, GenerationDeleter>;

// The block size of generation `number` in bytes, 16 * 4^(number-1) + 60, or 0 when it does not
// fit in 32 bits (generation 15 and later).
std::uint32_t GenerationBlockBytes(std::int32_t number);

}  // namespace tetrabloom
