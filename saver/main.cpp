#include <string>
#include <vector>

#include "saver/app.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tetrabloom::RunTetrabloom(args, tetrabloom::kAppEnvironment);
}
