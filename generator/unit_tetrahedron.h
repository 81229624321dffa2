// The template tetrahedron every generation is shaped like.
#pragma once

namespace tetrabloom {

// Four floats per vertex so that a vertex loads as one SSE vector; w carries no meaning.
struct Vertex4 {
  float x, y, z, w;
};

// Regular tetrahedron centred on the origin. The vertex order is the order of the children in
// every generation's centroid array.
struct UnitTetrahedron {
  Vertex4 vertices[4];
};

// Triangle method when fromTriangle, cube method otherwise; circumradius = radius.
// w is left 0: the constructions give it no meaning.
UnitTetrahedron MakeUnitTetrahedron(bool fromTriangle, float radius);

// Each x, y, z of the source times factor, rounded to single precision.
UnitTetrahedron ScaleTetrahedron(const UnitTetrahedron& source, float factor);

}  // namespace tetrabloom
