// A wake-up for a loop that blocks on descriptors: any thread, or a signal handler, posts it.
#pragma once

namespace tetrabloom {

// Makes the self-pipe (Windows: the event) once; false when it cannot be made. Later calls return
// the first result.
bool OpenWakeup();
// Async-signal-safe; does nothing before OpenWakeup.
void PostWakeup();
// The descriptor that becomes readable once a wake-up is posted; -1 before OpenWakeup.
int WakeupDescriptor();
// Windows: the auto-reset event a wake-up sets (a HANDLE; the message loop's thread is also sent
// WM_NULL); null elsewhere and before OpenWakeup.
void* WakeupEvent();
// Empties the pipe (resets the event); true when anything had been posted.
bool TakeWakeup();

// The quit request of the message queue, which any thread or a signal handler may post: records
// the code (a later one while it is pending may win) and posts a wake-up. Async-signal-safe.
void PostQuitRequest(int exitCode);
// True once, with the code, after a quit request was posted.
bool TakeQuitRequest(int& exitCode);
// Whether a quit request waits to be taken; any thread.
bool QuitRequestPending();

// Calls handler on SIGTERM, SIGINT and SIGHUP (Windows: on console control events); it must do only
// async-signal-safe work.
void InstallTerminationHandler(void (*handler)(int signal));
// Calls handler on SIGUSR1, which saver hosts send to ask for a fresh start of the animation
// (xsecurelock when its unlock dialog closes); it must do only async-signal-safe work. Windows: no
// such signal, nothing is installed.
void InstallRestartHandler(void (*handler)(int signal));
// Calls handler on SIGCONT, which ends a stop: hosts stop the hack (SIGSTOP) while their unlock
// dialog is up and let it go on after. Async-signal-safe work only. Windows: nothing is installed.
void InstallContinueHandler(void (*handler)(int signal));

}  // namespace tetrabloom
