// Texture files to textures without GL: the folder's images are planned, read within a memory
// budget, decoded and handed one by one to an upload the caller gives (the renderer's makes GL
// textures). Main thread: the plan draws from the calling thread's generator.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "render/image_decode.h"

namespace tetrabloom {

// The texture list: one handle per entry (0: no texture, for a file that could not be loaded),
// and the objects those handles name, each once. Handles are the upload's (GL names).
struct TextureList {
  std::vector<std::uint32_t> entries;
  std::vector<std::uint32_t> objects;
  std::uint32_t defaultTexture = 0;  // shared by every default entry; one of objects
  std::uint64_t heldBytes = 0;       // TextureBytes of the objects
};

// Memory the textures may take: every texture with its mip chain, and while a file loads its
// bytes and the decoder's result beside them. 512 MiB holds two 16384 x 2048 images (171 MiB
// each with the chain) and keeps the whole program under 1 GB at 800 x 600 on llvmpipe, whose
// textures live in the process.
inline constexpr std::uint64_t kTextureMemoryBudget = std::uint64_t{512} << 20;

struct TextureLoadLimits {
  std::uint64_t memoryBytes = kTextureMemoryBudget;
  // Asked between files and between the scans of a JPEG; true leaves every entry not yet
  // loaded without a texture (the program is quitting).
  bool (*stop)() = nullptr;
  // A name in the directory never used (a snapshot's own output file).
  std::string_view leaveOut = {};
  // False: a directory that cannot be listed is not worth a line (the default folder).
  bool reportMissingDirectory = true;
};

// Bytes a texture of the image takes on the device with its full mip chain (RGBA8, the most
// any format needs).
std::uint64_t TextureBytes(int width, int height);

// Makes a texture of a decoded image (with its full mip chain); its handle, 0 when refused.
using TextureUpload = std::uint32_t (*)(const DecodedImage& image);

// Files that cannot be loaded are named on stderr up to this many; the rest are counted in one
// more line (a folder of 10,000 broken files must not flood a host's log).
inline constexpr int kTextureFailuresNamed = 5;

// Collects, plans and loads the list into an empty list; never fails (entries that cannot load
// hold 0). A file whose header asks for more than the memory left is not decoded.
void LoadTextureList(std::string_view directory, std::int32_t textureNum, bool duplication,
                     TextureUpload upload, TextureList& list, const TextureLoadLimits& limits = {});

}  // namespace tetrabloom
