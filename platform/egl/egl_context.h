// EGL contexts: offscreen, or on the native window a window system names (gl.native).
#pragma once

#include <string>

#include "platform/gl_context_backend.h"

namespace tetrabloom {

// Fill gl.egl and gl.calls' API verbs; false with the cause in error, and gl.calls.destroy set
// to release what was made.
bool CreateEglOffscreenContext(GlContext& gl, std::string& error);
bool CreateEglWindowContext(GlContext& gl, std::string& error);

void* EglProcAddress(const char* name);

}  // namespace tetrabloom
