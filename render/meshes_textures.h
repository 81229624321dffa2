// The GPU data every frame draws: the textured tetrahedron, the floor grid and the texture list,
// uploaded.
#pragma once

#include <string_view>
#include <vector>

#include "generator/unit_tetrahedron.h"
#include "platform/result.h"
#include "render/gl_api.h"
#include "render/mesh_data.h"
#include "render/texture_plan.h"

namespace tetrabloom {

// Vertex layouts: the attribute locations the effect declares for POSITION, NORMAL, TEXCOORD.
inline constexpr GLuint kPositionLocation = 0;
inline constexpr GLuint kNormalLocation = 1;
inline constexpr GLuint kTexcoordLocation = 2;

// Buffers and the vertex array (the input layout) that binds them.
struct MeshBuffers {
  GLuint vertices = 0;
  GLuint indices = 0;
  GLuint layout = 0;
};

// Vertex buffer, then index buffer (0 .. n-1), then the layout; kOutOfMemory when GL cannot
// store them.
Result CreateTetrahedronMesh(const UnitTetrahedron& unit, MeshBuffers& mesh);
Result CreateFloorGrid(MeshBuffers& grid);
void ReleaseMesh(MeshBuffers& mesh);

// The texture list as the renderer holds it: one GL name per entry (0: no texture, for a file
// that could not be decoded), and the objects those names belong to, each owned once.
struct TextureList {
  std::vector<GLuint> entries;
  std::vector<GLuint> objects;
  GLuint defaultTexture = 0;    // shared by every default entry; one of objects
  std::uint64_t heldBytes = 0;  // TextureBytes of the objects
};

// Uploads a decoded image with a full mip chain (the file's own or generated); 0 on failure.
GLuint UploadTexture(const struct DecodedImage& image);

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

// Collects, plans and loads the list; never fails (entries that cannot load hold 0). A file
// whose header asks for more than the memory left is not decoded.
void LoadTextures(std::string_view directory, std::int32_t textureNum, bool duplication,
                  TextureList& list, const TextureLoadLimits& limits = {});
void ReleaseTextures(TextureList& list);

}  // namespace tetrabloom
