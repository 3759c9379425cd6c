// Signals from the terminal and the world.
// - Break requests, Ctrl-C (SIGINT), SIGTERM and SIGHUP: the handler only
//   sets a flag, wakes the console's reads and puts the terminal back as it
//   was found; the program then leaves by its normal exit path (music
//   stopped, window closed) with exit code 130.
// - Ctrl-\ (SIGQUIT): the same way out, after which the program ends by
//   SIGQUIT itself (QuitIfAsked). A second SIGQUIT ends it at once.
// - Ctrl-Z (SIGTSTP): the terminal is put back as found while the program
//   is stopped, and set up again as it was when it goes on (SIGCONT).
#pragma once

#include "app/platform.h"

struct termios;

namespace td::terminal {

// Called once by main before anything else runs.
void InstallBreakHandlers();

// Whether a break came (SIGQUIT included). Asked through SignalBreakFlag by
// the consoles' reads, by the window's frame sink each frame (which then
// asks the effects to end) and by the main routine.
bool BreakRequested();

// A descriptor that becomes readable when a break comes, for poll(); -1
// before InstallBreakHandlers.
int BreakWakeFd();

// The signal handlers' break as the program's break flag, for the main
// routine, the consoles and the window.
class SignalBreakFlag final : public BreakFlag {
 public:
  bool raised() const override { return BreakRequested(); }
  int wakeFd() const override { return BreakWakeFd(); }
};

// The console registers the terminal settings it found, so that a break
// or a stop restores them at once, whatever mode the terminal is in; fd -1
// forgets them.
void SetTerminalToRestore(int fd, const termios* found);
// The console, right before it sets the terminal's mode: the mode a stop
// sets again when the program goes on (the terminal itself may hold the
// shell's mode by then).
void SetTerminalMode(const termios& mode);

// Called by main last, once the host is shut down: after a SIGQUIT, ends
// the program by SIGQUIT with its default action (a core dump where they
// are enabled), as the user asked. Returns otherwise.
void QuitIfAsked();

}  // namespace td::terminal
