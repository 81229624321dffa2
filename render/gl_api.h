// The OpenGL 3.3 core API as loaded by the generated glad loader.
#pragma once

#include <glad/gl.h>
