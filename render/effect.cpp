#include "render/effect.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "render/program_cache.h"

namespace tetrabloom {
namespace {

struct TypeInfo {
  std::string_view glsl;
  GLenum type;
  int components;
  GLenum textureTarget;
};

// components is the number of floats or ints per element (16 for mat4). A nonzero textureTarget
// marks a sampler, which keeps no value storage.
constexpr TypeInfo kTypes[] = {
    {"float", GL_FLOAT, 1, 0},
    {"vec2", GL_FLOAT_VEC2, 2, 0},
    {"vec3", GL_FLOAT_VEC3, 3, 0},
    {"vec4", GL_FLOAT_VEC4, 4, 0},
    {"mat4", GL_FLOAT_MAT4, 16, 0},
    {"int", GL_INT, 1, 0},
    {"sampler2D", GL_SAMPLER_2D, 1, GL_TEXTURE_2D},
    {"samplerBuffer", GL_SAMPLER_BUFFER, 1, GL_TEXTURE_BUFFER},
};

bool IsSampler(const EffectVariable& v) {
  return v.textureTarget != 0;
}

bool IsInt(const EffectVariable& v) {
  return v.type == GL_INT;
}

// Splits into words of letters, digits, _ and #, and keeps [ ] = ; as words of their own: "uniform
// vec4 tint[2];" gives uniform, vec4, tint, [, 2, ], ;.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#') {
      word += c;
    } else {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (c == '[' || c == ']' || c == '=' || c == ';') words.emplace_back(1, c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

struct SamplerPragma {
  std::string texture;
  GLint minFilter, magFilter, wrapU, wrapV;
};

GLint WrapMode(std::string_view word) {
  if (word == "CLAMP") return GL_CLAMP_TO_EDGE;
  if (word == "MIRROR") return GL_MIRRORED_REPEAT;
  return GL_REPEAT;
}

// Reads the pragmas and the uniform declarations of source.
void ParseSource(std::string_view source, Effect& effect, std::vector<SamplerPragma>& samplers) {
  std::size_t start = 0;
  while (start < source.size()) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    start = end + 1;
    const std::size_t first = line.find_first_not_of(" \t");
    // Only lines whose first non-blank characters are // are skipped as comments.
    if (first == std::string_view::npos || line.substr(first, 2) == "//") continue;
    const std::vector<std::string> words = Words(line);
    if (words.size() >= 3 && words[0] == "#pragma" && words[1] == "technique") {
      EffectTechnique technique;
      technique.name = words[2];
      effect.techniques.push_back(std::move(technique));
    } else if (words.size() >= 7 && words[0] == "#pragma" && words[1] == "sampler") {
      // Only MIN_MAG_MIP_POINT selects nearest filtering; any other word gives linear filtering
      // with linear mipmaps. words[3] names the texture variable.
      const bool point = words[4] == "MIN_MAG_MIP_POINT";
      samplers.push_back({.texture = words[3],
                          .minFilter = point ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR,
                          .magFilter = point ? GL_NEAREST : GL_LINEAR,
                          .wrapU = WrapMode(words[5]),
                          .wrapV = WrapMode(words[6])});
    } else if (words.size() >= 3 && words[0] == "uniform") {
      for (const TypeInfo& info : kTypes) {
        if (info.glsl != words[1]) continue;
        EffectVariable v;
        v.name = words[2];
        v.type = info.type;
        v.components = info.components;
        v.textureTarget = info.textureTarget;
        // "uniform vec4 tint[2];" gives count 2 and 8 floats. A missing, zero or unreadable size
        // leaves count at 1.
        if (words.size() >= 6 && words[3] == "[") v.count = std::atoi(words[4].c_str());
        if (v.count < 1) v.count = 1;
        if (IsInt(v)) {
          v.ints.assign(v.count * v.components, 0);
        } else if (!IsSampler(v)) {
          v.floats.assign(v.count * v.components, 0.0f);
        }
        effect.variables.push_back(std::move(v));
      }
    }
  }
}

GLuint CompileStage(GLenum stage, std::string_view source, const std::string& prelude,
                    std::string_view sourceName, std::string_view label, std::string& log) {
  const GLuint shader = glCreateShader(stage);
  // The prelude is passed as a separate first string, so its #version line comes before the
  // source.
  const GLchar* texts[] = {prelude.data(), source.data()};
  const GLint lengths[] = {static_cast<GLint>(prelude.size()), static_cast<GLint>(source.size())};
  glShaderSource(shader, 2, texts, lengths);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string text(length > 0 ? length : 0, '\0');
    if (length > 0) glGetShaderInfoLog(shader, length, nullptr, text.data());
    // The log length includes the terminating NUL, and c_str() stops there.
    log += std::string(sourceName) + " (" + std::string(label) + "): " + text.c_str() + "\n";
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// The technique's program compiled and linked from source; 0 with the driver's words in log.
GLuint LinkTechnique(const EffectTechnique& t, std::string_view source,
                     const std::string& vsPrelude, const std::string& psPrelude,
                     std::string_view sourceName, std::string& log) {
  // Both stages compile before either is checked, so a failing technique logs the errors of both.
  const GLuint vs =
      CompileStage(GL_VERTEX_SHADER, source, vsPrelude, sourceName, t.name + " vertex", log);
  const GLuint ps =
      CompileStage(GL_FRAGMENT_SHADER, source, psPrelude, sourceName, t.name + " pixel", log);
  if (vs == 0 || ps == 0) {
    if (vs != 0) glDeleteShader(vs);
    if (ps != 0) glDeleteShader(ps);
    return 0;
  }
  const GLuint program = glCreateProgram();
  KeepProgramBinary(program);
  glAttachShader(program, vs);
  glAttachShader(program, ps);
  glLinkProgram(program);
  // The shaders are detached and deleted right after linking, whether or not the link worked.
  glDetachShader(program, vs);
  glDetachShader(program, ps);
  glDeleteShader(vs);
  glDeleteShader(ps);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE) return program;
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string text(length > 0 ? length : 0, '\0');
  if (length > 0) glGetProgramInfoLog(program, length, nullptr, text.data());
  log += std::string(sourceName) + " (" + t.name + " link): " + text.c_str() + "\n";
  glDeleteProgram(program);
  return 0;
}

// Samplers fall to the default case: their unit is set once in CreateEffect, and their texture is
// bound in ApplyTechnique.
void Upload(const EffectVariable& v, GLint location) {
  const float* f = v.floats.data();
  switch (v.type) {
    case GL_FLOAT:
      glUniform1fv(location, v.count, f);
      break;
    case GL_FLOAT_VEC2:
      glUniform2fv(location, v.count, f);
      break;
    case GL_FLOAT_VEC3:
      glUniform3fv(location, v.count, f);
      break;
    case GL_FLOAT_VEC4:
      glUniform4fv(location, v.count, f);
      break;
    case GL_FLOAT_MAT4:
      glUniformMatrix4fv(location, v.count, GL_FALSE, f);
      break;
    case GL_INT:
      glUniform1iv(location, v.count, v.ints.data());
      break;
    default:
      break;
  }
}

// The initial values as the linked program holds them (initialisers included).
void ReadInitialValues(Effect& effect) {
  for (std::size_t i = 0; i < effect.variables.size(); ++i) {
    EffectVariable& v = effect.variables[i];
    if (IsSampler(v)) continue;
    for (const EffectTechnique& t : effect.techniques) {
      if (t.locations[i] < 0) continue;
      for (int e = 0; e < v.count; ++e) {
        // Each array element is asked for by name, and its values land at e*components: for a vec3
        // array of 2, element 1 fills floats[3..5].
        const std::string element = v.count > 1 ? v.name + "[" + std::to_string(e) + "]" : v.name;
        const GLint location = glGetUniformLocation(t.program, element.c_str());
        if (location < 0) continue;
        if (IsInt(v)) {
          glGetUniformiv(t.program, location, &v.ints[e * v.components]);
        } else {
          glGetUniformfv(t.program, location, &v.floats[e * v.components]);
        }
      }
      // Values come from the first technique that uses the variable; the other techniques hold the
      // same initialisers from the same source.
      break;
    }
  }
}

}  // namespace

bool CreateEffect(std::string_view source, std::string_view sourceName, bool clipRemap,
                  Effect& effect, std::string& log) {
  // Starts from an empty effect, so a failed call leaves no programs or samplers behind.
  ReleaseEffect(effect);
  std::vector<SamplerPragma> samplerPragmas;
  ParseSource(source, effect, samplerPragmas);
  if (effect.techniques.empty()) {
    log = std::string(sourceName) + ": no technique\n";
    return false;
  }
  int units = 0;
  for (EffectVariable& v : effect.variables) {
    // Units follow declaration order among the samplers: with float, sampler2D a, vec2,
    // samplerBuffer b, a gets unit 0 and b gets unit 1.
    if (IsSampler(v)) v.unit = units++;
  }
  effect.boundTextures.assign(units, 0);

  bool ok = true;
  for (EffectTechnique& t : effect.techniques) {
    std::string prelude = "#version 330 core\n";
    if (clipRemap) prelude += "#define TB_CLIP_REMAP 1\n";
    const std::string vsPrelude = prelude + "#define " + t.name + "_VS 1\n";
    const std::string psPrelude = prelude + "#define " + t.name + "_PS 1\n";
    // The preludes and the source go to the cache, with LinkTechnique as the way to build the
    // program.
    t.program = CachedProgram({vsPrelude, source, psPrelude, source}, [&] {
      return LinkTechnique(t, source, vsPrelude, psPrelude, sourceName, log);
    });
    if (t.program == 0) {
      ok = false;
      // continue, so every failing technique adds its errors to the log before the effect is
      // released.
      continue;
    }
    glUseProgram(t.program);
    t.locations.assign(effect.variables.size(), -1);
    t.uploaded.assign(effect.variables.size(), 0);
    for (std::size_t i = 0; i < effect.variables.size(); ++i) {
      const EffectVariable& v = effect.variables[i];
      t.locations[i] = glGetUniformLocation(t.program, v.name.c_str());
      // glUniform1i acts on the program in use, hence the glUseProgram above.
      if (IsSampler(v) && t.locations[i] >= 0) glUniform1i(t.locations[i], v.unit);
    }
  }
  glUseProgram(0);
  if (!ok) {
    ReleaseEffect(effect);
    return false;
  }
  // Runs only once every technique has linked, since it reads from their programs.
  ReadInitialValues(effect);
  for (const SamplerPragma& s : samplerPragmas) {
    const int texture = FindVariable(effect, s.texture);
    if (texture < 0 || !IsSampler(effect.variables[texture])) continue;
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, s.minFilter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, s.magFilter);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, s.wrapU);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, s.wrapV);
    // A sampler object is bound to the unit, not to a program, so it applies to every technique
    // that samples that unit.
    glBindSampler(effect.variables[texture].unit, sampler);
    effect.samplers.push_back(sampler);
  }
  return true;
}

