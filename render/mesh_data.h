// The vertices of the textured tetrahedron and of the floor grid, as the vertex buffers hold
// them. No GL.
#pragma once

#include <vector>

#include "generator/unit_tetrahedron.h"

namespace tetrabloom {

struct MeshVertex {
  float position[3];
  float normal[3];
  float texcoord[2];
};
static_assert(sizeof(MeshVertex) == 32);

struct GridVertex {
  float position[3];
};
static_assert(sizeof(GridVertex) == 12);

inline constexpr int kMeshVertices = 12;
inline constexpr int kGridVertices = 400;

// The 12 vertices: three per face, each face with its own normal and part of the texture.
std::vector<MeshVertex> MakeTetrahedronVertices(const UnitTetrahedron& unit);
// The 400 vertices of 200 segments at -10 .. 9.8, 0.2 apart, in the plane y = 0.
std::vector<GridVertex> MakeFloorGridVertices();

}  // namespace tetrabloom
