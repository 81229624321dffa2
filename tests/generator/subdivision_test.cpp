/*
 * Tests generation building. MakeFirstGeneration and MakeNextGeneration are compared bit for bit
 * with a scalar reference, checked against the storage alignment rule and held to the size limits.
 * internal::SubdivideGenerationWith is driven with substitute worker starters that record, refuse
 * or partly refuse the slices handed to threads. recordedSlices is shared state: SlicesOf clears
 * it before each run and the starters append to it.
 */
#include "generator/subdivision.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <sstream>
#include <utility>
#include <vector>

#include "generator/subdivision_internal.h"

namespace tetrabloom {
namespace {

// Both templates with radius 1, shared by every test in this file.
const UnitTetrahedron kTriangle = MakeUnitTetrahedron(true, 1.0f);
const UnitTetrahedron kCube = MakeUnitTetrahedron(false, 1.0f);

struct Point {
  float x, y, z;
};

// Straightforward scalar subdivision, one child at a time: the reference the kernels must match
// bit for bit.
std::vector<Point> Reference(int number, const UnitTetrahedron& unit) {
  // Generation 1 is a single centroid at the origin.
  std::vector<Point> points{{0.0f, 0.0f, 0.0f}};
  float scale = 1.0f;
  for (int n = 2; n <= number; ++n) {
    // The template is scaled by the parent's scale and then halved per child, so generation 2 adds
    // vertices / 2 and generation 3 adds vertices / 4. This order of rounding is the one the
    // bit-exact comparison expects.
    const UnitTetrahedron s = ScaleTetrahedron(unit, scale);
    std::vector<Point> next(points.size() * 4);
    for (std::size_t e = 0; e < next.size(); ++e) {
      const Point& p = points[e / 4];
      const Vertex4& v = s.vertices[e % 4];
      // Child e is parent e / 4 plus vertex e % 4, so the four children of a parent are adjacent.
      next[e] = {p.x + v.x / 2.0f, p.y + v.y / 2.0f, p.z + v.z / 2.0f};
    }
    points = std::move(next);
    scale = scale * 0.5f;
  }
  return points;
}

// Centroids are stored four floats apart. Only x, y and z are compared, and only the first
// mismatch is reported to keep the output short.
void ExpectBitExact(const Generation& g, const std::vector<Point>& expected) {
  ASSERT_EQ(static_cast<std::size_t>(g.count), expected.size());
  for (std::int32_t i = 0; i < g.count; ++i) {
    const float* c = g.centroids + 4 * i;
    // memcmp, so that signed zeros must match too.
    if (std::memcmp(c, &expected[i], 3 * sizeof(float)) != 0) {
      ADD_FAILURE() << "generation " << g.number << " centroid " << i << ": (" << c[0] << ", "
                    << c[1] << ", " << c[2] << ") expected (" << expected[i].x << ", "
                    << expected[i].y << ", " << expected[i].z << ")";
      return;
    }
  }
}

// centroids must lie at the next 16-byte boundary strictly after storage. For example, storage
// 0x1003 gives 0x1010, and storage 0x1010 gives 0x1020, never 0x1010 itself.
void ExpectStorageRule(const Generation& g) {
  const auto storage = reinterpret_cast<std::uintptr_t>(g.storage);
  const auto centroids = reinterpret_cast<std::uintptr_t>(g.centroids);
  EXPECT_EQ(centroids % 16, 0u);
  EXPECT_EQ(centroids, (storage & ~std::uintptr_t{15}) + 16);
  EXPECT_GE(centroids - storage, 1u);
  EXPECT_LE(centroids - storage, 16u);
  // The array ends inside the block of 16 * count + 60 bytes.
  EXPECT_LE(centroids + 16u * static_cast<std::uint32_t>(g.count),
            storage + 16u * static_cast<std::uint32_t>(g.count) + 60u);
}

TEST(Generation, FirstIsOneTetrahedronAtTheOrigin) {
  for (bool viaNext : {false, true}) {
    // A null parent passed to MakeNextGeneration must give the same first generation as
    // MakeFirstGeneration.
    GenerationPtr g(viaNext ? MakeNextGeneration(nullptr, kTriangle) : MakeFirstGeneration());
    EXPECT_EQ(g->count, 1);
    EXPECT_EQ(g->scale, 1.0f);
    EXPECT_EQ(g->number, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g->centroids[i], 0.0f);
    ExpectStorageRule(*g);
  }
}

TEST(Generation, SecondHoldsHalfTheTemplate) {
  GenerationPtr first(MakeFirstGeneration());
  GenerationPtr second(MakeNextGeneration(first.get(), kTriangle));
  EXPECT_EQ(second->count, 4);
  EXPECT_EQ(second->scale, 0.5f);
  EXPECT_EQ(second->number, 2);
  const char* expected[4] = {"0 -0.166667 -0.471405", "0.408248 -0.166667 0.235702",
                             "-0.408248 -0.166667 0.235702", "0 0.5 0"};
  for (int i = 0; i < 4; ++i) {
    std::ostringstream out;
    const float* c = second->centroids + 4 * i;
    out << c[0] << " " << c[1] << " " << c[2];
    EXPECT_EQ(out.str(), expected[i]);
  }
  ExpectStorageRule(*second);
}

TEST(Generation, ThirdAddsAQuarterTemplateToEachParent) {
  GenerationPtr first(MakeFirstGeneration());
  GenerationPtr second(MakeNextGeneration(first.get(), kTriangle));
  GenerationPtr third(MakeNextGeneration(second.get(), kTriangle));
  EXPECT_EQ(third->count, 16);
  EXPECT_EQ(third->scale, 0.25f);
  EXPECT_EQ(third->number, 3);
  for (int e = 0; e < 16; ++e) {
    // Parent e / 4 plus a quarter of template vertex e % 4, since generation 3 has scale 0.25.
    const float* parent = second->centroids + 4 * (e / 4);
    const Vertex4& u = kTriangle.vertices[e % 4];
    EXPECT_EQ(third->centroids[4 * e + 0], parent[0] + u.x / 4.0f) << e;
    EXPECT_EQ(third->centroids[4 * e + 1], parent[1] + u.y / 4.0f) << e;
    EXPECT_EQ(third->centroids[4 * e + 2], parent[2] + u.z / 4.0f) << e;
  }
  std::ostringstream c4;
  c4 << third->centroids[16] << " " << third->centroids[17] << " " << third->centroids[18];
  // Centroid 4 is parent 1 plus a quarter of vertex 0. The z terms do not cancel exactly in single
  // precision, which leaves 2.98023e-08 instead of 0.
  EXPECT_EQ(c4.str(), "0.408248 -0.25 2.98023e-08");
}

// Every generation up to two past the switch to mapped, streamed blocks (several huge pages a
// worker), from both templates, matches the plain scalar arithmetic bit for bit; the w lanes of
// children 4p .. 4p + 2 carry child 4p + 3.
TEST(Generation, MatchesScalarArithmeticBitForBit) {
  // firstMapped records the first generation whose block size is mapped. It is set once, during
  // the triangle pass.
  int firstMapped = 0;
  for (const UnitTetrahedron* unit : {&kTriangle, &kCube}) {
    GenerationPtr g(MakeFirstGeneration());
    for (int n = 2; n <= 11; ++n) {
      g.reset(MakeNextGeneration(g.get(), *unit));
      ASSERT_EQ(g->number, n);
      ExpectStorageRule(*g);
      ExpectBitExact(*g, Reference(n, *unit));
      // Each parent's four children take 16 floats. The w lanes at offsets 3, 7 and 11 must hold
      // x, y and z of the fourth child at offsets 12 to 14.
      for (std::int32_t p = 0; p < g->count / 4; ++p) {
        const float* group = g->centroids + 16 * p;
        ASSERT_EQ(group[3], group[12]);
        ASSERT_EQ(group[7], group[13]);
        ASSERT_EQ(group[11], group[14]);
      }
      // IsMappedBlock is given the same block size that GenerationBlockBytes reports, 16 × count +
      // 60.
      if (firstMapped == 0 && internal::IsMappedBlock(16ull * g->count + 60)) firstMapped = n;
    }
  }
  // The switch must fall strictly inside generations 3 to 10, so both block kinds are checked
  // against the reference.
  EXPECT_GT(firstMapped, 2);
  EXPECT_LT(firstMapped, 11);
}

TEST(Generation, CountsBlockSizesAndPowers) {
  EXPECT_EQ(IntPow(4, 0), 1);
  EXPECT_EQ(IntPow(4, 12), 16777216);
  // 4^16 = 2^32 does not fit in 32 bits and comes out as 0.
  EXPECT_EQ(IntPow(4, 16), 0);  // wraps
  EXPECT_EQ(IntPow(-2, 3), -8);
  std::int64_t count = 1;
  for (int n = 1; n <= 14; ++n) {
    EXPECT_EQ(IntPow(4, n - 1), count);
    EXPECT_EQ(GenerationBlockBytes(n), 16 * count + 60) << n;
    count *= 4;
  }
  // 16 × 4^12 + 60 = 268435456 + 60.
  EXPECT_EQ(GenerationBlockBytes(13), 268435516u);
  EXPECT_EQ(GenerationBlockBytes(14), 1073741884u);
  // Generation 15 and generation 0 both report 0, which means no block.
  EXPECT_EQ(GenerationBlockBytes(15), 0u);
  EXPECT_EQ(GenerationBlockBytes(0), 0u);
}

// Generation 15 and later never fit; the refusal comes before anything is allocated, so a
// parent record that only claims to be generation 14 (or 15, whose successor's count wraps to 0)
// is enough, and it stays untouched.
TEST(Generation, FifteenAndLaterFailWithoutTouchingTheParent) {
  for (std::int32_t parentNumber : {14, 15, 16, 40}) {
    float dummy[8] = {};
    // The record claims a huge count, but its pointers lead only into eight zero floats. before is
    // a byte copy, so the memcmp checks show that neither the parent record nor the template was
    // written before the throw.
    const Generation parent{IntPow(4, parentNumber - 1), 1.0f / 8192, dummy + 4, dummy,
                            parentNumber};
    const Generation before = parent;
    const UnitTetrahedron unit = kTriangle;
    EXPECT_THROW(MakeNextGeneration(&parent, unit), std::bad_alloc) << parentNumber;
    EXPECT_EQ(std::memcmp(&parent, &before, sizeof parent), 0);
    EXPECT_EQ(std::memcmp(&unit, &kTriangle, sizeof unit), 0);
  }
}

// Cleared by SlicesOf before each run. Each starter appends the (begin, end) of every slice it is
// offered.
std::vector<std::pair<std::int32_t, std::int32_t>> recordedSlices;

// Records the slice, then starts a real worker, so the subdivision runs as usual.
bool RecordingStarter(ThreadHandle& thread, const SubdivisionTask& task, ThreadRoutine routine,
                      void* argument) {
  recordedSlices.emplace_back(task.begin, task.end);
  return internal::StartWorkerThread(thread, task, routine, argument);
}

// Refuses every start. The calling code must still produce the slices, and SlicesOf verifies that
// through the bit-exact check.
bool FailingStarter(ThreadHandle&, const SubdivisionTask& task, ThreadRoutine, void*) {
  recordedSlices.emplace_back(task.begin, task.end);
  return false;
}

// Starts every other worker only.
bool FlakyStarter(ThreadHandle& thread, const SubdivisionTask& task, ThreadRoutine routine,
                  void* argument) {
  // Refuses a slice whose begin is even and whose index begin / width is odd. With width 4, the
  // slices starting at 4 and 12 are refused, and those starting at 0 and 8 run.
  if (task.begin % 2 == 0 && (task.begin / (task.end - task.begin)) % 2 == 1) return false;
  return internal::StartWorkerThread(thread, task, routine, argument);
}

using Slices = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Builds the parent up to number − 1 with the public API, then subdivides a fresh child of
// 4^(number − 1) centroids at half the parent's scale through the given starter.
Slices SlicesOf(std::int32_t number, internal::WorkerStarter starter) {
  recordedSlices.clear();
  GenerationPtr parent(MakeFirstGeneration());
  for (int n = 2; n < number; ++n) parent.reset(MakeNextGeneration(parent.get(), kTriangle));
  const std::int32_t count = IntPow(4, number - 1);
  GenerationPtr child(internal::AllocateGeneration(number, count, parent->scale * 0.5f));
  EXPECT_TRUE(internal::SubdivideGenerationWith(*child, kTriangle, *parent, starter));
  ExpectBitExact(*child, Reference(number, kTriangle));
  return recordedSlices;
}

TEST(Subdivision, OneWorkerForGenerationTwoFourFromSixteenChildren) {
  // Generation 2 goes to one worker with its 4 children. From 16 children on, the work is split
  // into four equal slices: 4 each at generation 3 and 64 each at generation 5.
  EXPECT_EQ(SlicesOf(2, RecordingStarter), (Slices{{0, 4}}));
  EXPECT_EQ(SlicesOf(3, RecordingStarter), (Slices{{0, 4}, {4, 8}, {8, 12}, {12, 16}}));
  EXPECT_EQ(SlicesOf(5, RecordingStarter), (Slices{{0, 64}, {64, 128}, {128, 192}, {192, 256}}));
}

TEST(Subdivision, WorkersThatCannotStartStillHaveTheirSlicesMade) {
  EXPECT_EQ(SlicesOf(4, FailingStarter).size(), 4u);
  SlicesOf(10, FailingStarter);  // mapped block, computed on the calling thread
  SlicesOf(10, FlakyStarter);
}

}  // namespace
}  // namespace tetrabloom
