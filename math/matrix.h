// 4x4 single-precision matrices for row vectors (v' = v * M), left-handed, clip depth 0 to 1.
#pragma once

#include "math/vector.h"

namespace tetrabloom {

struct Matrix4 {
  float m[4][4];  // m[row][column]; the translation is row 3
};

Matrix4 Identity();
// a * b: a's transform applied first.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
Matrix4 Translation(float x, float y, float z);
Matrix4 Scaling(float x, float y, float z);
// Turns +x towards +y by radians.
Matrix4 RotationZ(float radians);
// View matrix: eye at the origin looking along +z, up towards +y.
Matrix4 LookAtLH(Float3 eye, Float3 at, Float3 up);
// Projection to depth 0 at zNear and 1 at zFar; fovY in radians, aspect = width / height.
Matrix4 PerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
Float4 Transform(Float4 v, const Matrix4& m);

}  // namespace tetrabloom
