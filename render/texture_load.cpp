/*
 * Loads the planned texture list entry by entry. Each file index is read, checked against the
 * memory budget from its header, decoded and uploaded once, and every later entry naming that file
 * reuses its handle through files. The shared default texture is decoded from the embedded PNG
 * when first needed. Once a stop is seen, every remaining entry gets 0. Failures are named on
 * stderr up to a limit and then counted.
 */
#include "render/texture_load.h"

#include <cstdio>
#include <string>

#include "render/texture_plan.h"
#include "resources/resources.h"

namespace tetrabloom {

// Sums each mip level's RGBA8 bytes, halving both sides with a floor of 1 down to the 1 x 1 level;
// for example 4 x 2 gives 32 + 8 + 4 = 44 bytes.
std::uint64_t TextureBytes(int width, int height) {
  std::uint64_t bytes = 0;
  for (int level = 0;; ++level) {
    const std::uint64_t w = std::max(1, width >> level), h = std::max(1, height >> level);
    bytes += w * h * 4;
    if (w == 1 && h == 1) return bytes;
  }
}

void LoadTextureList(std::string_view directory, std::int32_t textureNum, bool duplication,
                     TextureUpload upload, TextureList& list, const TextureLoadLimits& limits) {
  const TexturePlan plan =
      PlanTextures(CollectTextureNames(directory, ImageExtensions(), limits.leaveOut,
                                       limits.reportMissingDirectory),
                   textureNum, duplication);
  constexpr std::uint32_t kNotLoaded = ~0u;
  // kNotLoaded marks a file not yet tried; after its try the slot holds its handle, or 0 on
  // failure, so a failed file is neither tried nor reported again.
  std::vector<std::uint32_t> files(plan.files.size(), kNotLoaded);
  const std::string prefix = directory.empty() ? std::string("./") : std::string(directory) + "/";
  bool stopped = false;
  int failures = 0;  // files that could not be loaded
  list.entries.reserve(plan.entries.size());
  for (const std::int32_t source : plan.entries) {
    if (!stopped && limits.stop != nullptr && limits.stop()) stopped = true;
    if (stopped) {
      list.entries.push_back(0);
      continue;
    }
    if (source == kDefaultTexture) {
      if (list.defaultTexture == 0) {
        DecodedImage image;
        std::string error;
        if (DecodePng(DefaultTexturePng(), image, error)) list.defaultTexture = upload(image);
        if (list.defaultTexture != 0) {
          list.objects.push_back(list.defaultTexture);
          list.heldBytes += TextureBytes(image.width, image.height);
        }
      }
      list.entries.push_back(list.defaultTexture);
      continue;
    }
    std::uint32_t& texture = files[source];
    if (texture == kNotLoaded) {
      texture = 0;
      // The budget left, clamped at 0 once the held textures reach it; it is also handed to
      // ReadImageFile as its size bound.
      const std::uint64_t left =
          limits.memoryBytes > list.heldBytes ? limits.memoryBytes - list.heldBytes : 0;
      const std::string path = prefix + plan.files[source];
      std::vector<std::uint8_t> bytes;
      ImageHeader header;
      DecodedImage image;
      std::string error;
      if (ReadImageFile(path, bytes, error, static_cast<std::size_t>(left)) &&
          ReadImageHeader(bytes, header, error)) {
        const std::uint64_t textureBytes = TextureBytes(header.width, header.height);
        // The file's bytes, the decoded image and the finished texture with its chain are held
        // together while this file loads, so all three must fit in what is left.
        if (bytes.size() + header.decodeBytes + textureBytes > left) {
          error = "over the texture memory budget (" +
                  std::to_string((bytes.size() + header.decodeBytes + textureBytes) >> 20) +
                  " MiB needed, " + std::to_string(left >> 20) + " MiB left of " +
                  std::to_string(limits.memoryBytes >> 20) + " MiB)";
        } else if (DecodeImage(bytes, image, error, limits.stop)) {
          // Releases the file's bytes before the upload, so they are not held beside the texture.
          std::vector<std::uint8_t>().swap(bytes);
          // A quit during the decode: the upload and its mips would take as long again.
          if (limits.stop != nullptr && limits.stop()) {
            stopped = true;
            list.entries.push_back(0);
            continue;
          }
          texture = upload(image);
          if (texture == 0) {
            error = "the driver refused the texture";
          } else {
            list.heldBytes += TextureBytes(image.width, image.height);
          }
        } else if (limits.stop != nullptr && limits.stop()) {
          // A decode cut short by a stop counts as no failure and prints nothing.
          stopped = true;
        }
      }
      if (texture != 0) {
        list.objects.push_back(texture);
      } else if (!stopped && ++failures <= kTextureFailuresNamed) {
        std::fprintf(stderr, "Tetrabloom: texture %s not loaded: %s\n", path.c_str(),
                     error.c_str());
      }
    }
    list.entries.push_back(texture);
  }
  if (failures > kTextureFailuresNamed) {
    std::fprintf(stderr, "Tetrabloom: %d more textures in %.*s not loaded\n",
                 failures - kTextureFailuresNamed, static_cast<int>(directory.size()),
                 directory.data());
  }
}

}  // namespace tetrabloom
