#include "render/meshes_textures.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "math/vector.h"
#include "platform/directory.h"
#include "render/image_decode.h"
#include "resources/resources.h"
#include "scene/crt_random.h"

namespace tetrabloom {
namespace {

Float3 Point(const Vertex4& v) {
  return {v.x, v.y, v.z};
}

Float3 Subtract(Float3 a, Float3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// Fills a buffer and checks that GL could store it.
bool MakeBuffer(GLenum target, GLuint& buffer, const void* data, std::size_t bytes) {
  glGenBuffers(1, &buffer);
  glBindBuffer(target, buffer);
  glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
  return glGetError() == GL_NO_ERROR;
}

Result MakeMesh(const void* vertices, std::size_t vertexBytes, int count, bool withNormals,
                MeshBuffers& mesh) {
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenVertexArrays(1, &mesh.layout);
  glBindVertexArray(mesh.layout);
  if (!MakeBuffer(GL_ARRAY_BUFFER, mesh.vertices, vertices, vertexBytes)) {
    glBindVertexArray(0);
    return kOutOfMemory;
  }
  std::vector<std::uint32_t> indices(count);
  std::iota(indices.begin(), indices.end(), 0u);
  if (!MakeBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indices, indices.data(),
                  indices.size() * sizeof(std::uint32_t))) {
    glBindVertexArray(0);
    return kOutOfMemory;
  }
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
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return kOk;
}

template <typename T>
void Shuffle(std::vector<T>& items) {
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

bool HasS3tc() {
  return GLAD_GL_EXT_texture_compression_s3tc != 0;
}

GLenum CompressedFormat(PixelFormat format) {
  switch (format) {
    case PixelFormat::kBc1:
      return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    case PixelFormat::kBc2:
      return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    default:
      return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
  }
}

}  // namespace

std::vector<MeshVertex> MakeTetrahedronVertices(const UnitTetrahedron& unit) {
  const Vertex4* p = unit.vertices;
  struct Corner {
    int vertex;
    float u, v;
  };
  static constexpr Corner kCorners[kMeshVertices] = {
      {0, 0.0f, 0.0f}, {1, 0.5f, 0.0f}, {2, 0.0f, 1.0f},  // A
      {1, 0.5f, 0.0f}, {3, 0.5f, 1.0f}, {2, 0.0f, 1.0f},  // B
      {1, 0.5f, 0.0f}, {0, 1.0f, 0.0f}, {3, 0.5f, 1.0f},  // C
      {0, 1.0f, 0.0f}, {2, 1.0f, 1.0f}, {3, 0.5f, 1.0f},  // D
  };
  std::vector<MeshVertex> vertices(kMeshVertices);
  for (int face = 0; face < 4; ++face) {
    const Float3 a = Point(p[kCorners[3 * face].vertex]);
    const Float3 b = Point(p[kCorners[3 * face + 1].vertex]);
    const Float3 c = Point(p[kCorners[3 * face + 2].vertex]);
    const Float3 n = Normalize(Cross(Subtract(b, a), Subtract(c, b)));
    for (int k = 0; k < 3; ++k) {
      const Corner& corner = kCorners[3 * face + k];
      const Float3 q = Point(p[corner.vertex]);
      vertices[3 * face + k] = MeshVertex{
          .position = {q.x, q.y, q.z}, .normal = {n.x, n.y, n.z}, .texcoord = {corner.u, corner.v}};
    }
  }
  return vertices;
}

std::vector<GridVertex> MakeFloorGridVertices() {
  std::vector<GridVertex> vertices(kGridVertices, GridVertex{{0.0f, 0.0f, 0.0f}});
  for (int k = 0; k < 100; ++k) {
    const float c = static_cast<float>((2.0 * k - 100.0) / 10.0);
    vertices[2 * k] = {{-10.0f, 0.0f, c}};
    vertices[2 * k + 1] = {{10.0f, 0.0f, c}};
    vertices[200 + 2 * k] = {{c, 0.0f, -10.0f}};
    vertices[201 + 2 * k] = {{c, 0.0f, 10.0f}};
  }
  return vertices;
}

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

std::uint32_t RandomBelow(std::uint32_t bound) {
  if (bound <= 1) return 0;
  // 15 bits a draw; two draws where the bound needs more. Rejection keeps it uniform.
  const bool wide = bound > 0x8000u;
  const std::uint32_t range = wide ? 0x40000000u : 0x8000u;
  const std::uint32_t limit = range - range % bound;
  for (;;) {
    std::uint32_t r = static_cast<std::uint32_t>(Random());
    if (wide) r = (r << 15) | static_cast<std::uint32_t>(Random());
    if (r < limit) return r % bound;
  }
}

std::vector<std::string> CollectTextureNames(std::string_view directory) {
  std::vector<std::string> all;
  ListDirectory(directory, all);
  std::vector<std::string> names;
  for (const char* extension : {".png", ".jpg", ".bmp", ".dds"}) {
    std::vector<std::string> matches;
    for (const std::string& name : all) {
      if (name.size() >= 4 && Lower(std::string_view(name).substr(name.size() - 4)) == extension) {
        matches.push_back(name);
      }
    }
    std::sort(matches.begin(), matches.end(), [](const std::string& a, const std::string& b) {
      const std::string la = Lower(a), lb = Lower(b);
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
  Shuffle(plan.entries);
  return plan;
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
    const int w = std::max(1, image.width >> level);
    const int h = std::max(1, image.height >> level);
    const std::vector<std::uint8_t>& data = image.levels[level];
    if (compressed && !decompress) {
      glCompressedTexImage2D(GL_TEXTURE_2D, level, CompressedFormat(image.format), w, h, 0,
                             static_cast<GLsizei>(data.size()), data.data());
    } else if (decompress) {
      if (!DecompressBc(image.format, w, h, data, rgba)) break;
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    } else {
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data.data());
    }
  }
  if (levels == 1) {
    glGenerateMipmap(GL_TEXTURE_2D);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &texture);
    return 0;
  }
  return texture;
}

void LoadTextures(std::string_view directory, std::int32_t textureNum, bool duplication,
                  TextureList& list) {
  ReleaseTextures(list);
  const TexturePlan plan = PlanTextures(CollectTextureNames(directory), textureNum, duplication);
  constexpr GLuint kNotLoaded = ~0u;
  std::vector<GLuint> files(plan.files.size(), kNotLoaded);
  const std::string prefix = directory.empty() ? std::string("./") : std::string(directory) + "/";
  list.entries.reserve(plan.entries.size());
  for (const std::int32_t source : plan.entries) {
    if (source == kDefaultTexture) {
      if (list.defaultTexture == 0) {
        DecodedImage image;
        std::string error;
        if (DecodePng(DefaultTexturePng(), image, error))
          list.defaultTexture = UploadTexture(image);
        if (list.defaultTexture != 0) list.objects.push_back(list.defaultTexture);
      }
      list.entries.push_back(list.defaultTexture);
      continue;
    }
    GLuint& texture = files[source];
    if (texture == kNotLoaded) {
      texture = 0;
      std::vector<std::uint8_t> bytes;
      DecodedImage image;
      std::string error;
      const std::string path = prefix + plan.files[source];
      if (ReadImageFile(path, bytes, error) && DecodeImage(bytes, image, error)) {
        texture = UploadTexture(image);
        if (texture == 0) error = "the GL driver refused the texture";
      }
      if (texture != 0) {
        list.objects.push_back(texture);
      } else {
        std::fprintf(stderr, "Tetrabloom: texture %s not loaded: %s\n", path.c_str(),
                     error.c_str());
      }
    }
    list.entries.push_back(texture);
  }
}

void ReleaseTextures(TextureList& list) {
  if (!list.objects.empty()) {
    glDeleteTextures(static_cast<GLsizei>(list.objects.size()), list.objects.data());
  }
  list = TextureList{};
}

}  // namespace tetrabloom
