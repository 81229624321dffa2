/*
 * Starts child processes for tests and reads back what they leave: a check run after giving up
 * root, a program run with files as its standard streams and an address-space limit, and a scan of
 * this process's memory map. RunProgram passes input and output through files in a temporary
 * directory, which is removed with its contents when the call returns, after the output has been
 * read.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace tetrabloom::test_support {

bool RunUnprivileged(const std::function<bool()>& check) {
  // Without root there are no rights to give up, so check runs in this process.
  if (::geteuid() != 0) return check();
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The group is dropped before the user because a process that has given up root can no longer
    // change its group; exit code 2 marks either failure.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  // A child ended by a signal or exiting nonzero counts as false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& input,
                      const std::vector<std::string>& environment, rlim_t addressSpace) {
  TempDir dir;
  const std::string inPath = dir / "in", outPath = dir / "out", errPath = dir / "err";
  WriteBytes(inPath, input);

  // Everything the child needs is built before fork: only async-signal-safe calls after it.
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    const int inFd = ::open(inPath.c_str(), O_RDONLY);
    const int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Exit codes 126, 125 and 127 mark an unopened stream, a refused limit and a failed execve.
    if (inFd < 0 || outFd < 0 || errFd < 0) ::_exit(126);
    ::dup2(inFd, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    const rlimit limit{addressSpace, addressSpace};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ProgramRun run;
  int status = 0;
  // On a failed fork or wait, run keeps exited false, exitCode -1 and empty output.
  if (child < 0 || ::waitpid(child, &status, 0) != child) return run;
  run.exited = WIFEXITED(status);
  run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
  run.output = ReadBytes(outPath);
  run.errors = ReadBytes(errPath);
  return run;
}

std::set<std::string> MappedFiles(std::string_view name) {
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> files;
  for (std::string line; std::getline(maps, line);) {
    if (line.find(name) == std::string::npos) continue;
    std::istringstream fields(line);
    std::string range, mode, offset, device, inode;
    // The inode is the fifth field of each maps line, so a file mapped several times adds one
    // entry.
    fields >> range >> mode >> offset >> device >> inode;
    files.insert(inode);
  }
  return files;
}

}  // namespace tetrabloom::test_support
