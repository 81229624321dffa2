/*
 * Tracks one held key and when it is next due: Press arms it after the delay, TakeDue hands it out
 * and steps the due time, and WaitMs tells the loop how long to sleep.
 */
#include "platform/key_repeat.h"

#include <algorithm>

namespace tetrabloom {

void KeyRepeat::SetRate(int rateHz, int delayMs) {
  // Rates above 1000 Hz are capped, so the interval is at least 1 ms; for example, 25 Hz gives 40
  // ms.
  intervalMs_ = rateHz > 0 ? std::max(1, 1000 / std::min(rateHz, 1000)) : 0;
  delayMs_ = std::max(delayMs, 0);
  if (intervalMs_ == 0) key_ = 0;
}

void KeyRepeat::Press(std::uint32_t key, std::int64_t nowMs) {
  if (intervalMs_ == 0) return;
  key_ = key;
  nextMs_ = nowMs + delayMs_;
}

void KeyRepeat::Release(std::uint32_t key) {
  if (key == key_) key_ = 0;
}

void KeyRepeat::Stop() {
  key_ = 0;
}

std::uint32_t KeyRepeat::TakeDue(std::int64_t nowMs) {
  if (key_ == 0 || nowMs < nextMs_) return 0;
  // With due 100 and interval 40, a take at 110 keeps the cadence (140), and a take at 300
  // restarts from now (340).
  nextMs_ = nowMs - nextMs_ >= intervalMs_ ? nowMs + intervalMs_ : nextMs_ + intervalMs_;
  return key_;
}

int KeyRepeat::WaitMs(std::int64_t nowMs) const {
  if (key_ == 0) return -1;
  return static_cast<int>(std::clamp<std::int64_t>(nextMs_ - nowMs, 0, 1 << 30));
}

}  // namespace tetrabloom
