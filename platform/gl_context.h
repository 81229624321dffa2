// OpenGL 3.3 core contexts: on a platform window, or offscreen with no surface at all.
#pragma once

#include <string>

namespace tetrabloom {

struct PlatformWindow;
struct GlContext;  // owned by the caller through DestroyGlContext

// window null: an offscreen context (no default framebuffer; the caller draws into its own).
// Otherwise a context with a double-buffered window surface on the window. Null on failure, with
// the cause in error. The context is not current on return.
GlContext* CreateGlContext(const PlatformWindow* window, std::string& error);

// Makes the context current on the calling thread, or releases it from the calling thread
// (current false). A context is current on at most one thread at a time.
bool MakeGlContextCurrent(GlContext* context, bool current);

// Presents the window surface without waiting for the vertical blank; false offscreen.
bool SwapGlBuffers(GlContext* context);

// The window surface's current size in pixels; false offscreen.
bool GetGlSurfaceSize(GlContext* context, int& width, int& height);

// Address of a GL function (core or extension), null when unknown.
void* GetGlProcAddress(const char* name);

// Releases the context and its surface; accepts null. Call with the context current on no
// thread other than the calling one.
void DestroyGlContext(GlContext* context);

}  // namespace tetrabloom
