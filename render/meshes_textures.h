// The GPU data every frame draws: the textured tetrahedron, the floor grid and the texture list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "generator/unit_tetrahedron.h"
#include "platform/result.h"
#include "render/gl_api.h"

namespace tetrabloom {

// Vertex layouts: the attribute locations the effect declares for POSITION, NORMAL, TEXCOORD.
inline constexpr GLuint kPositionLocation = 0;
inline constexpr GLuint kNormalLocation = 1;
inline constexpr GLuint kTexcoordLocation = 2;

struct MeshVertex {
  float position[3];
  float normal[3];
  float texcoord[2];
};
static_assert(sizeof(MeshVertex) == 32);

struct GridVertex {
  float position[3];
};
static_assert(sizeof(GridVertex) == 12);

inline constexpr int kMeshVertices = 12;
inline constexpr int kGridVertices = 400;

// Buffers and the vertex array (the input layout) that binds them.
struct MeshBuffers {
  GLuint vertices = 0;
  GLuint indices = 0;
  GLuint layout = 0;
};

// The 12 vertices: three per face, each face with its own normal and part of the texture.
std::vector<MeshVertex> MakeTetrahedronVertices(const UnitTetrahedron& unit);
// The 400 vertices of 200 segments at -10 .. 9.8, 0.2 apart, in the plane y = 0.
std::vector<GridVertex> MakeFloorGridVertices();

// Vertex buffer, then index buffer (0 .. n-1), then the layout; kOutOfMemory when GL cannot
// store them.
Result CreateTetrahedronMesh(const UnitTetrahedron& unit, MeshBuffers& mesh);
Result CreateFloorGrid(MeshBuffers& grid);
void ReleaseMesh(MeshBuffers& mesh);

// TextureNum is bounded here: each entry costs only an index, but a list of 2^31 would still not
// fit. 4 Mi entries (16 MiB) is far more than any frame can tell apart.
inline constexpr std::int32_t kTextureNumMax = 1 << 22;

// Which image each entry of the texture list shows: an index into `files`, or kDefaultTexture.
inline constexpr std::int32_t kDefaultTexture = -1;
struct TexturePlan {
  std::vector<std::string> files;  // names after the first shuffle
  std::vector<std::int32_t> entries;
};

// The image files of directory, per extension in the order png, jpg, bmp, dds (matched without
// regard to case), each extension's names sorted without regard to case.
std::vector<std::string> CollectTextureNames(std::string_view directory);
// Shuffles the names, picks the n = max(TextureNum, 1) entries (files once each, then repeats
// when duplication is on, then the default texture) and shuffles the entries: all draws from the
// calling thread's generator.
TexturePlan PlanTextures(std::vector<std::string> names, std::int32_t textureNum, bool duplication);
// Uniform in 0 .. bound-1 from the calling thread's generator (bound >= 1).
std::uint32_t RandomBelow(std::uint32_t bound);

// The texture list as the renderer holds it: one GL name per entry (0: no texture, for a file
// that could not be decoded), and the objects those names belong to, each owned once.
struct TextureList {
  std::vector<GLuint> entries;
  std::vector<GLuint> objects;
  GLuint defaultTexture = 0;  // shared by every default entry; one of objects
};

// Uploads a decoded image with a full mip chain (the file's own or generated); 0 on failure.
GLuint UploadTexture(const struct DecodedImage& image);
// Collects, plans and loads the list; never fails (entries that cannot load hold 0).
void LoadTextures(std::string_view directory, std::int32_t textureNum, bool duplication,
                  TextureList& list);
void ReleaseTextures(TextureList& list);

}  // namespace tetrabloom
