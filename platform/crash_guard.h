// A crash inside a driver that reads replies from a display that has gone (Mesa's GL set-up
// does, hundreds of milliseconds of it on a loaded machine) is the display's loss, which is said
// already: it ends the process with the loss's code instead of a signal.
#pragma once

namespace tetrabloom {

// While it lives, a SIGSEGV on the thread that made it, when lost() answers true then
// or within half a second, ends the process with _exit(exitCode). Any other (another thread's, or
// one with the display still there) goes to the action that was there before, so a real crash stays
// a crash. lost runs in the signal handler: async-signal-safe only. One guard at a time: one made
// while another lives does nothing. POSIX only.
class LostDisplayCrashGuard {
 public:
  LostDisplayCrashGuard(bool (*lost)(), int exitCode);
  ~LostDisplayCrashGuard();
  LostDisplayCrashGuard(const LostDisplayCrashGuard&) = delete;
  LostDisplayCrashGuard& operator=(const LostDisplayCrashGuard&) = delete;

 private:
  bool armed_ = false;
};

}  // namespace tetrabloom
