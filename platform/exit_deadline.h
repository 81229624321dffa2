// A bound on the process's end: a stop that cannot finish in order (a thread waiting on a server
// that no longer answers) still ends the process, with the code the stop carried.
#pragma once

namespace tetrabloom {

// Makes the timer; once, before ArmExitDeadline. False when it cannot be made (then arming does
// nothing).
bool PrepareExitDeadline();
// ms from now the process ends with exitCode (_exit: no handlers run), whatever its threads are
// doing. The first arming holds; later ones change nothing. Async-signal-safe; any thread.
void ArmExitDeadline(int exitCode, int ms);

}  // namespace tetrabloom
