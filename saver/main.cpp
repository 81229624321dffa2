#include <cstdlib>  // defines __GLIBC__ under glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/program_args.h"
#include "saver/app.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // The software rasteriser allocates and frees its binned scene every frame (about 100 MB at
  // 262,144 tetrahedra). glibc's default returns that memory to the kernel after each frame and
  // the next frame faults it back in page by page; kept, it is reused. Peak use is unchanged.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  return tetrabloom::RunTetrabloom(tetrabloom::ProgramArguments(argc, argv),
                                   tetrabloom::kAppEnvironment);
}
