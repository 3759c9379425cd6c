#include "host/terminal/break_signal.h"

#include <fcntl.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace td::terminal {

namespace {

std::atomic<bool> gBreak{false};
std::atomic<bool> gQuit{false};
int gWake[2] = {-1, -1};
termios gFound{};
std::atomic<int> gRestoreFd{-1};
// The mode the console set last, to set again when the program goes on
// after a stop: two copies, the one in force named by gMode, so that a
// handler never reads one half written.
termios gModes[2]{};
std::atomic<int> gMode{-1};
std::atomic<bool> gResume{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "flags used in a signal handler must be lock-free");

// The handlers make only async-signal-safe calls: write, tcsetattr, tcgetpgrp, getpgrp, sigaction, pthread_sigmask, raise.

// tcsetattr as job-control shells call it: with SIGTTOU blocked, so that a
// program the shell has just put in the background (it takes the terminal
// back as soon as it sees the job stop, and with a wrapper `sh -c` in
// between that may come before this program's stop handler has run) is
// not stopped by SIGTTOU with the terminal left in key mode; and again
// when a signal interrupted it.
void SetTerminal(int fd, const termios& mode) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &old);
  while (tcsetattr(fd, TCSANOW, &mode) != 0 && errno == EINTR) {
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Whether this process's group has the terminal (it is in the foreground).
bool InForeground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

void RestoreTerminal() {
  const int fd = gRestoreFd.load();
  if (fd >= 0) SetTerminal(fd, gFound);
}

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // reads are woken through the pipe, not by EINTR
  sigaction(signal, &action, nullptr);
}

void OnBreak(int) {
  const int savedErrno = errno;
  gBreak.store(true);
  if (gWake[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(gWake[1], &byte, 1);
  }
  RestoreTerminal();
  errno = savedErrno;
}

void OnQuit(int signal) {
  const int savedErrno = errno;
  gQuit.store(true);
  Handle(SIGQUIT, SIG_DFL);  // a second one ends the program at once
  OnBreak(signal);
  errno = savedErrno;
}

// Going on after a stop: the terminal's mode at the stop again, once the
// program is in the foreground (continued in the background, by `bg`, it
// leaves the terminal to the shell until `fg` continues it again).
void ResumeTerminal() {
  const int fd = gRestoreFd.load();
  if (fd < 0 || !InForeground(fd)) return;
  const int mode = gMode.load();
  if (gResume.exchange(false) && mode >= 0) SetTerminal(fd, gModes[mode]);
}

// Stops the program the way SIGTSTP does, with the terminal as found while
// it is stopped.
void OnStop(int) {
  const int savedErrno = errno;
  const int fd = gRestoreFd.load();
  // The console's mode, not the terminal's: the shell may have set the
  // terminal to its own already (see SetTerminal).
  if (fd >= 0) {
    gResume.store(true);
    SetTerminal(fd, gFound);
  }
  Handle(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  // Blocked while this handler runs: unblocking it stops the program here.
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  // Going on: SIGCONT has set the terminal up again, unless the stop was
  // dropped (a process group without a shell to resume it is not stopped).
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  ResumeTerminal();
  Handle(SIGTSTP, OnStop);
  errno = savedErrno;
}

void OnContinue(int) {
  const int savedErrno = errno;
  ResumeTerminal();
  errno = savedErrno;
}

}  // namespace

void InstallBreakHandlers() {
  if (gWake[0] < 0 && pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) gWake[0] = gWake[1] = -1;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) Handle(signal, OnBreak);
  Handle(SIGQUIT, OnQuit);
  Handle(SIGTSTP, OnStop);
  Handle(SIGCONT, OnContinue);
  // A closed output pipe must not kill the program before the terminal is
  // restored and the music stopped; writes then just fail.
  std::signal(SIGPIPE, SIG_IGN);
}

bool BreakRequested() { return gBreak.load(); }

int BreakWakeFd() { return gWake[0]; }

void SetTerminalToRestore(int fd, const termios* found) {
  gRestoreFd.store(-1);
  if (fd < 0 || found == nullptr) return;
  gFound = *found;
  SetTerminalMode(*found);
  gRestoreFd.store(fd);
}

void SetTerminalMode(const termios& mode) {
  const int next = gMode.load() == 0 ? 1 : 0;
  gModes[next] = mode;
  gMode.store(next);
}

void QuitIfAsked() {
  if (!gQuit.load()) return;
  Handle(SIGQUIT, SIG_DFL);
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGQUIT);
  pthread_sigmask(SIG_UNBLOCK, &quit, nullptr);
  raise(SIGQUIT);
}

}  // namespace td::terminal
