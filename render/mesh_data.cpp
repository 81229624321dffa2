/*
 * Builds the CPU-side vertex arrays that the buffers are filled from. MakeTetrahedronVertices
 * gives each face its own three vertices, a flat normal and a texture region.
 * MakeFloorGridVertices lays out two sets of 100 parallel segments each, crossing at right angles
 * on y = 0.
 */
#include "render/mesh_data.h"

#include "math/vector.h"

namespace tetrabloom {
namespace {

Float3 Point(const Vertex4& v) {
  return {v.x, v.y, v.z};
}

Float3 Subtract(Float3 a, Float3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

}  // namespace

std::vector<MeshVertex> MakeTetrahedronVertices(const UnitTetrahedron& unit) {
  const Vertex4* p = unit.vertices;
  struct Corner {
    int vertex;
    float u, v;
  };
  // Three corners per face, each face with its own texture region. Faces A and B together fill u 0
  // .. 0.5 and faces C and D fill u 0.5 .. 1, each pair covering the full height.
  static constexpr Corner kCorners[kMeshVertices] = {
      {0, 0.0f, 0.0f}, {1, 0.5f, 0.0f}, {2, 0.0f, 1.0f},  // A
      {1, 0.5f, 0.0f}, {3, 0.5f, 1.0f}, {2, 0.0f, 1.0f},  // B
      {1, 0.5f, 0.0f}, {0, 1.0f, 0.0f}, {3, 0.5f, 1.0f},  // C
      {0, 1.0f, 0.0f}, {2, 1.0f, 1.0f}, {3, 0.5f, 1.0f},  // D
  };
  std::vector<MeshVertex> vertices(kMeshVertices);
  for (int face = 0; face < 4; ++face) {
    const Float3 a = Point(p[kCorners[3 * face].vertex]);
    const Float3 b = Point(p[kCorners[3 * face + 1].vertex]);
    const Float3 c = Point(p[kCorners[3 * face + 2].vertex]);
    // The normal's direction follows the corners' order in the table, so reordering a face's
    // corners flips its normal.
    const Float3 n = Normalize(Cross(Subtract(b, a), Subtract(c, b)));
    for (int k = 0; k < 3; ++k) {
      const Corner& corner = kCorners[3 * face + k];
      const Float3 q = Point(p[corner.vertex]);
      vertices[3 * face + k] = MeshVertex{
          .position = {q.x, q.y, q.z}, .normal = {n.x, n.y, n.z}, .texcoord = {corner.u, corner.v}};
    }
  }
  return vertices;
}

std::vector<GridVertex> MakeFloorGridVertices() {
  // Entries 0 .. 199 run along x at z = c, and entries 200 .. 399 run along z at x = c.
  std::vector<GridVertex> vertices(kGridVertices, GridVertex{{0.0f, 0.0f, 0.0f}});
  for (int k = 0; k < 100; ++k) {
    const float c = static_cast<float>((2.0 * k - 100.0) / 10.0);
    vertices[2 * k] = {{-10.0f, 0.0f, c}};
    vertices[2 * k + 1] = {{10.0f, 0.0f, c}};
    vertices[200 + 2 * k] = {{c, 0.0f, -10.0f}};
    vertices[201 + 2 * k] = {{c, 0.0f, 10.0f}};
  }
  return vertices;
}

}  // namespace tetrabloom
