// Linked GL programs kept between runs as the driver's own binaries, under a key of everything
// they are made from. A start that finds them compiles no GLSL, and Mesa's compiler then never
// builds its library of built-in functions, which it keeps for the process's life: 7.7 MB of the
// peak resident memory at 1920 x 1080, 6.6 % of it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "render/gl_api.h"

namespace tetrabloom {

// The key of a program made from these texts (its stages' sources, in order) by this driver.
// Needs a current context.
std::string ProgramCacheKey(std::initializer_list<std::string_view> texts);

// A linked program from the binary cached under key, or 0: none cached, a file of another key, or
// a binary the driver refuses (another driver or version).
GLuint LoadCachedProgram(const std::string& key);

// Asks the driver to keep a binary of the program; before it is linked.
void KeepProgramBinary(GLuint program);

// Caches the linked program's binary under key; nothing when it cannot.
void StoreCachedProgram(GLuint program, const std::string& key);

}  // namespace tetrabloom
