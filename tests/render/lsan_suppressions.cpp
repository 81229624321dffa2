// Leaks LeakSanitizer may see in the system's GL stack (Mesa's drivers keep caches and
// per-thread state for the life of the process); our own code stays unsuppressed.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libEGL_mesa.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:swrast_dri.so\n"
         "leak:libgallium\n"
         "leak:libLLVM\n"
         "leak:libglapi.so\n"
         "leak:libEGL.so\n"
         "leak:libGLdispatch.so\n"
         "leak:libX11.so\n"
         "leak:libxcb.so\n"
         "leak:libfontconfig.so\n";
}
