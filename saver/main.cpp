/*
 * Calls KeepFreedHeapForReuse before anything else, then returns RunTetrabloom's result over the
 * parsed arguments and kAppEnvironment.
 */
#include "platform/heap_reuse.h"
#include "platform/program_args.h"
#include "saver/app.h"

int main(int argc, char** argv) {
  tetrabloom::KeepFreedHeapForReuse();
  return tetrabloom::RunTetrabloom(tetrabloom::ProgramArguments(argc, argv),
                                   tetrabloom::kAppEnvironment);
}
