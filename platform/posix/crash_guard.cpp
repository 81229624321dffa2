#include "platform/crash_guard.h"

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace tetrabloom {
namespace {

// The crashes seen on a lost display are all SIGSEGV.
struct sigaction gBefore;

using LostFunction = bool (*)();
std::atomic<pid_t> gThread{0};  // 0: no guard
std::atomic<LostFunction> gLost{nullptr};
std::atomic<int> gExitCode{0};
static_assert(std::atomic<pid_t>::is_always_lock_free &&
                  std::atomic<LostFunction>::is_always_lock_free,
              "read by a signal handler");

pid_t ThisThread() {
  return static_cast<pid_t>(syscall(SYS_gettid));
}

void RestoreBefore() {
  sigaction(SIGSEGV, &gBefore, nullptr);
}

// The driver may crash on its own connection's end before the one lost() watches has ended too
// (a dying server closes its sockets one by one): 2 crashes in 60 kills under GLX found no loss
// yet. A crash with the display still there waits this long before it goes on.
constexpr int kLossWaitMs = 500;

bool LostWithin(LostFunction lost, int ms) {
  for (int waited = 0;; waited += 10) {
    if (lost()) return true;
    if (waited >= ms) return false;
    const timespec step{0, 10 * 1000 * 1000};
    nanosleep(&step, nullptr);
  }
}

void OnCrash(int signal, siginfo_t* info, void*) {
  // The thread first: lost() may act on the loss (say it, post the quit), which only the
  // guarded set-up's crash is.
  const LostFunction lost = gLost.load();
  if (ThisThread() == gThread.load() && lost != nullptr && LostWithin(lost, kLossWaitMs)) {
    _exit(gExitCode.load());
  }
  RestoreBefore();
  // A fault comes again as the instruction runs again, now to the action before with its own
  // details; a signal that was sent is sent again.
  if (info == nullptr || info->si_code <= 0) raise(signal);
}

}  // namespace

LostDisplayCrashGuard::LostDisplayCrashGuard(bool (*lost)(), int exitCode) {
  pid_t none = 0;
  if (!gThread.compare_exchange_strong(none, ThisThread())) return;
  gLost.store(lost);
  gExitCode.store(exitCode);
  struct sigaction onCrash {};
  onCrash.sa_sigaction = OnCrash;
  onCrash.sa_flags = SA_SIGINFO;
  sigemptyset(&onCrash.sa_mask);
  sigaction(SIGSEGV, &onCrash, &gBefore);
  armed_ = true;
}

LostDisplayCrashGuard::~LostDisplayCrashGuard() {
  if (!armed_) return;
  RestoreBefore();
  gLost.store(nullptr);
  gThread.store(0);
}

}  // namespace tetrabloom
