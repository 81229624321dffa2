/*
 * Builds the texture plan. Image names are collected from the directory per extension and sorted
 * without regard to case, then shuffled, mapped to entries, and the entries shuffled again, every
 * draw coming from the generator behind Random. Lower folds ASCII letters only.
 */
#include "render/texture_plan.h"

#include <algorithm>
#include <cstdio>

#include "platform/directory.h"
#include "scene/crt_random.h"

namespace tetrabloom {
namespace {

template <typename T>
void Shuffle(std::vector<T>& items) {
  // Each step swaps the last unshuffled slot with a uniform pick among it and the slots before it.
  for (std::size_t i = items.size(); i > 1; --i) {
    const std::uint32_t j = RandomBelow(static_cast<std::uint32_t>(i));
    std::swap(items[i - 1], items[j]);
  }
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

std::uint32_t RandomBelow(std::uint32_t bound) {
  if (bound <= 1) return 0;
  // 15 bits a draw; two draws where the bound needs more. Rejection keeps it uniform.
  const bool wide = bound > 0x8000u;
  const std::uint32_t range = wide ? 0x40000000u : 0x8000u;
  // Draws of limit or more are rejected so that every remainder is equally likely; for example
  // bound 3 with range 0x8000 gives limit 32766, and 32766 and 32767 are drawn again.
  const std::uint32_t limit = range - range % bound;
  for (;;) {
    std::uint32_t r = static_cast<std::uint32_t>(Random());
    // Two 15-bit draws make a 30-bit value, matching the 0x40000000 range.
    if (wide) r = (r << 15) | static_cast<std::uint32_t>(Random());
    if (r < limit) return r % bound;
  }
}

std::vector<std::string> CollectTextureNames(std::string_view directory,
                                             std::span<const std::string_view> extensions,
                                             std::string_view leaveOut, bool reportMissing) {
  std::vector<std::string> all;
  if (!ListDirectory(directory, all) && reportMissing) {
    // Not silent: a mistyped folder would otherwise look like a folder without images.
    std::fprintf(stderr,
                 "Tetrabloom: TextureDir \"%.*s\" is missing or not a readable folder; the "
                 "default texture is used\n",
                 static_cast<int>(directory.size()), directory.data());
  }
  if (!leaveOut.empty()) std::erase(all, leaveOut);
  std::vector<std::string> names;
  for (const std::string_view extension : extensions) {
    std::vector<std::string> matches;
    for (const std::string& name : all) {
      if (name.size() >= extension.size() &&
          Lower(std::string_view(name).substr(name.size() - extension.size())) == extension) {
        matches.push_back(name);
      }
    }
    std::sort(matches.begin(), matches.end(), [](const std::string& a, const std::string& b) {
      const std::string la = Lower(a), lb = Lower(b);
      // Names that are equal without case are ordered by their bytes, so the order does not depend
      // on the listing's.
      return la != lb ? la < lb : a < b;
    });
    names.insert(names.end(), matches.begin(), matches.end());
  }
  return names;
}

TexturePlan PlanTextures(std::vector<std::string> names, std::int32_t textureNum,
                         bool duplication) {
  TexturePlan plan{.files = std::move(names), .entries = {}};
  Shuffle(plan.files);
  const std::int32_t m = static_cast<std::int32_t>(plan.files.size());
  // A textureNum of 0 or below gives one entry; a textureNum above kTextureNumMax is capped.
  const std::int32_t n = textureNum > 0 ? std::min(textureNum, kTextureNumMax) : 1;
  plan.entries.reserve(n);
  for (std::int32_t j = 0; j < n; ++j) {
    if (j < m) {
      plan.entries.push_back(j);
    } else if (m > 0 && duplication) {
      plan.entries.push_back(Random() % m);
    } else {
      plan.entries.push_back(kDefaultTexture);
    }
  }
  // Shuffling the entries spreads repeats and defaults through the list instead of leaving them at
  // its end.
  Shuffle(plan.entries);
  return plan;
}

}  // namespace tetrabloom