void ReleaseEffect(Effect& effect) {
  for (EffectTechnique& t : effect.techniques) {
    if (t.program != 0) glDeleteProgram(t.program);
  }
  if (!effect.samplers.empty()) {
    glDeleteSamplers(static_cast<GLsizei>(effect.samplers.size()), effect.samplers.data());
  }
  // Resetting to Effect{} also clears currentProgram and boundTextures.
  effect = Effect{};
}

int FindTechnique(const Effect& effect, std::string_view name) {
  for (std::size_t i = 0; i < effect.techniques.size(); ++i) {
    if (effect.techniques[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

int FindVariable(const Effect& effect, std::string_view name) {
  for (std::size_t i = 0; i < effect.variables.size(); ++i) {
    if (effect.variables[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

void SetEffectFloats(Effect& effect, int variable, const float* values, int count) {
  if (variable < 0 || variable >= static_cast<int>(effect.variables.size())) return;
  EffectVariable& v = effect.variables[variable];
  if (v.floats.empty()) return;
  // Extra values are dropped: 10 values into a vec4 write only 4. The version rises even when the
  // values are unchanged.
  if (count > static_cast<int>(v.floats.size())) count = static_cast<int>(v.floats.size());
  for (int i = 0; i < count; ++i) v.floats[i] = values[i];
  ++v.version;
}

void SetEffectInt(Effect& effect, int variable, std::int32_t value) {
  if (variable < 0 || variable >= static_cast<int>(effect.variables.size())) return;
  EffectVariable& v = effect.variables[variable];
  // Only element 0 is set, and the version rises only on a change.
  if (v.ints.empty() || v.ints[0] == value) return;
  v.ints[0] = value;
  ++v.version;
}

void SetEffectTexture(Effect& effect, int variable, GLuint texture) {
  if (variable < 0 || variable >= static_cast<int>(effect.variables.size())) return;
  EffectVariable& v = effect.variables[variable];
  // Only recorded here; the texture is bound in ApplyTechnique.
  if (IsSampler(v)) v.texture = texture;
}

const EffectVariable* EffectVariableAt(const Effect& effect, int variable) {
  if (variable < 0 || variable >= static_cast<int>(effect.variables.size())) return nullptr;
  return &effect.variables[variable];
}

void ApplyTechnique(Effect& effect, int technique) {
  if (technique < 0 || technique >= static_cast<int>(effect.techniques.size())) return;
  EffectTechnique& t = effect.techniques[technique];
  if (effect.currentProgram != t.program) {
    glUseProgram(t.program);
    effect.currentProgram = t.program;
  }
  for (std::size_t i = 0; i < effect.variables.size(); ++i) {
    const GLint location = t.locations[i];
    if (location < 0) continue;
    const EffectVariable& v = effect.variables[i];
    if (IsSampler(v)) {
      // boundTextures is kept per unit and shared by all techniques, so switching technique
      // rebinds only the units whose texture differs.
      if (effect.boundTextures[v.unit] != v.texture) {
        glActiveTexture(GL_TEXTURE0 + v.unit);
        glBindTexture(v.textureTarget, v.texture);
        effect.boundTextures[v.unit] = v.texture;
      }
    } else if (t.uploaded[i] != v.version) {
      Upload(v, location);
      t.uploaded[i] = v.version;
    }
  }
}

void InvalidateEffectState(Effect& effect) {
  effect.currentProgram = 0;
  // ~0u differs from any texture a variable normally holds, so each sampler is bound again. With
  // uploaded at 0, each variable whose version is not 0 is uploaded again.
  for (GLuint& texture : effect.boundTextures) texture = ~0u;
  for (EffectTechnique& t : effect.techniques) t.uploaded.assign(t.uploaded.size(), 0);
}

}  // namespace tetrabloom
