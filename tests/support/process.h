// Child processes for tests: a check run without root's rights, and a program run on given
// input, environment and memory limit.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tetrabloom::test_support {

// Runs check without the rights to write into root-owned directories: directly when not root,
// otherwise in a child process that has given up root (root ignores directory permissions).
// True when check ran and returned true.
bool RunUnprivileged(const std::function<bool()>& check);

struct ProgramRun {
  bool exited = false;  // ended by exit, not by a signal
  int exitCode = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs args[0] (a path; no search) with the arguments args, standard input from input, only the
// environment given and an address-space limit, and waits for it.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& input,
                      const std::vector<std::string>& environment,
                      rlim_t addressSpace = RLIM_INFINITY);

// The inodes (SysV segments: their ids) of what this process has mapped whose name holds name.
std::set<std::string> MappedFiles(std::string_view name);

}  // namespace tetrabloom::test_support
