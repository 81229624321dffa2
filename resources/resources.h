// Data carried inside the program, embedded at build time.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tetrabloom {

extern const unsigned char kEffectSource[];
extern const std::size_t kEffectSourceSize;
extern const unsigned char kDefaultTexturePng[];
extern const std::size_t kDefaultTexturePngSize;

// The effect's GLSL source text.
inline std::string_view EffectSource() {
  return {reinterpret_cast<const char*>(kEffectSource), kEffectSourceSize};
}

// The default texture as a PNG file.
inline std::span<const unsigned char> DefaultTexturePng() {
  return {kDefaultTexturePng, kDefaultTexturePngSize};
}

}  // namespace tetrabloom
