/*
 * Tests the mesh builders: the tetrahedron's twelve vertices match fixed corner and texture tables
 * for both unit variants, with outward unit normals, and the floor grid's 400 vertices form lines
 * at height zero from -10 to 9.8.
 */
#include "render/mesh_data.h"

#include <gtest/gtest.h>

#include "math/vector.h"

namespace tetrabloom {
namespace {

TEST(MeshesTest, TetrahedronFacesTileTheTextureAndPointOutwards) {
  for (bool fromTriangle : {false, true}) {
    const UnitTetrahedron unit = MakeUnitTetrahedron(fromTriangle, 1.0f);
    const std::vector<MeshVertex> v = MakeTetrahedronVertices(unit);
    ASSERT_EQ(v.size(), 12u);
    // Four faces of three vertices each: the first two faces split the left half of the texture
    // into two triangles and the last two split the right half.
    const int corner[12] = {0, 1, 2, 1, 3, 2, 1, 0, 3, 0, 2, 3};
    const float uv[12][2] = {{0, 0},   {0.5, 0}, {0, 1},   {0.5, 0}, {0.5, 1}, {0, 1},
                             {0.5, 0}, {1, 0},   {0.5, 1}, {1, 0},   {1, 1},   {0.5, 1}};
    for (int i = 0; i < 12; ++i) {
      EXPECT_EQ(v[i].position[0], unit.vertices[corner[i]].x);
      EXPECT_EQ(v[i].position[2], unit.vertices[corner[i]].z);
      EXPECT_EQ(v[i].texcoord[0], uv[i][0]);
      EXPECT_EQ(v[i].texcoord[1], uv[i][1]);
      // Outward: the normal points away from the centre (the origin), unit length.
      const Float3 n{v[i].normal[0], v[i].normal[1], v[i].normal[2]};
      const Float3 p{v[i].position[0], v[i].position[1], v[i].position[2]};
      EXPECT_GT(Dot(n, p), 0.0f) << fromTriangle << " vertex " << i;
      EXPECT_NEAR(Dot(n, n), 1.0f, 1e-6f);
    }
  }
}

TEST(MeshesTest, GridLinesRunFromMinusTenToNinePointEight) {
  const std::vector<GridVertex> v = MakeFloorGridVertices();
  ASSERT_EQ(v.size(), 400u);
  EXPECT_EQ(v[0].position[2], -10.0f);
  EXPECT_EQ(v[198].position[2], 9.8f);
  // Index 199 ends the last line that runs along x; index 200 starts the first line that runs
  // along z.
  EXPECT_EQ(v[199].position[0], 10.0f);
  EXPECT_EQ(v[200].position[0], -10.0f);
  EXPECT_EQ(v[201].position[2], 10.0f);
  EXPECT_EQ(v[398].position[0], 9.8f);
  EXPECT_EQ(v[100].position[2], static_cast<float>(0.0));
  // Even index 2k starts line k, so index 74 lies at (74 - 100) / 10 = -2.6.
  EXPECT_EQ(v[2 * 37].position[2], static_cast<float>((2.0 * 37 - 100.0) / 10.0));
  for (const GridVertex& g : v) EXPECT_EQ(g.position[1], 0.0f);
}

}  // namespace
}  // namespace tetrabloom
