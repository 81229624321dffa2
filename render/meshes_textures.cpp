/*
 * Creates the GL objects the frames draw, all on the current context. MakeMesh builds a vertex
 * array holding a vertex buffer, an index buffer of 0 .. n-1 and the attribute layout: position,
 * normal and texcoord for the tetrahedron, or position alone for the grid. UploadTexture turns a
 * DecodedImage into a repeating, trilinear texture. It sends BC levels as they are when S3TC is
 * present and the file has several levels, and otherwise decompresses them. Missing mips come from
 * the CPU for power-of-two RGBA8 images and from the driver otherwise. The Release functions
 * delete whatever names are non-zero and reset the structs.
 */
#include "render/meshes_textures.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "render/image_decode.h"
#include "render/mip_chain.h"

namespace tetrabloom {
namespace {

// Fills a buffer and checks that GL could store it.
bool MakeBuffer(GLenum target, GLuint& buffer, const void* data, std::size_t bytes) {
  glGenBuffers(1, &buffer);
  glBindBuffer(target, buffer);
  glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
  // glGetError reports any error since it was last cleared, which is why MakeMesh drains the queue
  // first.
  return glGetError() == GL_NO_ERROR;
}

Result MakeMesh(const void* vertices, std::size_t vertexBytes, int count, bool withNormals,
                MeshBuffers& mesh) {
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenVertexArrays(1, &mesh.layout);
  glBindVertexArray(mesh.layout);
  if (!MakeBuffer(GL_ARRAY_BUFFER, mesh.vertices, vertices, vertexBytes)) {
    // The names already generated stay in mesh, where ReleaseMesh deletes them.
    glBindVertexArray(0);
    return kOutOfMemory;
  }
  std::vector<std::uint32_t> indices(count);
  std::iota(indices.begin(), indices.end(), 0u);
  // Bound while the vertex array is bound, so the array records this index buffer.
  if (!MakeBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indices, indices.data(),
                  indices.size() * sizeof(std::uint32_t))) {
    glBindVertexArray(0);
    return kOutOfMemory;
  }
  // The strides are 32 and 12 bytes, as the static_asserts fix. Position sits at offset 0 in both
  // layouts.
  const GLsizei stride = withNormals ? sizeof(MeshVertex) : sizeof(GridVertex);
  glEnableVertexAttribArray(kPositionLocation);
  glVertexAttribPointer(kPositionLocation, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  if (withNormals) {
    glEnableVertexAttribArray(kNormalLocation);
    glVertexAttribPointer(kNormalLocation, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(kTexcoordLocation);
    glVertexAttribPointer(kTexcoordLocation, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(MeshVertex, texcoord)));
  }
  // The vertex array is unbound first so that its index buffer binding stays recorded. The array
  // buffer binding is not part of that state, so clearing it afterwards leaves the attributes on
  // mesh.vertices.
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return kOk;
}

bool HasS3tc() {
  return GLAD_GL_EXT_texture_compression_s3tc != 0;
}

GLenum CompressedFormat(PixelFormat format) {
  switch (format) {
    case PixelFormat::kBc1:
      return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case PixelFormat::kBc2:
      return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    // Any format other than BC1 or BC2 maps here. This function is only reached for compressed
    // images.
    default:
      return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
  }
}

}  // namespace

Result CreateTetrahedronMesh(const UnitTetrahedron& unit, MeshBuffers& mesh) {
  const std::vector<MeshVertex> vertices = MakeTetrahedronVertices(unit);
  return MakeMesh(vertices.data(), vertices.size() * sizeof(MeshVertex), kMeshVertices, true, mesh);
}

Result CreateFloorGrid(MeshBuffers& grid) {
  const std::vector<GridVertex> vertices = MakeFloorGridVertices();
  return MakeMesh(vertices.data(), vertices.size() * sizeof(GridVertex), kGridVertices, false,
                  grid);
}

void ReleaseMesh(MeshBuffers& mesh) {
  if (mesh.vertices != 0) glDeleteBuffers(1, &mesh.vertices);
  if (mesh.indices != 0) glDeleteBuffers(1, &mesh.indices);
  if (mesh.layout != 0) glDeleteVertexArrays(1, &mesh.layout);
  mesh = MeshBuffers{};
}

GLuint UploadTexture(const DecodedImage& image) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (image.levels.empty() || image.width > maxSize || image.height > maxSize) return 0;
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  int levels = static_cast<int>(image.levels.size());
  const bool compressed = image.format != PixelFormat::kRgba8;
  // A compressed level alone needs mips made, which GL does only for uncompressed textures.
  const bool decompress = compressed && (!HasS3tc() || levels == 1);
  std::vector<std::uint8_t> rgba;
  for (int level = 0; level < levels; ++level) {
    // Each level halves, down to at least 1. For example, level 3 of 300 x 200 is 37 x 25.
    const int w = std::max(1, image.width >> level);
    const int h = std::max(1, image.height >> level);
    const std::vector<std::uint8_t>& data = image.levels[level];
    if (compressed && !decompress) {
      glCompressedTexImage2D(GL_TEXTURE_2D, level, CompressedFormat(image.format), w, h, 0,
                             static_cast<GLsizei>(data.size()), data.data());
    } else if (decompress) {
      // Uploading stops at the first level that DecompressBc refuses.
      if (!DecompressBc(image.format, w, h, data, rgba)) break;
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    } else {
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data.data());
    }
  }
  // A 256 x 128 image gets 8 CPU levels: 128 x 64 down to 1 x 1. A decompressed single BC level is
  // also RGBA8, but compressed is still true for it, so it takes the glGenerateMipmap branch.
  if (levels == 1 && !compressed && HalvesExactly(image.width, image.height)) {
    // The levels the driver would make, without compiling its blit program: ~0.3 s of the start
    // on llvmpipe under load, before the first frame.
    const std::uint8_t* from = image.levels[0].data();
    std::vector<std::uint8_t> level;
    for (int w = image.width, h = image.height, l = 1; w > 1 || h > 1; ++l) {
      // NextMipLevel reads the old level before the assignment replaces it, so from is only valid
      // again after this line.
      level = NextMipLevel(from, w, h);
      from = level.data();
      w = std::max(1, w / 2);
      h = std::max(1, h / 2);
      glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, from);
    }
  } else if (levels == 1) {
    glGenerateMipmap(GL_TEXTURE_2D);
  } else {
    // The file's own chain may stop above 1 x 1. MAX_LEVEL keeps sampling within the levels that
    // were given.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glBindTexture(GL_TEXTURE_2D, 0);
  // An error from any step of the upload discards the texture.
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &texture);
    return 0;
  }
  return texture;
}

void LoadTextures(std::string_view directory, std::int32_t textureNum, bool duplication,
                  TextureList& list, const TextureLoadLimits& limits) {
  ReleaseTextures(list);
  LoadTextureList(directory, textureNum, duplication, UploadTexture, list, limits);
}

void ReleaseTextures(TextureList& list) {
  if (!list.objects.empty()) {
    // Deletes every name in one call before the list is reset.
    glDeleteTextures(static_cast<GLsizei>(list.objects.size()), list.objects.data());
  }
  list = TextureList{};
}

}  // namespace tetrabloom
