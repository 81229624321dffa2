// A window system's connection to its display server, watched by a thread of its own: a server
// that goes away ends the program even while the main thread and the drawing thread wait
// elsewhere (loading textures, on the frame loop, stuck in the GL driver). One connection at a
// time; the window systems (x11/, wayland/) share it.
#pragma once

namespace tetrabloom {

// What a loss does: the line "Tetrabloom: the display went away (<cause>)" on stderr, the quit
// request with exitCode, and, if the process still runs graceMs later, its end with exitCode
// (graceMs < 0: no such end). cause must outlive the process. Before each connection is opened:
// a connection that failed before it is forgotten.
void SetDisplayLoss(int exitCode, int graceMs, const char* cause);

// Starts the watch on the connection's socket; false when no thread could be started (a loss is
// then noticed only when asked, by DisplayHungUp).
bool StartDisplayWatch(int fd);
// Ends the watch, before the connection closes.
void StopDisplayWatch();

// The connection is lost: once, whatever thread or Xlib's handler says it. Async-signal-safe.
void LoseDisplay();
// Whether it was lost.
bool DisplayLost();
// Asks the watched socket, at once, whether its peer hung up (then loses it); any thread. Asks
// for the hang-up only, never for data, so reads by the library on other threads are left alone.
bool DisplayHungUp();

}  // namespace tetrabloom
