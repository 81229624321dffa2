#include "render/program_cache.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cache_file.h"

namespace tetrabloom {
namespace {

constexpr char kMagic[] = "tetrabloom GL program 1\n";
constexpr std::size_t kMagicBytes = sizeof kMagic - 1;
// Ours are 7 to 12 kB; a file far larger is not one of ours.
constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

bool BinariesAvailable() {
  if (!CacheFilesKept() || !GLAD_GL_ARB_get_program_binary) return false;
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  return formats > 0;
}

// The file of a key: the stored key decides, the name only spreads keys over files.
std::string FileName(const std::string& key) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  static const char kHex[] = "0123456789abcdef";
  std::string name = "program-";
  for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 15];
  return name + ".bin";
}

// Copies size bytes to at and moves at past them.
void Put(std::uint8_t*& at, const void* data, std::size_t size) {
  std::memcpy(at, data, size);
  at += size;
}

template <typename T>
bool Take(const std::vector<std::uint8_t>& bytes, std::size_t& at, T& value) {
  if (bytes.size() - at < sizeof value) return false;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  at += sizeof value;
  return true;
}

const char* GlText(GLenum name) {
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text != nullptr ? text : "";
}

std::string ProgramKey(std::initializer_list<std::string_view> texts) {
  std::string key;
  for (const GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION}) {
    key += GlText(name);
    key += "\n";
  }
  for (const std::string_view text : texts) {
    key += std::to_string(text.size()) + "\n";
    key += text;
  }
  return key;
}

// A linked program from the binary cached under key, or 0: none cached, a file of another key, or
// a binary the driver refuses (another driver or version).
GLuint LoadProgram(const std::string& key) {
  if (!BinariesAvailable()) return 0;
  std::vector<std::uint8_t> bytes;
  if (!ReadCacheFile(FileName(key), kMaxFileBytes, bytes)) return 0;
  std::size_t at = kMagicBytes;
  std::uint64_t keyBytes = 0;
  std::uint32_t format = 0;
  if (bytes.size() < kMagicBytes || std::memcmp(bytes.data(), kMagic, kMagicBytes) != 0 ||
      !Take(bytes, at, keyBytes) || keyBytes != key.size() || bytes.size() - at < keyBytes ||
      std::memcmp(bytes.data() + at, key.data(), key.size()) != 0) {
    return 0;
  }
  at += key.size();
  if (!Take(bytes, at, format) || at == bytes.size()) return 0;
  const GLuint program = glCreateProgram();
  glProgramBinary(program, format, bytes.data() + at, static_cast<GLsizei>(bytes.size() - at));
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE) return program;
  glDeleteProgram(program);
  // A format this driver does not know is an error of the call, not of the caller's next one.
  while (glGetError() != GL_NO_ERROR) {
  }
  return 0;
}

// Caches the linked program's binary under key; nothing when it cannot.
void StoreProgram(GLuint program, const std::string& key) {
  if (!BinariesAvailable()) return;
  GLint length = 0;
  glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
  if (length <= 0) return;
  std::vector<std::uint8_t> binary(static_cast<std::size_t>(length));
  GLenum format = 0;
  glGetProgramBinary(program, length, &length, &format, binary.data());
  if (length <= 0) return;
  const auto keyBytes = static_cast<std::uint64_t>(key.size());
  const auto binaryFormat = static_cast<std::uint32_t>(format);
  std::vector<std::uint8_t> bytes(kMagicBytes + sizeof keyBytes + key.size() + sizeof binaryFormat +
                                  static_cast<std::size_t>(length));
  std::uint8_t* at = bytes.data();
  Put(at, kMagic, kMagicBytes);
  Put(at, &keyBytes, sizeof keyBytes);
  Put(at, key.data(), key.size());
  Put(at, &binaryFormat, sizeof binaryFormat);
  Put(at, binary.data(), static_cast<std::size_t>(length));
  (void)WriteCacheFile(FileName(key), bytes);
}

}  // namespace

void KeepProgramBinary(GLuint program) {
  if (CacheFilesKept() && GLAD_GL_ARB_get_program_binary) {
    glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  }
}

GLuint CachedProgram(std::initializer_list<std::string_view> texts,
                     const std::function<GLuint()>& link) {
  const std::string key = ProgramKey(texts);
  if (const GLuint program = LoadProgram(key); program != 0) return program;
  const GLuint program = link();
  if (program != 0) StoreProgram(program, key);
  return program;
}

}  // namespace tetrabloom
