/*
 * A one-shot exit deadline: PrepareExitDeadline installs a handler and creates a monotonic timer
 * once, and ArmExitDeadline, callable from a signal handler, starts it a single time; when it
 * fires the process exits at once with the armed code.
 */
#include "platform/exit_deadline.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace tetrabloom {
namespace {

std::atomic<bool> prepared{false};
std::atomic<bool> armed{false};
std::atomic<int> deadlineCode{0};
timer_t timer{};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler arms the deadline");

void OnDeadline(int) {
  _exit(deadlineCode.load());
}

}  // namespace

bool PrepareExitDeadline() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A signal of its own: SIGALRM may be someone else's, and a real-time signal is never merged
    // with another sender's.
    const int signal = SIGRTMIN + 3;
    struct sigaction action {};
    action.sa_handler = OnDeadline;
    sigemptyset(&action.sa_mask);
    // Any failure leaves prepared false, so ArmExitDeadline does nothing.
    if (sigaction(signal, &action, nullptr) != 0) return;
    struct sigevent event {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = signal;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return;
    prepared.store(true);
  });
  return prepared.load();
}

void ArmExitDeadline(int exitCode, int ms) {
  // The exchange lets only the first call arm; later calls keep its code and time.
  if (!prepared.load() || armed.exchange(true)) return;
  deadlineCode.store(exitCode);
  itimerspec when{};
  when.it_value.tv_sec = ms / 1000;
  // A zero it_value would disarm the timer, so a deadline of 0 gets one nanosecond.
  when.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000 + (ms <= 0 ? 1 : 0);
  timer_settime(timer, 0, &when, nullptr);  // async-signal-safe
}

}  // namespace tetrabloom
