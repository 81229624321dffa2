/*
 * Checks both construction methods of MakeUnitTetrahedron and ScaleTetrahedron. The tests cover
 * coordinates as the console prints them, exact float bits and signed zeros, vertex order, equal
 * edges and scaling with the radius. Listed, Length and Distance are local helpers that do plain
 * float arithmetic.
 */
#include "generator/unit_tetrahedron.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace tetrabloom {
namespace {

// How the console lists a coordinate: default stream notation, six significant digits.
std::string Listed(const Vertex4& v) {
  std::ostringstream out;
  out << v.x << " " << v.y << " " << v.z;
  return out.str();
}

float Length(const Vertex4& v) {
  // Sums in single precision. The tests use it only with a tolerance or with six-digit printing.
  const float sum = v.x * v.x + v.y * v.y + v.z * v.z;
  return std::sqrt(sum);
}

float Distance(const Vertex4& a, const Vertex4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

TEST(UnitTetrahedron, TriangleMethodMatchesTheTable) {
  const UnitTetrahedron t = MakeUnitTetrahedron(true, 1.0f);
  const char* expected[4] = {"0 -0.333333 -0.942809", "0.816497 -0.333333 0.471405",
                             "-0.816497 -0.333333 0.471405", "0 1 0"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Listed(t.vertices[i]), expected[i]) << "vertex " << i;
    EXPECT_FLOAT_EQ(Length(t.vertices[i]), 1.0f) << "vertex " << i;
  }
  // The apex lands exactly on R, and the zeros are positive zeros.
  EXPECT_EQ(t.vertices[3].y, 1.0f);
  EXPECT_FALSE(std::signbit(t.vertices[0].x));
  EXPECT_FALSE(std::signbit(t.vertices[3].x));
  EXPECT_FALSE(std::signbit(t.vertices[3].z));
  // Bit-exact single-precision steps.
  EXPECT_EQ(t.vertices[0].z, -0x1.e2b7ep-1f);
  EXPECT_EQ(t.vertices[1].x, 0x1.a20bd8p-1f);
  EXPECT_EQ(t.vertices[1].z, 0x1.e2b7e4p-2f);
  EXPECT_EQ(t.vertices[0].y, -0x1.555556p-2f);
}

TEST(UnitTetrahedron, CubeMethodTakesAlternateCornersInOrder) {
  const UnitTetrahedron t = MakeUnitTetrahedron(false, 1.0f);
  const float a = 0.57735026f;
  // Each corner has an odd number of negative coordinates. That makes them alternate corners of
  // the cube, no two joined by a cube edge.
  const float expected[4][3] = {{-a, a, a}, {a, a, -a}, {-a, -a, -a}, {a, -a, a}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.vertices[i].x, expected[i][0]);
    EXPECT_EQ(t.vertices[i].y, expected[i][1]);
    EXPECT_EQ(t.vertices[i].z, expected[i][2]);
    std::ostringstream len;
    len << Length(t.vertices[i]);
    EXPECT_EQ(len.str(), "1");
  }
}

TEST(UnitTetrahedron, BothMethodsHaveTheSameEdgeAndScaleWithRadius) {
  for (float radius : {1.0f, 2.5f}) {
    const UnitTetrahedron tri = MakeUnitTetrahedron(true, radius);
    const UnitTetrahedron cube = MakeUnitTetrahedron(false, radius);
    for (int i = 0; i < 4; ++i) {
      for (int j = i + 1; j < 4; ++j) {
        // 1.6329932 is √(8/3), the edge of a regular tetrahedron whose vertices lie at distance 1
        // from its centre.
        EXPECT_NEAR(Distance(tri.vertices[i], tri.vertices[j]), radius * 1.6329932f, 1e-5f);
        EXPECT_NEAR(Distance(cube.vertices[i], cube.vertices[j]), radius * 1.6329932f, 1e-5f);
      }
      EXPECT_NEAR(Length(tri.vertices[i]), radius, 1e-5f);
    }
  }
  std::ostringstream edge;
  const UnitTetrahedron t = MakeUnitTetrahedron(true, 1.0f);
  edge << Distance(t.vertices[0], t.vertices[1]);
  // Six significant digits, as the console lists values.
  EXPECT_EQ(edge.str(), "1.63299");
}

TEST(UnitTetrahedron, ScaleMultipliesEveryCoordinate) {
  const UnitTetrahedron t = MakeUnitTetrahedron(true, 1.0f);
  const UnitTetrahedron same = ScaleTetrahedron(t, 1.0f);
  const UnitTetrahedron half = ScaleTetrahedron(t, 0.5f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(same.vertices[i].x, t.vertices[i].x);
    EXPECT_EQ(same.vertices[i].y, t.vertices[i].y);
    EXPECT_EQ(same.vertices[i].z, t.vertices[i].z);
    // Multiplying by 2 is exact for these values, so the check demands an exact halving of each
    // coordinate.
    EXPECT_EQ(half.vertices[i].x * 2.0f, t.vertices[i].x);
    EXPECT_EQ(half.vertices[i].y * 2.0f, t.vertices[i].y);
    EXPECT_EQ(half.vertices[i].z * 2.0f, t.vertices[i].z);
  }
}

}  // namespace
}  // namespace tetrabloom
