// The guard of a window system's GL set-up: which crashes become the display's loss, and that
// every other stays a crash for the action that was there before. Each case runs in a child.
#include "platform/crash_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tetrabloom {
namespace {

constexpr int kLossCode = 253;
constexpr int kBeforeCode = 77;  // the action that was there before the guard

std::atomic<bool> gLostAnswer{false};
bool Lost() {
  return gLostAnswer.load();
}

void OnCrashBefore(int) {
  _exit(kBeforeCode);
}

enum class How { kFault, kSent };
enum class Where { kGuardedThread, kOtherThread, kAfterTheGuard, kAfterAnInnerGuard };

// A fault the kernel raises (an access to a page without access), or the signal sent.
void Crash(How how) {
  if (how == How::kSent) {
    raise(SIGSEGV);
    return;
  }
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
}

// kSoon: the loss shows 50 ms after the crash, as a dying server's other socket closes later.
enum class Loss { kNo, kYes, kSoon };

[[noreturn]] void CrashUnderGuard(Loss lost, How how, Where where) {
  struct sigaction before {};
  before.sa_handler = OnCrashBefore;
  sigemptyset(&before.sa_mask);
  sigaction(SIGSEGV, &before, nullptr);
  gLostAnswer = lost == Loss::kYes;
  if (lost == Loss::kSoon) {
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      gLostAnswer = true;
    }).detach();
  }
  {
    const LostDisplayCrashGuard guard(Lost, kLossCode);
    if (where == Where::kGuardedThread) Crash(how);
    if (where == Where::kOtherThread) std::thread([how] { Crash(how); }).join();
    if (where == Where::kAfterAnInnerGuard) {
      { const LostDisplayCrashGuard inner(Lost, 1); }
      Crash(how);
    }
  }
  Crash(how);
  _exit(0);
}

TEST(LostDisplayCrashGuard, OnlyTheGuardedThreadsCrashAfterTheLossEndsWithTheLossCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    Loss lost;
    How how;
    Where where;
    int code;
  };
  const Case cases[] = {
      {Loss::kYes, How::kFault, Where::kGuardedThread, kLossCode},
      {Loss::kSoon, How::kFault, Where::kGuardedThread, kLossCode},
      {Loss::kYes, How::kFault, Where::kAfterAnInnerGuard, kLossCode},
      // A real crash stays a crash: on another thread, with the display there, after the guard.
      {Loss::kYes, How::kFault, Where::kOtherThread, kBeforeCode},
      {Loss::kYes, How::kSent, Where::kOtherThread, kBeforeCode},
      {Loss::kNo, How::kFault, Where::kGuardedThread, kBeforeCode},
      {Loss::kNo, How::kSent, Where::kGuardedThread, kBeforeCode},
      {Loss::kYes, How::kFault, Where::kAfterTheGuard, kBeforeCode},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(CrashUnderGuard(c.lost, c.how, c.where), ::testing::ExitedWithCode(c.code), "")
        << "loss " << static_cast<int>(c.lost) << ", sent " << (c.how == How::kSent) << ", where "
        << static_cast<int>(c.where);
  }
}

}  // namespace
}  // namespace tetrabloom
