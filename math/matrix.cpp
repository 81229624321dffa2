/*
 * Implements the row-vector transforms, where a point maps as v * M. This puts translation in row
 * 3 and makes Multiply(a, b) apply a before b. LookAtLH and PerspectiveFovLH build a left-handed
 * view and a projection whose output w carries view-space z, and Transform applies any of these
 * matrices to a Float4.
 */
#include "math/matrix.h"

#include <cmath>

namespace tetrabloom {

float Dot(Float3 a, Float3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

Float3 Cross(Float3 a, Float3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Float3 Normalize(Float3 v) {
  const float length = std::sqrt(Dot(v, v));
  if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
  return {v.x / length, v.y / length, v.z / length};
}

Matrix4 Identity() {
  return Scaling(1.0f, 1.0f, 1.0f);
}

Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // Row i of a times column j of b, so v * (a * b) equals (v * a) * b.
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

Matrix4 Translation(float x, float y, float z) {
  return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

Matrix4 Scaling(float x, float y, float z) {
  return {{{x, 0, 0, 0}, {0, y, 0, 0}, {0, 0, z, 0}, {0, 0, 0, 1}}};
}

Matrix4 RotationZ(float radians) {
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  // With row vectors +x maps to row 0, (c, s, 0): at π/2 that is (0, 1, 0), +x turned onto +y.
  return {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

Matrix4 LookAtLH(Float3 eye, Float3 at, Float3 up) {
  const Float3 z = Normalize({at.x - eye.x, at.y - eye.y, at.z - eye.z});
  // x = up × z is the right axis, and y = z × x recomputes up so the three axes are orthonormal
  // even when up is not perpendicular to the view direction.
  const Float3 x = Normalize(Cross(up, z));
  const Float3 y = Cross(z, x);
  // The axes are stored as columns, and row 3 holds minus each axis's dot with eye, so eye maps to
  // the origin.
  return {{{x.x, y.x, z.x, 0},
           {x.y, y.y, z.y, 0},
           {x.z, y.z, z.z, 0},
           {-Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1}}};
}

Matrix4 PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
  const float yScale = 1.0f / std::tan(fovY / 2.0f);
  const float xScale = yScale / aspect;
  // z' = (z − zNear)·depth and w' = z, so z'/w' is 0 at zNear and 1 at zFar. For example, with
  // zNear 1 and zFar 11, depth is 1.1 and z = 11 gives (12.1 − 1.1)/11 = 1.
  const float depth = zFar / (zFar - zNear);
  return {{{xScale, 0, 0, 0}, {0, yScale, 0, 0}, {0, 0, depth, 1}, {0, 0, -zNear * depth, 0}}};
}

Float4 Transform(Float4 v, const Matrix4& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0],
          v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2],
          v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3]};
}

}  // namespace tetrabloom
