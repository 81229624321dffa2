/*
 * Builds the regular template tetrahedron, centred on the origin with circumradius radius, by one
 * of two constructions chosen in MakeUnitTetrahedron, and scales it. The triangle construction
 * puts three vertices on the unit circle in the xz plane and one above it, lowers all four so the
 * centroid is at the origin, then stretches them. The cube construction takes four alternate
 * corners of a cube. ScaleTetrahedron sizes the template for a parent generation's scale during
 * subdivision.
 */
#include "generator/unit_tetrahedron.h"

#include <cmath>

namespace tetrabloom {
namespace {

// Every intermediate is stored in a float on purpose: the results must match the
// single-precision steps bit for bit, whatever the compiler keeps in registers.
UnitTetrahedron FromTriangle(float radius) {
  const float theta = 2.0943952f;  // 2π/3
  const float s = static_cast<float>(std::sin(static_cast<double>(theta)));
  const float c = static_cast<float>(std::cos(static_cast<double>(theta)));
  const float sqrt2 = std::sqrt(2.0f);
  const float sqrt3 = std::sqrt(3.0f);
  // The apex height over that triangle, 2·sin(2π/3)·√2/√3 = √2 ≈ 1.4142, is the height of a
  // regular tetrahedron whose edge is √3.
  const double rise = 2.0 * static_cast<double>(s) * static_cast<double>(sqrt2);
  const float h = static_cast<float>(rise / static_cast<double>(sqrt3));
  // The centroid lies a quarter of the height up (q ≈ 0.3536) and the apex is k = 3h/4 ≈ 1.0607
  // from it, so f = radius / k turns that distance into the circumradius: f ≈ 0.9428 for radius 1.
  const float q = h / 4.0f;
  const float k = h - q;
  const float f = radius / k;

  UnitTetrahedron t{};
  t.vertices[0] = {0.0f, 0.0f, -1.0f, 0.0f};
  t.vertices[1] = {s, 0.0f, -c, 0.0f};
  t.vertices[2] = {-s, 0.0f, -c, 0.0f};
  t.vertices[3] = {0.0f, h, 0.0f, 0.0f};
  for (Vertex4& v : t.vertices) {
    v.y = v.y - q;
    v.x = v.x * f;
    v.y = v.y * f;
    v.z = v.z * f;
  }
  return t;
}

UnitTetrahedron FromCube(float radius) {
  const float sqrt3 = std::sqrt(3.0f);
  // Every corner (±a, ±a, ±a) lies a·√3 = radius from the origin. The four chosen corners each
  // have an odd number of minus signs, so they are alternate corners.
  const float a = static_cast<float>(static_cast<double>(radius) / static_cast<double>(sqrt3));
  UnitTetrahedron t{};
  t.vertices[0] = {-a, a, a, 0.0f};
  t.vertices[1] = {a, a, -a, 0.0f};
  t.vertices[2] = {-a, -a, -a, 0.0f};
  t.vertices[3] = {a, -a, a, 0.0f};
  return t;
}

}  // namespace

UnitTetrahedron MakeUnitTetrahedron(bool fromTriangle, float radius) {
  return fromTriangle ? FromTriangle(radius) : FromCube(radius);
}

UnitTetrahedron ScaleTetrahedron(const UnitTetrahedron& source, float factor) {
  UnitTetrahedron scaled{};
  // w stays 0 from the value-initialised result and is not taken from source.
  for (int i = 0; i < 4; ++i) {
    scaled.vertices[i].x = source.vertices[i].x * factor;
    scaled.vertices[i].y = source.vertices[i].y * factor;
    scaled.vertices[i].z = source.vertices[i].z * factor;
  }
  return scaled;
}

}  // namespace tetrabloom
