// Break requests from the terminal: Ctrl-C (SIGINT), SIGTERM and SIGHUP.
// The handler only sets a flag, wakes the console's reads and puts the
// terminal back as it was found; the program then leaves by its normal
// exit path (music stopped, window closed) with exit code 130.
#pragma once

struct termios;

namespace td {

// Called once by main before anything else runs.
void InstallBreakHandlers();

// Whether a break came. Polled by the console's reads, by the window's
// frame sink each frame (which then asks the effects to end) and by the
// main routine.
bool BreakRequested();

// A descriptor that becomes readable when a break comes, for poll(); -1
// before InstallBreakHandlers.
int BreakWakeFd();

// The console registers the terminal settings it found, so that a break
// restores them at once, whatever mode the terminal is in; fd -1 forgets
// them.
void SetTerminalToRestore(int fd, const termios* found);

}  // namespace td
