// A held key's repeats where the window system leaves them to the program (Wayland's compositor
// sends only the press, the release and the rate): the keys that repeat give a key-down again
// after delayMs, then rateHz times a second, as X11's and Windows' auto-repeat do.
#pragma once

#include <cstdint>

namespace tetrabloom {

class KeyRepeat {
 public:
  // rateHz <= 0: no key repeats.
  void SetRate(int rateHz, int delayMs);
  // ms: any steady clock. A new press replaces the held key.
  void Press(std::uint32_t key, std::int64_t nowMs);
  void Release(std::uint32_t key);
  void Stop();  // the focus went
  // The held key when a repeat of it is due by nowMs, else 0. A loop that fell behind (a stalled
  // thread) gets one repeat, not a burst, and the next an interval later.
  std::uint32_t TakeDue(std::int64_t nowMs);
  // ms until the next repeat is due (0: now), -1 when none will come.
  int WaitMs(std::int64_t nowMs) const;

 private:
  int intervalMs_ = 0;  // 0: no repeat
  int delayMs_ = 0;
  std::uint32_t key_ = 0;
  std::int64_t nextMs_ = 0;
};

}  // namespace tetrabloom
