// The effect layer: one GLSL source holding several techniques, compiled once per technique, with
// its variables set by name on the CPU side and sent to a technique's program when it is applied.
//
// The source declares its techniques and sampler states in pragmas:
//   #pragma technique Name           (stages built with Name_VS and Name_PS defined)
//   #pragma sampler samName txName MIN_MAG_MIP_LINEAR|MIN_MAG_MIP_POINT WRAP|CLAMP|MIRROR (u, v)
// and its variables as top-level `uniform type name[count] = initialiser;` lines. A variable that
// no shader reads keeps its value here all the same.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/gl_api.h"

namespace tetrabloom {

struct EffectVariable {
  std::string name;
  GLenum type = 0;  // GL_FLOAT, GL_FLOAT_VEC4, GL_FLOAT_MAT4, GL_INT, GL_SAMPLER_2D, ...
  int count = 1;    // array length
  int components = 1;
  std::vector<float> floats;       // float types: count * components values
  std::vector<std::int32_t> ints;  // int types
  GLuint texture = 0;              // sampler types: the texture bound at apply
  GLenum textureTarget = 0;
  int unit = -1;              // sampler types: texture unit
  std::uint32_t version = 1;  // bumped by every change
};

struct EffectTechnique {
  std::string name;
  GLuint program = 0;
  std::vector<GLint> locations;         // per variable; -1 where the program does not read it
  std::vector<std::uint32_t> uploaded;  // per variable: the version the program holds
};

struct Effect {
  std::vector<EffectVariable> variables;
  std::vector<EffectTechnique> techniques;
  std::vector<GLuint> samplers;
  std::vector<GLuint> boundTextures;  // per unit, as last bound by ApplyTechnique
  GLuint currentProgram = 0;
};

// Compiles and links every technique of source. False with the compiler's or linker's log in
// log (prefixed with sourceName and the stage) when any stage fails; the effect is then
// released. clipRemap: map clip depth 0..1 to GL's -1..1 in the vertex stages.
bool CreateEffect(std::string_view source, std::string_view sourceName, bool clipRemap,
                  Effect& effect, std::string& log);
void ReleaseEffect(Effect& effect);

// Index of a technique or variable, -1 when the source has none of that name.
int FindTechnique(const Effect& effect, std::string_view name);
int FindVariable(const Effect& effect, std::string_view name);

// Values for a variable: count * components floats or ints (fewer: the leading ones). Ignores
// an index of -1 and a value of the wrong kind.
void SetEffectFloats(Effect& effect, int variable, const float* values, int count);
void SetEffectInt(Effect& effect, int variable, std::int32_t value);
void SetEffectTexture(Effect& effect, int variable, GLuint texture);
// The current values, for tests.
const EffectVariable* EffectVariableAt(const Effect& effect, int variable);

// Uses the technique's program with every variable it reads up to date and its textures bound.
void ApplyTechnique(Effect& effect, int technique);
// Forgets what the GL state holds, so that the next apply sets it all again.
void InvalidateEffectState(Effect& effect);

}  // namespace tetrabloom
