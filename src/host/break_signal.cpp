#include "host/break_signal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace td {

namespace {

std::atomic<bool> gBreak{false};
int gWake[2] = {-1, -1};
termios gFound{};
std::atomic<int> gRestoreFd{-1};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "flags used in a signal handler must be lock-free");

// Only async-signal-safe calls: write and tcsetattr.
void OnBreak(int) {
  const int savedErrno = errno;
  gBreak.store(true);
  if (gWake[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(gWake[1], &byte, 1);
  }
  const int fd = gRestoreFd.load();
  if (fd >= 0) tcsetattr(fd, TCSANOW, &gFound);
  errno = savedErrno;
}

}  // namespace

void InstallBreakHandlers() {
  if (gWake[0] < 0 && pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) gWake[0] = gWake[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnBreak;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // reads are woken through the pipe, not by EINTR
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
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
  gRestoreFd.store(fd);
}

}  // namespace td
