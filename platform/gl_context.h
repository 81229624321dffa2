// OpenGL 3.3 core contexts: on a platform window, or offscreen with no surface at all.
#pragma once

#include <cstdint>
#include <string>

namespace tetrabloom {

struct PlatformWindow;
struct GlContext;  // owned by the caller through DestroyGlContext

// window null: an offscreen context (no default framebuffer; the caller draws into its own).
// Otherwise a context with a double-buffered window surface on the window. Null on failure, with
// the cause in error. The context is not current on return.
GlContext* CreateGlContext(const PlatformWindow* window, std::string& error);

// A window's context being made on a thread of its own (StartGlContext), so that the caller
// goes on with work that needs no GL while the driver loads: some 30 ms of llvmpipe's start.
struct GlContextStart;

// Starts making the window's context as CreateGlContext would. Where the API will not have it
// made off the window's thread (WGL), or no thread can be started, FinishGlContext makes it.
// Never null; end it with FinishGlContext.
GlContextStart* StartGlContext(const PlatformWindow* window);

// Waits for the context StartGlContext began and hands it over, as CreateGlContext returns it:
// not current, null with the cause in error. Frees start.
GlContext* FinishGlContext(GlContextStart* start, std::string& error);

// Makes the context current on the calling thread, or releases it from the calling thread
// (current false). A context is current on at most one thread at a time.
bool MakeGlContextCurrent(GlContext* context, bool current);

// Makes the context current on the calling thread with no window surface bound, where the API
// allows it: enough to make, draw into and release the context's own objects, and the driver
// sizes no buffer of the window's. Elsewhere (WGL) the same as MakeGlContextCurrent(true).
bool MakeGlContextCurrentWithoutSurface(GlContext* context);

// Waits up to waitMs for the window to want its next frame: at once offscreen and where the
// window system does not pace (X11); on Wayland at once while the last frame is on its way to
// the screen (SwapGlBuffers then waits until it has been shown, a few waitMs at most). False when
// it does not want one (a surface hidden for waitMs): draw nothing this time.
bool WaitGlFrame(GlContext* context, int waitMs);

// The surfaces one frame is shown on: the window's own first, then those the window system adds
// to it (one over each other monitor while the scene covers them all). 1 for a plain window, 0
// offscreen. Drawing thread, once a frame before the present: it takes up the window system's
// changes to the list, and after a change the window's own surface is the selected one.
int GetGlSurfaceCount(GlContext* context);

// Makes surface index (below GetGlSurfaceCount) the one SwapGlBuffers, GetGlSurfaceSize and the
// window image act on, until the next selection or change of the list. A context current with a
// surface is bound to this one at once (the driver rebinds: a plain window never does); one
// current without a surface stays so until MakeGlContextCurrent binds the selected surface.
// False, with the selection unchanged, where there is no such surface or it cannot be bound.
bool SelectGlSurface(GlContext* context, int index);

// Presents the selected surface without waiting for the vertical blank; false offscreen.
bool SwapGlBuffers(GlContext* context);

// The selected surface's current size in pixels; false offscreen.
bool GetGlSurfaceSize(GlContext* context, int& width, int& height);

// An image of the selected surface's window in memory the window system shares with the program:
// rows top first, 4 bytes a pixel in the order blue, green, red, unused. Written and shown instead
// of drawing into the window surface and swapping, it saves a full-window pass of the GL driver.
struct WindowImage {
  std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes from one row to the next
};

// The window's image of width x height, made or remade at that size, free to be written (on
// Wayland one of the surface's buffers the compositor has released, up to three). False where
// there is none: offscreen, on Windows, on an X server without shared memory (a remote one) or
// whose window is not 24-bit true colour in that byte order; the caller then swaps.
bool MapWindowImage(GlContext* context, int width, int height, WindowImage& image);

// Makes the memory of the window's image of width x height ahead, faulted in, for the first
// MapWindowImage of that size on the window's own surface: a thread calls it while another loads
// the GL driver (the fresh shared pages cost 5.7 ms at 1920 x 1080 on the first frame). 0 x 0 lets
// go of memory made ahead and not taken. Nothing where the window system keeps no image.
void PrepareWindowImage(const PlatformWindow* window, int width, int height);

// Shows the whole image last mapped in the window, paced as SwapGlBuffers is. The request is
// sent on return; the next MapWindowImage waits until the server is done reading the image.
bool ShowWindowImage(GlContext* context);

// Address of a GL function (core or extension), null when unknown.
void* GetGlProcAddress(const char* name);

// Releases the context and its surface; accepts null. Call with the context current on no
// thread other than the calling one.
void DestroyGlContext(GlContext* context);

}  // namespace tetrabloom
