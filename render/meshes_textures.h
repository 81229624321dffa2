// The GPU data every frame draws: the textured tetrahedron and the floor grid, made here, and the
// textures the loader (texture_load.h) hands over, uploaded here.
#pragma once

#include <string_view>
#include <vector>

#include "generator/unit_tetrahedron.h"
#include "platform/result.h"
#include "render/gl_api.h"
#include "render/mesh_data.h"
#include "render/texture_load.h"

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

// Uploads a decoded image with a full mip chain (the file's own or generated); 0 on failure.
GLuint UploadTexture(const struct DecodedImage& image);

// LoadTextureList with UploadTexture, after releasing what list held; the context current.
void LoadTextures(std::string_view directory, std::int32_t textureNum, bool duplication,
                  TextureList& list, const TextureLoadLimits& limits = {});
void ReleaseTextures(TextureList& list);

}  // namespace tetrabloom
