/*
 * Keeps the quit request in two lock-free atomics. Posting stores the code before raising the flag
 * with release order, so a taker that sees the flag also reads that code.
 */
#include "platform/wakeup.h"

#include <atomic>

namespace tetrabloom {
namespace {

// Lock-free atomics only: posted from signal handlers and console control threads.
std::atomic<bool> quitPosted{false};
std::atomic<int> quitCode{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler posts the quit request");

}  // namespace

void PostQuitRequest(int exitCode) {
  // While a request is pending, its code is normally kept. The check and the stores are separate
  // steps, though, so posters running at once can overwrite it.
  if (!quitPosted.load(std::memory_order_acquire)) {
    quitCode.store(exitCode, std::memory_order_relaxed);
    quitPosted.store(true, std::memory_order_release);
  }
  PostWakeup();
}

bool TakeQuitRequest(int& exitCode) {
  if (!quitPosted.load(std::memory_order_acquire)) return false;
  exitCode = quitCode.load(std::memory_order_acquire);
  // Lowering the flag lets the next post record a fresh code.
  quitPosted.store(false, std::memory_order_release);
  return true;
}

bool QuitRequestPending() {
  return quitPosted.load(std::memory_order_acquire);
}

}  // namespace tetrabloom
