/*
 * Watches the display connection's descriptor on a thread of its own and turns its hang-up into
 * one loss report. LoseDisplay, from the watch or any other caller, sets the lost flag once,
 * writes a line to stderr, calls PostQuitRequest with the loss code and wakes the watch. When a
 * grace period is set, the watch then waits that long for StopDisplayWatch and exits the process
 * with the loss code if it does not come. A non-blocking pipe carries wake-ups to the watch;
 * SetDisplayLoss sets code, grace and cause before StartDisplayWatch.
 */
#include "platform/display_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/thread.h"
#include "platform/wakeup.h"

namespace tetrabloom {

namespace {

std::atomic<bool> connectionLost{false};
std::atomic<int> lossExitCode{0};
// Negative: no deadline, so the watch ends once it has reported the loss.
std::atomic<int> lossGraceMs{-1};
// Only the pointer is kept, so the cause text must outlive the watch.
std::atomic<const char*> lossCause{"the connection was lost"};

std::atomic<int> watchedFd{-1};
std::atomic<int> watchWakeRead{-1}, watchWakeWrite{-1};
std::atomic<bool> watchStop{false};
ThreadHandle watchThread{};
bool watching = false;

void WakeWatch() {
  const int fd = watchWakeWrite.load();
  if (fd < 0) return;
  const char byte = 1;
  ssize_t ignored = write(fd, &byte, 1);  // a full pipe already holds a wake-up
  (void)ignored;
}

// One write, so that the line is not torn by other threads' output.
void SayLost(const char* cause) {
  char line[256];
  std::size_t length = 0;
  for (const char* part : {"Tetrabloom: the display went away (", cause, ")\n"}) {
    // Two bytes stay spare so that the newline added below always fits: at most 254 bytes of text,
    // a longer cause being cut short.
    const std::size_t n = std::min(strlen(part), sizeof line - 2 - length);
    memcpy(line + length, part, n);
    length += n;
  }
  if (line[length - 1] != '\n') line[length++] = '\n';
  ssize_t ignored = write(2, line, length);
  (void)ignored;
}

bool HungUp(int fd, int timeoutMs) {
  pollfd p{fd, POLLRDHUP, 0};
  // POLLHUP and POLLERR come back whether asked for or not; a timeout of 0 only checks and never
  // waits.
  return poll(&p, 1, timeoutMs) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

std::int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

void* WatchConnection(void*) {
  pollfd fds[2] = {{watchWakeRead.load(), POLLIN, 0}, {watchedFd.load(), POLLRDHUP, 0}};
  std::int64_t deadline = -1;
  for (;;) {
    int timeout = -1;
    if (deadline >= 0) timeout = static_cast<int>(std::max<std::int64_t>(deadline - NowMs(), 0));
    // After a loss only the wake pipe is polled, since the hung-up connection would stay ready and
    // spin the loop.
    const int ready = poll(fds, deadline >= 0 ? 1 : 2, timeout);
    if (ready == 0) _exit(lossExitCode.load());  // the orderly end did not come in time
    if (ready < 0) continue;                     // EINTR
    if (fds[0].revents != 0) {
      char buffer[16];
      // Drained until empty, which the non-blocking pipe allows, so that one wake-up is not seen
      // twice.
      while (read(fds[0].fd, buffer, sizeof buffer) > 0) {
      }
      if (watchStop.load()) return nullptr;
    }
    // The lost flag catches a loss reported by another thread, whose wake-up lands here; the
    // deadline check makes this happen once.
    if (deadline < 0 && (fds[1].revents != 0 || connectionLost.load())) {
      LoseDisplay();
      const int grace = lossGraceMs.load();
      if (grace < 0) return nullptr;
      deadline = NowMs() + grace;
    }
  }
}

}  // namespace

void SetDisplayLoss(int exitCode, int graceMs, const char* cause) {
  lossExitCode.store(exitCode);
  lossGraceMs.store(graceMs);
  lossCause.store(cause);
  // Clears the lost flag, so a new watch starts from a present display.
  connectionLost.store(false);
}

bool StartDisplayWatch(int fd) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  watchWakeRead.store(fds[0]);
  watchWakeWrite.store(fds[1]);
  watchedFd.store(fd);
  watchStop.store(false);
  watching = StartThread(watchThread, WatchConnection, nullptr);
  return watching;
}

void StopDisplayWatch() {
  // Cleared first so that DisplayHungUp stops polling a descriptor about to go.
  watchedFd.store(-1);
  if (watching) {
    watchStop.store(true);
    WakeWatch();
    JoinThread(watchThread);
    watching = false;
  }
  for (std::atomic<int>* fd : {&watchWakeRead, &watchWakeWrite}) {
    // exchange hands each descriptor to close once, leaving -1 behind.
    if (fd->load() >= 0) close(fd->exchange(-1));
  }
}

void LoseDisplay() {
  // Only the first caller reports; later ones return at once.
  if (connectionLost.exchange(true)) return;
  SayLost(lossCause.load());
  PostQuitRequest(lossExitCode.load());
  WakeWatch();
}

bool DisplayLost() {
  return connectionLost.load(std::memory_order_relaxed);
}

bool DisplayHungUp() {
  if (connectionLost.load()) return true;
  // Asked before the watch has run: a failing step reports the loss, not its own failure.
  const int fd = watchedFd.load();
  if (fd >= 0 && HungUp(fd, 0)) LoseDisplay();
  return connectionLost.load();
}

}  // namespace tetrabloom
