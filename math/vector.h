// Three- and four-component single-precision vectors.
#pragma once

namespace tetrabloom {

struct Float3 {
  float x, y, z;
};

struct Float4 {
  float x, y, z, w;
};

float Dot(Float3 a, Float3 b);
Float3 Cross(Float3 a, Float3 b);
// The zero vector stays zero (a degenerate look-at gives a zero matrix row, not NaNs).
Float3 Normalize(Float3 v);

}  // namespace tetrabloom
