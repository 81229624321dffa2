// Linked GL programs kept between runs as the driver's own binaries, under a key of everything
// they are made from. A start that finds them compiles no GLSL, and Mesa's compiler then never
// builds its library of built-in functions, which it keeps for the process's life: 7.7 MB of the
// peak resident memory at 1920 x 1080, 6.6 % of it.
#pragma once

#include <functional>
#include <initializer_list>
#include <string_view>

#include "render/gl_api.h"

namespace tetrabloom {

// The program made from these texts (its stages' sources, in order): from the binary this driver
// made of them on an earlier run, else link()'s (0 where it fails), whose binary is then kept.
// Needs a current context.
GLuint CachedProgram(std::initializer_list<std::string_view> texts,
                     const std::function<GLuint()>& link);

// Asks the driver to keep a binary of the program; in link(), before the program is linked.
void KeepProgramBinary(GLuint program);

}  // namespace tetrabloom
