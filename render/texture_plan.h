// Which image each entry of the texture list shows: the names found, the plan drawn from them
// with the calling thread's generator. No GL.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tetrabloom {

// TextureNum is bounded here: each entry costs only an index, but a list of 2^31 would still not
// fit. 4 Mi entries (16 MiB) is far more than any frame can tell apart.
inline constexpr std::int32_t kTextureNumMax = 1 << 22;

// An entry's source: an index into `files`, or kDefaultTexture.
inline constexpr std::int32_t kDefaultTexture = -1;
struct TexturePlan {
  std::vector<std::string> files;  // names after the first shuffle
  std::vector<std::int32_t> entries;
};

// The image files of directory, per extension in the order given (".png"; matched without
// regard to case), each extension's names sorted without regard to case. A directory that
// cannot be listed gives none, with one line on stderr unless reportMissing is false.
// leaveOut: a name never taken (a snapshot's own output file).
std::vector<std::string> CollectTextureNames(std::string_view directory,
                                             std::span<const std::string_view> extensions,
                                             std::string_view leaveOut = {},
                                             bool reportMissing = true);
// Shuffles the names, picks the n = max(TextureNum, 1) entries (files once each, then repeats
// when duplication is on, then the default texture) and shuffles the entries: all draws from the
// calling thread's generator.
TexturePlan PlanTextures(std::vector<std::string> names, std::int32_t textureNum, bool duplication);
// Uniform in 0 .. bound-1 from the calling thread's generator (bound >= 1).
std::uint32_t RandomBelow(std::uint32_t bound);

}  // namespace tetrabloom
