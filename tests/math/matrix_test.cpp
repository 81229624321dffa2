#include "math/matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tetrabloom {
namespace {

void ExpectMatrixNear(const Matrix4& actual, const Matrix4& expected) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      SCOPED_TRACE(::testing::Message() << "m[" << i << "][" << j << "]");
      EXPECT_NEAR(actual.m[i][j], expected.m[i][j], 1e-6f);
    }
  }
}

TEST(Matrix, ElementaryTransformsOfRowVectors) {
  // Row vectors: the translation sits in row 3 and applies after the matrices before it.
  const Float4 p{1.0f, 2.0f, 3.0f, 1.0f};
  const Float4 moved = Transform(p, Translation(10.0f, 20.0f, 30.0f));
  EXPECT_EQ(moved.x, 11.0f);
  EXPECT_EQ(moved.y, 22.0f);
  EXPECT_EQ(moved.z, 33.0f);
  EXPECT_EQ(moved.w, 1.0f);
  // Scale first, then translate.
  const Float4 both = Transform(p, Multiply(Scaling(2.0f, 3.0f, 4.0f), Translation(1, 1, 1)));
  EXPECT_EQ(both.x, 3.0f);
  EXPECT_EQ(both.y, 7.0f);
  EXPECT_EQ(both.z, 13.0f);
  // A quarter turn about z takes +x to +y.
  const Float4 turned = Transform({1, 0, 0, 1}, RotationZ(static_cast<float>(M_PI / 2)));
  EXPECT_NEAR(turned.x, 0.0f, 1e-7f);
  EXPECT_NEAR(turned.y, 1.0f, 1e-7f);
  ExpectMatrixNear(Multiply(Identity(), RotationZ(0.5f)), RotationZ(0.5f));
}

TEST(Matrix, LookAtLeftHanded) {
  // Eye at z = -5 looking at the origin: view space is world space moved 5 along +z.
  ExpectMatrixNear(LookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0}),
                   {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}}});
  // Eye on +x looking back at the origin: world -z is view +x (left-handed).
  ExpectMatrixNear(LookAtLH({3, 0, 0}, {0, 0, 0}, {0, 1, 0}),
                   {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 3, 1}}});
  // Eye at the target: no NaNs, the rotation rows are zero.
  const Matrix4 degenerate = LookAtLH({0, 0, 0}, {0, 0, 0}, {0, 1, 0});
  for (const auto& row : degenerate.m) {
    for (float v : row) EXPECT_FALSE(std::isnan(v));
  }
}

TEST(Matrix, PerspectiveMapsNearAndFarToZeroAndOne) {
  const float fov = static_cast<float>(M_PI / 4);
  const Matrix4 p = PerspectiveFovLH(fov, 4.0f / 3.0f, 0.1f, 100.0f);
  const float yScale = 1.0f / std::tan(fov / 2.0f);  // 2.4142137
  ExpectMatrixNear(p, {{{yScale * 0.75f, 0, 0, 0},
                        {0, yScale, 0, 0},
                        {0, 0, 100.0f / 99.9f, 1},
                        {0, 0, -0.1f * 100.0f / 99.9f, 0}}});
  for (const auto& [z, depth] : {std::pair{0.1f, 0.0f}, std::pair{100.0f, 1.0f}}) {
    const Float4 clip = Transform({0, 0, z, 1}, p);
    EXPECT_NEAR(clip.z / clip.w, depth, 1e-6f);
  }
}

TEST(Vector, NormalizeAndCross) {
  const Float3 n = Normalize({3, 0, 4});
  EXPECT_FLOAT_EQ(n.x, 0.6f);
  EXPECT_FLOAT_EQ(n.z, 0.8f);
  const Float3 zero = Normalize({0, 0, 0});
  EXPECT_EQ(zero.x, 0.0f);
  const Float3 z = Cross({1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(z.z, 1.0f);
}

}  // namespace
}  // namespace tetrabloom
