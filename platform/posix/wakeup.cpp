/*
 * A self-pipe lets a signal handler or another thread wake a loop that waits on WakeupDescriptor;
 * the file also installs the termination, restart and continue handlers. OpenWakeup makes the pipe
 * once. PostWakeup writes a byte, and TakeWakeup drains every byte waiting, so several posts
 * before one take count as one wake-up. The descriptors are lock-free atomics, so PostWakeup can
 * run in a signal handler. Until OpenWakeup succeeds, posting and taking do nothing.
 */
#include "platform/wakeup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace tetrabloom {

namespace {

std::atomic<int> readFd{-1};
std::atomic<int> writeFd{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler posts the quit request");

}  // namespace

bool OpenWakeup() {
  static std::once_flag once;
  static bool opened = false;
  std::call_once(once, [] {
    int fds[2];
    // Both ends are non-blocking: a post to a full pipe must not stall a handler, and draining
    // stops at empty rather than waiting.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readFd.store(fds[0]);
    writeFd.store(fds[1]);
    opened = true;
  });
  return opened;
}

void PostWakeup() {
  const int fd = writeFd.load(std::memory_order_relaxed);
  if (fd < 0) return;
  const int saved = errno;  // a signal handler must leave errno as it found it
  const char byte = 1;
  // A full pipe already holds a wake-up.
  while (write(fd, &byte, 1) < 0 && errno == EINTR) {
  }
  errno = saved;
}

int WakeupDescriptor() {
  return readFd.load(std::memory_order_relaxed);
}

void* WakeupEvent() {
  // Waiters here use the descriptor instead.
  return nullptr;
}

bool TakeWakeup() {
  const int fd = readFd.load(std::memory_order_relaxed);
  if (fd < 0) return false;
  bool any = false;
  char buffer[64];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      any = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return any;
  }
}

void InstallTerminationHandler(void (*handler)(int signal)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
}

void InstallRestartHandler(void (*handler)(int signal)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, nullptr);
}

void InstallContinueHandler(void (*handler)(int signal)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCONT, &action, nullptr);
}

}  // namespace tetrabloom
